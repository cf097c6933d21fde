// Handing finished part files to the music and audiobook applications.
#include "projectwindow/LYRBookDelivery.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "platform/apps/BooksApplication.h"
#include "platform/apps/DesktopOpener.h"
#include "platform/apps/MprisMusicApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"

#include <QCoreApplication>
#include <QDBusConnection>

#include <algorithm>
#include <memory>

namespace {

// The product's playlist in the music application's library.
const QString kLyrwellPlaylistName = QStringLiteral("Lyrwell");

platform::MusicApplication* g_musicApplication = nullptr;
platform::DesktopOpener* g_booksOpener = nullptr;

QString locateMediaFolder()
{
    if (TAVOController* controller = TAVOController::sharedController())
        if (std::shared_ptr<TAVOControllerFolders> folders = controller->folders())
            return folders->locateMusicMediaFolder();
    return TAVOControllerFolders().locateMusicMediaFolder();
}

platform::DesktopOpener& booksOpener()
{
    return g_booksOpener ? *g_booksOpener : platform::DesktopOpener::system();
}

} // namespace

void LYRBookDelivery::setMusicApplication(platform::MusicApplication* application)
{
    g_musicApplication = application;
}

// The player on the session bus; the library and the playlist live in the media folder.
platform::MusicApplication& LYRBookDelivery::musicApplication()
{
    if (g_musicApplication)
        return *g_musicApplication;
    // Kept to the end of the process: its bus connection must not be released after the bus is gone.
    static platform::MprisMusicApplication* const application =
        new platform::MprisMusicApplication(QDBusConnection::sessionBus(), &locateMediaFolder);
    return *application;
}

void LYRBookDelivery::setBooksOpener(platform::DesktopOpener* opener)
{
    g_booksOpener = opener;
}

bool LYRBookDelivery::addFilesToMusic(const QStringList& paths)
{
    const QKErrorScope scope(QStringLiteral("addingFileToMusic"));
    const QString musicName = TAVOController::musicApplicationName();

    bool added = false;
    const QString playlist = lyrwellPlaylist();
    if (!playlist.isEmpty()) {
        platform::Error error;
        if (paths.isEmpty()) {
            QKLog(QStringLiteral("Unable to add to %@."), musicName);
        } else if (musicApplication().addFilesToPlaylist(paths, playlist, &error)) {
            added = true;
        } else if (std::any_of(paths.begin(), paths.end(), [](const QString& path) {
                       return path.contains(QStringLiteral("Automatically add to "), Qt::CaseInsensitive);
                   })) {
            // The player imports whatever lands in its own import folder, with or without the playlist.
            QKLog(QStringLiteral("Audiobooks are being saved to \"Automatically add to %@\", so %@ has already added "
                                 "the audiobook to the %@ Library."),
                  musicName, musicName, musicName);
            added = true;
        } else {
            QKLog(QStringLiteral("Unable to add to %@.  (%@)"), musicName, error.localizedDescription());
        }
    }
    if (!added)
        QKErrorController::addErrorNamed(QStringLiteral("unableToAddToMusic"));
    return added;
}

bool LYRBookDelivery::addFilesToBooks(const QStringList& paths)
{
    // The desktop starts the audiobook application with the first file, so no separate launch (nor the
    // wait for it) comes first. A file the desktop could not open is an error: the book is not in the
    // player, and the user is told where its parts are instead.
    QStringList failed;
    if (!paths.isEmpty() && platform::BooksApplication(booksOpener()).addFiles(paths, &failed))
        return true;
    const QKErrorScope scope(QStringLiteral("addingFileToBooks"));
    QStringList details;
    for (const QString& path : std::as_const(failed))
        details.append(QStringLiteral("%1:  %2").arg(QCoreApplication::translate("LYRAudioBookController", "File"), path));
    QKLog(QStringLiteral("Unable to open the audiobook with %@."), TAVOController::booksApplicationName());
    QKErrorController::addErrorNamed(QStringLiteral("unableToAddToBooks"), details.join(u'\n'));
    return false;
}

void LYRBookDelivery::showInBooks(const QString& part)
{
    // The desktop has no way to start the player without a file.
    platform::BooksApplication(booksOpener()).show(part);
}

bool LYRBookDelivery::addFilesWithSelectorName(const QString& selectorName, const QStringList& paths)
{
    if (selectorName == QLatin1String("addFilesToMusic:"))
        return addFilesToMusic(paths);
    if (selectorName == QLatin1String("addFilesToBooks:"))
        return addFilesToBooks(paths);
    QKLog(QStringLiteral("Unknown hand-off operation %@."), selectorName);
    return false;
}

QString LYRBookDelivery::libraryPlaylist()
{
    return locateMediaFolder();
}

QString LYRBookDelivery::lyrwellPlaylist()
{
    platform::Error error;
    const QString playlist = musicApplication().lyrwellPlaylist(&error);
    if (playlist.isEmpty())
        QKLog(QStringLiteral("Unable to find or make the %@ playlist.  (%@)"), kLyrwellPlaylistName,
              error.localizedDescription());
    return playlist;
}

void LYRBookDelivery::showLyrwellPlaylist()
{
    const QString playlist = lyrwellPlaylist();
    if (!playlist.isEmpty())
        musicApplication().showPlaylist(playlist);
}

bool LYRBookDelivery::booksHasBeenOpened() const
{
    return platform::BooksApplication(booksOpener()).hasBeenOpened();
}
