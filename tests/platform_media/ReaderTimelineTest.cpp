// Where the readers of a book's files put their frames: each reader's place on the timeline of all the
// files, as their stated lengths give it, follows the place of the one before, and each delivers as
// many frames as its place holds, so that frames decoded on any thread can be put in their place before
// the files before them have been read.
#include "platform/media/AssetReader.h"

#include "support/AudioFixtures.h"

#include <gtest/gtest.h>

using namespace platform;

namespace {

struct TimelineCase {
    const char* name;
    QList<int> rates; // of WAV files of 1.3 s and more, one after the other
    int outputRate;
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.name; }

class ReaderTimeline : public ::testing::TestWithParam<TimelineCase> {};

qint64 framesOf(AssetReader& reader)
{
    EXPECT_TRUE(reader.startReading());
    PcmBuffer buffer;
    qint64 frames = 0;
    while (reader.copyNextBuffer(&buffer, 4096))
        frames += buffer.frameCount;
    EXPECT_EQ(reader.status(), AssetReader::Status::Completed);
    return frames;
}

} // namespace

TEST_P(ReaderTimeline, EachReaderFillsItsPlaceAfterTheOneBefore)
{
    const TimelineCase& c = GetParam();
    QList<AudioSegment> segments;
    for (int i = 0; i < c.rates.size(); ++i) {
        AudioFixtures::Tone tone;
        tone.seconds = 1.3 + 0.137 * i; // lengths that do not divide into the output rate's frames
        tone.sampleRate = c.rates.at(i);
        tone.channels = 1;
        const QString path = AudioFixtures::fixturePath(QStringLiteral("timeline-%1-%2-%3.wav").arg(c.name).arg(i).arg(tone.sampleRate));
        ASSERT_TRUE(AudioFixtures::writeToneWav(path, tone));
        segments.append({path, {}});
    }
    const PcmFormat format{c.outputRate, 1, SampleFormat::Float32};
    const std::vector<std::unique_ptr<AssetReader>> readers = AssetReader::createAudioReaders(segments, format);
    ASSERT_EQ(readers.size(), size_t(segments.size()));
    qint64 expectedStart = 0;
    for (const std::unique_ptr<AssetReader>& reader : readers) {
        EXPECT_EQ(reader->timelineStartFrame(), expectedStart);
        EXPECT_GT(reader->timelineEndFrame(), reader->timelineStartFrame());
        EXPECT_EQ(framesOf(*reader), reader->timelineEndFrame() - reader->timelineStartFrame());
        expectedStart = reader->timelineEndFrame();
    }
    // One reader of them all ends where the last of them does.
    const std::unique_ptr<AssetReader> whole = AssetReader::createAudioReader(segments, format);
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->timelineStartFrame(), 0);
    EXPECT_EQ(whole->timelineEndFrame(), expectedStart);
    EXPECT_EQ(framesOf(*whole), expectedStart);
}

INSTANTIATE_TEST_SUITE_P(Books, ReaderTimeline,
                         ::testing::Values(TimelineCase{"OneRate", {44100, 44100, 44100, 44100}, 32000},
                                           TimelineCase{"MixedRates", {22050, 44100, 48000, 8000, 44100}, 32000},
                                           TimelineCase{"NoResampling", {32000, 32000, 32000}, 32000}),
                         [](const ::testing::TestParamInfo<TimelineCase>& p) { return std::string(p.param.name); });
