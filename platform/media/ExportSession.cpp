#include "platform/media/ExportSessionPrivate.h"

#include "platform/media/AacConfig.h"
#include "platform/media/MovieDuration.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

#include <QFile>
#include <QFileInfo>

namespace platform {

using namespace media_detail;
using namespace export_session;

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

// Whether the range runs to the end of an MP3 as its header states it. Reading goes on past the frames a
// header counts, and so do players: such a copy goes on to the last packet, so that a header that counts
// too few frames (which only reading its packets tells) loses nothing of it.
static bool reachesTheStatedEnd(const AVFormatContext* in, const AVStream* st, const QString& path, const MediaTimeRange& part)
{
    const int rate = st->codecpar->sample_rate;
    if (QByteArray(in->iformat->name) != "mp3" || st->codecpar->codec_id != AV_CODEC_ID_MP3 || rate <= 0)
        return false;
    const AudioTiming timing = audioTimingOf(in, st, path, false);
    const MediaTime end = part.end();
    return timing.frames >= 0 && end.isNumeric() && rescale(end.value, 1, end.timescale, 1, rate) >= timing.frames;
}

// Whether the stream is AAC with SBR (HE-AAC) as its MPEG-4 configuration signals it.
static bool isSbrAac(const AVCodecParameters* par)
{
    return par->codec_id == AV_CODEC_ID_AAC && par->extradata_size > 0
        && AacConfig::parse(QByteArray(reinterpret_cast<const char*>(par->extradata), par->extradata_size)).sbr;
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
        const bool sbr = audio && isSbrAac(par);
        // HE-AAC in MPEG-4 is timed at its core rate, half the rate it plays at, and so are its edits and
        // the priming a decoder skips: timed at the rate it plays, a copy would be read as skipping twice
        // its priming (FFmpeg's decoder doubles what the demuxer skips). The muxer times a sound track
        // at its rate.
        if (sbr && st->time_base.num == 1 && 2 * qint64(st->time_base.den) == par->sample_rate)
            os->codecpar->sample_rate = st->time_base.den;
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
        m.keepsLeadIn = sbr && m.offset == streamStart;
        if (m.end != INT64_MAX)
            m.expectedEnd = m.end;
        else if (st->duration != AV_NOPTS_VALUE && st->duration > 0 && in->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
            m.expectedEnd = streamStart + st->duration;
        if (audio && part && reachesTheStatedEnd(in, st, sourcePath, *part))
            m.end = INT64_MAX;
        hasAudio = hasAudio || audio;
    }
    if (!hasAudio)
        return fail(readError(sourcePath, QStringLiteral("The file holds no audio."), NSFileReadCorruptFileError,
                              kMediaStatusUnsupported));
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
