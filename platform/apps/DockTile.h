#pragma once
// The application's tile on the desktop: its window icon, which the program may replace for a while
// (with progress drawn on it), and the progress of its taskbar entry where the desktop shows one. The
// taskbar progress travels over the session bus as the launcher-entry update signal that docks and task
// managers listen to; without a bus, or with nobody listening, nothing happens.
#include <QImage>
#include <QString>
#include <QVariantMap>
#include <optional>

namespace platform {

// Where the taskbar entry's progress goes: the launcher-entry update signal on the session bus. Reached
// through DesktopServices, so that tests can hand in a recorder.
class LauncherEntry {
public:
    virtual ~LauncherEntry() = default;
    // The application URI of the desktop entry and the properties sent.
    virtual void update(const QString& appUri, const QVariantMap& properties) = 0;

    // The session bus; without one, or with nobody listening, nothing happens.
    static LauncherEntry& bus();
};

class DockTile {
public:
    // The application's own icon: the bundle's icon file, else the window icon the application had
    // before the first replacement. Worked out once per process.
    static QImage applicationIconImage();
    // Shows the image as the application's window icon; a null image gives back the application's own.
    static void setApplicationIconImage(const QImage& image);
    // The replacement in force; null while the application's own icon shows.
    static QImage currentIconImage();

    // The taskbar entry's progress, 0 to 1 (clamped); nullopt hides it.
    static void setProgress(std::optional<double> fraction);
    static std::optional<double> progress();
};

} // namespace platform
