/*
 * Turns the Exec value of a desktop entry into the argument lists to start a program with. Parsing
 * undoes the string escapes, splits the line into arguments, cuts each into literal and field code
 * pieces, then checks the whole; a line failing at any stage is refused entirely. Files come in
 * only afterwards, when the pieces are expanded, so a space, quote or percent sign in a file name
 * is never read as syntax.
 */
#include "platform/apps/DesktopExec.h"

#include <QUrl>

#include <array>

namespace platform {
namespace {

// Codes that expand() gives a value to; any code neither here nor among the dropped ones makes the
// line invalid.
const QString kOwnCodes = QStringLiteral("fFuUick");
// Deprecated codes: dropped from the line.
const QString kDroppedCodes = QStringLiteral("dDnNvm");
// Inside quotes a backslash must be followed by one of these four, otherwise the line is refused.
const QString kQuotedEscapes = QStringLiteral("\"`$\\");

} // namespace

// Undoes the escapes of a string value: a\sb becomes "a b". An unknown escape such as \" keeps its
// backslash, because split() still needs it to read the quoting; a lone backslash at the end stays
// as well.
QString DesktopExec::unescape(const QString& value)
{
    QString line;
    line.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        const QChar next = i + 1 < value.size() ? value.at(i + 1) : QChar();
        // The position in this string picks the character at the same position in the one below,
        // so both must keep the same order.
        const qsizetype known = QStringLiteral("sntr\\").indexOf(next);
        if (c != u'\\' || known < 0) {
            line.append(c);
            continue;
        }
        line.append(QStringLiteral(" \n\t\r\\").at(known));
        ++i;
    }
    return line;
}

namespace {

// Characters that only a quoted argument may hold (the space separates arguments).
bool isReserved(QChar c)
{
    return c.unicode() < 0x20 || QStringLiteral("\"'\\><~|&;$*?#()`").contains(c);
}

QString fileUrl(const QString& path)
{
    return QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded());
}

} // namespace

std::optional<QList<DesktopExec::Argument>> DesktopExec::split(const QString& line)
{
    QList<Argument> arguments;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line.at(i) == u' ') {
            ++i;
            continue;
        }
        Argument argument;
        QString text;
        if (line.at(i) == u'"') {
            argument.quoted = true;
            bool closed = false;
            // The loop's increment also runs after the closing quote, so i ends one past it, on
            // the character that must be a space or the line's end.
            for (++i; i < line.size() && !closed; ++i) {
                const QChar c = line.at(i);
                if (c == u'\\') {
                    if (i + 1 >= line.size() || !kQuotedEscapes.contains(line.at(i + 1)))
                        return std::nullopt;
                    text.append(line.at(++i));
                } else if (c == u'"') {
                    closed = true;
                } else if (c == u'`' || c == u'$') {
                    return std::nullopt;
                } else {
                    text.append(c);
                }
            }
            // Quotes go around a whole argument.
            if (!closed || (i < line.size() && line.at(i) != u' '))
                return std::nullopt;
        } else {
            // Only the space ends an argument; a tab counts as reserved and refuses the line.
            for (; i < line.size() && line.at(i) != u' '; ++i) {
                if (isReserved(line.at(i)))
                    return std::nullopt;
                text.append(line.at(i));
            }
        }
        if (!readCodes(text, argument))
            return std::nullopt;
        arguments.append(argument);
    }
    return arguments;
}

// Cuts an argument into pieces, each either literal text with a null code or a code without text.
// The unquoted --x=%f%% gives the literal "--x=", the code f and the literal "%". A percent sign
// at the very end is an error.
bool DesktopExec::readCodes(const QString& text, Argument& argument)
{
    QString literal;
    const auto flush = [&] {
        if (!literal.isEmpty())
            argument.pieces.append({QChar(), literal});
        literal.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'%') {
            literal.append(text.at(i));
            continue;
        }
        if (++i >= text.size())
            return false;
        const QChar code = text.at(i);
        if (code == u'%') {
            literal.append(code);
            continue;
        }
        // What a quoted field code gives is not defined: such a line is refused.
        if (argument.quoted || (!kOwnCodes.contains(code) && !kDroppedCodes.contains(code)))
            return false;
        // The literal gathered so far must go in before the code, or the pieces would change
        // order.
        flush();
        argument.pieces.append({code, QString()});
    }
    flush();
    // A quoted empty argument is an argument.
    if (argument.pieces.isEmpty() && argument.quoted)
        argument.pieces.append({QChar(), QString()});
    return true;
}

