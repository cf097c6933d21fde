#pragma once
// Which application the desktop opens a type of file with, told by the freedesktop.org tables: the
// default-application lists (mimeapps.list) in the XDG config and data folders, then the caches of
// installed applications (mimeinfo.cache); the application's name comes from its desktop entry.
#include <QString>

namespace platform {

class DesktopApplications {
public:
    // The desktop entry's Name of the default application for the MIME type; empty when there is none.
    static QString defaultApplicationNameForType(const QString& mimeType);
    // The desktop entry identifier ("org.example.Player.desktop"); empty when there is none.
    static QString defaultApplicationForType(const QString& mimeType);
};

} // namespace platform
