#pragma once
// The audiobook application: whatever the desktop opens MPEG-4 audio with. Finished audiobooks are
// handed to it by opening each part file through the desktop, when the desktop's MIME database names
// an application for them.
#include "platform/apps/DesktopOpener.h"

#include <QStringList>

namespace platform {

class BooksApplication {
public:
    // The opener is not owned and must outlive this object.
    explicit BooksApplication(DesktopOpener& opener = DesktopOpener::system()) : m_opener(opener) {}

    // Whether the desktop names an application that can start here for every one of these files,
    // judged by their names (they need not exist yet); false for none.
    static bool isInstalledForFiles(const QStringList& paths);

    // Opens the files in order; false when the desktop could not open one of them (no application for
    // the type, or the open was refused), with the files not opened in `failed` (when given).
    bool addFiles(const QStringList& paths, QStringList* failed = nullptr);
    // Brings the application forward with a part it was given: opens the file again.
    bool show(const QString& path) { return m_opener.openFile(path); }
    // The desktop has no notion of starting the audio application without a file: false, so callers
    // do nothing visible.
    bool launch() { return false; }
    // There is no first-run state of the desktop's audio application to wait for.
    bool hasBeenOpened() const { return true; }

private:
    DesktopOpener& m_opener;
};

} // namespace platform
