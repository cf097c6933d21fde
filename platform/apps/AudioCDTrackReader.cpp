#include "platform/apps/AudioCDTrackReader.h"

#include "platform/apps/AudioCDPrivate.h"

#include <cdio/cdio.h>
#include <cdio/paranoia/cdda.h>
#include <cdio/paranoia/paranoia.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace platform {

using namespace audiocd_detail;

namespace {

struct SectorRange {
    lsn_t first = 0;
    lsn_t end = 0; // one past the last
};

} // namespace

struct AudioCDTrackReader::Private {
    AudioCDDisc disc;
    AudioCDTrack track;
    std::unique_ptr<BusyDrive> busy;
    CdIoPtr handle;
    cdrom_drive_t* drive = nullptr;
    cdrom_paranoia_t* paranoia = nullptr;
    long (*driveRead)(cdrom_drive_t*, void*, lsn_t, long) = nullptr;

    qint64 position = 0;      // frames from the track's start
    lsn_t paranoiaSector = -1; // the sector paranoia delivers next; -1 after a seek
    QByteArray sector;        // the last sector delivered
    lsn_t sectorNumber = -1;  // its logical sector number

    // Stretches that the drive never delivered: paranoia was handed silence for them so that it stops
    // retrying, and no sample of them may reach the caller.
    QList<SectorRange> unreadable;
    int failures = 0;     // failed drive reads while paranoia reads the current sector
    bool skipped = false; // paranoia gave up verifying the current sector
    std::atomic<bool> cancelled{false};

    mutable std::mutex errorMutex;
    Error error;

    ~Private()
    {
        const auto lock = lockLibcdio();
        if (paranoia)
            cdio_paranoia_free(paranoia);
        if (drive)
            cdio_cddap_close_no_free_cdio(drive);
        handle.reset();
    }

    void fail(const Error& e)
    {
        std::lock_guard lock(errorMutex);
        if (error.isNull())
            error = e;
    }

    bool isUnreadable(lsn_t s) const
    {
        // One sector either side: paranoia may shift data by a few samples to correct jitter.
        for (const SectorRange& r : unreadable)
            if (s >= r.first - 1 && s <= r.end)
                return true;
        return false;
    }

    bool loadSector(lsn_t wanted);
};

namespace {

// paranoia calls the drive without a context of ours; the reader running on this thread provides it.
thread_local AudioCDTrackReader::Private* t_reading = nullptr;

long checkedRead(cdrom_drive_t* drive, void* buffer, lsn_t begin, long sectors)
{
    AudioCDTrackReader::Private* p = t_reading;
    if (!p)
        return -EIO;
    const long got = p->cancelled ? -EIO : p->driveRead(drive, buffer, begin, sectors);
    // A null buffer is paranoia timing the drive's cache, not reading audio.
    if (got >= 0 || !buffer)
        return got;
    if (!p->cancelled && ++p->failures < AudioCDTrackReader::kMaxReadFailures)
        return got;
    // paranoia may retry a dead stretch without end; hand it silence and remember that it is lost.
    std::memset(buffer, 0, size_t(sectors) * AudioCD::kBytesPerSector);
    p->unreadable.append({begin, lsn_t(begin + sectors)});
    return sectors;
}

// paranoia gives up on a stretch it could not verify and delivers it anyway: that sector is lost too.
void noteSkips(long, paranoia_cb_mode_t mode)
{
    if (mode == PARANOIA_CB_SKIP && t_reading)
        t_reading->skipped = true;
}

} // namespace

bool AudioCDTrackReader::Private::loadSector(lsn_t wanted)
{
    if (sectorNumber == wanted)
        return true;
    if (paranoiaSector != wanted) {
        cdio_paranoia_seek(paranoia, wanted, SEEK_SET);
        paranoiaSector = wanted;
    }
    failures = 0;
    skipped = false;
    t_reading = this;
    int16_t* data = cdio_paranoia_read_limited(paranoia, noteSkips, kMaxReadFailures);
    t_reading = nullptr;
    ++paranoiaSector;
    if (cancelled) {
        fail(Error::userCancelled());
        return false;
    }
    if (!data || skipped || isUnreadable(wanted)) {
        const double seconds = double(wanted - track.firstSector) / AudioCD::kSectorsPerSecond;
        fail(discError(EIO, disc.device, QStringLiteral("Track %1 of the disc couldn’t be read.").arg(track.number),
                       QStringLiteral("The disc could not be read %1 seconds into the track; it may be dirty or scratched.")
                           .arg(seconds, 0, 'f', 1)));
        paranoiaSector = -1;
        return false;
    }
    sector = QByteArray(reinterpret_cast<const char*>(data), AudioCD::kBytesPerSector);
    sectorNumber = wanted;
    return true;
}

