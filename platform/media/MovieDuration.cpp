#include "platform/media/MovieDuration.h"

#include "platform/media/BoxReader.h"

#include <QFile>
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
    const std::optional<BoxHeader> hdlr = reader.find(trak, u"mdia/hdlr");
    const std::optional<BoxHeader> mdhd = reader.find(trak, u"mdia/mdhd");
    const std::optional<BoxHeader> elst = reader.find(trak, u"edts/elst");
    if (!hdlr || reader.u32(*hdlr, 8) != fourCC("soun") || !mdhd || !elst)
        return 0;
    const std::optional<HeaderTiming> media = reader.headerTiming(*mdhd);
    const std::optional<FullBoxFields> header = reader.fullBox(*elst);
    const std::optional<quint32> count = reader.u32(*elst, 4);
    if (!media || media->timescale == 0 || !header || !count)
        return 0;
    const bool wide = header->version == 1;
    const qint64 entrySize = wide ? 20 : 12;
    quint64 edits = 0;
    qint64 start = -1;
    for (quint32 i = 0; i < *count; ++i) {
        const qint64 at = 8 + qint64(i) * entrySize;
        const std::optional<quint64> duration = reader.u32or64(*elst, at, wide);
        const std::optional<quint64> mediaTime = reader.u32or64(*elst, at + (wide ? 8 : 4), wide);
        if (!duration || !mediaTime)
            return 0;
        edits += *duration;
        const qint64 signedTime = wide ? qint64(*mediaTime) : qint64(qint32(quint32(*mediaTime)));
        if (start < 0 && signedTime >= 0)
            start = signedTime;
    }
    const quint64 lead = start > 0 ? (quint64(start) * movieTimescale + media->timescale - 1) / media->timescale : 0;
    return edits + lead;
}

} // namespace

bool extendMovieOverEditedSound(const QString& path, Error* error)
{
    resetError(error);
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite)) {
        setError(error, movieError(path, file.errorString()));
        return false;
    }
    const BoxReader reader(&file);
    QString damage;
    const std::optional<BoxHeader> moov = reader.find(u"moov", &damage);
    const std::optional<BoxHeader> mvhd = moov ? reader.child(*moov, fourCC("mvhd"), 0, &damage) : std::nullopt;
    const std::optional<QList<BoxHeader>> children = moov ? reader.children(*moov, 0, &damage) : std::nullopt;
    const std::optional<HeaderTiming> movie = mvhd ? reader.headerTiming(*mvhd) : std::nullopt;
    if (!movie || !children) {
        setError(error, movieError(path, (QStringLiteral("The file holds no movie header. ") + damage).trimmed()));
        return false;
    }
    quint64 needed = movie->duration;
    for (const BoxHeader& trak : *children)
        if (trak.type == fourCC("trak"))
            needed = qMax(needed, soundTrackNeeds(reader, trak, movie->timescale));
    if (needed == movie->duration || (!movie->wide && needed > 0xFFFFFFFFu))
        return true;
    QByteArray field(movie->wide ? 8 : 4, Qt::Uninitialized);
    if (movie->wide)
        qToBigEndian<quint64>(needed, field.data());
    else
        qToBigEndian<quint32>(quint32(needed), field.data());
    if (!file.seek(mvhd->bodyOffset() + movie->durationAt) || file.write(field) != field.size() || !file.flush()) {
        setError(error, movieError(path, file.errorString()));
        return false;
    }
    return true;
}

} // namespace platform
