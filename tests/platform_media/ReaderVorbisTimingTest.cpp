// Ogg Vorbis files whose packets libavformat stamps with gaps that are none (the freedesktop sounds of
// Debian, and a tone switched on and off): read as packets they follow on without a gap, decoded they
// play the frames of their end granule, the samples ffmpeg decodes, and neither way tells of damage.
#include "platform/media/Asset.h"
#include "platform/media/AssetReader.h"

#include "support/Ffprobe.h"
#include "support/VorbisSounds.h"

#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

using namespace platform;

namespace {

struct VorbisCase {
    const char* name;
    const char* sound; // of the freedesktop theme; none for the gated tone
};

void PrintTo(const VorbisCase& c, std::ostream* os) { *os << c.name; }

// Joins the warnings one to a line, time before reason, for the failure messages below; an empty
// list gives an empty text.
QString warningsText(const QList<ReadWarning>& warnings)
{
    QString text;
    for (const ReadWarning& w : warnings)
        text += w.time.description() + QLatin1Char(' ') + w.reason + QLatin1Char('\n');
    return text;
}

class VorbisTiming : public ::testing::TestWithParam<VorbisCase> {};

} // namespace

TEST_P(VorbisTiming, PacketsFollowOnAndDecodeToTheEndGranule)
{
    QString log;
    // A null sound, as in the GatedTone case, selects the generated tone. The log is printed if no
    // file exists at the path.
    const QString path = VorbisSounds::soundOrGatedTone(GetParam().sound, &log);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString() << " " << log.toStdString();
    // Guards the premise: without a packet that ffprobe shows starting late, the gap check below
    // could pass without meeting the case it is for.
    ASSERT_GT(VorbisSounds::lateStarts(path), 0) << "ffprobe shows no packet that starts late";
    // The end granule counts samples per channel, so it is the expected length in frames for the
    // duration, the reader and ffmpeg alike.
    const qint64 granule = VorbisSounds::endGranule(path);
    ASSERT_GT(granule, 0);

    Error error;
    AssetOptions precise;
    precise.preferPreciseDurationAndTiming = true;
    const std::shared_ptr<Asset> asset = Asset::open(path, precise, &error);
    ASSERT_TRUE(asset) << error.description().toStdString();
    const AssetTrack track = *asset->firstAudibleTrack();
    EXPECT_EQ(asset->duration(), MediaTime(granule, track.sampleRate)) << asset->duration().description().toStdString();

    std::unique_ptr<AssetReader> packets = AssetReader::createPacketReader({{path, {}}}, &error);
    ASSERT_TRUE(packets && packets->startReading(&error)) << error.description().toStdString();
    MediaPacket packet;
    // Starts invalid so that the first packet, which has none before it, is not counted as a gap.
    MediaTime end = MediaTime::invalid();
    int gaps = 0;
    while (packets->copyNextPacket(&packet)) {
        // Adds 1 for each mismatch. The comparison is exact and works both ways, so an overlap
        // counts as well as a gap: after a packet at 0 lasting 1024/44100 s, the next must start
        // at 1024/44100 s.
        gaps += end.isValid() && packet.presentationTime != end;
        end = packet.presentationTime + packet.duration;
    }
    EXPECT_EQ(packets->status(), AssetReader::Status::Completed) << packets->error().description().toStdString();
    EXPECT_EQ(gaps, 0) << "packets that do not start where the one before ends";
    const QList<ReadWarning> packetWarnings = packets->takeWarnings();
    EXPECT_TRUE(packetWarnings.isEmpty()) << warningsText(packetWarnings).toStdString();

    // Takes the track's own rate and channel count, so that no resampling or mixing alters the
    // frame count or the sample values compared below.
    const PcmFormat format{track.sampleRate, track.channels, SampleFormat::Float32};
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, format, &error);
    ASSERT_TRUE(reader && reader->startReading()) << error.description().toStdString();
    PcmBuffer buffer;
    QVector<float> samples;
    while (reader->copyNextBuffer(&buffer)) {
        const auto* f = reinterpret_cast<const float*>(buffer.data.constData());
        // A frame holds one float for each channel, so 1000 stereo frames append 2000 floats.
        samples.append(QVector<float>(f, f + buffer.frameCount * track.channels));
    }
    EXPECT_EQ(reader->status(), AssetReader::Status::Completed) << reader->error().description().toStdString();
    const QList<ReadWarning> decodeWarnings = reader->takeWarnings();
    EXPECT_TRUE(decodeWarnings.isEmpty()) << warningsText(decodeWarnings).toStdString();
    EXPECT_EQ(samples.size(), granule * track.channels);
    const QVector<float> ffmpeg = Ffprobe::decodedSamples(path, track.sampleRate, track.channels);
    ASSERT_EQ(ffmpeg.size(), granule * track.channels);
    qsizetype firstOff = -1;
    // Stops at the first difference. The bound is the shorter length because a wrong sample count
    // from the reader is only an EXPECT failure above and the test runs on to here.
    for (qsizetype i = 0; i < qMin(samples.size(), ffmpeg.size()) && firstOff < 0; ++i)
        if (std::fabs(samples[i] - ffmpeg[i]) > 1e-6f)
            firstOff = i;
    // Dividing by the channel count turns the sample index into a frame: in stereo, index 2049
    // lies in frame 1024.
    EXPECT_EQ(firstOff, -1) << "the samples differ from ffmpeg's from frame " << firstOff / track.channels;
}

INSTANTIATE_TEST_SUITE_P(Sources, VorbisTiming,
                         ::testing::Values(VorbisCase{"GatedTone", nullptr}, VorbisCase{"CameraShutter96k", "camera-shutter.oga"},
                                           VorbisCase{"AlarmClock48k", "alarm-clock-elapsed.oga"}, VorbisCase{"Bell44k", "bell.oga"},
                                           VorbisCase{"ServiceLogin22k", "service-login.oga"},
                                           VorbisCase{"PhoneIncomingCall44k", "phone-incoming-call.oga"}),
                         [](const ::testing::TestParamInfo<VorbisCase>& p) { return std::string(p.param.name); });
