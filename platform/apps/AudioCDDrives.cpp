/*
 * Turns the discs found in a list of drives into volume folders and keeps that set current. poll()
 * compares each drive with what is mounted, unmounts what has gone, mounts what is new and only
 * then emits signals; eject() removes a single volume by the same unmount step. Each mount also
 * enters its track paths in a registry shared by all AudioCDDrives objects, which the static
 * trackAtPath() searches. The registry has its own mutex, while the list of mounted volumes has
 * none.
 */
#include "platform/apps/AudioCDDrives.h"

#include "platform/apps/AudioCDPrivate.h"
#include "platform/apps/AudioCDTrackFile.h"
#include "platform/system/Volumes.h"

#include <cdio/cdio.h>

#include <QDir>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cerrno>
#include <mutex>

namespace platform {

using namespace audiocd_detail;

namespace {

// Guards g_trackFiles. Every access to that table, in mount(), unmount() and trackAtPath(), takes
// this lock first.
std::mutex g_registryMutex;
QHash<QString, AudioCDDrives::TrackLocation> g_trackFiles; // track file path → drive and track

const QString kCddaFileSystem = QStringLiteral("cddafs");

// A name that is one path component and not hidden: no "/", no control characters, no leading dot.
QString fileNameSafe(const QString& text, int maxLength = 200)
{
    // Slashes become hyphens and control characters become spaces, so "AC/DC" gives "AC-DC" and
    // simplified() can then fold runs of spaces. The last trim is needed because cutting at
    // maxLength may leave a space at the end. The result can be empty, so callers supply a
    // fallback name.
    QString out;
    for (const QChar c : text)
        out.append(c == u'/' ? u'-' : (c.category() == QChar::Other_Control ? u' ' : c));
    out = out.simplified();
    while (out.startsWith(u'.'))
        out.remove(0, 1);
    return out.left(maxLength).trimmed();
}

// The track number keeps names distinct within a disc even when titles repeat: track 3 titled
// "Intro" is "3 Intro.aiff". The title is put in last, so a "%1" inside it is not taken for a
// placeholder.
QString trackFileName(const AudioCDTrack& track)
{
    const QString title = fileNameSafe(track.title);
    return QStringLiteral("%1 %2.aiff").arg(track.number).arg(title.isEmpty() ? QStringLiteral("Audio Track") : title);
}

} // namespace

struct AudioCDDrives::Private {
    // Held by shared pointer so that poll() and eject() can rearrange the list while still using
    // an entry. The declaration lasts as long as the volume is mounted.
    struct Mounted {
        AudioCDVolume volume;
        std::unique_ptr<ScopedVolume> declaration;
    };

    DriveList drives;
    QString folder;
    std::unique_ptr<QTemporaryDir> ownedFolder;
    QTimer timer;
    QList<std::shared_ptr<Mounted>> mounted;
    QSet<QString> ejectedImages; // images "ejected" and not yet taken out of the drive list

    std::shared_ptr<Mounted> mountedOnDevice(const QString& device) const
    {
        for (const auto& m : mounted)
            if (m->volume.device == device)
                return m;
        return nullptr;
    }

    // Tries the wanted name, then adds 1, 2 and so on: a second untitled disc becomes "Audio CD
    // 1". Folders already on disk count as taken too, so a mount does not adopt a folder that
    // something else made.
    QString uniqueName(const QString& wanted) const
    {
        QSet<QString> taken;
        for (const auto& m : mounted)
            taken.insert(m->volume.name);
        const QDir dir(folder);
        QString name = wanted;
        for (int n = 1; taken.contains(name) || dir.exists(name); ++n)
            name = QStringLiteral("%1 %2").arg(wanted).arg(n);
        return name;
    }

    // Creates the folder, registers the track paths and declares the volume, but leaves adding the
    // result to `mounted` to the caller. Returns null, with nothing registered, when the folder
    // cannot be made.
    std::shared_ptr<Mounted> mount(const AudioCDDisc& disc)
    {
        const QString title = fileNameSafe(disc.title);
        const QString name = uniqueName(title.isEmpty() ? QStringLiteral("Audio CD") : title);
        const QString path = QDir(folder).filePath(name);
        if (!QDir().mkpath(path))
            return nullptr;
        auto m = std::make_shared<Mounted>();
        m->volume.path = path;
        m->volume.name = name;
        m->volume.device = disc.device;
        m->volume.disc = disc;
        quint64 total = 0;
        std::lock_guard lock(g_registryMutex);
        for (const AudioCDTrack& t : disc.tracks) {
            const QString file = QDir(path).filePath(trackFileName(t));
            m->volume.files.append(file);
            m->volume.fileSizes.append(AudioCDTrackFile::fileSizeOfTrack(t));
            total += m->volume.fileSizes.last();
            // The identity is stored with the path so that opening the track later can tell
            // whether the drive still holds this disc.
            g_trackFiles.insert(file, {disc.device, t.number, disc.identity});
        }
        FileSystemStatistics statistics;
        statistics.typeName = kCddaFileSystem;
        statistics.mountPoint = path;
        statistics.device = disc.device;
        statistics.totalBytes = total;
        statistics.availableBytes = 0;
        m->declaration = std::make_unique<ScopedVolume>(statistics);
        return m;
    }

