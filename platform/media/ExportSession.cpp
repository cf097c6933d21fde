#include "platform/media/ExportSession.h"

#include "platform/media/FfmpegSupport.h"
#include "platform/media/MovieDuration.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QtEndian>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace platform {

using namespace media_detail;

namespace {

constexpr int kMaxConsecutiveReadFailures = 64;
constexpr qint64 kPrerollMicros = 200000;
// A copy that ends this many samples before the source's stated end is reported (less is encoder delay
// and padding that the stated length counts).
constexpr qint64 kShortfallSamples = 4096;

// One copied stream: where its packets go and where its range ends.
struct StreamMap {
    int outputIndex = -1;
    AVRational inputTimeBase{1, 1};
    qint64 offset = 0;        // range start in input ticks: subtracted from every timestamp
    qint64 end = 0;           // range end in input ticks; INT64_MAX for the whole stream
    qint64 lastDts = AV_NOPTS_VALUE;
    qint64 copiedEnd = AV_NOPTS_VALUE;   // end of the last packet copied, in input ticks
    qint64 expectedEnd = AV_NOPTS_VALUE; // where the source says the copied stretch ends
    bool finished = false;
    bool isAudio = false;
    int sampleRate = 0;
};

// The sample rate of the first sound track copied.
int movieTimescaleOf(const AVFormatContext* in, const QList<StreamMap>& maps)
{
    for (qsizetype i = 0; i < maps.size(); ++i)
        if (maps.at(i).outputIndex >= 0 && maps.at(i).isAudio)
            return in->streams[i]->codecpar->sample_rate;
    return 0;
}

// What of a packet plays by its side data: what the demuxer marks to be skipped at its start and
// dropped at its end (MP3 after its LAME tag's figures), in stream ticks.
struct SkippedTicks {
    qint64 atStart = 0;
    qint64 atEnd = 0;
};

SkippedTicks skippedTicksOf(const AVPacket* packet, const StreamMap& m)
{
    size_t size = 0;
    const uint8_t* side = av_packet_get_side_data(packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
    if (!m.isAudio || !side || size < 8 || m.sampleRate <= 0)
        return {};
    const auto ticks = [&](const uint8_t* field) {
        return av_rescale_q(qint64(qFromLittleEndian<quint32>(field)), AVRational{1, m.sampleRate}, m.inputTimeBase);
    };
    return {ticks(side), ticks(side + 4)};
}

} // namespace

struct ExportSession::Private {
    QString sourcePath;
    QString outputPath;
    MediaTimeRange range;
    FileType fileType = FileType::QuickTimeMovie;
    bool audioOnly = false;
    bool optimize = false;
    ProgressHandler handler;

    std::atomic<int> status{int(Status::Unknown)};
    std::atomic<float> progress{0.0f};
    std::atomic<bool> cancelRequested{false};
    mutable std::mutex mutex;
    Error error;
    QList<ReadWarning> warnings;
    std::thread worker;
    bool createdOutput = false; // only a file this session created is removed on failure

    void removeUnfinishedOutput()
    {
        if (createdOutput)
            QFile::remove(outputPath);
        createdOutput = false;
    }