AudioCDTrackReader::AudioCDTrackReader() : d(std::make_unique<Private>()) {}

AudioCDTrackReader::~AudioCDTrackReader() = default;

std::unique_ptr<AudioCDTrackReader> AudioCDTrackReader::open(const QString& device, int trackNumber, Error* error)
{
    resetError(error);
    std::unique_ptr<AudioCDTrackReader> reader(new AudioCDTrackReader);
    Private& p = *reader->d;
    // Busy from the start, so that discovery does not open the drive while it is being set up.
    p.busy = std::make_unique<BusyDrive>(device);
    const std::optional<AudioCDDisc> disc = AudioCDDisc::read(device, error);
    if (!disc)
        return nullptr;
    const std::optional<AudioCDTrack> track = disc->trackWithNumber(trackNumber);
    if (!track) {
        setError(error, discError(ENOENT, device, QStringLiteral("The disc has no audio track %1.").arg(trackNumber)));
        return nullptr;
    }
    p.disc = *disc;
    p.track = *track;
    const auto lock = lockLibcdio();
    p.handle = openDrive(device, error);
    if (!p.handle)
        return nullptr;
    p.drive = cdio_cddap_identify_cdio(p.handle.get(), CDDA_MESSAGE_FORGETIT, nullptr);
    if (!p.drive || cdio_cddap_open(p.drive) != 0) {
        setError(error, discError(EIO, device, QStringLiteral("The audio of the disc in “%1” can’t be read.").arg(device)));
        return nullptr;
    }
    p.driveRead = p.drive->read_audio;
    p.drive->read_audio = checkedRead;
    p.paranoia = cdio_paranoia_init(p.drive);
    if (!p.paranoia) {
        setError(error, discError(ENOMEM, device, QStringLiteral("The audio of the disc in “%1” can’t be read.").arg(device)));
        return nullptr;
    }
    cdio_paranoia_modeset(p.paranoia, PARANOIA_MODE_FULL ^ PARANOIA_MODE_NEVERSKIP);
    return reader;
}

const AudioCDDisc& AudioCDTrackReader::disc() const { return d->disc; }
const AudioCDTrack& AudioCDTrackReader::track() const { return d->track; }

PcmFormat AudioCDTrackReader::outputFormat()
{
    return {AudioCD::kSampleRate, AudioCD::kChannels, SampleFormat::Int16};
}

qint64 AudioCDTrackReader::frameCount() const { return d->track.frameCount(); }
qint64 AudioCDTrackReader::position() const { return d->position; }

void AudioCDTrackReader::seek(qint64 frame) { d->position = qBound<qint64>(0, frame, frameCount()); }

qint64 AudioCDTrackReader::read(char* data, qint64 maxFrames)
{
    Private& p = *d;
    if (!error().isNull())
        return -1;
    qint64 done = 0;
    while (done < maxFrames && p.position < frameCount()) {
        const lsn_t wanted = lsn_t(p.track.firstSector + p.position / AudioCD::kFramesPerSector);
        if (!p.loadSector(wanted))
            return -1;
        const qint64 offset = p.position % AudioCD::kFramesPerSector;
        const qint64 n = qMin(maxFrames - done, AudioCD::kFramesPerSector - offset);
        std::memcpy(data + done * AudioCD::kBytesPerFrame, p.sector.constData() + offset * AudioCD::kBytesPerFrame,
                    size_t(n * AudioCD::kBytesPerFrame));
        done += n;
        p.position += n;
    }
    return done;
}

void AudioCDTrackReader::cancelReading() { d->cancelled = true; }
bool AudioCDTrackReader::isCancelled() const { return d->cancelled; }

Error AudioCDTrackReader::error() const
{
    std::lock_guard lock(d->errorMutex);
    return d->error;
}

} // namespace platform
