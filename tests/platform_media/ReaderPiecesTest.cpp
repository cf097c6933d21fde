// Reading one segment in pieces: the pieces laid end to end are the segment's own reading, bit for bit,
// whichever codec, rates, channels and sample format; files that cannot be cut come back as one piece.
#include "platform/media/AssetReader.h"
#include "platform/media/AudioPacketScan.h"
#include "platform/media/AudioSegmentSource.h"
#include "platform/media/AudioTiming.h"

#include "AssetFormatTable.h"
#include "support/AudioFixtures.h"
#include "support/Ffprobe.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <QFileInfo>
#include <QLoggingCategory>
#include <QMutex>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <thread>

using namespace platform;

namespace {

using AssetFormatTable::args;

// A tone with noise over it, so that the encoders use what makes decoding hold state: the MP3 bit
// reservoir, short blocks, AAC's noise bands where allowed.
QStringList noisy(const QStringList& encoding)
{
    // The filter goes before the encoder's arguments. For a tone of amplitude 0.5 the parts reach
    // at most 0.3 + 0.125 + 0.1 = 0.525, so nothing clips. The two random terms draw on separate
    // generators, and c=same keeps the channel layout.
    return args({"-af", "aeval=exprs=0.6*val(ch)+0.25*(random(0)-0.5)+0.2*sin(2*PI*97*t)*(random(1)-0.5):c=same"}) + encoding;
}

struct PieceCase {
    // Ends up in the name of the test, so it has to be unique in its suite and made of letters and
    // digits.
    const char* name;
    // Cases that share a file name also share encoding and tone, so that one name stands for one
    // content. Keep that when adding cases.
    const char* fileName;
    QStringList encoding;
    AudioFixtures::Tone tone;
    PcmFormat format;
    // The number asked of the plan. A file that cannot be cut gets one piece, whatever stands
    // here.
    int pieces;
    bool cut; // the plan has `pieces` pieces, not one
    // Left at its default it means the whole file.
    MediaTimeRange range = {};
};

void PrintTo(const PieceCase& c, std::ostream* os) { *os << c.name; }

// Long enough for seven pieces of at least half a second each, and for the fixed places that the
// second test cuts at.
constexpr double kSeconds = 9.0;

QList<PieceCase> pieceCases()
{
    const AudioFixtures::Tone stereo44{kSeconds, 44100, 2, 440.0, 0.5};
    const AudioFixtures::Tone mono44{kSeconds, 44100, 1, 440.0, 0.5};
    const AudioFixtures::Tone stereo48{kSeconds, 48000, 2, 330.0, 0.5};
    const AudioFixtures::Tone mono48{kSeconds, 48000, 1, 330.0, 0.5};
    const AudioFixtures::Tone mono22{kSeconds, 22050, 1, 550.0, 0.5};
    const PcmFormat f32k{32000, 1, SampleFormat::Float32};
    const PcmFormat s22k{22050, 2, SampleFormat::Int16};
    const auto mp3 = [](const char* rate) { return noisy(args({"-c:a", "libmp3lame", "-b:a", rate})); };
    return {
        {"Mp3CbrGaplessTo32kMono", "cbr.mp3", mp3("128k"), stereo44, f32k, 3, true},
        {"Mp3CbrGaplessTo22kInt16", "cbr.mp3", mp3("128k"), stereo44, s22k, 7, true},
        {"Mp3CbrWithoutHeaderUnresampled", "noxing.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "48k", "-write_xing", "0"})),
         mono44, {44100, 1, SampleFormat::Float32}, 2, true},
        {"Mp3VbrWithoutHeader", "vbr-noxing.mp3", noisy(args({"-c:a", "libmp3lame", "-q:a", "5", "-write_xing", "0"})), stereo44,
         s22k, 3, true},
        {"Mp3VbrFrom48kTo32kStereo", "vbr48.mp3", noisy(args({"-c:a", "libmp3lame", "-q:a", "4"})), stereo48,
         {32000, 2, SampleFormat::Float32}, 7, true},
        {"Mp3LowRateMpeg2To32k", "lsf.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "16k"})), mono22, f32k, 3, true},
        {"Mp3RangeTo22k", "cbr.mp3", mp3("128k"), stereo44, s22k, 3, true, MediaTimeRange(MediaTime(5, 2), MediaTime(6, 1))},
        {"FlacTo32k", "noise.flac", noisy(args({"-c:a", "flac"})), stereo44, {32000, 2, SampleFormat::Float32}, 7, true},
        {"Flac48kMonoTo22kInt16", "noise48.flac", noisy(args({"-c:a", "flac"})), mono48, {22050, 1, SampleFormat::Int16}, 3, true},
        {"WavTo22kInt16", "noise.wav", noisy(args({"-c:a", "pcm_s16le"})), stereo44, s22k, 3, true},
        {"Wav48kUnresampled", "noise48.wav", noisy(args({"-c:a", "pcm_s16le"})), mono48, {48000, 2, SampleFormat::Float32}, 7, true},
        {"Aiff48kTo32k", "noise.aiff", noisy(args({"-c:a", "pcm_s16be"})), stereo48, {32000, 2, SampleFormat::Float32}, 3, true},
        {"WavStereoTo32kMono", "noise.wav", noisy(args({"-c:a", "pcm_s16le"})), stereo44, f32k, 2, true},
        {"AacM4aMonoTo32k", "mono.m4a", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-b:a", "64k"})), mono44, f32k, 3, true},
        {"AacM4aMono48kTo22kInt16", "mono48.m4a", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-b:a", "64k"})), mono48,
         {22050, 1, SampleFormat::Int16}, 7, true},
        {"AacAdtsMonoTo32k", "mono.aac", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-f", "adts"})), mono44, f32k, 2, true},
        // Noise bands draw on a random state that lives as long as the decoder: no reading from the middle.
        {"AacNoiseBandsStayWhole", "pns.m4a", noisy(args({"-c:a", "aac", "-aac_pns", "1", "-b:a", "32k"})), mono44, f32k, 3, false},
        {"AacStereoStaysWhole", "stereo.m4a", noisy(args({"-c:a", "aac", "-b:a", "96k"})), stereo44, f32k, 3, false},
        {"AacAdtsStereoStaysWhole", "stereo.aac", noisy(args({"-c:a", "aac", "-f", "adts"})), stereo44, s22k, 2, false},
        {"OpusStaysWhole", "noise.opus", noisy(args({"-c:a", "libopus"})), stereo48, f32k, 3, false},
        {"VorbisStaysWhole", "noise.ogg", noisy(args({"-c:a", "libvorbis"})), stereo44, s22k, 3, false},
    };
}

std::string caseName(const ::testing::TestParamInfo<PieceCase>& p) { return p.param.name; }

// What the readers say about where they start: a piece read from the middle says so.
class PieceLog {
public:
    // While an object lives, it replaces the message handler of the whole process and the logging
    // filter rules. There is one shared line list, so two objects must not be alive at once.
    PieceLog()
    {
        // Turns on the debug messages of the category that the pieces' readers log to; without
        // them there would be nothing to count.
        QLoggingCategory::setFilterRules(QStringLiteral("lyrwell.media.pieces.debug=true"));
        // Set before the handler is installed, as the handler appends through this pointer.
        s_lines = &m_lines;
        // Qt takes a plain function pointer, so the lambda cannot capture the object; that is why
        // the list is reached through a static member.
        m_previous = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& message) {
            // Messages of other categories are dropped while this handler is in place. The
            // category can be null, hence the first test.
            if (context.category && QByteArray(context.category) == "lyrwell.media.pieces") {
                // A message may come from any thread that logs.
                QMutexLocker lock(&s_mutex);
                s_lines->append(message);
            }
        });
    }
    ~PieceLog()
    {
        // The reverse of the constructor: the handler goes first, so that no new message looks for
        // the list after the pointer is cleared.
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_lines = nullptr;
    }
    // Counts log lines by a piece of their wording. The category and this text must match what the
    // readers log, or the count is 0 and the tests that expect cuts fail.
    int readFromTheMiddle() const
    {
        QMutexLocker lock(&s_mutex);
        return int(std::count_if(m_lines.cbegin(), m_lines.cend(), [](const QString& l) { return l.contains(QLatin1String("is decoded from sample")); }));
    }

private:
    static inline QMutex s_mutex;
    static inline QStringList* s_lines = nullptr;
    QStringList m_lines;
    QtMessageHandler m_previous = nullptr;
};

// What one reading gave. The audio is kept as raw bytes, not samples, so that one comparison
// serves Int16 and Float32 and is exact to the bit.
struct Read {
    QByteArray bytes;
    qint64 frames = 0;
    bool timesFollow = true;
    // Stays Unknown when the reader could not be started.
    AssetReader::Status status = AssetReader::Status::Unknown;
    QString error;
    QList<ReadWarning> warnings;
};

// Drains a reader that has not been started. A piece's buffers carry times on the segment's
// timeline, not from zero, so the caller says where the piece begins: for one from frame 16000 at
// 32000 Hz the first buffer must be at 0.5 s.
Read readAll(AssetReader& reader, qint64 firstFrame, int chunk)
{
    Read out;
    Error error;
    if (!reader.startReading(&error)) {
        out.error = error.localizedFailureReason();
        return out;
    }
    PcmBuffer buffer;
    while (reader.copyNextBuffer(&buffer, chunk)) {
        if (buffer.presentationTime != MediaTime(firstFrame + out.frames, reader.outputFormat().sampleRate))
            out.timesFollow = false;
        out.bytes += buffer.data;
        out.frames += buffer.frameCount;
    }
    out.status = reader.status();
    out.error = reader.error().localizedFailureReason();
    // Taken after the loop, when warnings from the whole reading have come in.
    out.warnings = reader.takeWarnings();
    return out;
}

// The reference for the pieces: one reader over the whole segment. Without a reader the result is
// an empty Read with status Unknown, which a check for Completed catches.
Read readSerial(const AudioSegment& segment, const PcmFormat& format)
{
    Error error;
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({segment}, format, &error);
    EXPECT_TRUE(reader) << error.localizedFailureReason().toStdString();
    return reader ? readAll(*reader, 0, 4096) : Read();
}

// The pieces read one after the other, each by a reader of its own, laid end to end.
Read readPieces(const AudioSegment& segment, const PcmFormat& format, const QList<AudioPiece>& pieces)
{
    Read all;
    for (const AudioPiece& piece : pieces) {
        Error error;
        std::unique_ptr<AssetReader> reader = AssetReader::createAudioPieceReader(segment, format, piece, &error);
        EXPECT_TRUE(reader) << error.localizedFailureReason().toStdString();
        // EXPECT does not stop the function, so a missing reader has to be handled here. The
        // status stays Unknown then, and the bytes are those of the pieces before.
        if (!reader)
            return all;
        EXPECT_EQ(reader->expectedDuration(), MediaTime(piece.frameCount, format.sampleRate));
        // The reference is read in chunks of 4096, the pieces in chunks of 3000: the audio must
        // not depend on where buffers end.
        const Read r = readAll(*reader, piece.firstFrame, 3000);
        EXPECT_EQ(r.status, AssetReader::Status::Completed) << r.error.toStdString();
        EXPECT_EQ(r.frames, piece.frameCount) << "piece from " << piece.firstFrame;
        EXPECT_TRUE(r.timesFollow) << "piece from " << piece.firstFrame;
        all.bytes += r.bytes;
        all.frames += r.frames;
        all.warnings += r.warnings;
    }
    // Says only that all pieces were gone through; what went wrong in one of them has been
    // recorded by the checks above.
    all.status = AssetReader::Status::Completed;
    return all;
}

// Where the first differing frame lies, for the message.
qint64 firstDifference(const QByteArray& a, const QByteArray& b, int bytesPerFrame)
{
    // Gives -1 for equal arrays. With 8 bytes a frame, a difference at byte 20 is in frame 2. When
    // one array is the beginning of the other, the result is the frame where the shorter one ends.
    const qsizetype n = qMin(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i)
        if (a[i] != b[i])
            return i / bytesPerFrame;
    return a.size() == b.size() ? -1 : n / bytesPerFrame;
}

// Pieces that start wherever a test wants them: evenly, on an MP3 or AAC frame's start and just off it.
QList<AudioPiece> piecesAt(QList<qint64> starts, qint64 total)
{
    // The starts must ascend and lie between 0 and total. Both ends are added as borders, so n
    // starts give n + 1 pieces: {100, 101} with a total of 500 gives 0 to 100, a piece of one
    // frame, and 101 to 500. The list is passed by value because it is changed here.
    QList<AudioPiece> pieces;
    starts.prepend(0);
    starts.append(total);
    for (qsizetype i = 0; i + 1 < starts.size(); ++i)
        pieces.append({starts[i], starts[i + 1] - starts[i]});
    return pieces;
}

class ReaderPieces : public ::testing::TestWithParam<PieceCase> {
protected:
    // Makes the case's file and pairs it with the case's range. If the file could not be made, the
    // path is empty and the failure is already recorded.
    AudioSegment segment() const
    {
        const PieceCase& c = GetParam();
        QString log;
        const QString path = AudioFixtures::makeTone(QString::fromLatin1(c.fileName), c.encoding, c.tone, &log);
        EXPECT_FALSE(path.isEmpty()) << log.toStdString();
        return {path, c.range};
    }
};

} // namespace

TEST_P(ReaderPieces, PlannedPiecesLaidEndToEndAreTheSegmentsReading)
{
    const PieceCase& c = GetParam();
    const AudioSegment s = segment();
    const Read serial = readSerial(s, c.format);
    ASSERT_EQ(serial.status, AssetReader::Status::Completed) << serial.error.toStdString();
    // More than 4 seconds of output leave room for the largest plan, seven pieces of at least half
    // a second.
    ASSERT_GT(serial.frames, c.format.sampleRate * 4);

    Error error;
    // The fourth argument is the least length of a piece in output frames, here half a second.
    const QList<AudioPiece> plan = AssetReader::planAudioPieces(s, c.format, c.pieces, c.format.sampleRate / 2, &error);
    ASSERT_FALSE(plan.isEmpty()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(plan.size(), c.cut ? c.pieces : 1);
    qint64 next = 0;
    for (const AudioPiece& piece : plan) {
        // Each piece starts where the one before ended, and the sum checked after the loop is the
        // whole reading: no gap, no overlap, nothing missing at the end.
        EXPECT_EQ(piece.firstFrame, next);
        EXPECT_GE(piece.frameCount, c.format.sampleRate / 2);
        next += piece.frameCount;
    }
    EXPECT_EQ(next, serial.frames);

    // Created after the serial reading and the plan, so that it hears the pieces' readers alone.
    const PieceLog log;
    const Read pieces = readPieces(s, c.format, plan);
    // The first piece starts at the beginning, the others in the middle. For a file that stays
    // whole this is 0. Without the count, pieces that decode from the start and throw away what
    // comes before would pass as well.
    EXPECT_EQ(log.readFromTheMiddle(), plan.size() - 1);
    EXPECT_EQ(pieces.frames, serial.frames);
    EXPECT_EQ(firstDifference(pieces.bytes, serial.bytes, c.format.bytesPerFrame()), -1);
    EXPECT_TRUE(serial.warnings.isEmpty());
    EXPECT_TRUE(pieces.warnings.isEmpty());
}

TEST_P(ReaderPieces, PiecesOnAndOffCodecFramesAreExact)
{
    const PieceCase& c = GetParam();
    const AudioSegment s = segment();
    const Read serial = readSerial(s, c.format);
    ASSERT_EQ(serial.status, AssetReader::Status::Completed) << serial.error.toStdString();
    // The output frame where input sample 1152 × 96 (also 1024 × 108) lies, then a frame later, and
    // the first frame of the last second: a piece of any length from anywhere.
    const int in = c.tone.sampleRate;
    const int out = c.format.sampleRate;
    // 110592 is both 1152 × 96 and 1024 × 108, a frame border for MP3 and AAC alike. From 44100 to
    // 32000 Hz it becomes 80248.16, cut to frame 80248. The cast is needed, as even 110592 × 22050
    // does not fit in 32 bits.
    const qint64 onFrame = qint64(110592) * out / in;
    // Five pieces: up to the border, a single frame, 4567 frames, a long one, and the last second.
    const QList<AudioPiece> pieces = piecesAt({onFrame, onFrame + 1, onFrame + 1 + 4567, serial.frames - out}, serial.frames);
    const PieceLog log;
    const Read read = readPieces(s, c.format, pieces);
    // Pieces can be asked for even where the plan would not cut. None of their readers then starts
    // in the middle, and the audio must be exact all the same.
    EXPECT_EQ(log.readFromTheMiddle(), c.cut ? pieces.size() - 1 : 0);
    EXPECT_EQ(read.frames, serial.frames);
    EXPECT_EQ(firstDifference(read.bytes, serial.bytes, c.format.bytesPerFrame()), -1);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ReaderPieces, ::testing::ValuesIn(pieceCases()), caseName);

namespace {

struct DamageCase {
    const char* name;
    const char* fileName;
    QStringList encoding;
    AudioFixtures::Tone tone;
    PcmFormat format;
    qint64 intoPacket; // where the bytes are overwritten: this far into the packet, or its middle for -1
    // The packet: halfway through the file, or this many samples before the second piece's first one,
    // where its reader decodes only to reach its state, or the one at this time in the file.
    qint64 beforeSecondPiece = 0;
    // Below zero it is not used; from zero on it takes precedence over beforeSecondPiece.
    double atSeconds = -1;
    // When this is set, the damage has to lie before the range, for the test then expects no
    // warnings.
    MediaTimeRange range = {};
};

void PrintTo(const DamageCase& c, std::ostream* os) { *os << c.name; }

class ReaderPiecesDamaged : public ::testing::TestWithParam<DamageCase> {};

// One line for each warning, with path, time and reason, in the order given. Comparing the texts
// checks all of that and shows both lists when they differ.
QString warningsText(const QList<ReadWarning>& warnings)
{
    QStringList lines;
    for (const ReadWarning& w : warnings)
        lines << QStringLiteral("%1 at %2/%3: %4").arg(w.path).arg(w.time.value).arg(w.time.timescale).arg(w.reason);
    return lines.join(u'\n');
}

} // namespace

// A few bytes overwritten inside one packet halfway through the file (where its decoder fails), inside
// the middle one of three pieces: the pieces give the warnings and the audio of reading the whole segment.
TEST_P(ReaderPiecesDamaged, DamageInsideAPieceGivesTheSegmentsWarnings)
{
    const DamageCase& c = GetParam();
    QString log;
    // The bytes are overwritten in the file itself, so it gets a name apart from the undamaged
    // files of the other tests.
    const QString path = AudioFixtures::makeTone(QStringLiteral("damaged-") + QString::fromLatin1(c.fileName), c.encoding, c.tone, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    // Probed before the damage, since positions and sizes are needed to place it.
    const QJsonArray packets = Ffprobe::packets(path);
    ASSERT_GT(packets.size(), 20);
    QJsonObject middle = packets.at(packets.size() / 2).toObject();
    if (c.beforeSecondPiece > 0 || c.atSeconds >= 0) {
        // A plan of the still undamaged file, made to learn where the second piece starts.
        const QList<AudioPiece> plan = AssetReader::planAudioPieces({path, c.range}, c.format, 3, c.format.sampleRate);
        ASSERT_EQ(plan.size(), 3);
        // ffprobe's packet times count from the file's own origin; taking off the stream's start
        // time makes them comparable with times in the segment.
        const double start = Ffprobe::firstStream(Ffprobe::probe(path)).value(QStringLiteral("start_time")).toString().toDouble();
        // For the case with 6000 samples at 44100 Hz the target lies 0.136 s before the second
        // piece, about five MP3 frames; with 2500 it is 0.057 s, between two and three AAC frames.
        const double target = c.atSeconds >= 0 ? c.atSeconds
                                               : double(plan[1].firstFrame) / c.format.sampleRate - double(c.beforeSecondPiece) / c.tone.sampleRate;
        // Larger than any distance in the file, so the first packet looked at is taken and nearer
        // ones replace it.
        double nearest = 1e9;
        for (const QJsonValue& v : packets) {
            const double at = v.toObject().value(QStringLiteral("pts_time")).toString().toDouble() - start;
            if (std::abs(at - target) < nearest) {
                nearest = std::abs(at - target);
                middle = v.toObject();
            }
        }
    }
    const qint64 size = Ffprobe::intField(middle, QStringLiteral("size"));
    const qint64 at = Ffprobe::intField(middle, QStringLiteral("pos")) + (c.intoPacket < 0 ? size / 2 : c.intoPacket);
    ASSERT_TRUE(AudioFixtures::corruptBytes(path, at, 6));

    const AudioSegment s{path, c.range};
    const Read serial = readSerial(s, c.format);
    // Damage inside a packet shows as a warning, not as a failed reading.
    ASSERT_EQ(serial.status, AssetReader::Status::Completed) << serial.error.toStdString();
    // Damage before a range is not the segment's.
    ASSERT_EQ(serial.warnings.isEmpty(), c.range.isValid()) << warningsText(serial.warnings).toStdString();
    // Planned again, now on the damaged file: the damage must not stop it from being cut.
    const QList<AudioPiece> plan = AssetReader::planAudioPieces(s, c.format, 3, c.format.sampleRate);
    ASSERT_EQ(plan.size(), 3);
    const PieceLog pieceLog;
    const Read pieces = readPieces(s, c.format, plan);
    EXPECT_EQ(pieceLog.readFromTheMiddle(), plan.size() - 1);
    EXPECT_EQ(firstDifference(pieces.bytes, serial.bytes, c.format.bytesPerFrame()), -1);
    // Covers number and order too: damage met by one piece's reader while it only reaches its
    // state must not be reported a second time.
    EXPECT_EQ(warningsText(pieces.warnings).toStdString(), warningsText(serial.warnings).toStdString());
}

// The last values of a case are the offset into the packet, the samples before the second piece,
// the time in the file and the range. Mp3BeforeARange hits the packet nearest 2.96 s, 40 ms or
// about one and a half MP3 frames ahead of the range's start at 3 s.
INSTANTIATE_TEST_SUITE_P(
    Codecs, ReaderPiecesDamaged,
    // MP3: into the side information, where the Huffman table sizes lie.
    ::testing::Values(DamageCase{"Mp3Cbr", "cbr.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "128k"})),
                                 {kSeconds, 44100, 2, 440.0, 0.5}, {32000, 1, SampleFormat::Float32}, 8},
                      DamageCase{"Mp3Vbr", "vbr.mp3", noisy(args({"-c:a", "libmp3lame", "-q:a", "6"})),
                                 {kSeconds, 48000, 1, 440.0, 0.5}, {22050, 1, SampleFormat::Int16}, 7},
                      DamageCase{"Mp3BeforeAPiece", "cbr.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "128k"})),
                                 {kSeconds, 44100, 2, 440.0, 0.5}, {32000, 1, SampleFormat::Float32}, 8, 6000},
                      // Just before a range, where the segment's own reading starts its decoder: the
                      // frames after the lost one keep their times there too.
                      DamageCase{"Mp3BeforeARange", "cbr.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "128k"})),
                                 {kSeconds, 44100, 2, 440.0, 0.5}, {44100, 1, SampleFormat::Float32}, 8, 0, 2.96,
                                 MediaTimeRange(MediaTime(3, 1), MediaTime(5, 1))},
                      // AAC: into the spectral data, past the section data that tells noise bands.
                      DamageCase{"AacM4aBeforeAPiece", "mono.m4a", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-b:a", "64k"})),
                                 {kSeconds, 44100, 1, 440.0, 0.5}, {32000, 1, SampleFormat::Float32}, -1, 2500},
                      DamageCase{"AacM4a", "mono.m4a", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-b:a", "64k"})),
                                 {kSeconds, 44100, 1, 440.0, 0.5}, {32000, 1, SampleFormat::Float32}, -1},
                      DamageCase{"AacAdts", "mono.aac", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-f", "adts"})),
                                 {kSeconds, 48000, 1, 440.0, 0.5}, {22050, 2, SampleFormat::Int16}, -1}),
    [](const ::testing::TestParamInfo<DamageCase>& p) { return std::string(p.param.name); });

namespace {

// Channel 0 of the decoded samples (planar float, as the AAC decoder gives them) of a source.
QList<float> decodedChannel(media_detail::AudioSegmentSource& source)
{
    // Reads the source to its end. The cast holds for planar float alone, where the first plane is
    // channel 0; interleaved or integer frames would give wrong values.
    QList<float> samples;
    media_detail::FramePtr frame;
    Error error;
    // Only 0 means that a frame was given; the end and an error both stop the loop.
    while (source.nextFrame(frame, &error) == 0)
        for (int i = 0; i < frame->nb_samples; ++i)
            samples.append(reinterpret_cast<const float*>(frame->extended_data[0])[i]);
    return samples;
}

} // namespace

// Why AAC is cut only where it uses no noise bands: a decoder started a few frames early gives the
// samples of the reading from the start, except in noise bands, whose random state it cannot have.
TEST(ReaderPiecesAac, ADecoderStartedEarlyGivesTheSamplesUnlessNoiseBandsAreUsed)
{
    for (const bool noise : {false, true}) {
        QString log;
        const QString path = AudioFixtures::makeTone(noise ? QStringLiteral("pns.m4a") : QStringLiteral("mono.m4a"),
                                                     noisy(args({"-c:a", "aac", "-aac_pns", noise ? "1" : "0", "-b:a", noise ? "32k" : "64k"})),
                                                     {kSeconds, 44100, 1, 440.0, 0.5}, &log);
        ASSERT_FALSE(path.isEmpty()) << log.toStdString();
        Error error;
        std::unique_ptr<media_detail::AudioSegmentSource> whole = media_detail::AudioSegmentSource::open({path, {}}, true, &error);
        ASSERT_TRUE(whole) << error.localizedFailureReason().toStdString();
        const QList<float> all = decodedChannel(*whole);
        const qint64 start = 5 * 44100;
        // Opened at sample 220500, 5 s into the file, with 4 × 1024 samples as the second value:
        // four AAC frames in which the decoder can reach its state.
        std::unique_ptr<media_detail::AudioSegmentSource> piece =
            media_detail::AudioSegmentSource::openPiece({path, {}}, {start, 4 * 1024, start, -1, -1, 0}, &error);
        ASSERT_TRUE(piece) << error.localizedFailureReason().toStdString();
        const QList<float> fromTheMiddle = decodedChannel(*piece);
        // The samples decoded on the way to the start are not delivered, so the size is exactly
        // what is left of the file from there.
        ASSERT_EQ(fromTheMiddle.size(), all.size() - start);
        // Checked in both directions: without noise bands the samples must be identical, and with
        // them they must differ. If the second part fails, the reason for keeping such files whole
        // no longer holds.
        EXPECT_EQ(fromTheMiddle == all.mid(start), !noise) << (noise ? "with" : "without") << " noise bands";
    }
}

// A long MP3 or ADTS file is read through in stretches on threads of their own: the places of its
// packets are those of reading it from the start.
TEST(ReaderPiecesScan, StretchesReadAtOnceFindThePacketsOfTheReadingFromTheStart)
{
    struct File {
        const char* name;
        QStringList encoding;
        media_detail::PacketCheck check;
    };
    const QList<File> files = {
        {"scan-cbr.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "128k"})), media_detail::PacketCheck::Mp3},
        {"scan-vbr.mp3", noisy(args({"-c:a", "libmp3lame", "-q:a", "2"})), media_detail::PacketCheck::Mp3},
        {"scan.aac", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-ac", "1", "-f", "adts"})), media_detail::PacketCheck::MonoAdts},
    };
    for (const File& f : files) {
        QString log;
        const QString path = AudioFixtures::makeTone(QString::fromLatin1(f.name), f.encoding, {kSeconds, 44100, 2, 440.0, 0.5}, &log);
        ASSERT_FALSE(path.isEmpty()) << log.toStdString();
        Error error;
        std::unique_ptr<media_detail::AudioSegmentSource> source = media_detail::AudioSegmentSource::open({path, {}}, false, &error);
        ASSERT_TRUE(source) << error.localizedFailureReason().toStdString();
        QList<media_detail::PacketPlace> whole, stretched;
        // Returns the text of the error, which is empty when the scan went well. Both scans get
        // the same origin and length from the source, so that the stretches are the one thing that
        // differs.
        const auto scan = [&](QList<media_detail::PacketPlace>* places, media_detail::ScanStretches stretches) {
            return media_detail::scanPackets(path, source->stream()->index, f.check, source->originTicks(), source->lengthInSamples(),
                                             places, stretches).toStdString();
        };
        // A stretch length of 2 to the power of 40 is far more than the file, which is therefore
        // read in one go. The cast matters, since shifting a plain int that far is undefined.
        EXPECT_EQ(scan(&whole, {qint64(1) << 40, 0}), "") << f.name;
        // Stretches this small make several of them even in a 9-second file.
        EXPECT_EQ(scan(&stretched, {20000, 4096}), "") << f.name;
        // Keeps the comparison from passing on two lists that are nearly empty.
        ASSERT_GT(whole.size(), 10) << f.name;
        ASSERT_EQ(stretched.size(), whole.size()) << f.name;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            EXPECT_EQ(stretched[i].position, whole[i].position) << f.name << " place " << i;
            EXPECT_EQ(stretched[i].ticks, whole[i].ticks) << f.name << " place " << i;
            EXPECT_EQ(stretched[i].sample, whole[i].sample) << f.name << " place " << i;
        }
    }
}

// An MP3's packets are read through once before it is decoded: what learns its played length also
// finds the places of its pieces, and neither the plan nor the pieces' readers read them again.
TEST(ReaderPiecesScan, AnMp3sPacketsAreReadThroughOnceForItsLengthAndItsPieces)
{
    QString log;
    const QString path = AudioFixtures::makeTone(QStringLiteral("read-once.mp3"), noisy(args({"-c:a", "libmp3lame", "-b:a", "96k"})),
                                                 {kSeconds, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    // Guards the count, because the observer may be called from the threads that read stretches.
    QMutex mutex;
    int readings = 0;
    media_detail::setPacketReadingObserver([&](const QString& read) {
        QMutexLocker lock(&mutex);
        // Adds one for this file and nothing for others, as the observer hears of each file read.
        readings += read == path;
    });
    Error error;
    // Comes first, so this call does the one reading; the plan and the four readers after it have
    // to do with what it found.
    const std::optional<AssetReader::HeldLength> length = AssetReader::heldLength(path, &error);
    ASSERT_TRUE(length) << error.localizedFailureReason().toStdString();
    const PcmFormat format{32000, 1, SampleFormat::Float32};
    const QList<AudioPiece> plan = AssetReader::planAudioPieces({path, {}}, format, 4, 16000, &error);
    EXPECT_EQ(plan.size(), 4) << error.localizedFailureReason().toStdString();
    qint64 frames = 0;
    for (const AudioPiece& piece : plan) {
        std::unique_ptr<AssetReader> reader = AssetReader::createAudioPieceReader({path, {}}, format, piece);
        ASSERT_TRUE(reader);
        frames += readAll(*reader, piece.firstFrame, 4096).frames;
    }
    // The observer refers to the local mutex and count, so it is removed before they go out of
    // scope.
    media_detail::setPacketReadingObserver({});
    // The length held, in ticks of its own time scale, turned into output frames and rounded: 9
    // seconds would be 288000.
    EXPECT_EQ(frames, std::llround(double(length->held.value) * 32000 / length->held.timescale));
    EXPECT_EQ(readings, 1);
}

// A file that ends before the length it states keeps one piece; pieces read all the same are the
// whole reading, the end and its warning where that reading has them.
TEST(ReaderPiecesDamagedTiming, FilesCutShortAreReadInOnePieceAndPiecesStillAgree)
{
    // The M4A needs faststart here: its index then stands at the front and survives the cut, which
    // takes away media only. With the index at the end, the file could not be opened.
    const QList<std::pair<const char*, QStringList>> files = {
        {"short.mp3", noisy(args({"-c:a", "libmp3lame", "-b:a", "96k"}))},
        {"short.m4a", noisy(args({"-c:a", "aac", "-aac_pns", "0", "-ac", "1", "-movflags", "+faststart"}))},
    };
    const PcmFormat format{32000, 1, SampleFormat::Float32};
    for (const auto& [name, encoding] : files) {
        QString log;
        const QString path = AudioFixtures::makeTone(QString::fromLatin1(name), encoding, {kSeconds, 44100, 2, 440.0, 0.5}, &log);
        ASSERT_FALSE(path.isEmpty()) << log.toStdString();
        // Keeps the first seven tenths of the bytes, while the file goes on stating its full
        // length.
        ASSERT_TRUE(AudioFixtures::truncateFile(path, QFileInfo(path).size() * 7 / 10));
        const AudioSegment s{path, {}};
        const Read serial = readSerial(s, format);
        // Fatal, because the test is about the warning at the early end; without one, the
        // comparison of warnings would prove nothing.
        ASSERT_FALSE(serial.warnings.isEmpty()) << name;
        const QList<AudioPiece> plan = AssetReader::planAudioPieces(s, format, 3, 16000);
        ASSERT_EQ(plan.size(), 1) << name;
        const qint64 total = plan.first().frameCount;
        Read pieces;
        // The plan gives one piece, so the places are chosen here, the last one 1000 frames before
        // the planned end. readPieces is not used, as it insists on full pieces.
        for (const AudioPiece& piece : piecesAt({total / 3, total / 2, total * 2 / 3, total - 1000}, total)) {
            std::unique_ptr<AssetReader> reader = AssetReader::createAudioPieceReader(s, format, piece);
            ASSERT_TRUE(reader);
            const Read r = readAll(*reader, piece.firstFrame, 4096);
            EXPECT_EQ(r.status, AssetReader::Status::Completed) << name;
            // A piece may come out short, or empty when it starts after the audio has ended, and
            // still counts as Completed.
            EXPECT_LE(r.frames, piece.frameCount) << name;
            pieces.bytes += r.bytes;
            pieces.warnings += r.warnings;
        }
        EXPECT_EQ(firstDifference(pieces.bytes, serial.bytes, format.bytesPerFrame()), -1) << name;
        // The early end is reported as often as in the serial reading, though several pieces may
        // lie beyond it.
        EXPECT_EQ(warningsText(pieces.warnings).toStdString(), warningsText(serial.warnings).toStdString()) << name;
    }
}

TEST(ReaderPiecesTimeline, LastPieceEndsWhereTheSegmentsReaderEndsAfterOthers)
{
    // A first segment of an odd length at 44.1 kHz leaves the 32 kHz timeline between two frames: the
    // second segment's reader ends where the lengths of both put its end, and so does its last piece.
    const QString first = AudioFixtures::fixturePath(QStringLiteral("odd.wav"));
    // 1.00003 s is about 44101 samples, or 32000.7 frames at 32 kHz: the join falls between two
    // output frames.
    ASSERT_TRUE(AudioFixtures::writeToneWav(first, {1.00003, 44100, 2, 440.0, 0.5}));
    QString log;
    const QString second = AudioFixtures::makeTone(QStringLiteral("second.mp3"), noisy(args({"-c:a", "libmp3lame", "-b:a", "96k"})),
                                                   {6.0, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(second.isEmpty()) << log.toStdString();
    const PcmFormat format{32000, 2, SampleFormat::Float32};
    Error error;
    // One reader for each segment, all laid out on a common timeline, so the second one knows what
    // came before it.
    std::vector<std::unique_ptr<AssetReader>> readers = AssetReader::createAudioReaders({{first, {}}, {second, {}}}, format, &error);
    ASSERT_EQ(readers.size(), 2u) << error.localizedFailureReason().toStdString();
    // A second set, because a reader that has started can no longer be planned from: this one is
    // read through, the first serves for the plan and the pieces.
    std::vector<std::unique_ptr<AssetReader>> again = AssetReader::createAudioReaders({{first, {}}, {second, {}}}, format, &error);
    ASSERT_EQ(again.size(), 2u);
    const Read serial = readAll(*again[1], 0, 4096);
    ASSERT_EQ(serial.status, AssetReader::Status::Completed);

    // Planned from the reader and not from the segment. The segment alone says nothing of the odd
    // first file, so the last piece could end a frame away from where this reader ends.
    const QList<AudioPiece> plan = AssetReader::planAudioPieces(*readers[1], 3, 16000, &error);
    ASSERT_FALSE(plan.isEmpty()) << error.localizedFailureReason().toStdString();
    EXPECT_EQ(plan.size(), 3);
    Read pieces;
    for (const AudioPiece& piece : plan) {
        std::unique_ptr<AssetReader> reader = AssetReader::createAudioPieceReader(*readers[1], piece, &error);
        ASSERT_TRUE(reader) << error.localizedFailureReason().toStdString();
        const Read r = readAll(*reader, piece.firstFrame, 4096);
        EXPECT_EQ(r.frames, piece.frameCount);
        pieces.bytes += r.bytes;
        pieces.frames += r.frames;
    }
    EXPECT_EQ(pieces.frames, serial.frames);
    EXPECT_EQ(firstDifference(pieces.bytes, serial.bytes, format.bytesPerFrame()), -1);
}

TEST(ReaderPiecesTimeline, PiecesOutsideTheSegmentAreRefused)
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("short.wav"));
    ASSERT_TRUE(AudioFixtures::writeToneWav(path, {1.0, 44100, 2, 440.0, 0.5}));
    const PcmFormat format{44100, 2, SampleFormat::Float32};
    Error error;
    // 44000 + 101 is one frame more than the 44100 of the file. 44000 + 100 below ends exactly on
    // the last frame and is accepted.
    EXPECT_FALSE(AssetReader::createAudioPieceReader({path, {}}, format, {44000, 101}, &error));
    // The message has to name the file concerned.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("short.wav"))) << error.localizedDescription().toStdString();
    EXPECT_FALSE(AssetReader::createAudioPieceReader({path, {}}, format, {-1, 10}, &error));
    EXPECT_TRUE(AssetReader::createAudioPieceReader({path, {}}, format, {44000, 100}, &error));
    // A reader already reading cannot be planned from.
    std::unique_ptr<AssetReader> reader = AssetReader::createAudioReader({{path, {}}}, format);
    ASSERT_TRUE(reader && reader->startReading());
    // An empty list is the refusal; a plan that succeeds has at least one piece.
    EXPECT_TRUE(AssetReader::planAudioPieces(*reader, 2, 1000, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(ReaderPiecesThreads, PiecesReadOnThreadsOfTheirOwnAreTheSegmentsReading)
{
    QString log;
    const QString path = AudioFixtures::makeTone(QStringLiteral("threads.mp3"), noisy(args({"-c:a", "libmp3lame", "-q:a", "5"})),
                                                 {kSeconds, 44100, 2, 440.0, 0.5}, &log);
    ASSERT_FALSE(path.isEmpty()) << log.toStdString();
    const PcmFormat format{22050, 1, SampleFormat::Float32};
    const Read serial = readSerial({path, {}}, format);
    const QList<AudioPiece> plan = AssetReader::planAudioPieces({path, {}}, format, 5, 11025);
    ASSERT_EQ(plan.size(), 5);
    // Sized before the threads start: each writes an element of its own, so no lock is needed and
    // nothing is moved while they run.
    std::vector<Read> reads(size_t(plan.size()));
    std::vector<std::thread> threads;
    // The index is captured by value, since the loop changes it while threads are starting. The
    // plan is shared by reference but only read.
    for (qsizetype i = 0; i < plan.size(); ++i)
        threads.emplace_back([&, i] {
            std::unique_ptr<AssetReader> reader = AssetReader::createAudioPieceReader({path, {}}, format, plan[i]);
            // Without a reader the element stays empty, and the comparison at the end shows the
            // missing bytes.
            if (reader)
                reads[size_t(i)] = readAll(*reader, plan[i].firstFrame, 4096);
        });
    // All threads must have ended before their results are read.
    for (std::thread& t : threads)
        t.join();
    // Joined in the order of the pieces, whichever thread was done first.
    QByteArray all;
    for (const Read& r : reads)
        all += r.bytes;
    EXPECT_EQ(firstDifference(all, serial.bytes, format.bytesPerFrame()), -1);
}
