/*
 * Writes one volume into the track header of each sound track whose field can be read, in two
 * passes over a MoviePatch. The first pass gathers the file offsets of the fields and the second
 * overwrites them.
 */
#include "platform/media/MovieTrackVolume.h"

#include "platform/media/MoviePatch.h"

#include <QtEndian>
#include <algorithm>

namespace platform {

namespace {

Error movieError(const QString& path, const QString& reason)
{
    return Error::make(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                       QStringLiteral("The volume of “%1” couldn’t be set.").arg(path.section(u'/', -1)), reason);
}

} // namespace

bool setSoundTrackVolumes(const QString& path, double volume, Error* error)
{
    resetError(error);
    media_detail::MoviePatch movie(path);
    if (!movie.isOpen()) {
        setError(error, movieError(path, movie.failure()));
        return false;
    }
    const BoxReader& reader = movie.reader();
    // First find every sound track's volume field, so that a damaged track leaves the file unchanged.
    QList<qint64> volumeFields;
    QString damage;
    for (const BoxHeader& trak : movie.tracks()) {
        const std::optional<FourCC> handler = reader.handlerType(trak, &damage);
        const std::optional<BoxHeader> tkhd = handler ? reader.child(trak, fourCC("tkhd"), 0, &damage) : std::nullopt;
        // Tested before the skip below, so damage is reported instead of passing for a track
        // without sound.
        if (!damage.isEmpty()) {
            setError(error, movieError(path, damage));
            return false;
        }
        if (!tkhd || handler != fourCC("soun"))
            continue;
        // 8.3.2: tkhd volume, 8.8 fixed point, after the timing fields of version 0 or 1.
        const std::optional<FullBoxFields> header = reader.fullBox(*tkhd);
        // Version 1 stores two times and the duration in 8 bytes instead of 4, which moves the
        // volume by 12 bytes, from 36 to 48.
        const qint64 volumeAt = header && header->version == 1 ? 48 : 36;
        // The trial read makes sure the field lies inside the box before its offset is kept for
        // writing.
        if (header && reader.u16(*tkhd, volumeAt).has_value())
            volumeFields.append(tkhd->bodyOffset() + volumeAt);
    }
    if (volumeFields.isEmpty()) {
        setError(error, movieError(path, QStringLiteral("The movie holds no sound track.")));
        return false;
    }
    // Adding 0.5 rounds to the nearest step: 1.0 becomes 256 (0x0100) and 0.5 becomes 128
    // (0x0080).
    const quint16 fixed = quint16(std::clamp(volume, 0.0, 1.0) * 256.0 + 0.5);
    QByteArray bytes(2, Qt::Uninitialized);
    qToBigEndian(fixed, bytes.data());
    for (qint64 at : volumeFields) {
        if (!movie.write(at, bytes)) {
            setError(error, movieError(path, movie.failure()));
            return false;
        }
    }
    return movie.flush();
}

} // namespace platform