    bool fail(const Error& e)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = e;
        }
        status = int(Status::Failed);
        return false;
    }

    bool cancelled()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            error = Error::userCancelled();
        }
        status = int(Status::Cancelled);
        return false;
    }

    bool report(float fraction)
    {
        progress = fraction;
        if (handler && !handler(Status(status.load()), fraction))
            cancelRequested = true;
        return !cancelRequested;
    }

    void warn(const StreamMap& m, qint64 ticks, const QString& reason)
    {
        const qint64 micros = av_rescale_q(ticks - m.offset, m.inputTimeBase, AV_TIME_BASE_Q) + rangeStartMicros;
        std::lock_guard<std::mutex> lock(mutex);
        warnings.append({sourcePath, MediaTime(qMax<qint64>(0, micros), AV_TIME_BASE), reason});
    }
    // Audio that ended well before the length the source states: the file is cut short.
    void checkShortfall(const QList<StreamMap>& maps)
    {
        for (const StreamMap& m : maps) {
            if (!m.isAudio || m.expectedEnd == AV_NOPTS_VALUE)
                continue;
            const qint64 reached = m.copiedEnd != AV_NOPTS_VALUE ? m.copiedEnd : m.offset;
            if (m.sampleRate > 0 && av_rescale_q(m.expectedEnd - reached, m.inputTimeBase, AVRational{1, m.sampleRate}) > kShortfallSamples)
                warn(m, reached, QStringLiteral("Its audio ends at %1 seconds instead of %2 seconds; the file may be truncated.")
                                     .arg(double(av_rescale_q(reached - m.offset, m.inputTimeBase, AV_TIME_BASE_Q)) / AV_TIME_BASE, 0, 'f', 2)
                                     .arg(double(av_rescale_q(m.expectedEnd - m.offset, m.inputTimeBase, AV_TIME_BASE_Q)) / AV_TIME_BASE, 0, 'f', 2));
        }
    }
    qint64 rangeStartMicros = 0;

    bool run();
    bool addStreams(AVFormatContext* in, AVFormatContext* out, QList<StreamMap>& maps, const MediaTimeRange* part);
    bool copyPackets(AVFormatContext* in, AVFormatContext* out, QList<StreamMap>& maps, qint64 lengthMicros);
    struct Progress {
        qint64 lengthMicros = 0;
        float reported = 0.0f;
    };
    bool writeCopied(AVFormatContext* out, StreamMap& m, AVPacket* packet, PacketPtr* held, Progress& done);
};

ExportSession::ExportSession(const QString& sourcePath, const QString& outputPath) : d(std::make_unique<Private>())
{
    d->sourcePath = sourcePath;
    d->outputPath = outputPath;
}

ExportSession::~ExportSession()
{
    if (d->worker.joinable())
        d->worker.join();
}

QString ExportSession::sourcePath() const { return d->sourcePath; }
QString ExportSession::outputPath() const { return d->outputPath; }
void ExportSession::setTimeRange(const MediaTimeRange& range) { d->range = range; }
MediaTimeRange ExportSession::timeRange() const { return d->range; }
void ExportSession::setOutputFileType(FileType type) { d->fileType = type; }
ExportSession::FileType ExportSession::outputFileType() const { return d->fileType; }
void ExportSession::setAudioOnly(bool audioOnly) { d->audioOnly = audioOnly; }
bool ExportSession::isAudioOnly() const { return d->audioOnly; }
void ExportSession::setShouldOptimizeForNetworkUse(bool optimize) { d->optimize = optimize; }
bool ExportSession::shouldOptimizeForNetworkUse() const { return d->optimize; }
void ExportSession::setProgressHandler(ProgressHandler handler) { d->handler = std::move(handler); }
ExportSession::Status ExportSession::status() const { return Status(d->status.load()); }
float ExportSession::progress() const { return d->progress; }
void ExportSession::cancelExport() { d->cancelRequested = true; }

QList<ReadWarning> ExportSession::takeWarnings()
{
    std::lock_guard<std::mutex> lock(d->mutex);
    QList<ReadWarning> taken;
    taken.swap(d->warnings);
    return taken;
}

Error ExportSession::error() const
{
    std::lock_guard<std::mutex> lock(d->mutex);
    return d->error;
}

bool ExportSession::exportSynchronously(Error* error)
{
    resetError(error);
    if (status() != Status::Unknown) {
        setError(error, writeError(d->outputPath, QStringLiteral("The export session has already run.")));
        return false;
    }
    d->status = int(Status::Waiting);
    const bool ok = d->run();
    if (!ok) {
        // An unfinished file is of no use to anyone.
        d->removeUnfinishedOutput();
        setError(error, this->error());
    }
    return ok;
}

void ExportSession::exportAsynchronously(std::function<void()> completion)
{
    if (d->worker.joinable() || status() != Status::Unknown) {
        if (completion)
            completion();
        return;
    }
    d->status = int(Status::Waiting);
    d->worker = std::thread([this, completion = std::move(completion)] {
        if (!d->run())
            d->removeUnfinishedOutput();
        if (completion)
            completion();
    });
}

