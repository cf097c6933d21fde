/*
 * Lengthens the duration in the movie header to the largest need among the sound tracks, and never
 * shortens it. soundTrackNeeds() works out each track's need in the movie's timescale, and
 * extendMovieOverEditedSound() writes the maximum over the old field through MoviePatch. The field
 * keeps its width, so no box moves or changes size.
 */
#include "platform/media/MovieDuration.h"

#include "platform/media/MoviePatch.h"

#include <QtEndian>

namespace platform {

namespace {

Error movieError(const QString& path, const QString& reason)
{
    return Error::make(NSCocoaErrorDomain, NSFileWriteUnknownError,
                       QStringLiteral("The length of “%1” couldn’t be set.").arg(path.section(u'/', -1)), reason);
}

// What a sound track needs of the movie, in the movie's timescale: its edits, and the media time of its
// first edit that plays media (8.6.6); 0 without edits.
quint64 soundTrackNeeds(const BoxReader& reader, const BoxHeader& trak, quint32 movieTimescale)
{
    const std::optional<BoxHeader> mdhd = reader.find(trak, u"mdia/mdhd");
    const std::optional<BoxHeader> elst = reader.find(trak, u"edts/elst");
    // A result of 0 leaves the caller's maximum as it is, so tracks without sound or edits have no
    // effect.
    if (reader.handlerType(trak) != fourCC("soun") || !mdhd || !elst)
        return 0;
    const std::optional<HeaderTiming> media = reader.headerTiming(*mdhd);
    const std::optional<QList<EditListEntry>> edits = reader.editList(*elst);
    // A media timescale of 0 would make the division below divide by zero.
    if (!media || media->timescale == 0 || !edits)
        return 0;
    quint64 total = 0;
    qint64 start = -1;
    for (const EditListEntry& edit : *edits) {
        total += edit.segmentDuration;
        // A negative media time marks an empty edit: it adds to the total but plays no media, so
        // the search goes on.
        if (start < 0 && edit.mediaTime >= 0)
            start = edit.mediaTime;
    }
    // Rounded up so the sound's end is not cut: a start of 2112 at 48000 in a movie timescale of
    // 600 is 26.4 and becomes 27.
    const quint64 lead = start > 0 ? (quint64(start) * movieTimescale + media->timescale - 1) / media->timescale : 0;
    return total + lead;
}

} // namespace

bool extendMovieOverEditedSound(const QString& path, Error* error)
{
    resetError(error);
    media_detail::MoviePatch movie(path);
    QString damage;
    const std::optional<BoxHeader> mvhd = movie.isOpen() ? movie.reader().child(movie.moov(), fourCC("mvhd"), 0, &damage) : std::nullopt;
    const std::optional<HeaderTiming> timing = mvhd ? movie.reader().headerTiming(*mvhd) : std::nullopt;
    if (!timing) {
        setError(error, movieError(path, movie.isOpen() ? (QStringLiteral("The file holds no movie header. ") + damage).trimmed()
                                                        : movie.failure()));
        return false;
    }
    quint64 needed = timing->duration;
    for (const BoxHeader& trak : movie.tracks())
        needed = qMax(needed, soundTrackNeeds(movie.reader(), trak, timing->timescale));
    // Nothing is written when the movie is long enough already, or when the need exceeds a 32-bit
    // field; both count as success.
    if (needed == timing->duration || (!timing->wide && needed > 0xFFFFFFFFu))
        return true;
    QByteArray field(timing->wide ? 8 : 4, Qt::Uninitialized);
    if (timing->wide)
        qToBigEndian<quint64>(needed, field.data());
    else
        qToBigEndian<quint32>(quint32(needed), field.data());
    if (!movie.write(mvhd->bodyOffset() + timing->durationAt, field) || !movie.flush()) {
        setError(error, movieError(path, movie.failure()));
        return false;
    }
    return true;
}

} // namespace platform
