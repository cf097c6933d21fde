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

struct TrackTiming {
    double seconds = 0; // the longest of what its header, edits and samples say
    QString damage;
};

// No sample of sound lasts longer (the longest frames of any audio format last a few seconds at the
// lowest rates), so a longer one is a damaged table or timescale.
constexpr double kLongestSoundSample = 60.0;
// An edit list that plays less than this share of a track's sound, and less than one of its samples,
// plays next to nothing of it: the movie's timescale cannot be right.
constexpr double kLeastShareOfSoundPlayed = 1.0 / 1000.0;

// Seconds as a text for the user, with as many places as a short time needs to show.
QString secondsText(double seconds)
{
    return QString::number(seconds, 'f', seconds < 0.1 ? 6 : 1);
}

// What the sample table of a sound track says, for the checks across its boxes.
struct SampleTiming {
    quint64 samples = 0;
    double ticks = 0;       // all samples together
    quint32 longestDelta = 0;
    quint64 timeless = 0;   // samples of delta 0, but for a last one on its own, which some writers leave so
};

// ISO/IEC 14496-12 8.6.6: entry count, then segment duration and media time, 32 or 64 bits each by
// version, and the rate (32 bits). A media time of -1 is an empty edit; below that there is no media.
// `seconds`: all edits together; `played`: the edits that play media, nothing when one of them gives no
// duration (0, which some writers use for "all of the media"); `latestStart`: the media time (in ticks of
// the media) where the last-starting of those begins, -1 without one.
QString editListDamage(const BoxReader& reader, const BoxHeader& elst, quint32 movieScale, double* seconds,
                       std::optional<double>* played, qint64* latestStart)
{
    QString damage;
    const std::optional<QList<EditListEntry>> edits = reader.editList(elst, &damage);
    if (!edits)
        return damage;
    double total = 0; // ticks; a sum of 64-bit fields may not fit in one
    double playing = 0;
    bool open = false;
    for (const EditListEntry& edit : *edits) {
        if (edit.mediaTime < -1)
            return QStringLiteral("An edit of its edit list starts before the beginning of the media.");
        total += double(edit.segmentDuration);
        if (edit.mediaTime >= 0) {
            playing += double(edit.segmentDuration);
            open = open || edit.segmentDuration == 0;
            *latestStart = std::max(*latestStart, edit.mediaTime);
        }
    }
    *seconds = movieScale ? total / double(movieScale) : 0.0;
    *played = open || !movieScale ? std::nullopt : std::optional<double>(playing / double(movieScale));
    return {};
}

// ISO/IEC 14496-12 8.6.1.2 and 8.7.3: the samples of 'stts' and of 'stsz' or 'stz2' must agree, and
// neither may list more entries than its box holds.
QString sampleTableDamage(const BoxReader& reader, const BoxHeader& stbl, quint32 mediaScale, double* seconds,
                          SampleTiming* timing)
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
            if (n > 0)
                timing->longestDelta = std::max(timing->longestDelta, delta);
            if (delta == 0 && !(n == 1 && i == qint64(*count) - 1))
                timing->timeless += n;
        }
        timing->samples = samples;
        timing->ticks = ticks;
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

// ISO/IEC 14496-12 12.2.3 (and the QuickTime sound description): the sample rate of the first sound
// sample entry, 16.16 fixed point after the entry's 8-byte header, 8 reserved or version bytes, the
// data reference index and 16 more bytes; 0 when it cannot be read. Rates beyond 16 bits are written
// as 0 or 1 there, and so are not known.
quint32 soundSampleRate(const BoxReader& reader, const BoxHeader& stbl)
{
    const std::optional<BoxHeader> stsd = reader.child(stbl, fourCC("stsd"));
    if (!stsd || reader.u32(*stsd, 4).value_or(0) == 0)
        return 0;
    return reader.u32(*stsd, 8 + 32).value_or(0) >> 16;
}