    // Undoes mount(): the paths leave the registry first, so no new lookup finds them, then the
    // declaration and the folder go. rmdir() removes only an empty folder. The caller must take
    // the entry out of `mounted` and emit the signal.
    static void unmount(Mounted& m)
    {
        {
            std::lock_guard lock(g_registryMutex);
            for (const QString& file : std::as_const(m.volume.files))
                g_trackFiles.remove(file);
        }
        m.declaration.reset();
        QDir().rmdir(m.volume.path);
    }
};

QStringList AudioCDDrives::systemDrives()
{
    // Listing the device nodes opens none of them, so a drive being read is left alone.
    QStringList drives;
    const QDir dev(QStringLiteral("/dev"));
    // QDir::System is needed because device nodes are not regular files. The pattern asks for a
    // digit after "sr", and sorting is by name, so sr10 comes before sr2.
    const QStringList names = dev.entryList({QStringLiteral("sr[0-9]*")}, QDir::System | QDir::Files, QDir::Name);
    for (const QString& name : names)
        drives.append(dev.filePath(name));
    return drives;
}

AudioCDDrives::AudioCDDrives(DriveList drives, const QString& volumesFolder, QObject* parent)
    : QObject(parent), d(std::make_unique<Private>())
{
    d->drives = std::move(drives);
    d->folder = volumesFolder;
    if (d->folder.isEmpty()) {
        QString base = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (base.isEmpty())
            base = QDir::tempPath();
        d->ownedFolder = std::make_unique<QTemporaryDir>(QDir(base).filePath(QStringLiteral("lyrwell-audio-cds-XXXXXX")));
        d->folder = d->ownedFolder->path();
    }
    QDir().mkpath(d->folder);
    // The timer is only connected here; no drive is examined until poll() or startPolling() is
    // called.
    connect(&d->timer, &QTimer::timeout, this, &AudioCDDrives::poll);
}

// Unmounts while the private data still exists, so the volume folders are gone before an owned
// temporary folder is deleted. No volumeUnmounted is emitted.
AudioCDDrives::~AudioCDDrives()
{
    for (const auto& m : std::as_const(d->mounted))
        Private::unmount(*m);
}

QList<AudioCDVolume> AudioCDDrives::volumes() const
{
    QList<AudioCDVolume> list;
    for (const auto& m : std::as_const(d->mounted))
        list.append(m->volume);
    return list;
}

std::optional<AudioCDVolume> AudioCDDrives::volumeAtPath(const QString& path) const
{
    // Cleaning the path lets a trailing slash or a "." component still match the stored folder
    // path.
    const QString cleaned = QDir::cleanPath(path);
    for (const auto& m : std::as_const(d->mounted))
        if (m->volume.path == cleaned)
            return m->volume;
    return std::nullopt;
}

// Works in stages: read the drives, unmount, mount, then emit. Unmounting comes first so that a
// replacement disc can take the name and the drive of the one that left.
void AudioCDDrives::poll()
{
    QStringList drives = d->drives ? d->drives() : QStringList();
    // A drive named twice would be read twice, and two results would compete for one device.
    drives.removeDuplicates();
    // An ejected image is forgotten once the drive list stops naming it; until then the loop below
    // does not read it.
    for (auto it = d->ejectedImages.begin(); it != d->ejectedImages.end();)
        it = drives.contains(*it) ? std::next(it) : d->ejectedImages.erase(it);

    QList<std::shared_ptr<Private::Mounted>> kept;
    // Runs parallel to `drives`, so one entry is added for every drive, empty when there is
    // nothing to mount.
    QList<std::optional<AudioCDDisc>> arriving; // per drive: a disc to mount
    for (const QString& device : std::as_const(drives)) {
        const std::shared_ptr<Private::Mounted> existing = d->mountedOnDevice(device);
        std::optional<AudioCDDisc> disc;
        // A busy drive is not read. Its volume is kept if it has one; otherwise nothing is mounted
        // and a later poll tries again.
        if (BusyDrive::isBusy(device)) {
            if (existing)
                kept.append(existing);
        } else if (!d->ejectedImages.contains(device)) {
            // No error is asked for: an empty drive, an unreadable one and a disc without audio
            // all give no disc, and a volume mounted from that drive then goes.
            disc = AudioCDDisc::read(device);
            // Same disc as before: the existing volume stays, and the reset prevents a second
            // mount. A different identity leaves `existing` out of `kept`, so it is unmounted
            // below.
            if (disc && existing && existing->volume.disc.identity == disc->identity) {
                kept.append(existing);
                disc.reset();
            }
        }
        arriving.append(disc);
    }

    QStringList gone;
    for (const auto& m : std::as_const(d->mounted)) {
        if (!kept.contains(m)) {
            Private::unmount(*m);
            gone.append(m->volume.path);
        }
    }
    // Set before mounting, because mountedOnDevice() and uniqueName() look at this list and must
    // no longer see the volumes that left.
    d->mounted = kept;
    QStringList arrived;
    QList<std::shared_ptr<Private::Mounted>> ordered;
    for (qsizetype i = 0; i < drives.size(); ++i) {
        std::shared_ptr<Private::Mounted> m = d->mountedOnDevice(drives[i]);
        if (!m && arriving[i]) {
            m = d->mount(*arriving[i]);
            if (m) {
                // Added at once so that the next disc mounted in this loop sees this name as
                // taken.
                d->mounted.append(m);
                arrived.append(m->volume.path);
            }
        }
        if (m)
            ordered.append(m);
    }
    d->mounted = ordered;

    // Signals wait until the list is final, so a slot that calls volumes() sees the finished
    // state.
    for (const QString& path : std::as_const(gone))
        emit volumeUnmounted(path);
    for (const QString& path : std::as_const(arrived))
        emit volumeMounted(path);
}

void AudioCDDrives::startPolling(int intervalMilliseconds)
{
    d->timer.start(intervalMilliseconds);
}

void AudioCDDrives::stopPolling() { d->timer.stop(); }

// Nothing changes on failure: the volume is unmounted only after the busy check has passed and,
// for a real drive, the eject has succeeded.
bool AudioCDDrives::eject(const QString& path, Error* error)
{
    resetError(error);
    const QString cleaned = QDir::cleanPath(path);
    std::shared_ptr<Private::Mounted> target;
    for (const auto& m : std::as_const(d->mounted))
        if (m->volume.path == cleaned)
            target = m;
    if (!target) {
        setError(error, discError(ENOENT, path, QStringLiteral("There is no audio CD at “%1”.").arg(path)));
        return false;
    }
    const AudioCDVolume& volume = target->volume;
    if (BusyDrive::isBusy(volume.device)) {
        setError(error, discError(EBUSY, volume.device, QStringLiteral("The disc “%1” is in use.").arg(volume.name),
                                  QStringLiteral("It is being read.")));
        return false;
    }
    if (volume.disc.isImage) {
        // Without this entry the next poll would find the same image and mount it again.
        d->ejectedImages.insert(volume.device);
    } else {
        const QByteArray device = QFile::encodeName(volume.device);
        // The lock ends with this block, before the signal below. The mutex is not recursive, so a
        // slot that read a disc while it was held would block forever.
        const auto lock = lockLibcdio();
        const driver_return_code_t rc = cdio_eject_media_drive(device.constData());
        if (rc != DRIVER_OP_SUCCESS) {
            setError(error, discError(EIO, volume.device, QStringLiteral("The disc “%1” couldn’t be ejected.").arg(volume.name),
                                      QString::fromUtf8(cdio_driver_errmsg(rc))));
            return false;
        }
    }
    Private::unmount(*target);
    d->mounted.removeAll(target);
    emit volumeUnmounted(cleaned);
    return true;
}

// Returns a copy made under the lock, so the result stays usable after the volume is unmounted.
std::optional<AudioCDDrives::TrackLocation> AudioCDDrives::trackAtPath(const QString& path)
{
    std::lock_guard lock(g_registryMutex);
    const auto it = g_trackFiles.constFind(QDir::cleanPath(path));
    if (it == g_trackFiles.constEnd())
        return std::nullopt;
    return *it;
}

} // namespace platform
