#pragma once
// Walks the samples of one track of an asset with a reader: compressed packets as stored (no output
// settings), or decoded PCM frames (output settings with AVSampleRateKey and AVNumberOfChannelsKey;
// the track's own rate and channel count where a key is missing).
#include "audiobook/LYRAVAssetAdditions.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>

#include <memory>
#include <optional>

struct LYRSampleTimingInfo {
    platform::MediaTime duration;
    platform::MediaTime presentationTimeStamp;
    platform::MediaTime decodeTimeStamp;
};

class LYRSampleIterator {
public:
    // The whole track: from time zero with an infinite duration, no output settings. The asset is not
    // owned and must outlive the iterator.
    LYRSampleIterator(const LYRAVAsset* asset, const platform::AssetTrack& track);
    LYRSampleIterator(const LYRAVAsset* asset, const std::optional<platform::AssetTrack>& track,
                      const platform::MediaTimeRange& timeRange, const QVariantMap& outputSettings);
    ~LYRSampleIterator();
    LYRSampleIterator(const LYRSampleIterator&) = delete;
    LYRSampleIterator& operator=(const LYRSampleIterator&) = delete;

    static std::unique_ptr<LYRSampleIterator> sampleIteratorWithAsset(const LYRAVAsset* asset,
                                                                      const platform::AssetTrack& track);
    // nullptr unless both an asset and a track are given.
    static std::unique_ptr<LYRSampleIterator> sampleIteratorWithAsset(const LYRAVAsset* asset,
                                                                      const std::optional<platform::AssetTrack>& track,
                                                                      const platform::MediaTimeRange& timeRange,
                                                                      const QVariantMap& outputSettings);

    void setAsset(const LYRAVAsset* asset) { m_asset = asset; }
    void setAssetTrack(const std::optional<platform::AssetTrack>& track) { m_track = track; }
    void setTimeRange(const platform::MediaTimeRange& range) { m_timeRange = range; }
    void setOutputSettings(const QVariantMap& settings) { m_outputSettings = settings; }

    // Reads with a reader of its own until a buffer holds a sample.
    bool hasSamples(platform::Error* error = nullptr);
    // Moves to the next sample; false when there is none (or reading failed, with the error).
    bool step(platform::Error* error = nullptr);

    const uchar* currentSampleData() const;
    quint64 currentSampleDataSize() const { return m_sampleDataSize; }
    LYRSampleTimingInfo currentSampleTimingInfo() const;
    platform::MediaTime currentSamplePresentationTime() const;
    platform::MediaTime currentSampleDuration() const { return currentSampleTimingInfo().duration; }
    // The summed durations of the buffers taken so far (starts at 0/600).
    platform::MediaTime sampleReadDuration() const { return m_sampleReadDuration; }

private:
    struct Buffer {
        QByteArray data;
        qint64 sampleCount = 0;
        QList<quint64> sampleSizes;             // one size for all samples, or one per sample
        QList<LYRSampleTimingInfo> sampleTimings; // one record for all samples, or one per sample
        platform::MediaTime duration;
    };
    std::unique_ptr<platform::AssetReader> makeReader(platform::Error* error) const;
    bool nextBuffer(platform::AssetReader* reader, Buffer* buffer) const;

    const LYRAVAsset* m_asset = nullptr;
    std::optional<platform::AssetTrack> m_track;
    platform::MediaTimeRange m_timeRange;
    QVariantMap m_outputSettings;
    std::unique_ptr<platform::AssetReader> m_reader;
    std::optional<Buffer> m_buffer;
    qint64 m_sampleIndex = 0;
    quint64 m_sampleDataOffset = 0;
    quint64 m_sampleDataSize = 0;
    qint64 m_sampleReadCount = 0;
    platform::MediaTime m_sampleReadDuration{0, 600};
};