bool ExportSession::Private::run()
{
    if (cancelRequested)
        return cancelled();
    if (QFileInfo::exists(outputPath))
        return fail(Error::make(NSCocoaErrorDomain, NSFileWriteFileExistsError,
                                QStringLiteral("The file “%1” couldn’t be saved because a file with the same name already exists.")
                                    .arg(QFileInfo(outputPath).fileName()),
                                QStringLiteral("A file with the same name already exists.")));
    Error openError;
    InputFormatContextPtr in = openInput(sourcePath, &openError);
    if (!in)
        return fail(openError);

    AVFormatContext* rawOut = nullptr;
    const QByteArray outName = QFile::encodeName(outputPath);
    const int allocated = avformat_alloc_output_context2(&rawOut, nullptr,
                                                         fileType == FileType::QuickTimeMovie ? "mov" : "mp4", outName.constData());
    if (allocated < 0 || !rawOut)
        return fail(writeError(outputPath, QStringLiteral("The movie could not be set up: %1.").arg(ffmpegErrorText(allocated)),
                               allocated));
    OutputFormatContextPtr out(rawOut);

    // The range in microseconds of the file's time, for seeking and progress.
    const bool ranged = range.isValid() && !range.isEmpty() && range.start.isNumeric() && range.duration.isNumeric();
    qint64 startMicros = 0;
    qint64 lengthMicros = in->duration != AV_NOPTS_VALUE ? in->duration : 0;
    if (ranged) {
        startMicros = rescale(range.start.value, 1, range.start.timescale, 1, AV_TIME_BASE);
        lengthMicros = rescale(range.duration.value, 1, range.duration.timescale, 1, AV_TIME_BASE);
    }

    rangeStartMicros = startMicros;
    QList<StreamMap> maps;
    if (!addStreams(in.get(), out.get(), maps, ranged ? &range : nullptr))
        return false;
    av_dict_copy(&out->metadata, in->metadata, 0);

    int ret = avio_open(&out->pb, outName.constData(), AVIO_FLAG_WRITE);
    createdOutput = ret >= 0;
    if (ret < 0)
        return fail(writeError(outputPath, QStringLiteral("The file could not be created: %1.").arg(ffmpegErrorText(ret)), ret));
    AVDictionary* options = nullptr;
    if (optimize)
        av_dict_set(&options, "movflags", "+faststart", 0);
    // Edits and track lengths in ticks of the sound's own rate end where its last sample ends; the
    // muxer's default of milliseconds would cut up to a millisecond more of every copy.
    if (const int rate = movieTimescaleOf(in.get(), maps); rate > 0)
        av_dict_set_int(&options, "movie_timescale", rate, 0);
    ret = avformat_write_header(out.get(), &options);
    av_dict_free(&options);
    if (ret < 0)
        return fail(writeError(outputPath, QStringLiteral("The movie header could not be written: %1.").arg(ffmpegErrorText(ret)), ret));

    status = int(Status::Exporting);
    if (!report(0.0f))
        return cancelled();
    if (startMicros > 0) {
        // Land a little early so that the audio pre-roll packet before the range is read too.
        const qint64 target = qMax<qint64>(0, startMicros - kPrerollMicros);
        av_seek_frame(in.get(), -1, in->start_time != AV_NOPTS_VALUE ? in->start_time + target : target, AVSEEK_FLAG_BACKWARD);
    }
    if (!copyPackets(in.get(), out.get(), maps, lengthMicros))
        return false;
    ret = av_write_trailer(out.get());
    if (ret < 0)
        return fail(writeError(outputPath, QStringLiteral("The movie could not be finished: %1.").arg(ffmpegErrorText(ret)), ret));
    ret = avio_closep(&out->pb);
    if (ret < 0)
        return fail(writeError(outputPath, QStringLiteral("The file could not be closed: %1.").arg(ffmpegErrorText(ret)), ret));
    if (Error lengthError; !extendMovieOverEditedSound(outputPath, &lengthError))
        return fail(lengthError);
    progress = 1.0f;
    status = int(Status::Completed);
    if (handler)
        handler(Status::Completed, 1.0f);
    return true;
}

