/*
 * Wraps an open platform asset as an audio source and runs pass-through exports of it.
 * flattenToFile() goes through exportToFile(), which prepares a session and leaves it to
 * LYRRunExportSession(); that function polls on the calling thread while the export works on
 * another, and the two share a flag under a mutex. Damage met while copying, or while
 * recordDamage() reads the packets, ends up in LYRRecordReadWarnings().
 */
#include "audiobook/LYRAsset.h"

#include "audiobook/LYRComposition.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKLog.h"
#include "platform/media/AssetReader.h"
#include "platform/media/AudioSettings.h"
#include "platform/media/ExportSession.h"

#include <QDateTime>

#include <chrono>
#include <condition_variable>
#include <mutex>

using platform::MediaTime;
using platform::MediaTimeRange;

std::shared_ptr<LYRAsset> LYRAsset::assetWithURL(const QString& path, const QVariantMap& options, platform::Error* error)
{
    platform::resetError(error);
    Q_UNUSED(options);
    // Durations are always the exact played length: chapter times, the build plan and the timeline of
    // joined files stand on them, so an estimate from the bit rate is never good enough.
    platform::AssetOptions assetOptions;
    assetOptions.preferPreciseDurationAndTiming = true;
    std::shared_ptr<platform::Asset> asset = platform::Asset::open(path, assetOptions, error);
    if (!asset)
        return nullptr;
    // A header that counts less than the file holds, or more than it can, is passed over: the file plays
    // what its packets hold.
    for (const platform::AssetTrack& track : asset->tracks())
        if (track.statedDuration.isValid())
            QKLog(QStringLiteral("%@ plays %@ where it states %@."), path, track.timeRange.duration.description(),
                  track.statedDuration.description());
    return std::make_shared<LYRAsset>(std::move(asset));
}

LYRAsset::LYRAsset(std::shared_ptr<platform::Asset> asset) : m_asset(std::move(asset)) {}

LYRAsset::~LYRAsset() = default;

MediaTime LYRAsset::duration() const
{
    return m_asset->duration();
}

QList<platform::AssetTrack> LYRAsset::tracks() const
{
    return m_asset->tracks();
}

QList<platform::MetadataItem> LYRAsset::metadata() const
{
    return m_asset->metadata();
}

QString LYRAsset::url() const
{
    return m_asset->path();
}

// A file's timeline is its tracks' own time, so a track gives at most one piece, whose start
// equals the start of its source range. A track of 0 to 100 s asked for 90 to 120 s gives the
// piece 90 to 100 s, starting at 90 s.
QList<LYRAssetPiece> LYRAsset::piecesOfTrack(int trackID, const MediaTimeRange& range) const
{
    const std::optional<platform::AssetTrack> track = m_asset->trackWithTrackID(trackID);
    if (!track)
        return {};
    MediaTimeRange whole = track->timeRange;
    // A track without a usable range is taken to last as long as the whole asset; qMax() keeps the
    // timescale at 1 or more.
    if (!whole.isValid() || whole.isEmpty())
        whole = MediaTimeRange(MediaTime(0, qMax(1, duration().timescale)), duration());
    const MediaTimeRange cut = range.isValid() ? whole.intersection(range) : whole;
    if (!cut.isValid() || cut.duration <= MediaTime::zero())
        return {};
    return {LYRAssetPiece{m_asset, trackID, cut, cut.start}};
}

bool LYRAsset::flattenToFile(const QString& path, bool* canceled, platform::Error* error)
{
    // Cleared first because exportToFile() gives up at once when it finds *canceled already true.
    if (canceled)
        *canceled = false;
    return exportToFile(path, platform::AVAssetExportPresetPassthrough, platform::AVFileTypeQuickTimeMovie, canceled,
                        MediaTimeRange::invalid(), error);
}

bool LYRAsset::exportToFile(const QString& path, const QString& preset, const QString& fileType, bool* canceled,
                            const MediaTimeRange& timeRange, platform::Error* error)
{
    platform::resetError(error);
    // The delegate is called in the middle of an export and may call back into this asset;
    // m_exporting turns such a nested export away. In both cases the answer is false without an
    // error of its own.
    if (m_exporting || (canceled && *canceled))
        return false;
    if (preset != platform::AVAssetExportPresetPassthrough
        || (fileType != platform::AVFileTypeQuickTimeMovie && fileType != platform::AVFileTypeMPEG4)) {
        platform::setError(error, platform::Error::make(LYRCompositionErrorDomain, LYRCompositionUnsupportedSettingsError,
                                                        QStringLiteral("The export settings are not supported.")));
        return false;
    }
    m_exporting = true;
    platform::ExportSession session(m_asset->path(), path);
    session.setOutputFileType(fileType == platform::AVFileTypeMPEG4 ? platform::ExportSession::FileType::MPEG4
                                                                    : platform::ExportSession::FileType::QuickTimeMovie);
    session.setShouldOptimizeForNetworkUse(true);
    session.setTimeRange(timeRange);
    // The call returns only after the export has ended, so the lambda may capture `this`. Without
    // a delegate the answer is always to go on.
    const bool result = LYRRunExportSession(
        session, [this](qint64 status, float fraction) {
            return !m_delegate || m_delegate->movieShouldContinueOperationWithStatus(this, status, fraction);
        },
        false, canceled, error);
    // Done whatever the result, since an export that failed or was cancelled may have passed
    // damage before it stopped.
    LYRRecordReadWarnings(session.takeWarnings());
    m_exporting = false;
    return result;
}

