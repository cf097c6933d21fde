#pragma once
// The Exec line of a desktop entry: a program and its arguments, with double-quoted arguments and field
// codes (%f %F %u %U %i %c %k %%). Turned into argument lists that are started directly, never through a
// shell, so that nothing in a file's name can change the command.
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace platform {

class DesktopExec {
public:
    // Which of the file codes the line takes; a line takes at most one.
    enum class Files { None, OneFile, FileList, OneUrl, UrlList };

    // What the field codes other than the files stand for.
    struct Entry {
        QString icon;     // %i: "--icon" and this, nothing when empty
        QString name;     // %c: the entry's translated Name
        QString location; // %k: the entry's file
    };

    // The line as the entry's value holds it, with the value's own escapes (\s \n \t \r \\) still in
    // place; nullopt for a line that is not valid: quoting left open or not around a whole argument,
    // a reserved character outside quotes, an unknown field code, a field code inside quotes, more than
    // one file code, %F %U or %i inside a longer argument, a program that is missing, holds a field
    // code or an equals sign.
    static std::optional<DesktopExec> parse(const QString& value);

    // A string value of a desktop entry with its escapes (\s \n \t \r \\) undone; any other backslash
    // stays, for the Exec line's quoting to read.
    static QString unescape(const QString& value);

    // The program as written (a name looked up on PATH, or a full path).
    const QString& program() const { return m_program; }
    Files files() const { return m_files; }

    // The argument lists, program first, that open `paths` (local files): one per file for %f and %u,
    // one for all of them for %F and %U, and one without them for a line that takes no files. Paths
    // are passed as they are for %f and %F and as file: URLs for %u and %U.
    QList<QStringList> commandLines(const QStringList& paths, const Entry& entry) const;

private:
    // One piece of an argument: literal text, or the field code that stands in its place.
    struct Piece {
        QChar code; // null for literal text
        QString text;
    };
    struct Argument {
        QList<Piece> pieces;
        bool quoted = false;
    };

    static std::optional<QList<Argument>> split(const QString& line);
    static bool readCodes(const QString& text, Argument& argument);
    bool check();
    QStringList expand(const Argument& argument, const QStringList& paths, const Entry& entry) const;

    QString m_program;
    Files m_files = Files::None;
    QList<Argument> m_arguments; // without the program
};

} // namespace platform
