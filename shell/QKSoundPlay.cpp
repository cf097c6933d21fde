/*
 * Plays sound files through one QMediaPlayer per thread, made at that thread's first request and
 * then used again. QKSoundPlay() looks up the alert volume and passes the path on to
 * QKSoundPlayAtVolume(), which checks the file before it touches the running sound. The list of
 * alert sounds is built separately, by merging three folder trees by file name. The thread-local
 * player record is the state these functions share, so QKSoundPlayRelease() has to be called on
 * the thread whose player is to go.
 */
#include "shell/QKSoundPlay.h"

#include "foundation/QKKitText.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSArrayAdditions.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "platform/core/UserDefaults.h"

#include <QApplication>
#include <QAudioDevice>
#include <QAudioOutput>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QPointer>
#include <QStandardPaths>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <exception>
#include <memory>

namespace {

// Each thread's player. The main thread's belongs to the application object, so that it goes before
// the multimedia back end does; another thread's goes when that thread ends.
struct ThreadPlayer {
    // Turns null by itself when the application deletes the player as its child, so the record
    // never keeps a dangling pointer.
    QPointer<QMediaPlayer> player;
    // Stays null for the main thread's player: the application is its parent, and a second owner
    // would delete it twice.
    std::unique_ptr<QMediaPlayer> owned;
};

thread_local ThreadPlayer thePlayer;

QMediaPlayer* playerForCurrentThread()
{
    if (thePlayer.player)
        return thePlayer.player;
    // Without an application object no thread counts as the main one, and the record owns the
    // player.
    QCoreApplication* app = QCoreApplication::instance();
    const bool mainThread = app && app->thread() == QThread::currentThread();
    auto* player = new QMediaPlayer(mainThread ? app : nullptr);
    player->setAudioOutput(new QAudioOutput(player));
    thePlayer.player = player;
    if (!mainThread)
        thePlayer.owned.reset(player);
    return player;
}

// Types the player plays: the MIME types of sound files and their subtypes.
const QStringList& playableSoundTypes()
{
    // WAV and FLAC appear under two names each, because MIME databases differ in the name they
    // report.
    static const QStringList types{
        QStringLiteral("audio/x-wav"),  QStringLiteral("audio/vnd.wave"), QStringLiteral("audio/x-aiff"),
        QStringLiteral("audio/ogg"),    QStringLiteral("audio/x-flac"),   QStringLiteral("audio/flac"),
        QStringLiteral("audio/mpeg"),   QStringLiteral("audio/mp4"),      QStringLiteral("audio/x-caf"),
        QStringLiteral("audio/basic"),
    };
    return types;
}

// Sound themes keep their files in subfolders ("freedesktop/stereo/bell.oga"), so the whole tree counts.
QStringList soundFilesInFolder(const QString& folder)
{
    // A folder that cannot be listed adds no sounds and is not an error.
    const std::optional<QStringList> all = TAVOFileManager_Category::subpathsOfDirectoryAtPath(folder, true);
    if (!all)
        return {};
    return QKNSArrayAdditions::pathsMatchingTypes(*all, playableSoundTypes());
}

} // namespace

bool QKSoundPlay(const QVariant& path)
{
    // Nothing is converted: an unset value, a number or a QUrl is refused.
    if (path.typeId() != QMetaType::QString)
        return false;
    return QKSoundPlayAtVolume(path.toString(), QKSystemAlertVolume());
}

bool QKSoundPlayAtVolume(const QString& path, float volume)
{
    QMediaPlayer* player = playerForCurrentThread();
    QFile file(path);
    // Opening is only a test of readability, since the player gets a URL and loads the file
    // itself. A failure returns before stop(), so a sound already playing goes on.
    if (path.isEmpty() || QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        return false;
    file.close();
    player->stop();
    // Sounds shipped in the bundle live in the resource system, which the player reaches by its own scheme.
    player->setSource(path.startsWith(QLatin1String(":/")) ? QUrl(QStringLiteral("qrc") + path)
                                                           : QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
    player->setPosition(0);
    player->audioOutput()->setVolume(qBound(0.0f, volume, 1.0f));
    // Without an output device there is nothing to hear, and some back ends fail hard on trying.
    if (!QMediaDevices::audioOutputs().isEmpty())
        player->play();
    // True means that the file was accepted, not that it was heard: the answer is the same without
    // an output device.
    return true;
}

void QKSoundPlayRelease()
{
    if (!thePlayer.player)
        return;
    QMediaPlayer* player = thePlayer.player;
    player->stop();
    player->setSource(QUrl());
    // Deletes another thread's player, which also clears the QPointer, so the delete below then
    // gets null and does nothing. For the main thread this reset does nothing and the delete below
    // does the work.
    thePlayer.owned.reset();
    delete thePlayer.player.data();
}

QMediaPlayer* QKSoundPlayThePlayer()
{
    return thePlayer.player;
}

float QKSystemAlertVolume()
{
    const QVariant value = platform::UserDefaults::standard().objectForKey(QStringLiteral("com.apple.sound.beep.volume"));
    if (!value.isValid())
        return 1.0f;
    bool ok = false;
    const float volume = value.toFloat(&ok);
    // A stored text works if it reads as a number: "0.4" gives 0.4, "1.5" is cut to 1, and "loud"
    // gives 1.
    return ok ? qBound(0.0f, volume, 1.0f) : 1.0f;
}

float QKDefaultOutputDeviceVolume()
{
    return 1.0f;
}

QStringList QKAvailableAlertSoundPaths()
{
    // An unknown data location is passed on as an empty name, since appending to it would give
    // "/sounds", a folder at the root.
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return QKAvailableAlertSoundPathsInFolders(QStringLiteral("/usr/share/sounds"), QStringLiteral("/usr/local/share/sounds"),
                                               data.isEmpty() ? QString() : data + QStringLiteral("/sounds"));
}

QStringList QKAvailableAlertSoundPathsInFolders(const QString& systemFolder, const QString& localFolder,
                                                const QString& userFolder)
{
    QStringList list = soundFilesInFolder(systemFolder);
    // The user's folder comes last, so its files win over local ones, and those over the system's.
    for (const QString& folder : {localFolder, userFolder}) {
        for (const QString& path : soundFilesInFolder(folder)) {
            const QString name = QFileInfo(path).fileName();
            auto same = std::find_if(list.begin(), list.end(), [&](const QString& entry) {
                return QFileInfo(entry).fileName().compare(name, Qt::CaseInsensitive) == 0;
            });
            // The new path takes the old one's place: a user's "Bell.oga" replaces the system's
            // "bell.oga". The name alone counts, whatever subfolder either file is in.
            if (same != list.end())
                *same = path;
            else
                list.append(path);
        }
    }
    // The comparison gets whole paths, not just the file names used for the merge.
    std::sort(list.begin(), list.end(), [](const QString& a, const QString& b) { return QKFinderCompareStrings(a, b) < 0; });
    return list;
}

void QKBeep()
{
    try {
        QApplication::beep();
    } catch (const std::exception& e) {
        QKLog(QStringLiteral("%@"), QString::fromUtf8(e.what()));
    }
}
