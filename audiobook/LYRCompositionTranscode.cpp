// The transcode of LYRComposition, in the steps of one job: the reader, the writer, its one input, the
// start, and the copy from the one to the other until the reader has ended.
#include "audiobook/LYRComposition.h"

#include "audiobook/LYRAssetWriterInput.h"
#include "audiobook/LYRPassthroughEditList.h"
#include "foundation/QKLog.h"
#include "platform/media/AudioMixReader.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/Mp4Writer.h"

#include <algorithm>
#include <cmath>

using platform::AssetTrack;
using platform::Error;
using platform::MediaTime;

namespace {

// Clears the running marker on every way out.
struct RunningMarker {
    bool& flag;
    explicit RunningMarker(bool& f) : flag(f) { flag = true; }
    ~RunningMarker() { flag = false; }
};

bool configureFileType(platform::Mp4Writer& writer, const QString& fileType)
{
    // ISO/IEC 14496-12 4.3: the 'ftyp' brands of each file type.
    if (fileType == platform::AVFileTypeMPEG4)
        writer.setFileType("mp42", 0, {"mp42", "isom"});
    else if (fileType == platform::AVFileTypeAppleM4A)
        writer.setFileType("M4A ", 0, {"M4A ", "mp42", "isom"});
    else if (fileType == platform::AVFileTypeQuickTimeMovie)
        writer.setFileType("qt  ", 0x20050300, {"qt  "});
    else
        return false;
    return true;
}

} // namespace

// One transcode. Decoding mixes every audible track into PCM that the input encodes; copying takes the
// stored packets of the first audible track through an edit list. Each setup step logs why it failed and
// fills the error; the copy then answers for the whole.
struct LYRComposition::TranscodeJob {
    LYRComposition& composition;
    Error* error;
    const double totalSeconds;
    const bool decoding;
    const std::optional<platform::AacEncoder::Settings> encoding;
    QList<platform::AudioSegment> segments;
    std::unique_ptr<platform::AssetReader> reader;  // copying
    std::unique_ptr<platform::AudioMixReader> mix;  // decoding
    std::unique_ptr<platform::Mp4Writer> writer;
    std::optional<LYRAssetWriterInput> input;
    int framesPerPacket = 1024;
    std::optional<LYRPassthroughEditList> edits; // copying: which packets go in, and the edit
    float fraction = 0.0f;
    qint64 bufferCount = 0;

    TranscodeJob(LYRComposition& c, const QVariantMap& outputSettings, Error* e)
        : composition(c), error(e), totalSeconds(c.duration().seconds()), decoding(!outputSettings.isEmpty()),
          encoding(LYRAacEncoderSettings(outputSettings))
    {
    }

    // Setup steps.
    bool openReader();
    bool openWriter(const QString& path, const QString& fileType);
    bool openInput(const std::optional<AssetTrack>& sourceFormatHint);
    bool start();
    // Until the reader has ended, the writer failed or the delegate said stop; true when the file is complete.
    bool copyUntilDone();

    // What one turn of the copy read and appended.
    struct Turn {
        bool haveBuffer = false;
        qint64 samples = 0;
        MediaTime presentation, length;
        bool appended = true;
        Error appendError;
    };
    Turn appendNextBuffer();
    Turn appendNextPackets();
    // Counts an appended buffer; every 50th asks the delegate. False when it said stop.
    bool countBuffer(const Turn& turn);
    // Without a buffer: the file is finished when the reader has completed, else the transcode fails.
    bool endOfReading();
    bool fail(const Error& failure);

    platform::AssetReader::Status readerStatus() const { return mix ? mix->status() : reader->status(); }
    Error readerError() const { return mix ? mix->error() : reader->error(); }
    void cancelReading() { mix ? mix->cancelReading() : reader->cancelReading(); }
    void passWarningsOn() { composition.reportReadWarnings(mix ? mix->takeWarnings() : reader->takeWarnings()); }
};

bool LYRComposition::writeToFile(const QString& path, const QString& fileType, const QVariantMap& outputSettings,
                                 bool* canceled, Error* error)
{
    return writeToFile(path, fileType, outputSettings, std::nullopt, canceled, error);
}

bool LYRComposition::writeToFile(const QString& path, const QString& fileType, const QVariantMap& outputSettings,
                                 const std::optional<AssetTrack>& sourceFormatHint, bool* canceled, Error* error)
{
    Q_UNUSED(canceled); // cancellation shows only as the answer
    if (m_exporting)
        return false;
    m_numSamplesWritten = 0;
    m_readWarnings.clear();
    RunningMarker marker(m_exporting);
    TranscodeJob job(*this, outputSettings, error);
    return job.openReader() && job.openWriter(path, fileType) && job.openInput(sourceFormatHint) && job.start()
        && job.copyUntilDone();
}

