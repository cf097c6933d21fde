#pragma once
// The audiobook application: whatever the desktop opens audiobooks (.m4b) with. Finished audiobooks are
// handed to it by starting it from its desktop entry with each part file, when the desktop's MIME
// database names an application for them; the texts name the same application.
#include "platform/apps/DesktopOpener.h"

#include <QStringList>

namespace platform {

class BooksApplication {
public:
    // The opener is not owned and must outlive this object.
    explicit BooksApplication(DesktopOpener& opener = DesktopOpener::system()) : m_opener(opener) {}

    // The name of the application audiobooks are handed to, as its desktop entry gives it in the user's
    // language; empty when the desktop names none that can start here.
    static QString applicationName();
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
