// Decoding one long file: by the asset reader of its segment on one thread, and in N pieces read on N
// threads at once (planned by AssetReader::planAudioPieces), each to the new-book format (32 kHz mono,
// floating point, as the build reads it). Prints wall and CPU time of each, the planning alone, and
// whether the pieces laid end to end are the whole reading (a hash of each piece's bytes). Each phase
// runs in a child process of its own, so that nothing is cached from one to the next. Not run by CI.
//
//   bench_piece_decode [seconds of audio, default 1800] [file to read, default a generated 44.1 kHz MP3]
//                      [piece counts, default 2,4,8,cores]
//
// What the build does with a file before it decodes a sample, as a process of its own to be timed
// whole: its played length learnt (AssetReader::heldLength), then its pieces planned; each step's wall
// and CPU time printed.
//
//   bench_piece_decode --length-and-plan FILE [pieces, default cores]
#include "platform/media/AssetReader.h"
#include "ChildMeasure.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

using namespace platform;

namespace {

constexpr int kMaxPieces = 64;
const PcmFormat kFormat{32000, 1, SampleFormat::Float32};

struct Result {
    double wall = 0, cpu = 0;
    double setupWall = 0, setupCpu = 0;
    double planWall = 0, planCpu = 0;
    long peakKiB = 0;
    bool ok = false;
    int pieces = 0;
    qint64 frames = 0;
    char hashes[kMaxPieces][41] = {};
    char message[200] = {};
};

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Speech-like test audio (two drifting tones with a syllable-rate envelope and some noise) as MP3,
// made with the ffmpeg command.
bool makeMp3(const QString& path, int seconds)
{
    const QString expression = QStringLiteral(
        "(0.5+0.5*sin(2*PI*4*t))*(0.3*sin(2*PI*(220+20*sin(t))*t)+0.15*sin(2*PI*1250*t))+0.05*(random(0)-0.5)");
    QProcess p;
    p.start(QStringLiteral("ffmpeg"),
            {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-y"),
             QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
             QStringLiteral("aevalsrc=%1|%1:s=44100:d=%2").arg(expression).arg(seconds), QStringLiteral("-c:a"),
             QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k"), path});
    return p.waitForFinished(-1) && p.exitCode() == 0;
}

// Reads a reader to its end, hashing each piece's stretch of the bytes (`ends`: where each piece ends).
bool readHashing(AssetReader& reader, qint64 firstFrame, const QList<qint64>& ends, Result& r, int firstPiece)
{
    if (!reader.startReading())
        return false;
    QCryptographicHash hash(QCryptographicHash::Sha1);
    int piece = firstPiece;
    qint64 at = firstFrame;
    PcmBuffer buffer;
    const int bytesPerFrame = kFormat.bytesPerFrame();
    const auto finishPiece = [&] {
        snprintf(r.hashes[piece], sizeof r.hashes[piece], "%s", hash.result().toHex().constData());
        hash.reset();
        ++piece;
    };
    while (reader.copyNextBuffer(&buffer, 4096)) {
        qint64 done = 0;
        while (done < buffer.frameCount) {
            const qint64 take = std::min(buffer.frameCount - done, ends[piece] - at);
            hash.addData(QByteArrayView(buffer.data.constData() + done * bytesPerFrame, take * bytesPerFrame));
            done += take;
            at += take;
            if (at == ends[piece] && piece + 1 < ends.size())
                finishPiece();
        }
    }
    if (piece < ends.size() && at == ends[piece])
        finishPiece();
    r.frames += at - firstFrame;
    return reader.status() == AssetReader::Status::Completed;
}

QList<qint64> endsOf(const QList<AudioPiece>& plan)
{
    QList<qint64> ends;
    for (const AudioPiece& p : plan)
        ends.append(p.firstFrame + p.frameCount);
    return ends;
}

// Plans `pieces` pieces (the plan's time is left out of the phase's and given on its own) and reads
// them on as many threads; with one piece, the segment's own reader. `piecesOfHashes` splits the
// hashes as a plan of that many pieces does, so that one reading can be compared with another.
Result decode(const QString& path, int pieces, int piecesOfHashes)
{
    return bench::measureInChild<Result>([&](Result& r) {
        const double wall0 = now();
        const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
        Error error;
        const QList<AudioPiece> hashPlan = AssetReader::planAudioPieces({path, {}}, kFormat, piecesOfHashes, 32000, &error);
        const QList<AudioPiece> plan = pieces == 1 ? QList<AudioPiece>{} : AssetReader::planAudioPieces({path, {}}, kFormat, pieces, 32000, &error);
        r.planWall = now() - wall0;
        r.planCpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
        if (hashPlan.size() != piecesOfHashes || (pieces > 1 && plan.size() != pieces)) {
            snprintf(r.message, sizeof r.message, "planned %lld pieces: %s", qlonglong(std::max(plan.size(), hashPlan.size())),
                     qPrintable(error.localizedFailureReason()));
            return false;
        }
        r.setupWall = r.planWall;
        r.setupCpu = r.planCpu;
        const QList<qint64> ends = endsOf(hashPlan);
        if (pieces == 1) {
            auto reader = AssetReader::createAudioReader({{path, {}}}, kFormat, &error);
            r.pieces = 1;
            return reader && readHashing(*reader, 0, ends, r, 0);
        }
        r.pieces = int(plan.size());
        std::vector<std::thread> threads;
        std::vector<Result> parts(size_t(plan.size()));
        std::vector<char> ok(size_t(plan.size()), 0);
        for (qsizetype i = 0; i < plan.size(); ++i)
            threads.emplace_back([&, i] {
                auto reader = AssetReader::createAudioPieceReader({path, {}}, kFormat, plan[i]);
                ok[size_t(i)] = reader && readHashing(*reader, plan[i].firstFrame, ends, parts[size_t(i)], int(i));
            });
        for (std::thread& t : threads)
            t.join();
        for (size_t i = 0; i < parts.size(); ++i) {
            r.frames += parts[i].frames;
            memcpy(r.hashes[i], parts[i].hashes[i], sizeof r.hashes[i]);
        }
        return std::all_of(ok.cbegin(), ok.cend(), [](char c) { return c != 0; });
    });
}

int lengthAndPlan(const QString& path, int pieces)
{
    const double wall0 = now(), cpu0 = bench::cpuSeconds(RUSAGE_SELF);
    Error error;
    const std::optional<AssetReader::HeldLength> length = AssetReader::heldLength(path, &error);
    const double wall1 = now(), cpu1 = bench::cpuSeconds(RUSAGE_SELF);
    const QList<AudioPiece> plan = length ? AssetReader::planAudioPieces({path, {}}, kFormat, pieces, 32000, &error) : QList<AudioPiece>{};
    const double wall2 = now(), cpu2 = bench::cpuSeconds(RUSAGE_SELF);
    if (!length || plan.isEmpty()) {
        fprintf(stderr, "failed: %s\n", qPrintable(error.localizedFailureReason()));
        return 1;
    }
    printf("length %.3f s wall %.3f s cpu (%lld frames)  plan %.3f s wall %.3f s cpu (%lld pieces)\n", wall1 - wall0, cpu1 - cpu0,
           qlonglong(length->held.value), wall2 - wall1, cpu2 - cpu1, qlonglong(plan.size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc > 2 && strcmp(argv[1], "--length-and-plan") == 0)
        return lengthAndPlan(QString::fromLocal8Bit(argv[2]),
                             argc > 3 ? std::max(2, atoi(argv[3])) : int(std::max(2u, std::thread::hardware_concurrency())));
    const int seconds = argc > 1 ? std::max(10, atoi(argv[1])) : 1800;
    QTemporaryDir dir;
    const bool given = argc > 2 && argv[2][0] != '\0';
    QString path = given ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("long.mp3"));
    if (!given) {
        printf("making %d s of MP3 at 44.1 kHz...\n", seconds);
        fflush(stdout);
        if (!makeMp3(path, seconds)) {
            fprintf(stderr, "ffmpeg failed\n");
            return 1;
        }
    }
    printf("%s: %.1f MB\n", qPrintable(QFileInfo(path).fileName()), double(QFileInfo(path).size()) / 1e6);
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    QList<int> counts{2, 4, 8};
    if (!counts.contains(cores))
        counts.append(cores);
    if (argc > 3) {
        counts.clear();
        for (const QString& n : QString::fromLatin1(argv[3]).split(u','))
            counts.append(std::max(2, n.toInt()));
    }
    for (int n : counts) {
        if (n > kMaxPieces)
            continue;
        const Result serial = decode(path, 1, n);
        const Result pieces = decode(path, n, n);
        if (!serial.ok || !pieces.ok) {
            printf("%d pieces: failed: %s %s\n", n, serial.message, pieces.message);
            continue;
        }
        bool same = serial.frames == pieces.frames;
        for (int i = 0; i < n; ++i)
            same = same && strcmp(serial.hashes[i], pieces.hashes[i]) == 0;
        printf("one reader:         wall %6.2f s  cpu %6.2f s  peak %4ld MiB  (%lld frames)\n", serial.wall, serial.cpu,
               serial.peakKiB / 1024, qlonglong(serial.frames));
        printf("%2d pieces, threads: wall %6.2f s  cpu %6.2f s  peak %4ld MiB  speed-up %.2fx  plan %.3f s wall %.3f s cpu  %s\n",
               n, pieces.wall, pieces.cpu, pieces.peakKiB / 1024, serial.wall / pieces.wall, pieces.planWall, pieces.planCpu,
               same ? "same samples" : "SAMPLES DIFFER");
        fflush(stdout);
    }
    return 0;
}