// All audio decoded to PCM at the output's rate and channels, or the stored packets.
bool LYRComposition::TranscodeJob::openReader()
{
    platform::resetError(error);
    segments = composition.audioSegments();
    if (segments.isEmpty()) {
        QKLog(QStringLiteral("Couldn't initialize asset reader output."));
        platform::setError(error, makeError(LYRCompositionNoAudioError,
                                            QStringLiteral("The media holds no audio that can be read.")));
        return false;
    }
    if (decoding) {
        const QList<AssetTrack> audible = composition.audibleTracks();
        const std::optional<AssetTrack> first = audible.isEmpty() ? std::nullopt : std::optional(audible.first());
        platform::PcmFormat format;
        format.sampleRate = encoding ? encoding->sampleRate : (first ? first->sampleRate : 44100);
        format.channels = encoding ? encoding->channels : (first ? first->channels : 2);
        format.sampleFormat = platform::SampleFormat::Float32;
        QList<QList<platform::AudioSegment>> tracks;
        for (const AssetTrack& track : audible)
            if (const QList<platform::AudioSegment> trackSegments = composition.audioSegments(track.trackID);
                !trackSegments.isEmpty())
                tracks.append(trackSegments);
        if (tracks.isEmpty())
            tracks.append(segments);
        mix = platform::AudioMixReader::create(tracks, format, error);
    } else {
        reader = platform::AssetReader::createPacketReader(segments, error);
    }
    if (!reader && !mix) {
        QKLog(QStringLiteral("Couldn't initialize asset reader:  %@"), error ? error->description() : QString());
        return false;
    }
    return true;
}

bool LYRComposition::TranscodeJob::openWriter(const QString& path, const QString& fileType)
{
    platform::resetError(error);
    writer = std::make_unique<platform::Mp4Writer>(path);
    if (!configureFileType(*writer, fileType)) {
        const Error failure = makeError(LYRCompositionUnsupportedSettingsError,
                                        QStringLiteral("The file type %1 cannot be written.").arg(fileType));
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), failure.description());
        platform::setError(error, failure);
        return false;
    }
    return true;
}

// Encoding with the output settings, or copying in the hint's format (the first audible track's when none).
bool LYRComposition::TranscodeJob::openInput(const std::optional<AssetTrack>& sourceFormatHint)
{
    platform::resetError(error);
    platform::Mp4WriterInput* rawInput = nullptr;
    Error inputError;
    if (decoding) {
        if (encoding)
            rawInput = writer->addAudioInput(*encoding, &inputError);
        else
            inputError = makeError(LYRCompositionUnsupportedSettingsError,
                                   QStringLiteral("The audio settings cannot be written."),
                                   QStringLiteral("Only AAC and HE-AAC with a sample rate, a channel count "
                                                  "and a bit rate are offered."));
    } else {
        std::optional<AssetTrack> hint = sourceFormatHint;
        if (!hint && !composition.audibleTracks().isEmpty())
            hint = composition.audibleTracks().first();
        if (hint && !hint->audioSpecificConfig.isEmpty()) {
            const platform::Mp4AudioFormat format = LYRPassthroughAudioFormat(*hint, reader->timescale());
            framesPerPacket = format.framesPerPacket;
            rawInput = writer->addAudioPassthroughInput(format, &inputError);
        } else if (hint) {
            inputError = makeError(LYRCompositionUnsupportedSettingsError,
                                   QStringLiteral("The audio cannot be copied unchanged."),
                                   QStringLiteral("Only AAC audio can be copied into an MPEG-4 file."));
        }
    }
    if (!rawInput) {
        QKLog(QStringLiteral("Couldn't initialize audio writer input."));
        platform::setError(error, inputError.isNull() ? makeError(LYRCompositionNoAudioError,
                                                                  QStringLiteral("The media holds no audio."))
                                                      : inputError);
        return false;
    }
    input.emplace(rawInput);
    return true;
}

bool LYRComposition::TranscodeJob::start()
{
    // Edits in the audio's own timescale are exact to the sample: no frame of a join or a cut is lost.
    writer->setMovieTimescale(encoding ? encoding->sampleRate : reader->timescale());
    Error startError;
    const auto startReading = [&] { return mix ? mix->startReading(&startError) : reader->startReading(&startError); };
    if (!writer->startWriting(&startError) || !startReading()) {
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), startError.description());
        platform::setError(error, startError);
        return false;
    }
    return true;
}

