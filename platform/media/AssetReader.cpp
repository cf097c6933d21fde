#include "platform/media/AssetReader.h"

#include "platform/media/AudioPieces.h"
#include "platform/media/AudioSegmentSource.h"
#include "platform/media/ConcurrentWork.h"
#include "platform/media/FfmpegSupport.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <QFileInfo>
#include <QLoggingCategory>

#include <atomic>
#include <cmath>
#include <optional>
#include <cstdlib>
#include <cstring>

namespace platform {

using namespace media_detail;

namespace {

Q_LOGGING_CATEGORY(lcPieces, "lyrwell.media.pieces", QtWarningMsg)

AVSampleFormat toAv(SampleFormat f)
{
    switch (f) {
    case SampleFormat::Int16: return AV_SAMPLE_FMT_S16;
    case SampleFormat::Int32: return AV_SAMPLE_FMT_S32;
    case SampleFormat::Float32: break;
    }
    return AV_SAMPLE_FMT_FLT;
}

bool sameInput(const AVFrame* frame, int rate, AVSampleFormat format, const AVChannelLayout& layout)
{
    return frame->sample_rate == rate && frame->format == format && av_channel_layout_compare(&frame->ch_layout, &layout) == 0;
}

// Mono plays on both stereo channels at full level, and stereo folds to mono as the mean of the two, so
// that neither conversion changes loudness or clips; other layouts take libswresample's standard mix.
int setMixMatrix(SwrContext* swr, int inChannels, int outChannels)
{
    if (inChannels == 1 && outChannels == 2) {
        const double matrix[2] = {1.0, 1.0}; // [out][in]
        return swr_set_matrix(swr, matrix, 1);
    }
    if (inChannels == 2 && outChannels == 1) {
        const double matrix[2] = {0.5, 0.5};
        return swr_set_matrix(swr, matrix, 2);
    }
    return 0;
}

// Where the audio fed to the resampler so far ends on the output timeline. Inputs are counted per sample
// rate and converted only when asked, so that the rounding of one join never carries into the next:
// however many joins at however many rates, each piece starts at the output sample its time gives.
class TimelineEnd {
public:
    void add(int rate, qint64 samples)
    {
        for (auto& entry : m_samplesPerRate)
            if (entry.first == rate) {
                entry.second += samples;
                return;
            }
        m_samplesPerRate.append({rate, samples});
    }
    void add(const TimelineEnd& other)
    {
        for (const auto& [rate, samples] : other.m_samplesPerRate)
            add(rate, samples);
    }
    // In frames at `outputRate`, rounded to the nearest.
    qint64 frames(int outputRate) const
    {
        qint64 whole = 0;
        double fraction = 0;
        for (const auto& [rate, samples] : m_samplesPerRate) {
            const lldiv_t q = lldiv(samples * outputRate, rate); // samples < 2^43 (a year at 384 kHz): no overflow
            whole += q.quot;
            fraction += double(q.rem) / rate;
        }
        return whole + std::llround(fraction);
    }

private:
    QList<std::pair<int, qint64>> m_samplesPerRate;
};

} // namespace

struct AssetReader::Private {
    QList<AudioSegment> segments;
    bool decoding = false;
    PcmFormat format;
    qint32 timescale = 0;
    MediaTime expectedDuration;
    TimelineEnd probed; // the segments' lengths as their files state them (decoding)
    qint64 timelineStart = 0, timelineEnd = 0; // frames of the output rate, as the stated lengths place them
    TimelineEnd before; // the segments before this reader's on the timeline of createAudioReaders
    int sourceRate = 0; // a reader of one segment: its source's rate and where the segment starts in it
    qint64 sourceRangeStart = 0;

    // A reader of a piece of one segment: the first frame of the piece on the segment's timeline, the
    // resampler's frames before it (dropped), the frames to deliver (-1: to the segment's end), and
    // where its source starts.
    qint64 pieceFirstFrame = 0;
    qint64 dropFrames = 0;
    qint64 frameLimit = -1;
    std::optional<SegmentPieceStart> pieceStart;
    bool startsInTheMiddle = false; // its resampler starts where the segment's reader's is well under way

