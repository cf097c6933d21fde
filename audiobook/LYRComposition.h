#pragma once
// The program's composition: tracks made of pieces of source files laid on one timeline, with metadata
// and a display name. Made from a file, an asset or another composition, optionally limited to a time
// range. Two long operations run synchronously on the caller's thread while the delegate watches: a
// transcode into a new AAC or HE-AAC MPEG-4 file, and a pass-through flattening into a QuickTime movie.
#include "audiobook/LYRAVAssetAdditions.h"
#include "audiobook/LYRCompositionDelegate.h"

#include <QMap>
#include <QVariantMap>

#include <memory>

namespace platform {
class ExportSession;
}

inline const QString LYRCompositionErrorDomain = QStringLiteral("LYRCompositionErrorDomain");

// Error codes of LYRCompositionErrorDomain.
enum LYRCompositionError {
    LYRCompositionInvalidTimeRangeError = 1,   // a range that is not valid or lies after the source's end
    LYRCompositionNoAudioError = 2,            // nothing to read or write
    LYRCompositionUnsupportedSettingsError = 3, // output settings or file type that cannot be written
    LYRCompositionOperationFailedError = 4,    // reading, writing or exporting failed
};

class LYRComposition : public LYRAVAsset {
public:
    // An empty composition whose metadata stays empty until setMetadata().
    LYRComposition();
    ~LYRComposition() override;
    LYRComposition(const LYRComposition&) = delete;
    LYRComposition& operator=(const LYRComposition&) = delete;

    // The file at `path` (opened as an asset), an asset or a composition, limited to `timeRange`. A
    // range that is not valid, or has a negative duration, means the whole source; a range running past
    // the source's end is cut there. nullptr when the file does not open (error left untouched) or the
    // insert fails (error filled). The composition form answers an empty composition for an empty range.
    static std::shared_ptr<LYRComposition> compositionWithURL(const QString& path, const QVariantMap& options,
                                                              const platform::MediaTimeRange& timeRange,
                                                              platform::Error* error = nullptr);
    static std::shared_ptr<LYRComposition> compositionWithURL(const QString& path, const QVariantMap& options = {},
                                                              platform::Error* error = nullptr);
    static std::shared_ptr<LYRComposition> compositionWithComposition(const LYRComposition* composition,
                                                                      const platform::MediaTimeRange& timeRange,
                                                                      platform::Error* error = nullptr);
    static std::shared_ptr<LYRComposition> compositionWithComposition(const LYRComposition* composition,
                                                                      platform::Error* error = nullptr);
    static std::shared_ptr<LYRComposition> compositionWithAsset(const LYRAVAsset* asset,
                                                                const platform::MediaTimeRange& timeRange,
                                                                platform::Error* error = nullptr);
    static std::shared_ptr<LYRComposition> compositionWithAsset(const LYRAVAsset* asset,
                                                                platform::Error* error = nullptr);

    // --- the platform's mutable composition ---
    // Inserts `timeRange` of every track of `asset` at `time` (0 to the current duration); later content
    // moves back by the inserted length. Each source track goes into the next composition track of its media type, or a new one.
    bool insertTimeRange(const platform::MediaTimeRange& timeRange, const LYRAVAsset& asset, const platform::MediaTime& time,
                         platform::Error* error = nullptr);
    // Removes a track and every association to it.
    void removeTrack(int trackID);
    void removeTrackAssociation(int fromTrackID, int toTrackID, const QString& type);

    void setDelegate(LYRCompositionDelegate* delegate) { m_delegate = delegate; }
    LYRCompositionDelegate* delegate() const { return m_delegate; }

    // A null string derives the name: the preferred title of the metadata, else the file's name without
    // extension when the composition stands for one file, else "Untitled".
    void setName(const QString& name);
    // The stored name; null until setName() is sent.
    QString name() const override { return m_name; }

    void setMetadata(const QList<platform::MetadataItem>& metadata) { m_metadata = metadata; }
    QList<platform::MetadataItem> metadata() const override { return m_metadata; }

    // Samples appended by the last transcode.
    quint64 numSamplesWritten() const { return m_numSamplesWritten; }
    // The damage that the last transcode, flattening or export read past (see LYRCompositionDelegate).
    const QList<platform::Error>& readWarnings() const { return m_readWarnings; }
    // True while a transcode or an export runs; a second one then answers false at once.
    bool isExporting() const { return m_exporting; }

