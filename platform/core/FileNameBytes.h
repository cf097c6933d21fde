#pragma once
// File names as the file system holds them: bytes, which need not be text. A QString path holds a name
// exactly only when the name is UTF-8; any other name decodes to look-alike text (U+FFFD in place of the
// bytes it cannot read) that names another file, or none. These functions tell such names, and paths too
// long for the system, from those the program can hold, and show them recognisably.
#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QUrl;

namespace platform {

class FileNameBytes {
public:
    // What keeps a path from being held and opened as text.
    enum class Fault {
        None,
        NotText, // a component is not UTF-8 (or holds NUL)
        TooLong, // PATH_MAX bytes or more, or a component of more than NAME_MAX bytes
    };

    // Whether the bytes read as UTF-8 text that turns back into the very same bytes.
    static bool isText(const QByteArray& bytes);
    // NotText before TooLong; None for a path the program can hold and open by its text.
    static Fault faultOf(const QByteArray& path);
    // The bytes for a reader: UTF-8 characters as they are, every other byte written "\xHH".
    static QString escaped(const QByteArray& bytes);
    // The path made absolute by its bytes: a relative one joined to the working folder's own bytes,
    // which need not be text either; empty when the working folder cannot be found.
    static QByteArray absolutePath(const QByteArray& path);
    // The exact bytes of a local file URL's path: its percent escapes decoded as bytes, not as text.
    static QByteArray pathOfLocalFileUrl(const QUrl& url);
    // The names in a folder as bytes, "." and ".." left out; nullopt when it cannot be listed.
    static std::optional<QList<QByteArray>> namesInFolder(const QByteArray& folder);
    // Whether something (a dangling link too) is at the path.
    static bool itemExists(const QByteArray& path);
    // The items an absolute path as text may stand for: the item its own bytes name, when there is one,
    // first; then every item whose name is not text and decodes to the same text (only where the text
    // holds U+FFFD can there be one). Empty when nothing is there.
    static QList<QByteArray> itemsReadAs(const QString& path);
};

} // namespace platform
