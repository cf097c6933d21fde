#include "platform/media/IsoTimingCheck.h"

#include "platform/core/FileManager.h"
#include "platform/media/BoxReader.h"

#include <QFile>

#include <algorithm>
#include <optional>

namespace platform::media_detail {

namespace {

// Seconds of a count of ticks; 0 for a timescale of 0.
double secondsOf(quint64 ticks, quint32 timescale)
{
    return timescale ? double(ticks) / double(timescale) : 0.0;
}

std::optional<quint64> widened(std::optional<quint32> value)
{
    return value ? std::optional<quint64>(*value) : std::nullopt;
}

// The timescale and duration of an 'mvhd' or 'mdhd' box (ISO/IEC 14496-12 8.2.2, 8.4.2: after the
// creation and modification times, 32 or 64 bits each by version).
std::optional<std::pair<quint32, quint64>> scaleAndDuration(const BoxReader& reader, const BoxHeader& box)
{
    const std::optional<FullBoxFields> header = reader.fullBox(box);
    if (!header)
        return std::nullopt;
    const bool wide = header->version == 1;
    const std::optional<quint32> scale = reader.u32(box, wide ? 20 : 12);
    const std::optional<quint64> duration = wide ? reader.u64(box, 24) : widened(reader.u32(box, 16));
    if (!scale || !duration)
        return std::nullopt;
    return std::make_pair(*scale, *duration);
}

struct TrackTiming {
    double seconds = 0; // the longest of what its header, edits and samples say
    QString damage;
};

// ISO/IEC 14496-12 8.6.6: entry count, then segment duration and media time, 32 or 64 bits each by
// version, and the rate (32 bits). A media time of -1 is an empty edit; below that there is no media.
QString editListDamage(const BoxReader& reader, const BoxHeader& elst, quint32 movieScale, double* seconds)
{
    const std::optional<FullBoxFields> header = reader.fullBox(elst);
    const std::optional<quint32> count = reader.u32(elst, 4);
    if (!header || !count)
        return QStringLiteral("Its edit list is cut short.");
    const qint64 entrySize = header->version == 1 ? 20 : 12;
    if (qint64(*count) > (elst.bodySize() - 8) / entrySize)
        return QStringLiteral("Its edit list names more edits than it holds.");
    const QByteArray table = reader.read(elst.bodyOffset() + 8, qint64(*count) * entrySize);
    if (table.size() != qint64(*count) * entrySize)
        return QStringLiteral("Its edit list is cut short.");
    double total = 0; // ticks; a sum of 64-bit fields may not fit in one
    for (qint64 i = 0; i < qint64(*count); ++i) {
        const char* entry = table.constData() + i * entrySize;
        const quint64 segment = header->version == 1 ? bigEndian64(entry) : bigEndian32(entry);
        const qint64 mediaTime = header->version == 1 ? qint64(bigEndian64(entry + 8)) : qint64(qint32(bigEndian32(entry + 4)));
        if (mediaTime < -1)
            return QStringLiteral("An edit of its edit list starts before the beginning of the media.");
        total += double(segment);
    }
    *seconds = movieScale ? total / double(movieScale) : 0.0;
    return {};
}

// ISO/IEC 14496-12 8.6.1.2 and 8.7.3: the samples of 'stts' and of 'stsz' or 'stz2' must agree, and
// neither may list more entries than its box holds.
QString sampleTableDamage(const BoxReader& reader, const BoxHeader& stbl, quint32 mediaScale, double* seconds)
{
    std::optional<quint64> timedSamples;
    if (const std::optional<BoxHeader> stts = reader.child(stbl, fourCC("stts"))) {
        const std::optional<quint32> count = reader.u32(*stts, 4);
        if (!count || qint64(*count) > (stts->bodySize() - 8) / 8)
            return QStringLiteral("Its table of sample times names more entries than it holds.");
        // Read at once: a table of varying sample durations can hold many entries.
        const QByteArray table = reader.read(stts->bodyOffset() + 8, qint64(*count) * 8);
        if (table.size() != qint64(*count) * 8)
            return QStringLiteral("Its table of sample times is cut short.");
        quint64 samples = 0;
        double ticks = 0;
        for (qint64 i = 0; i < qint64(*count); ++i) {
            const quint32 n = bigEndian32(table.constData() + i * 8);
            const quint32 delta = bigEndian32(table.constData() + i * 8 + 4);
            samples += n;
            ticks += double(n) * double(delta);
        }
        timedSamples = samples;
        *seconds = mediaScale ? ticks / double(mediaScale) : 0.0;
    }
    std::optional<quint64> sizedSamples;
    if (const std::optional<BoxHeader> stsz = reader.child(stbl, fourCC("stsz"))) {
        const std::optional<quint32> size = reader.u32(*stsz, 4);
        const std::optional<quint32> count = reader.u32(*stsz, 8);
        if (!size || !count || (*size == 0 && qint64(*count) > (stsz->bodySize() - 12) / 4))
            return QStringLiteral("Its table of sample sizes names more samples than it holds.");
        sizedSamples = *count;
    } else if (const std::optional<BoxHeader> stz2 = reader.child(stbl, fourCC("stz2"))) {
        const std::optional<quint8> fieldSize = reader.u8(*stz2, 7);
        const std::optional<quint32> count = reader.u32(*stz2, 8);
        if (!fieldSize || !count || (qint64(*count) * *fieldSize + 7) / 8 > stz2->bodySize() - 12)
            return QStringLiteral("Its table of sample sizes names more samples than it holds.");
        sizedSamples = *count;
    }
    if (timedSamples && sizedSamples && *timedSamples != *sizedSamples)
        return QStringLiteral("Its tables of sample times and sizes disagree on the number of samples (%1 and %2).")
            .arg(*timedSamples)
            .arg(*sizedSamples);
    return {};
}

TrackTiming trackTiming(const BoxReader& reader, const BoxHeader& trak, quint32 movieScale, bool fragmented)
{
    TrackTiming timing;
    if (const std::optional<BoxHeader> tkhd = reader.child(trak, fourCC("tkhd"))) {
        // ISO/IEC 14496-12 8.3.2: the duration follows the times, the track ID and a reserved word.
        const std::optional<FullBoxFields> header = reader.fullBox(*tkhd);
        const std::optional<quint64> duration = !header ? std::nullopt
            : header->version == 1 ? reader.u64(*tkhd, 28)
                                   : widened(reader.u32(*tkhd, 20));
        // All ones: not known.
        if (duration && *duration != (header->version == 1 ? ~quint64(0) : quint64(0xFFFFFFFFu)))
            timing.seconds = secondsOf(*duration, movieScale);
    }
    // Only sound is checked: what else a movie carries does not make its audio read as silence.
    const std::optional<BoxHeader> hdlr = reader.find(trak, u"mdia/hdlr");
    const bool sound = hdlr && reader.u32(*hdlr, 8) == fourCC("soun");
    if (const std::optional<BoxHeader> elst = reader.find(trak, u"edts/elst"); elst && sound) {
        double edited = 0;
        timing.damage = editListDamage(reader, *elst, movieScale, &edited);
        if (!timing.damage.isEmpty())
            return timing;
        timing.seconds = std::max(timing.seconds, edited);
    }
    const std::optional<BoxHeader> mdhd = reader.find(trak, u"mdia/mdhd");
    const std::optional<BoxHeader> stbl = reader.find(trak, u"mdia/minf/stbl");
    if (!mdhd || !stbl || fragmented || !sound)
        return timing;
    const quint32 mediaScale = scaleAndDuration(reader, *mdhd).value_or(std::make_pair(0u, quint64(0))).first;
    double sampled = 0;
    timing.damage = sampleTableDamage(reader, *stbl, mediaScale, &sampled);
    timing.seconds = std::max(timing.seconds, sampled);
    return timing;
}

} // namespace

QString isoTimingDamage(const QString& path)
{
    QFile file;
    if (!FileManager::openRegularFileForReading(file, path))
        return {};
    // Only the headers of the boxes and the timing fields are read, never the media data.
    const BoxReader reader(&file);
    const std::optional<BoxHeader> moov = reader.find(u"moov");
    const std::optional<BoxHeader> mvhd = moov ? reader.child(*moov, fourCC("mvhd")) : std::nullopt;
    const auto movie = mvhd ? scaleAndDuration(reader, *mvhd) : std::nullopt;
    if (!movie)
        return {};
    const auto [movieScale, movieDuration] = *movie;
    // A fragmented movie keeps its samples in fragments, which the tables of 'moov' leave out.
    const bool fragmented = reader.child(*moov, fourCC("mvex")).has_value();
    double longest = 0;
    int tracks = 0;
    for (const BoxHeader& box : reader.children(*moov).value_or(QList<BoxHeader>())) {
        if (box.type != fourCC("trak"))
            continue;
        ++tracks;
        const TrackTiming track = trackTiming(reader, box, movieScale, fragmented);
        if (!track.damage.isEmpty())
            return QStringLiteral("Track %1: %2").arg(tracks).arg(track.damage);
        longest = std::max(longest, track.seconds);
    }
    // ISO/IEC 14496-12 8.2.2: the movie lasts as long as its longest track. Rounding and a writer's
    // slack are allowed for; a movie far longer than all of its tracks would read as silence.
    const double stated = secondsOf(movieDuration, movieScale);
    if (tracks > 0 && !fragmented && stated > longest + std::max(1.0, longest / 10))
        return QStringLiteral("It says it lasts %1 seconds, far longer than any of its tracks (%2 seconds).")
            .arg(stated, 0, 'f', 1)
            .arg(longest, 0, 'f', 1);
    return {};
}

} // namespace platform::media_detail