    // Transcode: decodes all audio and encodes it with `outputSettings` (AVFormatIDKey 'aac ' or 'aach',
    // AVSampleRateKey, AVNumberOfChannelsKey, AVEncoderBitRateKey) into a new file of `fileType`
    // (AVFileTypeMPEG4, AVFileTypeAppleM4A or AVFileTypeQuickTimeMovie); with empty settings the AAC
    // packets of the first audio track are copied unchanged. The delegate hears every 50 buffers.
    // True when the file is complete. On failure or cancel nothing is left at `path`. `canceled` is
    // neither read nor written; a cancel answers false with the user-cancelled error.
    bool writeToFile(const QString& path, const QString& fileType, const QVariantMap& outputSettings, bool* canceled,
                     platform::Error* error = nullptr);
    // The same with a source format hint for copied packets (the first audible track's format when none).
    bool writeToFile(const QString& path, const QString& fileType, const QVariantMap& outputSettings,
                     const std::optional<platform::AssetTrack>& sourceFormatHint, bool* canceled,
                     platform::Error* error = nullptr);

    // Starts a pass-through export of `timeRange` into a QuickTime movie and answers the running export at
    // once; nullptr (with the error) when the composition cannot be exported unchanged.
    std::unique_ptr<platform::ExportSession> flattenToFile(const QString& path, const platform::MediaTimeRange& timeRange,
                                                           platform::Error* error = nullptr);
    // Pass-through flattening into a self-contained QuickTime movie: `timeRange` (invalid or empty: the
    // whole composition). False at once when *canceled is already true; false with *canceled set when the
    // delegate answered false; false with the error on failure. Nothing is left at `path` unless it
    // answers true.
    bool flattenToFile(const QString& path, bool* canceled, platform::Error* error = nullptr);
    bool flattenToFile(const QString& path, bool* canceled, const platform::MediaTimeRange& timeRange,
                       platform::Error* error = nullptr);
    // With `silence` every audio track is written at volume 0.
    bool flattenToFile(const QString& path, bool* canceled, const platform::MediaTimeRange& timeRange, bool silence,
                       platform::Error* error = nullptr);
    // Pass-through export into an MPEG-4 file, guarded like the transcode.
    bool exportToFile(const QString& path, bool* canceled, const platform::MediaTimeRange& timeRange,
                      platform::Error* error = nullptr);
    bool exportToFile(const QString& path, const QString& preset, const QString& fileType, bool* canceled,
                      const platform::MediaTimeRange& timeRange, platform::Error* error = nullptr);

    // Diagnostics: reads the audio and logs "theSampleCount:  %ld".
    void sampleCountTest();
    void sampleCountTest2();

    // Removes every track that cannot be heard, with its associations.
    void removeNonAudioTracks();

    platform::MediaTime duration() const override;
    QList<platform::AssetTrack> tracks() const override;
    QString url() const override { return m_url; }
    QList<LYRAssetPiece> piecesOfTrack(int trackID, const platform::MediaTimeRange& range = {}) const override;

protected:
    // The initialisation shared by the factories of this class and of LYRAudioComposition.
    bool initWithURL(const QString& path, const QVariantMap& options, const platform::MediaTimeRange& timeRange,
                     platform::Error* error);
    bool initWithComposition(const LYRComposition* composition, const platform::MediaTimeRange& timeRange,
                             platform::Error* error);
    bool initWithAsset(const LYRAVAsset* asset, const platform::MediaTimeRange& timeRange, platform::Error* error);

private:
    struct TranscodeJob; // the steps of writeToFile(), in LYRCompositionTranscode.cpp
    struct Track {
        int trackID = 0;
        platform::AssetTrack description; // format of the first piece's source track
        QList<LYRAssetPiece> pieces;      // in order of their start
        QMap<QString, QList<int>> associations;
    };
    static platform::Error makeError(LYRCompositionError code, const QString& description, const QString& reason = {});
    Track* findTrack(int trackID);
    void shiftPieces(const platform::MediaTime& from, const platform::MediaTime& by);
    std::unique_ptr<platform::ExportSession> makeExportSession(const QString& path, const QString& fileType,
                                                               const platform::MediaTimeRange& timeRange,
                                                               platform::Error* error) const;
    // Passes the reader's warnings on: kept, recorded in the error controller and sent to the delegate.
    void reportReadWarnings(const QList<platform::ReadWarning>& warnings);
    bool exportPassthrough(const QString& path, const QString& fileType, bool* canceled,
                           const platform::MediaTimeRange& timeRange, bool silence, bool guarded,
                           platform::Error* error);

    QList<Track> m_tracks;
    int m_nextTrackID = 1;
    QList<platform::MetadataItem> m_metadata;
    QString m_name;
    QString m_url;
    LYRCompositionDelegate* m_delegate = nullptr;
    quint64 m_numSamplesWritten = 0;
    QList<platform::Error> m_readWarnings;
    bool m_exporting = false;
};
