#pragma once
// A media file opened as an asset, with its own pass-through flattening and export that report to an
// unretained LYRMovieDelegate. Adding files opens every source file as one.
#include "audiobook/LYRAVAssetAdditions.h"
#include "audiobook/LYRCompositionDelegate.h"

#include <QVariantMap>

#include <functional>

#include <memory>

class LYRAsset : public LYRAVAsset {
public:
    // Opens the file; nullptr with the error naming the file when it does not open. The duration is
    // always measured exactly (as with AVURLAssetPreferPreciseDurationAndTimingKey); the options are
    // accepted for the callers' sake.
    static std::shared_ptr<LYRAsset> assetWithURL(const QString& path, const QVariantMap& options = {},
                                                  platform::Error* error = nullptr);
    // Wraps an asset that is already open.
    explicit LYRAsset(std::shared_ptr<platform::Asset> asset);
    ~LYRAsset() override;

    const std::shared_ptr<platform::Asset>& platformAsset() const { return m_asset; }

    void setDelegate(LYRMovieDelegate* delegate) { m_delegate = delegate; }
    LYRMovieDelegate* delegate() const { return m_delegate; }

    // Pass-through export of the whole asset into a QuickTime movie at `path`; sets *canceled to false
    // first. True when the export completed; false with *canceled true when it was cancelled.
    bool flattenToFile(const QString& path, bool* canceled, platform::Error* error = nullptr);
    // Export of `timeRange` (invalid: the whole asset) with `preset` into a file of `fileType`.
    bool exportToFile(const QString& path, const QString& preset, const QString& fileType, bool* canceled,
                      const platform::MediaTimeRange& timeRange, platform::Error* error = nullptr);
    // True while one of the two operations runs.
    bool isExporting() const { return m_exporting; }
    // Reads the stored audio of the first audible track through without decoding, as a copy would, and
    // records the damage it goes past with LYRRecordReadWarnings (a read that fails counts as damage
    // too): for a file that is kept as it is, which nothing else reads when it is added.
    QList<platform::Error> recordDamage() const;

    platform::MediaTime duration() const override;
    QList<platform::AssetTrack> tracks() const override;
    QList<platform::MetadataItem> metadata() const override;
    QString url() const override;
    QList<LYRAssetPiece> piecesOfTrack(int trackID, const platform::MediaTimeRange& range = {}) const override;

private:
    std::shared_ptr<platform::Asset> m_asset;
    LYRMovieDelegate* m_delegate = nullptr;
    bool m_exporting = false;
};

namespace platform {
class ExportSession;
}

// Runs a prepared export on a thread of its own while the calling thread polls it and asks `hook`
// (may be empty) with the status and the fraction done; a false answer cancels the export, and the loop
// goes on until it has stopped. With `throttledProgress` the fraction is read at most every 2 seconds.
// True when the export completed; *canceled (when given) becomes true when it was cancelled; the
// export's error is passed back otherwise.
bool LYRRunExportSession(platform::ExportSession& session, const std::function<bool(qint64, float)>& hook,
                         bool throttledProgress, bool* canceled, platform::Error* error);

// Damage that reading or copying went past, recorded in the current thread's error controller (title:
// the file and the time; message: what happened; details: the path); answered as errors, in order.
QList<platform::Error> LYRRecordReadWarnings(const QList<platform::ReadWarning>& warnings);
