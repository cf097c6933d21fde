#pragma once
// Which application the desktop opens a type of file with, told by the freedesktop.org tables: the
// default-application lists (mimeapps.list) in the XDG config and data folders, then the caches of
// installed applications (mimeinfo.cache). Only an application that can be started with the file counts;
// its name comes from its desktop entry.
#include <QString>
#include <QStringList>

namespace platform {

class DesktopApplications {
public:
    // The desktop entry's Name of the default application for the MIME type; empty when there is none.
    static QString defaultApplicationNameForType(const QString& mimeType);
    // The desktop entry identifier ("org.example.Player.desktop"); empty when there is none.
    static QString defaultApplicationForType(const QString& mimeType);

    // The Name of the application's desktop entry in the user's language; empty when there is none.
    static QString applicationName(const QString& id);
    // Starts the application of the desktop entry identifier with the files, itself; false when it
    // cannot be started.
    static bool startApplication(const QString& id, const QStringList& paths);
};

} // namespace platform