    std::atomic<int> status{int(Status::Unknown)};
    std::atomic<bool> cancelRequested{false};
    Error error;
    qint64 delivered = 0;
    qint64 skippedBefore = 0; // damaged packets of finished segments
    QList<ReadWarning> warnings; // of finished segments, not yet taken

    int segmentIndex = -1;
    std::unique_ptr<AudioSegmentSource> source;
    std::vector<std::unique_ptr<AudioSegmentSource>> opened; // sources opened ahead, by segment; null: open when due
    MediaTime segmentOffset = MediaTime::zero(); // start of the current segment on the timeline (packets)

    // Decoding: one resampler from the current source's format straight to the output format.
    SwrContextPtr swr;
    int swrInRate = 0;
    AVSampleFormat swrInFormat = AV_SAMPLE_FMT_NONE;
    AVChannelLayout swrInLayout{};
    AVChannelLayout outLayout{};
    AudioFifoPtr fifo;
    QByteArray conversionBuffer;
    bool inputFinished = false;
    TimelineEnd fed;        // the input given to resamplers so far
    qint64 converted = 0;   // frames that resamplers gave for it
    QByteArray lastFrame;   // the last of them, to stretch a join by a frame without a click

    ~Private()
    {
        av_channel_layout_uninit(&swrInLayout);
        av_channel_layout_uninit(&outLayout);
    }

    bool fail(const Error& e)
    {
        error = e;
        status = int(Status::Failed);
        source.reset();
        return false;
    }

    // Opens the next segment; false when there is none (or it fails: status then says so).
    bool openNextSegment()
    {
        if (source) {
            skippedBefore += source->skippedPackets();
            warnings += source->takeWarnings();
            segmentOffset = segmentOffset + source->duration().convertScale(timescale, RoundingMethod::Default);
        }
        source.reset();
        if (++segmentIndex >= segments.size())
            return false;
        Error e;
        if (size_t(segmentIndex) < opened.size() && opened[size_t(segmentIndex)])
            source = std::move(opened[size_t(segmentIndex)]);
        else if (pieceStart)
            source = AudioSegmentSource::openPiece(segments.at(segmentIndex), *pieceStart, &e);
        else
            source = AudioSegmentSource::open(segments.at(segmentIndex), decoding, &e);
        if (!source)
            return fail(e);
        return true;
    }

    bool writeToFifo(const uint8_t* frames, int count)
    {
        if (count <= 0)
            return true;
        const int bytesPerFrame = format.bytesPerFrame();
        const int dropped = int(qMin<qint64>(count, dropFrames));
        dropFrames -= dropped;
        void* planes[1] = {const_cast<uint8_t*>(frames) + qsizetype(dropped) * bytesPerFrame};
        if (av_audio_fifo_write(fifo.get(), planes, count - dropped) < count - dropped)
            return fail(readError(segments.value(segmentIndex).path, QStringLiteral("Out of memory."), NSFileReadUnknownError, 0,
                                  AVERROR(ENOMEM)));
        converted += count;
        lastFrame = QByteArray(reinterpret_cast<const char*>(frames) + qsizetype(count - 1) * bytesPerFrame, bytesPerFrame);
        return true;
    }

    // The frames this reader's one segment gives on the timeline of the segments before it.
    qint64 segmentFrames() const
    {
        TimelineEnd end = before;
        end.add(probed);
        return end.frames(format.sampleRate) - before.frames(format.sampleRate);
    }

    // A piece read to its end: what its source holds back is reported, and the source is let go.
    void endPiece()
    {
        if (!source)
            return;
        source->endPiece();
        skippedBefore += source->skippedPackets();
        warnings += source->takeWarnings();
        source.reset();
    }

    // A flushed resampler has given all it will for its input, within a frame or two of the exact length:
    // its last output is cut or stretched so that the next input starts where the timeline puts it.
    bool alignToTimeline(const uint8_t* flushed, int count)
    {
        const qint64 target = fed.frames(format.sampleRate);
        const qint64 excess = qBound(qint64(0), converted + count - target, qint64(count));
        if (!writeToFifo(flushed, int(count - excess)))
            return false;
        if (converted >= target)
            return true;
        // Repeating the last frame, not silence: a frame of silence in loud audio would click.
        if (lastFrame.isEmpty())
            lastFrame = QByteArray(format.bytesPerFrame(), '\0');
        QByteArray padding;
        for (qint64 i = converted; i < target; ++i)
            padding += lastFrame;
        return writeToFifo(reinterpret_cast<const uint8_t*>(padding.constData()), int(target - converted));
    }

