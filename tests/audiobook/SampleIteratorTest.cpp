/*
 * Steps through audio sample by sample and maps track time to media time through edit lists. An
 * iterator is advanced with step() until that returns false, and its getters describe the sample
 * reached last; with PCM settings a sample is one decoded frame, without settings it is a packet
 * as stored. A missing asset or track, or a track ID the asset does not have, must end in no
 * samples. The converter tests build edit boxes by hand, so the expected media times can be worked
 * out from the entries and the two timescales.
 */
#include "AssetFixtures.h"
#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRSampleIterator.h"
#include "audiobook/LYRTrackTimeToMediaTimeConverter.h"
#include "platform/media/AudioSettings.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

using platform::MediaTime;
using platform::MediaTimeRange;

TEST(SampleIterator, DecodedFramesAdvanceByOneFrameEach)
{
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::wav());
    ASSERT_TRUE(asset);
    const QVariantMap pcm{{platform::AVFormatIDKey, platform::AudioFormat::LinearPCM}};
    auto it = LYRSampleIterator::sampleIteratorWithAsset(asset.get(), asset->audibleTracks().first(),
                                                         MediaTimeRange(MediaTime::zero(), MediaTime::positiveInfinity()), pcm);
    ASSERT_TRUE(it);
    ASSERT_TRUE(it->step());
    EXPECT_EQ(it->currentSamplePresentationTime(), MediaTime::zero());
    EXPECT_EQ(it->currentSampleDuration(), MediaTime(1, 44100));
    EXPECT_EQ(it->currentSampleDataSize(), 8u) << "two float samples";
    EXPECT_NE(it->currentSampleData(), nullptr);
    // Starts at 1 because the first step() is already taken. Until it is raised at the end of the
    // loop body, the count is the zero-based index of the current frame, so 1024 meets the frame
    // at 1024/44100 s.
    qint64 frames = 1;
    while (it->step()) {
        if (frames == 1024) {
            EXPECT_EQ(it->currentSamplePresentationTime(), MediaTime(1024, 44100));
        }
        ++frames;
    }
    EXPECT_EQ(frames, 2 * 44100);
    // The durations of all frames read add up: 88200 frames of 1/44100 s are two seconds.
    EXPECT_EQ(it->sampleReadDuration(), MediaTime(2, 1));
}

TEST(SampleIterator, PacketsAsStored)
{
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::aacLC());
    ASSERT_TRUE(asset);
    LYRSampleIterator it(asset.get(), asset->audibleTracks().first());
    qint64 packets = 0;
    qint64 wholePackets = 0;
    MediaTime last = MediaTime::invalid();
    while (it.step()) {
        EXPECT_GT(it.currentSampleDataSize(), 0u);
        // Every packet stands for 1024 frames; the reader may shorten the first and the last one.
        EXPECT_LE(it.currentSampleDuration().convertScale(44100).value, 1024);
        wholePackets += it.currentSampleDuration().convertScale(44100).value == 1024 ? 1 : 0;
        // The first packet has nothing to be compared with. From the second on times must strictly
        // rise, so a packet delivered twice fails here.
        if (last.isValid()) {
            EXPECT_GT(it.currentSamplePresentationTime(), last);
        }
        last = it.currentSamplePresentationTime();
        ++packets;
    }
    // 132300 frames in packets of 1024 make about 129.2, so 127 to 132 packets pass.
    EXPECT_NEAR(double(packets), 3.0 * 44100 / 1024, 3.0);
    EXPECT_GE(wholePackets, packets - 2);
    EXPECT_TRUE(it.hasSamples());
}

TEST(SampleIterator, NeedsAnAssetAndATrack)
{
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::wav());
    EXPECT_FALSE(LYRSampleIterator::sampleIteratorWithAsset(nullptr, asset->tracks().first(), {}, {}));
    EXPECT_FALSE(LYRSampleIterator::sampleIteratorWithAsset(asset.get(), std::nullopt, {}, {}));
    // The factory answers bad input with null, but the constructor always leaves an object, which
    // has to report the failure through step() and hasSamples().
    LYRSampleIterator it(asset.get(), std::nullopt, {}, {});
    EXPECT_FALSE(it.step());
    EXPECT_FALSE(it.hasSamples());
}

