/*
 * Exports a composition without re-encoding, by reducing it to one time range of one source file
 * and handing that to an export session. makeExportSession() decides whether this is possible and
 * converts timeline times to source times. One flattenToFile() starts the session and returns it;
 * the other overloads and exportToFile() go through exportPassthrough(), which waits for the
 * result, asks the delegate whether to continue and gathers read warnings. Exports are refused
 * while m_exporting is set, flattening is not. The sample count at the end only reads and logs.
 */
#include "audiobook/LYRComposition.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRSampleIterator.h"
#include "foundation/QKLog.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/ExportSession.h"
#include "platform/media/MovieTrackVolume.h"

#include <QFile>

// The pass-through flattening and export of LYRComposition, and the diagnostics; the transcode is in
// LYRCompositionTranscode.cpp.

using platform::AssetTrack;
using platform::Error;
using platform::MediaTime;
using platform::MediaTimeRange;

// Adds to m_readWarnings without clearing it, so the caller empties the list when a new
// operation's warnings are due. Each warning is stored before the delegate hears of it, so
// readWarnings() already contains it inside the callback.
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
        // Two pieces in a track rule out the export even if both come from the same file. An empty
        // track does not.
        oneStretch = oneStretch && track.pieces.size() <= 1;
        if (track.pieces.isEmpty())
            continue;
        if (track.description.isAudible)
            pieces.prepend(track.pieces.first());
        else
            pieces.append(track.pieces.first());
    }
    // first() is reached only inside the loop, so an empty list does no harm; the next test turns
    // that case into the "nothing to export" error.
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
    // An invalid or empty range keeps the whole piece. Otherwise the range is limited to the
    // piece, and one that misses it is an error, not an empty export.
    if (timeRange.isValid() && !timeRange.isEmpty()) {
        const MediaTime start = platform::maximum(timeRange.start, piece.start);
        const MediaTime end = platform::minimum(timeRange.end(), piece.end());
        if (!(end > start)) {
            platform::setError(error, makeError(LYRCompositionInvalidTimeRangeError,
                                                       QStringLiteral("The time range lies outside the media.")));
            return nullptr;
        }
        // With a piece at 0 s that plays its file from 30 s, a request for 10 s to 20 s becomes 40
        // s to 50 s in the file.
        sourceRange = MediaTimeRange(piece.sourceRange.start + (start - piece.start), end - start);
    }

    auto session = std::make_unique<platform::ExportSession>(piece.file->path(), path);
    // File types other than MPEG-4 select QuickTime here; callers have to reject unsupported types
    // beforehand.
    session->setOutputFileType(fileType == platform::AVFileTypeMPEG4 ? platform::ExportSession::FileType::MPEG4
                                                                    : platform::ExportSession::FileType::QuickTimeMovie);
    session->setShouldOptimizeForNetworkUse(true);
    session->setTimeRange(sourceRange);
    bool audioOnly = true;
    // One inaudible track is enough to make this false, even if it holds no pieces.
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
    // The completion callback is empty, so the caller follows the export through the returned
    // session, which it owns. This path does not set m_exporting, call the delegate or collect
    // read warnings.
    if (session)
        session->exportAsynchronously([] {});
    return session;
}

// Runs the export to its end and answers whether the file is complete. With `guarded`, a second
// operation is refused while one is running. A refusal, or a cancel flag that is already set,
// answers false with the error reset, so callers cannot expect an error for each false.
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
    // The old flag is saved and put back instead of cleared: an unguarded flattening may begin
    // while another operation runs, for instance from its delegate callback, and must not mark
    // that one as finished.
    bool running = m_exporting;
    m_exporting = true;
    bool result = LYRRunExportSession(
        *session, [this](qint64 status, float fraction) {
            // Without a delegate the export continues.
            return !m_delegate || m_delegate->compositionShouldContinueOperationWithStatus(this, status, fraction);
        },
        !guarded, canceled, error);
    // Warnings are replaced after the run whether it succeeded or not; a call that got no session
    // leaves the previous ones in place. m_exporting is still set while the delegate hears them,
    // so a guarded export started from that callback is refused.
    m_readWarnings.clear();
    reportReadWarnings(session->takeWarnings());
    m_exporting = running;
    // Packets are copied unchanged, so silence is the sound tracks' volume in the written file.
    if (result && silence && !platform::setSoundTrackVolumes(path, 0.0, error)) {
        // The exported file would still be audible, so it is deleted and the call fails as a
        // whole.
        QFile::remove(path);
        result = false;
    }
    return result;
}

bool LYRComposition::flattenToFile(const QString& path, bool* canceled, Error* error)
{
    // A zero duration counts as empty, which makeExportSession() reads as the whole piece.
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
    // Only pass-through into MPEG-4 or QuickTime gets further. The running and cancelled cases are
    // tested before the settings error is set, so they answer false without an error, just as in
    // exportPassthrough().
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
    // Only the first audio track is read; without one, 0 is logged.
    const QList<AssetTrack> audio = tracksWithMediaType(platform::MediaType::Audio);
    qint64 count = 0;
    if (!audio.isEmpty()) {
        const AssetTrack& track = audio.first();
        LYRSampleIterator iterator(this, track, MediaTimeRange::invalid(),
                                   {{platform::AVFormatIDKey, platform::AudioFormat::LinearPCM}});
        // The count is the number of successful steps through the track decoded to linear PCM.
        while (iterator.step())
            ++count;
    }
    QKLog(QStringLiteral("theSampleCount:  %ld"), count);
}

void LYRComposition::sampleCountTest2()
{
    sampleCountTest();
}
