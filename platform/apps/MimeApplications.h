#pragma once
// Which applications the desktop's MIME database has for a type of file. Reached through
// DesktopServices, so that tests can hand in a database of their own.
#include <QString>

class QMimeType;

namespace platform {

class MimeApplications {
public:
    virtual ~MimeApplications() = default;
    // The desktop entry identifier of the default application for the MIME type; empty when none.
    virtual QString defaultApplicationForType(const QString& mimeType) = 0;

    // The application that opens files of the type: the default of the type itself, of one of its
    // aliases or of a type it belongs to ("audio/x-m4b" is "audio/mp4"); empty when none. A handler of
    // any file at all does not count.
    QString applicationForType(const QMimeType& type);
    // The same for the type of an existing file, judged by its content and name.
    QString applicationForFile(const QString& path);

    // Whether an application opens files of the type (applicationForType).
    bool hasApplicationForType(const QMimeType& type) { return !applicationForType(type).isEmpty(); }
    // The same for the type the name's extension gives ("Book.m4b"); the file need not exist.
    bool hasApplicationForFileName(const QString& fileName);
    // The same for the type of an existing file, judged by its content and name.
    bool hasApplicationForFile(const QString& path) { return !applicationForFile(path).isEmpty(); }

    // The freedesktop.org tables (DesktopApplications): an application that cannot be started here is
    // not there.
    static MimeApplications& desktop();
};

} // namespace platform