TEST(SampleIterator, ATrackWithoutPiecesLogs)
{
    LogCapture log;
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::wav());
    platform::AssetTrack none = asset->tracks().first();
    // Only the ID differs from the asset's own track, so a track is given and the failure comes
    // from setting up the reader output, which is logged.
    none.trackID = 42;
    LYRSampleIterator it(asset.get(), none);
    EXPECT_FALSE(it.step());
    EXPECT_TRUE(log.contains(QStringLiteral("LYRSampleIterator couldn't initialize asset reader output.")));
}

TEST(SampleIterator, MeasuredDurationOfAnAsset)
{
    LogCapture log;
    const auto asset = LYRAsset::assetWithURL(AssetFixtures::wav());
    const QVariantMap pcm{{platform::AVFormatIDKey, platform::AudioFormat::LinearPCM}};
    EXPECT_NEAR(LYRAudioBookFile::durationOfAsset(*asset, pcm).seconds(), 2.0, 1e-6);
    EXPECT_TRUE(log.contains(QStringLiteral("durationOfAsset from zero:  ")));
    EXPECT_TRUE(log.contains(QStringLiteral("durationOfAsset from end - 1:  ")));
    EXPECT_TRUE(log.contains(QStringLiteral("-[theAsset duration]:  ")));
}

// --- edit lists ----------------------------------------------------------------------------------------

namespace {

struct ConverterCase {
    quint32 trackTime, mediaTime;
};

} // namespace

class TrackTimeToMediaTime : public testing::TestWithParam<ConverterCase> {};

TEST_P(TrackTimeToMediaTime, ThroughTheEntries)
{
    // The first number is a duration in track ticks: the first entry covers 0 to 599, the second
    // 600 to 1799. Within an entry the result is its media time plus the ticks since its start
    // times the scalar, so 1799 gives 5000 + 1199 * 73 = 92527.
    const LYREditListEntry entries[] = {{600, 1000, 0x10000}, {1200, 5000, 0x10000}};
    LYREditBox box;
    box.editList.numberOfEditListEntries = 2;
    box.editList.editListEntries = entries;
    // 44100 / 600 = 73.5: the scalar is the whole-number quotient 73.
    LYRTrackTimeToMediaTimeConverter converter(&box, 600, 44100);
    EXPECT_EQ(converter.mediaTimeScalar(), 73.0);
    EXPECT_EQ(converter.trackTimeToMediaTime(GetParam().trackTime), GetParam().mediaTime);
}

// Takes both sides of each boundary. From 1800 on no entry applies and the time is scaled from
// zero with no offset, giving 131400 for 1800.
INSTANTIATE_TEST_SUITE_P(Entries, TrackTimeToMediaTime,
                         testing::Values(ConverterCase{0, 1000}, ConverterCase{599, 1000 + 599 * 73},
                                         ConverterCase{600, 5000}, ConverterCase{1799, 5000 + 1199 * 73},
                                         ConverterCase{1800, 1800 * 73}, ConverterCase{5000, 5000 * 73}));

TEST(TrackTimeToMediaTimeWithoutEntries, ScalesTheTime)
{
    // A null box is allowed and leaves plain scaling: 48000 / 600 = 80, so 10 becomes 800.
    LYRTrackTimeToMediaTimeConverter converter(nullptr, 600, 48000);
    EXPECT_EQ(converter.trackTimeToMediaTime(10), 800u);
    LYREditBox box; // no entries
    LYRTrackTimeToMediaTimeConverter empty(&box, 1000, 44100);
    EXPECT_EQ(empty.trackTimeToMediaTime(3), 132u);
}

TEST(TrackTimeToMediaTimeCopy, KeepsItsOwnEntries)
{
    QList<LYREditListEntry> entries{{100, 7, 0x10000}};
    LYREditBox box;
    box.editList.numberOfEditListEntries = 1;
    box.editList.editListEntries = entries.constData();
    LYRTrackTimeToMediaTimeConverter converter(&box, 1, 1);
    // The box only points into this list. The converter must have copied the entry when it was
    // built to still answer 7 + 5 = 12 after the change and the clearing.
    entries[0].mediaTime = 999;
    entries.clear();
    EXPECT_EQ(converter.trackTimeToMediaTime(5), 12u);
}