bool DesktopExec::check()
{
    if (m_arguments.isEmpty())
        return false;
    // The program is taken off the list, leaving only its arguments for expand(). It must be one
    // plain literal, without codes.
    const Argument program = m_arguments.takeFirst();
    if (program.pieces.size() != 1 || !program.pieces.first().code.isNull())
        return false;
    m_program = program.pieces.first().text;
    if (m_program.isEmpty() || m_program.contains(u'='))
        return false;
    int fileCodes = 0;
    for (const Argument& argument : std::as_const(m_arguments))
        for (const Piece& piece : argument.pieces) {
            const QChar code = piece.code;
            // These codes can become several arguments or none, so they cannot be joined to other
            // text. expand() relies on this and handles them only as the sole piece.
            if ((code == u'F' || code == u'U' || code == u'i') && argument.pieces.size() != 1)
                return false;
            // The index in "fFuU" also selects the entry of the array below: U is at 3, giving
            // UrlList.
            const qsizetype file = QStringLiteral("fFuU").indexOf(code);
            if (code.isNull() || file < 0)
                continue;
            ++fileCodes;
            m_files = std::array{Files::OneFile, Files::FileList, Files::OneUrl, Files::UrlList}[size_t(file)];
        }
    // With two file codes it would be unclear how the files are to be handed over, so one at most
    // is accepted.
    return fileCodes <= 1;
}

// Unescaping must come before splitting, as the value is escaped twice: four backslashes inside
// quotes become two here, and split() makes them one.
std::optional<DesktopExec> DesktopExec::parse(const QString& value)
{
    std::optional<QList<Argument>> arguments = split(unescape(value));
    if (!arguments)
        return std::nullopt;
    DesktopExec exec;
    exec.m_arguments = std::move(*arguments);
    if (!exec.check())
        return std::nullopt;
    return exec;
}

QStringList DesktopExec::expand(const Argument& argument, const QStringList& paths, const Entry& entry) const
{
    // Null for a plain literal and for mixed pieces, which both go on to the joining loop below.
    const QChar only = argument.pieces.size() == 1 ? argument.pieces.first().code : QChar();
    if (only == u'F')
        return paths;
    if (only == u'U') {
        QStringList urls;
        for (const QString& path : paths)
            urls.append(fileUrl(path));
        return urls;
    }
    if (only == u'i')
        return entry.icon.isEmpty() ? QStringList() : QStringList{QStringLiteral("--icon"), entry.icon};
    // The remaining pieces join into a single argument. Dropped codes match no branch and add
    // nothing, so an argument made of just one of them vanishes, while a quoted empty argument
    // stays because it has no code.
    QString text;
    bool coded = false;
    for (const Piece& piece : argument.pieces) {
        coded = coded || !piece.code.isNull();
        if (piece.code.isNull())
            text += piece.text;
        else if (piece.code == u'f')
            text += paths.value(0);
        else if (piece.code == u'u')
            text += paths.isEmpty() ? QString() : fileUrl(paths.first());
        else if (piece.code == u'c')
            text += entry.name;
        else if (piece.code == u'k')
            text += entry.location;
    }
    // An argument that only stood for something absent goes.
    if (coded && text.isEmpty())
        return {};
    return {text};
}

// A program taking one file at a time gets a command line for each: three paths with %f give three
// lines, with %F one line holding all three. Without paths there is still one line, which starts
// the program with no file. The program's name comes first in every line.
QList<QStringList> DesktopExec::commandLines(const QStringList& paths, const Entry& entry) const
{
    QList<QStringList> groups;
    if ((m_files == Files::OneFile || m_files == Files::OneUrl) && paths.size() > 1) {
        for (const QString& path : paths)
            groups.append({path});
    } else {
        groups.append(m_files == Files::None ? QStringList() : paths);
    }
    QList<QStringList> lines;
    for (const QStringList& group : std::as_const(groups)) {
        QStringList line{m_program};
        for (const Argument& argument : m_arguments)
            line += expand(argument, group, entry);
        lines.append(line);
    }
    return lines;
}

} // namespace platform
