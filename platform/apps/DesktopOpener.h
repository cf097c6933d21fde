#pragma once
// Opening files with the desktop's default application for their type. Behind an interface so that
// tests can record what would be opened instead of starting applications.
#include <QString>

namespace platform {

class DesktopOpener {
public:
    virtual ~DesktopOpener() = default;
    // True when the application was started with the file; it does not say the application opened it.
    // False when no application that can start here is set up for the file's type.
    virtual bool openFile(const QString& path) = 0;

    // Starts the application that the desktop's tables give for the file's type (MimeApplications)
    // from its own desktop entry, so that the file goes to the very application the program names.
    static DesktopOpener& system();
};

} // namespace platform