bool LYRComposition::TranscodeJob::copyUntilDone()
{
    // Copied packets: media ticks per sample of the source, in which their trims are counted.
    const QList<AssetTrack> audible = composition.audibleTracks();
    const double ticksPerSample = decoding || audible.isEmpty() || audible.first().sampleRate <= 0
        ? 1.0
        : double(reader->timescale()) / audible.first().sampleRate;
    edits.emplace(ticksPerSample, std::llround(framesPerPacket * ticksPerSample), int(segments.size()));
    while (composition.m_exporting) {
        if (!input->input()->isReadyForMoreMediaData() && writer->status() != platform::Mp4Writer::Status::Writing)
            return fail(writer->error());
        const Turn turn = decoding ? appendNextBuffer() : appendNextPackets();
        passWarningsOn();
        if (!turn.haveBuffer)
            return endOfReading();
        if (!turn.appended) {
            QKLog(QStringLiteral("Failed to append sample buffer to asset writer.  %ld (%@)"), qint64(writer->status()),
                  turn.appendError.isNull() ? QStringLiteral("No error returned.") : turn.appendError.description());
            return fail(turn.appendError);
        }
        if (!countBuffer(turn))
            return fail(Error::userCancelled());
    }
    return fail(Error::userCancelled());
}

LYRComposition::TranscodeJob::Turn LYRComposition::TranscodeJob::appendNextBuffer()
{
    Turn turn;
    platform::PcmBuffer buffer;
    turn.haveBuffer = mix->copyNextBuffer(&buffer);
    if (turn.haveBuffer && buffer.frameCount > 0) {
        turn.samples = buffer.frameCount;
        turn.presentation = buffer.presentationTime;
        turn.length = buffer.duration;
        turn.appended = input->input()->appendPcmFloat(reinterpret_cast<const float*>(buffer.data.constData()),
                                                       buffer.frameCount, &turn.appendError);
    }
    return turn;
}

LYRComposition::TranscodeJob::Turn LYRComposition::TranscodeJob::appendNextPackets()
{
    Turn turn;
    platform::MediaPacket packet;
    turn.haveBuffer = reader->copyNextPacket(&packet);
    if (turn.haveBuffer && !packet.data.isEmpty()) {
        turn.presentation = packet.presentationTime;
        turn.length = packet.duration;
        const qint64 ticks = packet.duration.convertScale(reader->timescale()).value;
        // Pieces follow one another in the track: what is written at a join is chosen there.
        for (const LYRPassthroughEditList::Packet& out : edits->addPacket(packet, ticks)) {
            ++turn.samples;
            turn.appended = turn.appended && input->input()->appendSample(out.data, out.ticks, &turn.appendError);
        }
    }
    return turn;
}

bool LYRComposition::TranscodeJob::countBuffer(const Turn& turn)
{
    if (turn.samples > 0) {
        composition.m_numSamplesWritten += quint64(turn.samples);
        if (totalSeconds > 0)
            fraction = float(std::min(1.0, (turn.presentation.seconds() + turn.length.seconds()) / totalSeconds));
    }
    ++bufferCount;
    LYRCompositionDelegate* delegate = composition.m_delegate;
    return !delegate || bufferCount % 50 != 0
        || delegate->compositionShouldContinueOperationWithStatus(&composition, qint64(writer->status()), fraction);
}

bool LYRComposition::TranscodeJob::endOfReading()
{
    switch (readerStatus()) {
    case platform::AssetReader::Status::Completed: {
        // ISO/IEC 14496-12 8.6.6: the edit, in the movie timescale (the media's, so that it is exact).
        if (!decoding)
            input->input()->setEditList(edits->edits(reader->timescale(), reader->timescale()));
        input->markAsFinished();
        Error finishError;
        // A file whose finishing failed is not complete: the writer has removed it.
        if (!writer->finishWriting(&finishError)) {
            platform::setError(error, finishError);
            return false;
        }
        return true;
    }
    case platform::AssetReader::Status::Failed: {
        input->markAsFinished();
        const Error readError = readerError();
        if (!readError.isNull())
            QKLog(readError.description());
        return fail(readError.isNull() ? makeError(LYRCompositionOperationFailedError,
                                                   QStringLiteral("The audio could not be read."))
                                       : readError);
    }
    default:
        input->markAsFinished();
        return fail(makeError(LYRCompositionOperationFailedError, QStringLiteral("Reading the audio stopped.")));
    }
}

bool LYRComposition::TranscodeJob::fail(const Error& failure)
{
    platform::setError(error, failure);
    writer->cancelWriting();
    cancelReading();
    return false;
}
