/*
 * Reads a disc's table of contents through libcdio into a plain value that outlives the drive
 * handle. AudioCDDisc::read() opens the drive, checks that a disc is there, then walks the tracks
 * once, feeding both the identity bytes and the list of audio tracks. The whole read runs under
 * the libcdio lock.
 */
#include "platform/apps/AudioCDDisc.h"

#include "platform/apps/AudioCDPrivate.h"

#include <cdio/cdio.h>
#include <cdio/cdtext.h>

#include <QDataStream>
#include <QIODevice>

#include <cerrno>

namespace platform {

using namespace audiocd_detail;

namespace {

// CD-TEXT is Latin-1 or (rarely) MS-JIS on the disc; libcdio hands it over as UTF-8.
QString cdText(cdtext_t* text, cdtext_field_t field, track_t track)
{
    // A disc without CD-TEXT gives a null pointer here, and a missing field gives a null value;
    // both end as an empty string. Track 0 stands for the disc as a whole.
    if (!text)
        return {};
    const char* value = cdtext_get_const(text, field, track);
    return value ? QString::fromUtf8(value).trimmed() : QString();
}

} // namespace

std::optional<AudioCDDisc> AudioCDDisc::read(const QString& device, Error* error)
{
    resetError(error);
    // Declared before the handle, so on every return the handle is destroyed first and the lock
    // released after it.
    const auto lock = lockLibcdio();
    CdIoPtr handle = openDrive(device, error);
    if (!handle)
        return std::nullopt;
    const track_t first = cdio_get_first_track_num(handle.get());
    const track_t count = cdio_get_num_tracks(handle.get());
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) {
        setError(error, discError(ENOMEDIUM, device, QStringLiteral("There is no disc in the drive “%1”.").arg(device)));
        return std::nullopt;
    }
    const lsn_t leadOut = cdio_get_track_lsn(handle.get(), CDIO_CDROM_LEADOUT_TRACK);

    AudioCDDisc disc;
    disc.device = device;
    disc.isImage = isImageDriver(handle.get());
    disc.leadOutSector = leadOut;
    cdtext_t* text = cdio_get_cdtext(handle.get());
    disc.title = cdText(text, CDTEXT_FIELD_TITLE, 0);

    QDataStream identity(&disc.identity, QIODevice::WriteOnly);
    identity << quint8(first) << quint8(first + count - 1);
    for (track_t t = first; t < first + count; ++t) {
        const lsn_t start = cdio_get_track_lsn(handle.get(), t);
        const bool audio = cdio_get_track_format(handle.get(), t) == TRACK_FORMAT_AUDIO;
        // Written before data tracks are skipped, so they count towards the identity although they
        // never reach the track list. Changing the order or width of these fields changes every
        // identity.
        identity << qint32(start) << quint8(audio ? 0 : 1);
        if (!audio)
            continue;
        // A track ends where the next begins (or at the lead-out); last_lsn leaves out the gap between
        // sessions of a mixed disc.
        const lsn_t last = cdio_get_track_last_lsn(handle.get(), t);
        if (start == CDIO_INVALID_LSN || last == CDIO_INVALID_LSN || last < start)
            continue;
        // Both sectors are inclusive, hence the + 1: a track from sector 0 to 14999 has 15000
        // sectors, which is 200 seconds.
        disc.tracks.append({int(t), qint32(start), qint32(last - start + 1), cdText(text, CDTEXT_FIELD_TITLE, t)});
    }
    identity << qint32(leadOut);
    if (disc.tracks.isEmpty()) {
        setError(error, discError(EMEDIUMTYPE, device, QStringLiteral("The disc in “%1” is not an audio CD.").arg(device),
                                  QStringLiteral("It has no audio tracks.")));
        return std::nullopt;
    }
    return disc;
}

// Searches by number because the list index is no guide: if track 1 is data, tracks[0] has number
// 2.
std::optional<AudioCDTrack> AudioCDDisc::trackWithNumber(int number) const
{
    for (const AudioCDTrack& t : tracks)
        if (t.number == number)
            return t;
    return std::nullopt;
}

} // namespace platform
