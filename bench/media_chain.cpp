// Cost of the media chain on one hour of audio: decoding a WAV file through the asset reader, encoding
// with the AAC encoder and writing an MPEG-4 file (fed from a serial queue, as the build feeds it); the
// encoder alone on the same PCM for comparison; and an hour of AAC copied by pass-through. Each phase
// runs in a child process so that its peak memory is its own. Not run by CI.
//
//   bench_media_chain [seconds of audio, default 3600] [work folder, default a temporary one]
#include "platform/media/AacEncoder.h"
#include "platform/media/AssetReader.h"
#include "platform/media/Mp4Writer.h"
#include "platform/media/SerialQueue.h"
#include "ChildMeasure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <future>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace platform;

namespace {

// Rate and channel count are shared by the generated signal, the WAV header, the encoder settings
// and the writer inputs, so the phases all handle the same format. One frame is 2 channels of 2
// bytes, 4 bytes in all.
constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr qint64 kLoopFrames = qint64(kRate) * 10; // the generated signal repeats every 10 s

// Holds plain values and a fixed character array, with no pointer to heap memory, because a phase
// fills it in a child process whose pointers would mean nothing to the parent. The phase functions
// here write only bytes and message.
struct Result {
    double wall = 0, cpu = 0;
    long peakKiB = 0;
    qint64 bytes = 0;
    bool ok = false;
    char message[200] = {};
};

// Speech-like test signal: two drifting tones with a syllable-rate envelope, plus a little noise.
std::vector<qint16> loopSignal()
{
    std::vector<qint16> pcm(size_t(kLoopFrames * kChannels));
    // A fixed seed makes the noise, and so the encoder's input, the same on every run.
    quint32 noise = 12345;
    for (qint64 i = 0; i < kLoopFrames; ++i) {
        const double t = double(i) / kRate;
        const double envelope = 0.5 + 0.5 * std::sin(2 * M_PI * 4.0 * t);
        for (int c = 0; c < kChannels; ++c) {
            noise = noise * 1664525u + 1013904223u;
            // The top 24 bits of the state are scaled to 0..1, centred and reduced, so the noise
            // stays within ±0.025. With tones of at most 0.3 + 0.15 the sum peaks below 0.475,
            // well inside the clamp.
            const double n = (double(noise >> 8) / double(1 << 24) - 0.5) * 0.05;
            const double v = envelope * (0.3 * std::sin(2 * M_PI * (220.0 + 30 * c + 20 * std::sin(t)) * t)
                                         + 0.15 * std::sin(2 * M_PI * 1250.0 * t)) + n;
            pcm[size_t(i * kChannels + c)] = qint16(std::lrint(std::clamp(v, -1.0, 1.0) * 32767));
        }
    }
    return pcm;
}

// Writes the 44-byte header, then repeats the loop until the frame count is reached, cutting the
// last pass short if needed. One hour is 158,760,000 frames, exactly 360 passes and 635,040,000
// bytes of data.
bool writeWav(const QString& path, qint64 frames, const std::vector<qint16>& loop)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    const quint32 dataBytes = quint32(frames * kChannels * 2);
    // Both helpers write the value's bytes as they lie in memory, which is the order WAV needs
    // only on a little-endian host.
    auto le32 = [&](quint32 v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto le16 = [&](quint16 v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF");
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make the 36.
    le32(36 + dataBytes);
    f.write("WAVEfmt ");
    le32(16);
    le16(1);
    le16(kChannels);
    le32(kRate);
    le32(kRate * kChannels * 2);
    le16(kChannels * 2);
    le16(16);
    f.write("data");
    le32(dataBytes);
    for (qint64 done = 0; done < frames;) {
        const qint64 n = std::min(kLoopFrames, frames - done);
        f.write(reinterpret_cast<const char*>(loop.data()), n * kChannels * 2);
        done += n;
    }
    return f.error() == QFile::NoError;
}

// Formats what failed and the error's two texts into the fixed array; snprintf cuts a longer text
// to 199 bytes and its terminator.
void fail(Result& r, const QString& what, const Error& e = {})
{
    snprintf(r.message, sizeof r.message, "%s",
             qPrintable(what + QStringLiteral(": ") + e.localizedDescription() + QLatin1Char(' ') + e.localizedFailureReason()));
}

// Baseline for chain(): same encoder settings, but the PCM comes straight from memory and the
// output is counted and dropped, so no file is read or written.
bool encoderAlone(Result& r, AacEncoder::Profile profile, qint64 frames, const std::vector<qint16>& loop)
{
    auto encoder = AacEncoder::create({ profile, 64000, kChannels, kRate });
    if (!encoder)
        return false;
    auto sink = [&](const uchar*, int size) {
        r.bytes += size;
        return true;
    };
    for (qint64 done = 0; done < frames;) {
        const qint64 at = done % kLoopFrames;
        // A call must not run past the end of the loop. As 441000 = 107 × 4096 + 2728, the 108th
        // call of each pass takes only 2728 frames and the next starts again at frame 0.
        const qint64 n = std::min({ qint64(4096), frames - done, kLoopFrames - at });
        if (!encoder->encode(loop.data() + at * kChannels, n, sink))
            return false;
        done += n;
    }
    // The flush uses the same sink, so the byte count is complete only after it.
    return encoder->flush(sink);
}

// Reader → encoder → writer, the audio input fed from a serial queue.
bool chain(Result& r, AacEncoder::Profile profile, const QString& wav, const QString& out)
{
    Error e;
    auto reader = AssetReader::createAudioReader({ AudioSegment { wav, {} } }, PcmFormat { kRate, kChannels, SampleFormat::Int16 }, &e);
    if (!reader || !reader->startReading(&e)) {
        fail(r, QStringLiteral("reader"), e);
        return false;
    }
    QFile::remove(out);
    Mp4Writer writer(out);
    Mp4WriterInput* audio = writer.addAudioInput({ profile, 64000, kChannels, kRate }, &e);
    if (!audio || !writer.startWriting(&e)) {
        fail(r, QStringLiteral("writer"), e);
        return false;
    }
    // Carries the outcome from the queue's block to this thread, which waits for it below.
    std::promise<bool> done;
    auto queue = SerialQueue::create(QStringLiteral("audio"));
    PcmBuffer buffer;
    // Keeps a further call of the block from setting the promise twice, which would throw.
    bool finished = false;
    audio->requestMediaDataWhenReady(queue, [&] {
        while (!finished && audio->isReadyForMoreMediaData()) {
            // False means either the end of the audio or a failure; the reader's status tells them
            // apart, and the file is finished only after a complete read.
            if (!reader->copyNextBuffer(&buffer, 4096)) {
                finished = true;
                audio->markAsFinished();
                done.set_value(reader->status() == AssetReader::Status::Completed && writer.finishWriting());
                return;
            }
            audio->appendPcm(reinterpret_cast<const qint16*>(buffer.data.constData()), buffer.frameCount);
        }
    });
    const bool ok = done.get_future().get();
    // The promise is set inside the block, so this thread can wake while the block is still
    // returning. The block uses this function's locals by reference, so they must outlive it.
    queue->waitUntilIdle();
    r.bytes = QFileInfo(out).size();
    if (!ok)
        fail(r, QStringLiteral("chain"), writer.error());
    return ok;
}

// Copies the packets of an existing AAC file without decoding or encoding them.
bool passthrough(Result& r, const QString& source, const QString& out)
{
    Error e;
    auto reader = AssetReader::createPacketReader({ AudioSegment { source, {} } }, &e);
    if (!reader || !reader->startReading(&e)) {
        fail(r, QStringLiteral("packet reader"), e);
        return false;
    }
    // No audio goes through this encoder: it only supplies the configuration for the writer. Its
    // settings must match those with which chain() made the source file.
    auto encoder = AacEncoder::create({ AacEncoder::Profile::AacLc, 64000, kChannels, kRate });
    QFile::remove(out);
    Mp4Writer writer(out);
    Mp4WriterInput* audio = writer.addAudioPassthroughInput({ encoder->audioSpecificConfig(), kRate, kChannels, 1024 }, &e);
    if (!audio || !writer.startWriting(&e)) {
        fail(r, QStringLiteral("writer"), e);
        return false;
    }
    MediaPacket packet;
    while (reader->copyNextPacket(&packet)) {
        // The packet's duration is converted to units of 1/44100 s, that is to audio frames.
        if (!audio->appendSample(packet.data, packet.duration.convertScale(kRate).value, &e)) {
            fail(r, QStringLiteral("append"), e);
            return false;
        }
    }
    audio->markAsFinished();
    if (reader->status() != AssetReader::Status::Completed || !writer.finishWriting(&e)) {
        // When the reader stopped early, finishWriting() was skipped and e is still null, so the
        // reader's own error is reported instead.
        fail(r, QStringLiteral("finish"), e.isNull() ? reader->error() : e);
        return false;
    }
    r.bytes = QFileInfo(out).size();
    return true;
}

// Real-time is audio length over wall time: 3600 s handled in 20 s prints x180. Peak memory is in
// units of 1024 × 1024 bytes, file sizes in millions of bytes.
void print(const char* name, const Result& r, double audioSeconds)
{
    if (!r.ok) {
        printf("%-28s FAILED %s\n", name, r.message);
        return;
    }
    printf("%-28s wall %8.2f s  cpu %8.2f s  peak %7.1f MiB  real-time x%7.1f  %8.1f MB (%6.1f MB/s)\n", name, r.wall, r.cpu,
           double(r.peakKiB) / 1024.0, audioSeconds / r.wall, double(r.bytes) / 1e6, double(r.bytes) / 1e6 / r.wall);
}

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? atof(argv[1]) : 3600.0;
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    QDir().mkpath(folder);
    const qint64 frames = qint64(seconds * kRate);
    // Built once in the parent, so no phase's time includes generating the signal.
    const std::vector<qint16> loop = loopSignal();
    const QString wav = folder + QStringLiteral("/source.wav");
    const QString lc = folder + QStringLiteral("/lc.m4a");
    const QString he = folder + QStringLiteral("/he.m4a");
    const QString copy = folder + QStringLiteral("/copy.m4a");

    printf("%.0f s of generated stereo PCM at %d Hz, AAC at 64 kbit/s\n", seconds, kRate);
    print("write WAV source", bench::measureInChild<Result>([&](Result& r) {
              r.bytes = frames * 4;
              return writeWav(wav, frames, loop);
          }), seconds);
    fflush(stdout);

    const Result lcAlone = bench::measureInChild<Result>([&](Result& r) { return encoderAlone(r, AacEncoder::Profile::AacLc, frames, loop); });
    // Order matters from here: both chains read the WAV written above, and the pass-through copy
    // reads the AAC-LC file this phase leaves on disk.
    const Result lcChain = bench::measureInChild<Result>([&](Result& r) { return chain(r, AacEncoder::Profile::AacLc, wav, lc); });
    const Result heAlone = bench::measureInChild<Result>([&](Result& r) { return encoderAlone(r, AacEncoder::Profile::HeAac, frames, loop); });
    const Result heChain = bench::measureInChild<Result>([&](Result& r) { return chain(r, AacEncoder::Profile::HeAac, wav, he); });
    const Result copied = bench::measureInChild<Result>([&](Result& r) { return passthrough(r, lc, copy); });

    print("AAC-LC: encoder alone", lcAlone, seconds);
    print("AAC-LC: reader+enc+writer", lcChain, seconds);
    print("HE-AAC: encoder alone", heAlone, seconds);
    print("HE-AAC: reader+enc+writer", heChain, seconds);
    print("AAC pass-through copy", copied, seconds);
    // Compares CPU time, so 11 s for the chain against 10 s for the encoder prints +10.0 %. Either
    // comparison is left out if one of its two runs failed.
    if (lcAlone.ok && lcChain.ok)
        printf("chain CPU over the encoder alone: AAC-LC %+.1f %%", 100.0 * (lcChain.cpu / lcAlone.cpu - 1));
    if (heAlone.ok && heChain.ok)
        printf(", HE-AAC %+.1f %%", 100.0 * (heChain.cpu / heAlone.cpu - 1));
    printf("\n");
    // A folder given on the command line stays, so the files are removed one by one.
    QFile::remove(wav);
    QFile::remove(lc);
    QFile::remove(he);
    QFile::remove(copy);
    // The encoder-alone phases don't affect the exit code; their failure shows only in the table.
    return lcChain.ok && heChain.ok && copied.ok ? 0 : 1;
}