// Adds an output stream for each track that is copied and notes where its range lies (in ticks of each
// stream, to the tick: a range to the sample is copied to the sample); without `part`, to the end.
bool ExportSession::Private::addStreams(AVFormatContext* in, AVFormatContext* out, QList<StreamMap>& maps,
                                        const MediaTimeRange* part)
{
    maps = QList<StreamMap>(int(in->nb_streams));
    int ret = 0;
    bool hasAudio = false;
    for (unsigned i = 0; i < in->nb_streams; ++i) {
        AVStream* st = in->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const bool audio = par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0;
        const bool video = par->codec_type == AVMEDIA_TYPE_VIDEO && !(st->disposition & AV_DISPOSITION_ATTACHED_PIC);
        if (!(audio || (video && !audioOnly))) {
            st->discard = AVDISCARD_ALL;
            continue;
        }
        if (avformat_query_codec(out->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) != 1) {
            if (audio)
                return fail(writeError(outputPath, QStringLiteral("Its audio format (%1) cannot be copied into this kind of movie.")
                                                       .arg(QString::fromUtf8(avcodec_get_name(par->codec_id)))));
            st->discard = AVDISCARD_ALL;
            continue;
        }
        AVStream* os = avformat_new_stream(out, nullptr);
        if (!os || (ret = avcodec_parameters_copy(os->codecpar, par)) < 0)
            return fail(writeError(outputPath, QStringLiteral("The movie could not be set up."), os ? ret : AVERROR(ENOMEM)));
        os->codecpar->codec_tag = 0;
        os->time_base = st->time_base;
        av_dict_copy(&os->metadata, st->metadata, 0);
        StreamMap& m = maps[int(i)];
        m.outputIndex = os->index;
        m.inputTimeBase = st->time_base;
        m.isAudio = audio;
        m.sampleRate = par->sample_rate;
        const qint64 streamStart = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
        const auto ticksOf = [&](const MediaTime& t) { return rescale(t.value, 1, t.timescale, st->time_base.num, st->time_base.den); };
        m.offset = streamStart + (part ? ticksOf(part->start) : 0);
        m.end = part ? m.offset + ticksOf(part->duration) : INT64_MAX;
        if (m.end != INT64_MAX)
            m.expectedEnd = m.end;
        else if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && in->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            m.expectedEnd = streamStart + st->duration;
        hasAudio = hasAudio || audio;
    }
    if (!hasAudio)
        return fail(readError(sourcePath, QStringLiteral("The file holds no audio."), NSFileReadCorruptFileError,
                              kMediaStatusUnsupported));
    return true;
}

bool ExportSession::Private::copyPackets(AVFormatContext* in, AVFormatContext* out, QList<StreamMap>& maps,
                                         qint64 lengthMicros)
{
    PacketPtr packet(av_packet_alloc());
    if (!packet)
        return fail(writeError(outputPath, QStringLiteral("Out of memory."), AVERROR(ENOMEM)));
    // Per stream, a packet of sound whose padding covers it whole: written when more of its stream
    // follows, left out when nothing does (a last frame that is all padding plays nothing).
    std::vector<PacketPtr> heldBack(size_t(maps.size()));
    Progress done{lengthMicros};
    int failures = 0;
    for (;;) {
        if (cancelRequested)
            return cancelled();
        int ret = av_read_frame(in, packet.get());
        if (ret == AVERROR_EOF || (ret < 0 && avio_feof(in->pb))) {
            checkShortfall(maps);
            return true;
        }
        if (ret < 0) {
            if (failures == 0)
                for (const StreamMap& m : maps)
                    if (m.isAudio && m.outputIndex >= 0) {
                        warn(m, m.copiedEnd != AV_NOPTS_VALUE ? m.copiedEnd : m.offset,
                             QStringLiteral("Damaged media data could not be read and was left out."));
                        break;
                    }
            if (++failures > kMaxConsecutiveReadFailures)
                return fail(readError(sourcePath, QStringLiteral("Its media data could not be read: %1.").arg(ffmpegErrorText(ret)),
                                      NSFileReadCorruptFileError, kMediaStatusDamagedData, ret));
            continue;
        }
        failures = 0;
        StreamMap* m = packet->stream_index < maps.size() ? &maps[packet->stream_index] : nullptr;
        if (!m || m->outputIndex < 0 || m->finished) {
            av_packet_unref(packet.get());
            continue;
        }
        PacketPtr& held = heldBack[size_t(packet->stream_index)];
        qint64 pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (pts == AV_NOPTS_VALUE)
            pts = m->lastDts != AV_NOPTS_VALUE ? m->lastDts + 1 : m->offset;
        if (pts >= m->end) {
            m->finished = true;
            held.reset();
            av_packet_unref(packet.get());
            if (std::all_of(maps.cbegin(), maps.cend(), [](const StreamMap& s) { return s.outputIndex < 0 || s.finished; }))
                return true;
            continue;
        }
        if (held) {
            if (!writeCopied(out, *m, held.get(), nullptr, done))
                return false;
            held.reset();
        }
        if (!writeCopied(out, *m, packet.get(), &held, done))
            return false;
    }
}

