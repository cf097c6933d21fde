#pragma once
// Opening files with the desktop's default application for their type. Behind an interface so that
// tests can record what would be opened instead of starting applications.
#include <QString>

namespace platform {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the desktop's launcher accepted the file, or (without a launcher) the application was
    // started with it; it does not say the application opened it. False when no application that can
    // start here is set up for the file's type.
    virtual bool openFile(const QString& path) = 0;

    // The desktop's own opener (QDesktopServices); needs a QGuiApplication.
    static DesktopOpener& system();
};

} // namespace platform
