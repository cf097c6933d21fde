#include "audiobook/LYRComposition.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAssetWriterInput.h"
#include "audiobook/LYRPassthroughEditList.h"
#include "audiobook/LYRSampleIterator.h"
#include "foundation/QKLog.h"
#include "platform/media/AudioMixReader.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MovieTrackVolume.h"
#include "platform/media/Mp4Writer.h"

#include <QFile>
#include <algorithm>

// The long operations of LYRComposition: the transcode, the pass-through flattening and export, and
// the diagnostics.

using platform::AssetTrack;
using platform::Error;
using platform::MediaTime;
using platform::MediaTimeRange;

// --- transcode ------------------------------------------------------------------------------------------------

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
    const double totalSeconds = duration().seconds();
    const bool decoding = !outputSettings.isEmpty();
    const std::optional<platform::AacEncoder::Settings> encoding = LYRAacEncoderSettings(outputSettings);

    // Reader: all audio decoded to PCM at the output's rate and channels, or the stored packets.
    platform::resetError(error);
    const QList<platform::AudioSegment> segments = audioSegments();
    if (segments.isEmpty()) {
        QKLog(QStringLiteral("Couldn't initialize asset reader output."));
        platform::setError(error, makeError(LYRCompositionNoAudioError,
                                                   QStringLiteral("The media holds no audio that can be read.")));
        return false;
    }
    // Decoding mixes every audible track; copying takes the stored packets of the first.
    std::unique_ptr<platform::AssetReader> reader;
    std::unique_ptr<platform::AudioMixReader> mix;
    if (decoding) {
        const std::optional<AssetTrack> first = audibleTracks().isEmpty() ? std::nullopt : std::optional(audibleTracks().first());
        platform::PcmFormat format;
        format.sampleRate = encoding ? encoding->sampleRate : (first ? first->sampleRate : 44100);
        format.channels = encoding ? encoding->channels : (first ? first->channels : 2);
        format.sampleFormat = platform::SampleFormat::Float32;
        QList<QList<platform::AudioSegment>> tracks;
        for (const AssetTrack& track : audibleTracks())
            if (const QList<platform::AudioSegment> trackSegments = audioSegments(track.trackID); !trackSegments.isEmpty())
                tracks.append(trackSegments);
        if (tracks.isEmpty())
            tracks.append(segments);
        mix = platform::AudioMixReader::create(tracks, format, error);
    } else {
        reader = platform::AssetReader::createPacketReader(segments, error);
    }
    const auto readerStatus = [&] { return mix ? mix->status() : reader->status(); };
    const auto readerError = [&] { return mix ? mix->error() : reader->error(); };
    const auto cancelReading = [&] { mix ? mix->cancelReading() : reader->cancelReading(); };
    const auto passWarningsOn = [&] { reportReadWarnings(mix ? mix->takeWarnings() : reader->takeWarnings()); };
    if (!reader && !mix) {
        QKLog(QStringLiteral("Couldn't initialize asset reader:  %@"), error ? error->description() : QString());
        return false;
    }

    // Writer.
    platform::resetError(error);
    platform::Mp4Writer writer(path);
    if (!configureFileType(writer, fileType)) {
        const Error failure = makeError(LYRCompositionUnsupportedSettingsError,
                                               QStringLiteral("The file type %1 cannot be written.").arg(fileType));
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), failure.description());
        platform::setError(error, failure);
        return false;
    }
    platform::resetError(error);
    platform::Mp4WriterInput* rawInput = nullptr;
    Error inputError;
    int framesPerPacket = 1024;
    if (decoding) {
        if (encoding)
            rawInput = writer.addAudioInput(*encoding, &inputError);
        else
            inputError = makeError(LYRCompositionUnsupportedSettingsError,
                                          QStringLiteral("The audio settings cannot be written."),
                                          QStringLiteral("Only AAC and HE-AAC with a sample rate, a channel count "
                                                         "and a bit rate are offered."));
    } else {
        std::optional<AssetTrack> hint = sourceFormatHint;
        if (!hint && !audibleTracks().isEmpty())
            hint = audibleTracks().first();
        if (hint && !hint->audioSpecificConfig.isEmpty()) {
            const platform::Mp4AudioFormat format = LYRPassthroughAudioFormat(*hint, reader->timescale());
            framesPerPacket = format.framesPerPacket;
            rawInput = writer.addAudioPassthroughInput(format, &inputError);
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
    LYRAssetWriterInput input(rawInput);
    // Edits in the audio's own timescale are exact to the sample: no frame of a join or a cut is lost.
    writer.setMovieTimescale(encoding ? encoding->sampleRate : reader->timescale());
    Error startError;
    if (!writer.startWriting(&startError) || !(mix ? mix->startReading(&startError) : reader->startReading(&startError))) {
        QKLog(QStringLiteral("Couldn't initialize asset writer:  %@"), startError.description());
        platform::setError(error, startError);
        return false;
    }

    float fraction = 0.0f;
    qint64 bufferCount = 0;
    // Copied packets: media ticks per sample of the source, in which their trims are counted.
    const double ticksPerSample = decoding || audibleTracks().isEmpty() || audibleTracks().first().sampleRate <= 0
        ? 1.0
        : double(reader->timescale()) / audibleTracks().first().sampleRate;
    LYRPassthroughEditList edits(ticksPerSample, std::llround(framesPerPacket * ticksPerSample), int(segments.size()));
    const auto fail = [&](const Error& failure) {
        platform::setError(error, failure);
        writer.cancelWriting();
        cancelReading();
        return false;
    };
    while (m_exporting) {
        if (!input->isReadyForMoreMediaData() && writer.status() != platform::Mp4Writer::Status::Writing)
            return fail(writer.error());

        bool haveBuffer = false;
        qint64 samples = 0;
        MediaTime presentation, length;
        Error appendError;
        bool appended = true;
        if (decoding) {
            platform::PcmBuffer buffer;
            haveBuffer = mix->copyNextBuffer(&buffer);
            if (haveBuffer && buffer.frameCount > 0) {
                samples = buffer.frameCount;
                presentation = buffer.presentationTime;
                length = buffer.duration;
                appended = input->appendPcmFloat(reinterpret_cast<const float*>(buffer.data.constData()),
                                                 buffer.frameCount, &appendError);
            }
        } else {
            platform::MediaPacket packet;
            haveBuffer = reader->copyNextPacket(&packet);
            if (haveBuffer && !packet.data.isEmpty()) {
                presentation = packet.presentationTime;
                length = packet.duration;
                const qint64 ticks = packet.duration.convertScale(reader->timescale()).value;
                // Pieces follow one another in the track: what is written at a join is chosen there.
                for (const LYRPassthroughEditList::Packet& out : edits.addPacket(packet, ticks)) {
                    ++samples;
                    appended = appended && input->appendSample(out.data, out.ticks, &appendError);
                }
            }
        }

        passWarningsOn();
        if (haveBuffer) {
            if (!appended) {
                QKLog(QStringLiteral("Failed to append sample buffer to asset writer.  %ld (%@)"),
                      qint64(writer.status()),
                      appendError.isNull() ? QStringLiteral("No error returned.") : appendError.description());
                return fail(appendError);
            }
            if (samples > 0) {
                m_numSamplesWritten += quint64(samples);
                if (totalSeconds > 0)
                    fraction = float(std::min(1.0, (presentation.seconds() + length.seconds()) / totalSeconds));
            }
            ++bufferCount;
            if (m_delegate && bufferCount % 50 == 0
                && !m_delegate->compositionShouldContinueOperationWithStatus(this, qint64(writer.status()), fraction)) {
                return fail(Error::userCancelled());
            }
            continue;
        }

        switch (readerStatus()) {
        case platform::AssetReader::Status::Completed: {
            // ISO/IEC 14496-12 8.6.6: the edit, in the movie timescale (the media's, so that it is exact).
            if (!decoding)
                input->setEditList(edits.edits(reader->timescale(), reader->timescale()));
            input.markAsFinished();
            Error finishError;
            // A file whose finishing failed is not complete: the writer has removed it.
            if (!writer.finishWriting(&finishError)) {
                platform::setError(error, finishError);
                return false;
            }
            return true;
        }
        case platform::AssetReader::Status::Failed: {
            input.markAsFinished();
            const Error readError = readerError();
            if (!readError.isNull())
                QKLog(readError.description());
            return fail(readError.isNull() ? makeError(LYRCompositionOperationFailedError,
                                                              QStringLiteral("The audio could not be read."))
                                           : readError);
        }
        default:
            input.markAsFinished();
            return fail(makeError(LYRCompositionOperationFailedError, QStringLiteral("Reading the audio stopped.")));
        }
    }
    return fail(Error::userCancelled());
}

void LYRComposition::reportReadWarnings(const QList<platform::ReadWarning>& warnings)
{
    for (const Error& e : LYRRecordReadWarnings(warnings)) {
        m_readWarnings.append(e);
        if (m_delegate)
            m_delegate->compositionDidReadPastDamage(this, e);
    }
}

// --- flattening and export -----------------------------------------------------------------------------------

std::unique_ptr<platform::ExportSession> LYRComposition::makeExportSession(const QString& path, const QString& fileType,
                                                                          const MediaTimeRange& timeRange,
                                                                          Error* error) const
{
    // The export copies one stretch of one file: every track must be one piece of the same file. The
    // stretch is that of the first audible track (tracks of one file may differ a little in length).
    QList<LYRAssetPiece> pieces;
    bool oneStretch = true;
    for (const Track& track : m_tracks) {
        oneStretch = oneStretch && track.pieces.size() <= 1;
        if (track.pieces.isEmpty())
            continue;
        if (track.description.isAudible)
            pieces.prepend(track.pieces.first());
        else
            pieces.append(track.pieces.first());
    }
    for (const LYRAssetPiece& piece : pieces)
        oneStretch = oneStretch && piece.file->path() == pieces.first().file->path();
    if (pieces.isEmpty() || !oneStretch) {
        platform::setError(error, makeError(pieces.isEmpty() ? LYRCompositionNoAudioError
                                                                    : LYRCompositionUnsupportedSettingsError,
                                                   pieces.isEmpty() ? QStringLiteral("The media holds nothing to export.")
                                                                    : QStringLiteral("Media joined from several pieces "
                                                                                     "cannot be copied unchanged.")));
        return nullptr;
    }
    const LYRAssetPiece& piece = pieces.first();
    MediaTimeRange sourceRange = piece.sourceRange;
    if (timeRange.isValid() && !timeRange.isEmpty()) {
        const MediaTime start = platform::maximum(timeRange.start, piece.start);
        const MediaTime end = platform::minimum(timeRange.end(), piece.end());
        if (!(end > start)) {
            platform::setError(error, makeError(LYRCompositionInvalidTimeRangeError,
                                                       QStringLiteral("The time range lies outside the media.")));
            return nullptr;
        }
        sourceRange = MediaTimeRange(piece.sourceRange.start + (start - piece.start), end - start);
    }

    auto session = std::make_unique<platform::ExportSession>(piece.file->path(), path);
    session->setOutputFileType(fileType == platform::AVFileTypeMPEG4 ? platform::ExportSession::FileType::MPEG4
                                                                    : platform::ExportSession::FileType::QuickTimeMovie);
    session->setShouldOptimizeForNetworkUse(true);
    session->setTimeRange(sourceRange);
    bool audioOnly = true;
    for (const Track& track : m_tracks)
        audioOnly = audioOnly && track.description.isAudible;
    session->setAudioOnly(audioOnly);
    return session;
}

std::unique_ptr<platform::ExportSession> LYRComposition::flattenToFile(const QString& path, const MediaTimeRange& timeRange,
                                                                       Error* error)
{
    platform::resetError(error);
    std::unique_ptr<platform::ExportSession> session =
        makeExportSession(path, platform::AVFileTypeQuickTimeMovie, timeRange, error);
    if (session)
        session->exportAsynchronously([] {});
    return session;
}

bool LYRComposition::exportPassthrough(const QString& path, const QString& fileType, bool* canceled,
                                       const MediaTimeRange& timeRange, bool silence, bool guarded, Error* error)
{
    platform::resetError(error);
    if (guarded && m_exporting)
        return false;
    if (canceled && *canceled)
        return false;
    std::unique_ptr<platform::ExportSession> session = makeExportSession(path, fileType, timeRange, error);
    if (!session)
        return false;
    bool running = m_exporting;
    m_exporting = true;
    bool result = LYRRunExportSession(
        *session, [this](qint64 status, float fraction) {
            return !m_delegate || m_delegate->compositionShouldContinueOperationWithStatus(this, status, fraction);
        },
        !guarded, canceled, error);
    m_readWarnings.clear();
    reportReadWarnings(session->takeWarnings());
    m_exporting = running;
    // Packets are copied unchanged, so silence is the sound tracks' volume in the written file.
    if (result && silence && !platform::setSoundTrackVolumes(path, 0.0, error)) {
        QFile::remove(path);
        result = false;
    }
    return result;
}

bool LYRComposition::flattenToFile(const QString& path, bool* canceled, Error* error)
{
    return flattenToFile(path, canceled, MediaTimeRange(MediaTime::zero(), MediaTime::zero()), error);
}

bool LYRComposition::flattenToFile(const QString& path, bool* canceled, const MediaTimeRange& timeRange, Error* error)
{
    return flattenToFile(path, canceled, timeRange, false, error);
}

bool LYRComposition::flattenToFile(const QString& path, bool* canceled, const MediaTimeRange& timeRange, bool silence,
                                   Error* error)
{
    return exportPassthrough(path, platform::AVFileTypeQuickTimeMovie, canceled, timeRange, silence, false, error);
}

bool LYRComposition::exportToFile(const QString& path, bool* canceled, const MediaTimeRange& timeRange, Error* error)
{
    return exportToFile(path, platform::AVAssetExportPresetPassthrough, platform::AVFileTypeMPEG4, canceled, timeRange,
                        error);
}

bool LYRComposition::exportToFile(const QString& path, const QString& preset, const QString& fileType, bool* canceled,
                                  const MediaTimeRange& timeRange, Error* error)
{
    if (preset != platform::AVAssetExportPresetPassthrough
        || (fileType != platform::AVFileTypeMPEG4 && fileType != platform::AVFileTypeQuickTimeMovie)) {
        platform::resetError(error);
        if (m_exporting || (canceled && *canceled))
            return false;
        platform::setError(error, makeError(LYRCompositionUnsupportedSettingsError,
                                                   QStringLiteral("The export settings are not supported.")));
        return false;
    }
    return exportPassthrough(path, fileType, canceled, timeRange, false, true, error);
}

// --- diagnostics ------------------------------------------------------------------------------------------------

void LYRComposition::sampleCountTest()
{
    const QList<AssetTrack> audio = tracksWithMediaType(platform::MediaType::Audio);
    qint64 count = 0;
    if (!audio.isEmpty()) {
        const AssetTrack& track = audio.first();
        LYRSampleIterator iterator(this, track, MediaTimeRange::invalid(),
                                   {{platform::AVFormatIDKey, platform::AudioFormat::LinearPCM}});
        while (iterator.step())
            ++count;
    }
    QKLog(QStringLiteral("theSampleCount:  %ld"), count);
}

void LYRComposition::sampleCountTest2()
{
    sampleCountTest();
}