// Writes one packet of the source at its place in the copy, or moves it to `held` (see copyPackets)
// where one is given; false when writing failed or the export was cancelled.
bool ExportSession::Private::writeCopied(AVFormatContext* out, StreamMap& m, AVPacket* packet, PacketPtr* held, Progress& done)
{
    qint64 pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (pts == AV_NOPTS_VALUE)
        pts = m.lastDts != AV_NOPTS_VALUE ? m.lastDts + 1 : m.offset;
    const qint64 duration = packet->duration > 0 ? packet->duration : 0;
    // Before the range: keep one packet of audio pre-roll (its decoder needs it; the edit list hides
    // it), drop the rest.
    if (pts + duration <= m.offset && (!m.isAudio || pts + 2 * qMax<qint64>(duration, 1) <= m.offset)) {
        av_packet_unref(packet);
        return true;
    }
    // Where its sound ends: at the range's end, and before the encoder's padding that the demuxer
    // marks (MP3 after its LAME tag's figure) — the one or the other, never the two one after the
    // other. The shorter last sample makes the copy's edit list end with the source's audio.
    const SkippedTicks skipped = skippedTicksOf(packet, m);
    bool plays = true;
    if (duration > 0) {
        const qint64 playedEnd = qMin(m.end, pts + duration - skipped.atEnd);
        if (playedEnd <= pts && skipped.atEnd > 0 && held) {
            held->reset(av_packet_alloc());
            if (!*held)
                return fail(writeError(outputPath, QStringLiteral("Out of memory."), AVERROR(ENOMEM)));
            av_packet_move_ref(held->get(), packet);
            return true;
        }
        if (playedEnd < pts + duration)
            packet->duration = qMax<qint64>(1, playedEnd - pts);
        // A packet skipped whole plays nothing: the audio has not reached beyond it (an edit list that
        // points past the media leaves only such a packet).
        plays = skipped.atStart < packet->duration;
    }
    packet->pts = pts - m.offset;
    packet->dts = (packet->dts != AV_NOPTS_VALUE ? packet->dts : pts) - m.offset;
    if (m.lastDts != AV_NOPTS_VALUE && packet->dts <= m.lastDts) {
        // Keep decode times strictly increasing, as the muxer demands, for damaged or odd sources.
        packet->dts = m.lastDts + 1;
        if (packet->pts < packet->dts)
            packet->pts = packet->dts;
    }
    m.lastDts = packet->dts;
    if (plays)
        m.copiedEnd = qMax(m.copiedEnd == AV_NOPTS_VALUE ? 0 : m.copiedEnd, pts + qMax<qint64>(0, packet->duration));
    const qint64 doneMicros = av_rescale_q(packet->pts, m.inputTimeBase, AV_TIME_BASE_Q);
    AVStream* os = out->streams[m.outputIndex];
    av_packet_rescale_ts(packet, m.inputTimeBase, os->time_base);
    packet->stream_index = m.outputIndex;
    packet->pos = -1;
    const int ret = av_interleaved_write_frame(out, packet);
    av_packet_unref(packet);
    if (ret < 0)
        return fail(writeError(outputPath, QStringLiteral("The movie could not be written: %1.").arg(ffmpegErrorText(ret)), ret));
    if (done.lengthMicros > 0) {
        const float fraction = float(qBound<qint64>(0, doneMicros, done.lengthMicros)) / float(done.lengthMicros);
        if (fraction - done.reported >= 0.01f) {
            done.reported = fraction;
            if (!report(qMin(fraction, 1.0f)))
                return cancelled();
        }
    }
    return true;
}

} // namespace platform

namespace platform {

bool ExportSession::canCopyCodec(const QString& codecName, FileType fileType)
{
    const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(codecName.toUtf8().constData());
    const AVOutputFormat* format = av_guess_format(fileType == FileType::QuickTimeMovie ? "mov" : "mp4", nullptr, nullptr);
    // The muxer's table lists FLAC and Opus for its MP4 mode only; a QuickTime movie refuses them.
    if (codec && fileType == FileType::QuickTimeMovie && (codec->id == AV_CODEC_ID_FLAC || codec->id == AV_CODEC_ID_OPUS))
        return false;
    return codec && format && avformat_query_codec(format, codec->id, FF_COMPLIANCE_NORMAL) == 1;
}

} // namespace platform