// Timing that each box could have, but not together with the others: samples that last no time, a
// sample longer than any sound sample, samples shorter than one frame of their sound, an edit that
// starts past the end of the media, an edit list that plays next to nothing of the sound. The demuxer
// takes such a track as it stands and reads it as a few milliseconds of audio or none.
QString soundTimingDamage(const SampleTiming& samples, quint32 mediaScale, quint32 sampleRate, std::optional<double> played,
                          qint64 latestEditStart)
{
    if (samples.samples == 0 || mediaScale == 0)
        return {};
    // Every sample of sound holds some of it; only the time of the samples before it places the next.
    if (samples.timeless > 0)
        return QStringLiteral("Its table of sample times makes %1 of its %2 samples of sound last no time.")
            .arg(samples.timeless)
            .arg(samples.samples);
    const double longest = double(samples.longestDelta) / double(mediaScale);
    if (longest > kLongestSoundSample)
        return QStringLiteral("Its table of sample times gives a sample of its sound a length of %1 seconds, which no "
                              "sample of sound has.")
            .arg(secondsText(longest));
    const double mean = samples.ticks / double(mediaScale) / double(samples.samples);
    // A sample holds one frame of sound at least; a rate of a few hertz is no rate of sound.
    if (sampleRate >= 1000 && mean < 0.5 / double(sampleRate))
        return QStringLiteral("Its media's timescale of %1 ticks a second makes each of its samples last %2 seconds, less "
                              "than one frame of its %3 Hz sound.")
            .arg(mediaScale)
            .arg(secondsText(mean))
            .arg(sampleRate);
    const double sound = samples.ticks / double(mediaScale);
    if (latestEditStart >= 0 && double(latestEditStart) >= samples.ticks)
        return QStringLiteral("An edit of its edit list starts %1 seconds into its media, past the end of its media at %2 "
                              "seconds.")
            .arg(secondsText(double(latestEditStart) / double(mediaScale)))
            .arg(secondsText(sound));
    if (played && *played < sound * kLeastShareOfSoundPlayed && *played < mean)
        return QStringLiteral("Its edit list plays %1 seconds of its %2 seconds of sound, less than one of its samples.")
            .arg(secondsText(*played))
            .arg(secondsText(sound));
    return {};
}

TrackTiming trackTiming(const BoxReader& reader, const BoxHeader& trak, quint32 movieScale, bool fragmented)
{
    TrackTiming timing;
    if (const std::optional<BoxHeader> tkhd = reader.child(trak, fourCC("tkhd"))) {
        // ISO/IEC 14496-12 8.3.2: the duration follows the times, the track ID and a reserved word.
        const std::optional<FullBoxFields> header = reader.fullBox(*tkhd);
        const std::optional<quint64> duration = !header ? std::nullopt
            : reader.u32or64(*tkhd, header->version == 1 ? 28 : 20, header->version == 1);
        // All ones: not known.
        if (duration && *duration != (header->version == 1 ? ~quint64(0) : quint64(0xFFFFFFFFu)))
            timing.seconds = secondsOf(*duration, movieScale);
    }
    // Only sound is checked: what else a movie carries does not make its audio read as silence.
    if (reader.handlerType(trak) != fourCC("soun"))
        return timing;
    const std::optional<BoxHeader> mdhd = reader.find(trak, u"mdia/mdhd");
    const auto media = mdhd ? reader.headerTiming(*mdhd) : std::nullopt;
    // The times of the samples and of the edits into the media are counted in its ticks.
    if (media && media->timescale == 0) {
        timing.damage = QStringLiteral("Its media's timescale is 0 ticks a second, so no time of its sound can be read.");
        return timing;
    }
    std::optional<double> played;
    qint64 latestEditStart = -1;
    if (const std::optional<BoxHeader> elst = reader.find(trak, u"edts/elst")) {
        double edited = 0;
        timing.damage = editListDamage(reader, *elst, movieScale, &edited, &played, &latestEditStart);
        if (!timing.damage.isEmpty())
            return timing;
        timing.seconds = std::max(timing.seconds, edited);
    }
    const std::optional<BoxHeader> stbl = reader.find(trak, u"mdia/minf/stbl");
    if (!mdhd || !stbl || fragmented)
        return timing;
    const quint32 mediaScale = media ? media->timescale : 0;
    double sampled = 0;
    SampleTiming samples;
    timing.damage = sampleTableDamage(reader, *stbl, mediaScale, &sampled, &samples);
    if (timing.damage.isEmpty())
        timing.damage = soundTimingDamage(samples, mediaScale, soundSampleRate(reader, *stbl), played, latestEditStart);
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
    const auto movie = mvhd ? reader.headerTiming(*mvhd) : std::nullopt;
    if (!movie)
        return {};
    const quint32 movieScale = movie->timescale;
    const quint64 movieDuration = movie->duration;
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