    // Sends converted samples of `frame` (or the resampler's flush for null) into the FIFO.
    bool convert(const AVFrame* frame)
    {
        if (frame && (!swr || !sameInput(frame, swrInRate, swrInFormat, swrInLayout))) {
            // Where the format changes, the segment's reader starts a resampler of its own: not where a
            // piece started in the middle would.
            if (swr && startsInTheMiddle)
                return fail(readError(segments.value(segmentIndex).path,
                                      QStringLiteral("Its audio changes its format and cannot be read in pieces."),
                                      NSFileReadUnknownError, kMediaStatusUnsupported));
            if (swr && !convert(nullptr))
                return false;
            SwrContext* raw = nullptr;
            int ret = swr_alloc_set_opts2(&raw, &outLayout, toAv(format.sampleFormat), format.sampleRate,
                                          const_cast<AVChannelLayout*>(&frame->ch_layout),
                                          AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
            swr.reset(raw);
            if (ret >= 0)
                ret = setMixMatrix(swr.get(), frame->ch_layout.nb_channels, format.channels);
            if (ret >= 0)
                ret = swr_init(swr.get());
            if (ret < 0)
                return fail(readError(segments.value(segmentIndex).path,
                                      QStringLiteral("Its audio could not be converted: %1.").arg(ffmpegErrorText(ret)),
                                      NSFileReadUnknownError, kMediaStatusUnsupported, ret));
            swrInRate = frame->sample_rate;
            swrInFormat = AVSampleFormat(frame->format);
            av_channel_layout_uninit(&swrInLayout);
            av_channel_layout_copy(&swrInLayout, &frame->ch_layout);
        }
        if (!swr)
            return true;
        const int inSamples = frame ? frame->nb_samples : 0;
        if (frame)
            fed.add(frame->sample_rate, inSamples);
        const int capacity = qMax(0, swr_get_out_samples(swr.get(), inSamples));
        // One conversion buffer, grown as needed, serves every frame.
        const qsizetype bytes = qsizetype(qMax(1, capacity)) * format.bytesPerFrame();
        if (conversionBuffer.size() < bytes)
            conversionBuffer.resize(bytes);
        uint8_t* out = reinterpret_cast<uint8_t*>(conversionBuffer.data());
        const int ret = capacity > 0 ? swr_convert(swr.get(), &out, capacity,
                                                   frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples)
                                     : 0;
        if (ret < 0)
            return fail(readError(segments.value(segmentIndex).path,
                                  QStringLiteral("Its audio could not be converted: %1.").arg(ffmpegErrorText(ret)),
                                  NSFileReadUnknownError, kMediaStatusUnsupported, ret));
        if (frame)
            return writeToFifo(out, ret);
        swr.reset();
        return alignToTimeline(out, ret);
    }

    // Decodes until the FIFO holds `frames` frames or the audio has ended.
    bool fill(int frames)
    {
        while (!inputFinished && av_audio_fifo_size(fifo.get()) < frames) {
            if (cancelRequested)
                return false;
            if (!source) {
                if (!openNextSegment()) {
                    if (Status(status.load()) == Status::Failed)
                        return false;
                    inputFinished = true;
                    return convert(nullptr);
                }
            }
            FramePtr frame;
            Error e;
            const int ret = source->nextFrame(frame, &e);
            if (ret == AVERROR_EOF) {
                if (!openNextSegment() && Status(status.load()) == Status::Failed)
                    return false;
                if (!source) {
                    inputFinished = true;
                    return convert(nullptr);
                }
                continue;
            }
            if (ret < 0)
                return fail(e.isNull() ? readError(segments.value(segmentIndex).path, ffmpegErrorText(ret), NSFileReadCorruptFileError,
                                                   kMediaStatusDamagedData, ret)
                                       : e);
            if (!convert(frame.get()))
                return false;
        }
        return true;
    }
};

AssetReader::AssetReader() : d(std::make_unique<Private>()) {}
AssetReader::~AssetReader() = default;

std::unique_ptr<AssetReader> AssetReader::createAudioReader(const QList<AudioSegment>& segments, const PcmFormat& format,
                                                            Error* error)
{
    resetError(error);
    if (format.sampleRate < 8000 || format.sampleRate > 384000 || format.channels < 1 || format.channels > 8) {
        setError(error, Error::make(NSOSStatusErrorDomain, kMediaStatusUnsupported,
                                    QStringLiteral("The audio output format is not supported."),
                                    QStringLiteral("%1 Hz, %2 channels.").arg(format.sampleRate).arg(format.channels)));
        return {};
    }
    std::unique_ptr<AssetReader> reader(new AssetReader());
    reader->d->segments = segments;
    reader->d->decoding = true;
    reader->d->format = format;
    reader->d->timescale = format.sampleRate;
    av_channel_layout_default(&reader->d->outLayout, format.channels);
    TimelineEnd end;
    for (const AudioSegment& s : segments) {
        std::unique_ptr<AudioSegmentSource> probe = AudioSegmentSource::open(s, true, error);
        if (!probe)
            return {};
        end.add(probe->sampleRate(), probe->lengthInSamples());
        reader->d->sourceRate = probe->sampleRate();
        reader->d->sourceRangeStart = probe->rangeStart();
    }
    reader->d->expectedDuration = MediaTime(end.frames(format.sampleRate), format.sampleRate);
    reader->d->probed = end;
    reader->d->timelineEnd = reader->d->expectedDuration.value;
    return reader;
}

std::vector<std::unique_ptr<AssetReader>> AssetReader::createAudioReaders(const QList<AudioSegment>& segments,
                                                                          const PcmFormat& format, Error* error)
{
    // Each file is opened to learn its length; opened side by side, as a book's files are many.
    std::vector<std::unique_ptr<AssetReader>> readers(size_t(segments.size()));
    std::vector<Error> errors(size_t(segments.size()));
    QStringList paths;
    for (const AudioSegment& segment : segments)
        paths.append(segment.path);
    forEachConcurrently(segments.size(), fileOpeningThreads(paths), [&](qsizetype i) {
        readers[size_t(i)] = createAudioReader({segments.at(i)}, format, &errors[size_t(i)]);
    });
    TimelineEnd before;
    for (size_t i = 0; i < readers.size(); ++i) {
        AssetReader* reader = readers[i].get();
        if (!reader) {
            setError(error, errors[i]);
            return {};
        }
        // As if the segments before had been read by this reader: its last frame is cut or stretched
        // where the stated lengths put the end, so the rounding of one join never carries into the next.
        reader->d->fed = before;
        reader->d->converted = before.frames(format.sampleRate);
        reader->d->timelineStart = reader->d->converted;
        reader->d->before = before;
        before.add(reader->d->probed);
        reader->d->timelineEnd = before.frames(format.sampleRate);
    }
    resetError(error);
    return readers;
}

QList<AudioPiece> AssetReader::planAudioPieces(const AudioSegment& segment, const PcmFormat& format, int pieces,
                                               qint64 minimumFrames, Error* error)
{
    std::unique_ptr<AssetReader> reader = createAudioReader({segment}, format, error);
    return reader ? planAudioPieces(*reader, pieces, minimumFrames, error) : QList<AudioPiece>();
}

std::unique_ptr<AssetReader> AssetReader::createAudioPieceReader(const AudioSegment& segment, const PcmFormat& format,
                                                                 const AudioPiece& piece, Error* error)
{
    std::unique_ptr<AssetReader> reader = createAudioReader({segment}, format, error);
    return reader ? createAudioPieceReader(*reader, piece, error) : nullptr;
}

// Where the file can be cut: the piece's resampler starts on its grid a little before the piece, its
// decoder the cut's preroll before that (at a packet found by reading from the start, for demuxers that
// find times only so), and the timeline counts what lies before as fed and converted.
void AssetReader::startInTheMiddle(Private& d, qint64 firstFrame, SegmentPieceStart* start)
{
    const std::shared_ptr<const PieceCut> cut = pieceCutOf(d.segments.first());
    if (!cut->exact || cut->sampleRate != d.sourceRate)
        return;
    const ResamplerStart resampler = resamplerStartFor(firstFrame, d.sourceRate, d.format.sampleRate);
    // A range's own reading seeks too, and settles as a piece's does, a preroll after its start.
    if (resampler.input <= (d.sourceRangeStart > 0 ? 2 * cut->preroll : 0))
        return;
    SegmentPieceStart middle = *start;
    middle.start = resampler.input;
    middle.preroll = cut->preroll;
    if (!cut->places.isEmpty()) {
        const PacketPlace place = placeBefore(*cut, d.sourceRangeStart + resampler.input - cut->preroll, cut->minimumPrerollBytes);
        if (place.position < 0)
            return;
        middle.seekPosition = place.position;
        middle.seekTicks = place.ticks;
    }
    *start = middle;
    qCDebug(lcPieces, "%s: the piece from frame %lld is decoded from sample %lld.", qPrintable(d.segments.first().path),
            qlonglong(firstFrame), qlonglong(d.sourceRangeStart + resampler.input - cut->preroll));
    d.fed.add(d.sourceRate, resampler.input);
    d.converted += resampler.output;
    d.dropFrames = firstFrame - resampler.output;
    d.startsInTheMiddle = true;
}

static bool isSegmentReader(const AssetReader& reader, Error* error)
{
    if (reader.isDecoding() && reader.status() == AssetReader::Status::Unknown)
        return true;
    setError(error, Error::make(NSOSStatusErrorDomain, kMediaStatusUnsupported,
                                QStringLiteral("Only a decoding reader of one segment that has not started can be read in pieces.")));
    return false;
}

QList<AudioPiece> AssetReader::planAudioPieces(const AssetReader& segmentReader, int pieces, qint64 minimumFrames, Error* error)
{
    resetError(error);
    if (!isSegmentReader(segmentReader, error) || segmentReader.d->segments.size() != 1)
        return {};
    const qint64 total = segmentReader.d->segmentFrames();
    const int count = int(qBound<qint64>(1, qint64(pieces), total / qMax<qint64>(1, minimumFrames)));
    if (count <= 1)
        return {AudioPiece{0, total}};
    const std::shared_ptr<const PieceCut> cut = pieceCutOf(segmentReader.d->segments.first());
    if (!cut->exact) {
        qCInfo(lcPieces, "%s is read in one piece: %s.", qPrintable(segmentReader.d->segments.first().path), qPrintable(cut->reason));
        return {AudioPiece{0, total}};
    }
    QList<AudioPiece> plan;
    for (int i = 0; i < count; ++i) {
        const qint64 first = total * i / count;
        plan.append({first, total * (i + 1) / count - first});
    }
    return plan;
}

std::unique_ptr<AssetReader> AssetReader::createAudioPieceReader(const AssetReader& segmentReader, const AudioPiece& piece,
                                                                 Error* error)
{
    resetError(error);
    const Private& s = *segmentReader.d;
    if (!isSegmentReader(segmentReader, error) || s.segments.size() != 1)
        return {};
    const qint64 total = s.segmentFrames();
    if (piece.firstFrame < 0 || piece.frameCount < 0 || piece.firstFrame + piece.frameCount > total) {
        setError(error, Error::make(NSOSStatusErrorDomain, kMediaStatusUnsupported,
                                    QStringLiteral("The piece lies outside the audio of “%1”.").arg(QFileInfo(s.segments.first().path).fileName()),
                                    QStringLiteral("Frames %1 to %2 of %3.").arg(piece.firstFrame).arg(piece.firstFrame + piece.frameCount).arg(total)));
        return {};
    }
    std::unique_ptr<AssetReader> reader(new AssetReader());
    Private& d = *reader->d;
    d.segments = s.segments;
    d.decoding = true;
    d.format = s.format;
    d.timescale = s.timescale;
    av_channel_layout_default(&d.outLayout, d.format.channels);
    d.probed = s.probed;
    d.before = s.before;
    d.sourceRate = s.sourceRate;
    d.sourceRangeStart = s.sourceRangeStart;
    d.expectedDuration = MediaTime(piece.frameCount, d.format.sampleRate);
    d.pieceFirstFrame = piece.firstFrame;
    d.frameLimit = piece.firstFrame + piece.frameCount == total ? -1 : piece.frameCount;
    // Damage is the piece's where its input lies: from the source sample of its first frame to that of the next piece's.
    const auto sourceSampleOf = [&](qint64 frame) {
        return d.sourceRangeStart + (frame * d.sourceRate + d.format.sampleRate - 1) / d.format.sampleRate;
    };
    SegmentPieceStart start;
    start.reportFrom = piece.firstFrame == 0 ? 0 : sourceSampleOf(piece.firstFrame);
    start.reportUntil = d.frameLimit < 0 ? -1 : sourceSampleOf(piece.firstFrame + piece.frameCount);
    // Unless the file can be cut, read from the segment's start, as its own reader reads it, dropping
    // what lies before the piece.
    d.fed = d.before;
    d.converted = d.before.frames(d.format.sampleRate);
    d.dropFrames = piece.firstFrame;
    if (piece.firstFrame > 0)
        startInTheMiddle(d, piece.firstFrame, &start);
    d.pieceStart = start;
    return reader;
}

std::optional<AssetReader::HeldLength> AssetReader::heldLength(const QString& path, Error* error)
{
    const std::unique_ptr<AudioSegmentSource> source = AudioSegmentSource::open({path, {}}, false, error);
    if (!source)
        return std::nullopt;
    return HeldLength{source->duration(), MediaTime(source->heldLengthInSamples(), source->sampleRate())};
}

std::unique_ptr<AssetReader> AssetReader::createPacketReader(const QList<AudioSegment>& segments, Error* error)
{
    resetError(error);
    std::unique_ptr<AssetReader> reader(new AssetReader());
    reader->d->segments = segments;
    reader->d->decoding = false;
    MediaTime total = MediaTime::zero();
    // Every source is opened here to learn its length; the first ones stay open for reading, as opening
    // costs about as much as reading a few minutes of packets. Open files and their indexes are limited.
    constexpr size_t kKeptOpen = 32;
    constexpr qint64 kKeptIndexEntries = 1 << 18; // about 8 MB of demuxer tables
    qint64 keptEntries = 0;
    for (qsizetype i = 0; i < segments.size(); ++i) {
        std::unique_ptr<AudioSegmentSource> probe = AudioSegmentSource::open(segments.at(i), false, error);
        if (!probe)
            return {};
        if (reader->d->timescale == 0)
            reader->d->timescale = probe->packetTimescale();
        total = total + probe->duration().convertScale(reader->d->timescale, RoundingMethod::Default);
        keptEntries += probe->indexEntries();
        if (reader->d->opened.size() == size_t(i) && size_t(i) < kKeptOpen && keptEntries <= kKeptIndexEntries)
            reader->d->opened.push_back(std::move(probe));
    }
    if (reader->d->timescale == 0)
        reader->d->timescale = MediaTime::kDefaultTimescale;
    reader->d->expectedDuration = total.convertScale(reader->d->timescale, RoundingMethod::Default);
    return reader;
}

bool AssetReader::isDecoding() const { return d->decoding; }
PcmFormat AssetReader::outputFormat() const { return d->format; }
qint32 AssetReader::timescale() const { return d->timescale; }
MediaTime AssetReader::expectedDuration() const { return d->expectedDuration; }
qint64 AssetReader::timelineStartFrame() const { return d->timelineStart; }
qint64 AssetReader::timelineEndFrame() const { return d->timelineEnd; }
AssetReader::Status AssetReader::status() const { return Status(d->status.load()); }
Error AssetReader::error() const { return d->error; }
qint64 AssetReader::deliveredCount() const { return d->delivered; }

qint64 AssetReader::skippedPacketCount() const
{
    return d->skippedBefore + (d->source ? d->source->skippedPackets() : 0);
}

QList<ReadWarning> AssetReader::takeWarnings()
{
    QList<ReadWarning> taken;
    taken.swap(d->warnings);
    if (d->source)
        taken += d->source->takeWarnings();
    return taken;
}

Error ReadWarning::error() const
{
    const qint64 tenths = qMax<qint64>(0, qint64(time.seconds() * 10.0 + 0.5));
    const QString at = QStringLiteral("%1:%2.%3").arg(tenths / 600).arg((tenths / 10) % 60, 2, 10, QLatin1Char('0')).arg(tenths % 10);
    Error e = Error::make(NSCocoaErrorDomain, NSFileReadCorruptFileError,
                          QStringLiteral("The file “%1” is damaged at %2.").arg(QFileInfo(path).fileName(), at), reason);
    e.setUserInfoValue(NSFilePathErrorKey, path);
    return e;
}

bool AssetReader::startReading(Error* error)
{
    resetError(error);
    if (status() != Status::Unknown) {
        setError(error, Error::make(NSOSStatusErrorDomain, kMediaStatusUnsupported,
                                    QStringLiteral("The reader has already started.")));
        return false;
    }
    if (d->decoding) {
        d->fifo.reset(av_audio_fifo_alloc(toAv(d->format.sampleFormat), d->format.channels, 8192));
        if (!d->fifo) {
            setError(error, Error::make(NSOSStatusErrorDomain, AVERROR(ENOMEM), QStringLiteral("Out of memory.")));
            return false;
        }
    }
    d->status = int(Status::Reading);
    return true;
}

void AssetReader::cancelReading()
{
    d->cancelRequested = true;
}

bool AssetReader::copyNextBuffer(PcmBuffer* buffer, int maxFrames)
{
    if (!d->decoding || status() != Status::Reading || maxFrames <= 0)
        return false;
    if (d->cancelRequested) {
        d->status = int(Status::Cancelled);
        d->source.reset();
        return false;
    }
    if (d->frameLimit >= 0) {
        if (d->delivered >= d->frameLimit) {
            d->endPiece();
            d->status = int(Status::Completed);
            return false;
        }
        maxFrames = int(qMin<qint64>(maxFrames, d->frameLimit - d->delivered));
    }
    if (!d->fill(maxFrames)) {
        if (d->cancelRequested && status() == Status::Reading) {
            d->status = int(Status::Cancelled);
            d->source.reset();
        }
        return false;
    }
    const int available = qMin(maxFrames, av_audio_fifo_size(d->fifo.get()));
    if (available <= 0) {
        d->status = int(Status::Completed);
        return false;
    }
    buffer->data.resize(qsizetype(available) * d->format.bytesPerFrame());
    void* planes[1] = {buffer->data.data()};
    const int got = av_audio_fifo_read(d->fifo.get(), planes, available);
    if (got < available)
        buffer->data.resize(qsizetype(qMax(0, got)) * d->format.bytesPerFrame());
    buffer->frameCount = qMax(0, got);
    buffer->presentationTime = MediaTime(d->pieceFirstFrame + d->delivered, d->format.sampleRate);
    buffer->duration = MediaTime(buffer->frameCount, d->format.sampleRate);
    d->delivered += buffer->frameCount;
    if (d->frameLimit >= 0 && d->delivered >= d->frameLimit)
        d->endPiece();
    return buffer->frameCount > 0;
}

char* PacketBlock::claim(qsizetype size)
{
    if (size <= 0 || size > room())
        return nullptr;
    char* at = bytes.data() + used; // the block is not shared: no copy
    used += size;
    return at;
}

QByteArray PacketBlock::take(const char* data, qsizetype size)
{
    char* at = claim(size);
    if (!at)
        return {};
    std::memcpy(at, data, size_t(size));
    return QByteArray::fromRawData(at, size);
}

bool AssetReader::copyNextPacket(MediaPacket* packet)
{
    return copyNextPacket(packet, nullptr);
}

bool AssetReader::copyNextPacket(MediaPacket* packet, PacketBlock* block)
{
    if (d->decoding || status() != Status::Reading)
        return false;
    for (;;) {
        if (d->cancelRequested) {
            d->status = int(Status::Cancelled);
            d->source.reset();
            return false;
        }
        if (!d->source && !d->openNextSegment()) {
            if (status() == Status::Reading)
                d->status = int(Status::Completed);
            return false;
        }
        Error e;
        const int ret = d->source->nextPacket(*packet, &e, block);
        if (ret == AVERROR_EOF) {
            if (!d->openNextSegment()) {
                if (status() == Status::Reading)
                    d->status = int(Status::Completed);
                return false;
            }
            continue;
        }
        if (ret < 0)
            return d->fail(e);
        const qint32 ts = d->timescale;
        packet->segmentIndex = d->segmentIndex;
        packet->presentationTime = (d->segmentOffset + packet->presentationTime).convertScale(ts);
        packet->decodeTime = (d->segmentOffset + packet->decodeTime).convertScale(ts);
        packet->duration = packet->duration.convertScale(ts);
        ++d->delivered;
        return true;
    }
}

} // namespace platform