QList<platform::Error> LYRAsset::recordDamage() const
{
    platform::Error failure;
    std::unique_ptr<platform::AssetReader> reader = platform::AssetReader::createPacketReader({{m_asset->path(), {}}}, &failure);
    QList<platform::ReadWarning> warnings;
    platform::MediaPacket packet;
    // Set to zero so that a failure before the first packet is placed at time 0. Later failures
    // are placed at the end of the packet held here: one at 12 s lasting 0.5 s gives 12.5 s.
    packet.presentationTime = packet.duration = platform::MediaTime::zero();
    if (reader && reader->startReading(&failure)) {
        while (reader->copyNextPacket(&packet))
            warnings += reader->takeWarnings();
        // The call that ended the loop may have left warnings too.
        warnings += reader->takeWarnings();
        // copyNextPacket() also answers false at the normal end of the file; the status tells a
        // failure from that.
        if (reader->status() == platform::AssetReader::Status::Failed)
            failure = reader->error();
    }
    if (!failure.isNull()) {
        warnings.append({m_asset->path(), packet.presentationTime + packet.duration,
                         failure.localizedFailureReason().isEmpty() ? failure.localizedDescription()
                                                                    : failure.localizedFailureReason()});
    }
    return LYRRecordReadWarnings(warnings);
}

QList<platform::Error> LYRRecordReadWarnings(const QList<platform::ReadWarning>& warnings)
{
    QList<platform::Error> errors;
    for (const platform::ReadWarning& warning : warnings) {
        const platform::Error e = warning.error();
        QKErrorController::addErrorWithTitle(e.localizedDescription(), e.localizedFailureReason(), warning.path, QImage(), true);
        errors.append(e);
    }
    return errors;
}

bool LYRRunExportSession(platform::ExportSession& session, const std::function<bool(qint64, float)>& hook,
                         bool throttledProgress, bool* canceled, platform::Error* error)
{
    // Set by the export's completion on its worker; the wait between two polls ends with it.
    std::mutex mutex;
    std::condition_variable finished;
    // Read and written under `mutex` once the export has started. The completion refers to these
    // locals, so this function must not return before it has run; the loop ends only when this is
    // false.
    bool running = true;
    float fraction = 0.0f;
    qint64 lastReading = QDateTime::currentMSecsSinceEpoch();
    // The hook is asked once before the export starts, so that it can stop one that would end at once
    // (a short file is copied before the first poll).
    bool cancelAsked = hook && !hook(qint64(session.status()), fraction);
    // A session cancelled here is still started below, because it is the completion that ends the
    // loop.
    if (cancelAsked)
        session.cancelExport();
    session.exportAsynchronously([&] {
        std::lock_guard lock(mutex);
        running = false;
        // Notified with the mutex held, so the waiting thread cannot see the flag, return and
        // destroy the condition variable before this call is through.
        finished.notify_all();
    });
    for (;;) {
        {
            std::lock_guard lock(mutex);
            if (!running)
                break;
        }
        if (hook) {
            const auto status = session.status();
            if (!throttledProgress) {
                fraction = session.progress();
            } else if (status == platform::ExportSession::Status::Waiting) {
                fraction = 0.0f;
            } else if (status == platform::ExportSession::Status::Exporting) {
                const qint64 now = QDateTime::currentMSecsSinceEpoch();
                // After the clock was set back, the difference would be negative and the fraction
                // would stand still until the clock caught up.
                if (lastReading > now)
                    lastReading = now;
                if (now - lastReading >= 2000) {
                    fraction = session.progress();
                    lastReading = now;
                }
            } else {
                fraction = 1.0f;
            }
            // Once the hook has said no it is not asked again, but the polling goes on until the
            // completion has run.
            if (!cancelAsked && !hook(qint64(status), fraction)) {
                session.cancelExport();
                cancelAsked = true;
            }
        }
        // The next poll after a short pause, unless the export ends first.
        std::unique_lock lock(mutex);
        // The predicate is checked before waiting, so a completion that came since the last look
        // at the flag is not missed.
        finished.wait_for(lock, std::chrono::milliseconds(throttledProgress ? 2 : 10), [&] { return !running; });
    }
    const auto status = session.status();
    // Only ever set to true here; clearing it beforehand is up to the caller.
    if (status == platform::ExportSession::Status::Cancelled && canceled)
        *canceled = true;
    if (status == platform::ExportSession::Status::Completed)
        return true;
    // The session's own error takes precedence; a cancelled export without one is reported as
    // cancelled by the user.
    const platform::Error failure = session.error();
    if (!failure.isNull())
        platform::setError(error, failure);
    else if (status == platform::ExportSession::Status::Cancelled)
        platform::setError(error, platform::Error::userCancelled());
    return false;
}
