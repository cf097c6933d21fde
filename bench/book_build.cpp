// The build of a generated book: N hours in 20 chapters from MP3 and WAV sources, encoded with the
// new-book defaults (AAC-LC 64 kbit/s, mono, 32 kHz), and the same length copied by pass-through from
// AAC-LC sources. Beside it: decoding alone, libfdk-aac alone on the same PCM, and the ffmpeg command
// doing the whole job (decode, encode with its AAC encoder, mux with chapters). Each run is a child
// process of its own, so its peak memory is its own. Not run by CI.
//
//   bench_book_build [hours, default 2] [work folder, default a temporary one]
// Run it with 1 and with 10 hours to compare peak memory.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/AssetReader.h"
#include "foundation/TAVOPreferences.h"
#include "ChildMeasure.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

namespace {

constexpr int kChapters = 20;
constexpr int kRate = 32000;

struct Result {
    double wall = 0, cpu = 0;
    double setupWall = 0, setupCpu = 0; // left out: making the book (opening every source) is no part of the build
    long peakKiB = 0;
    bool ok = false;
};

bool ffmpeg(const QStringList& arguments)
{
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                                  QStringLiteral("error"), QStringLiteral("-nostdin"), QStringLiteral("-y")}
                                           + arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// A speech-like source of `seconds`: a drifting tone with a syllable envelope and some noise.
bool makeSource(const QString& path, double seconds, const QStringList& codec)
{
    const QString signal = QStringLiteral("aevalsrc=(0.3*sin(2*PI*(220+20*sin(t))*t)+0.15*sin(2*PI*1250*t))*(0.5+0.5*sin(2*PI*4*t))"
                                          "+0.02*(random(0)-0.5):s=44100:d=%1")
                               .arg(seconds);
    return ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), signal} + codec
                  + QStringList{path});
}

std::shared_ptr<LYRAudioBook> makeBook(const QString& package, const QStringList& files, bool passthrough)
{
    auto book = std::make_shared<LYRAudioBook>();
    book->setTitle(QStringLiteral("Benchmark"));
    book->setAudioEncoder(0);
    book->setAudioDataRate(64000);
    book->setAudioChannels(1);
    book->setAudioSampleRate(kRate);
    book->setAudioPassthrough(passthrough);
    book->setPartsStyle(0);
    book->setPartLength(24.0);
    for (int i = 0; i < files.size(); ++i) {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(QStringLiteral("Chapter %1").arg(i + 1));
        chapter->setResourcePath(package);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(files.at(i), package));
        book->addChapter(chapter);
    }
    return book;
}

class GoOn : public LYRAudioBookDelegate {};

bool build(Result& r, const QString& package, const QStringList& files, bool passthrough, const QString& out)
{
    const auto t0 = std::chrono::steady_clock::now();
    const auto book = makeBook(package, files, passthrough);
    r.setupWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    r.setupCpu = bench::cpuSeconds(RUSAGE_SELF);
    GoOn delegate;
    book->setDelegate(&delegate);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    return book->writeToFolder(out) > 0;
}

// Every source decoded to 32 kHz mono, as the encoded build reads it; optionally kept as raw PCM.
bool decode(const QString& package, const QStringList& files, const QString& rawOut)
{
    QFile raw(rawOut);
    if (!rawOut.isEmpty() && !raw.open(QIODevice::WriteOnly))
        return false;
    for (const QString& file : files) {
        auto reader = platform::AssetReader::createAudioReader({platform::AudioSegment{package + QStringLiteral("/Files/") + file, {}}},
                                                               platform::PcmFormat{kRate, 1, platform::SampleFormat::Float32});
        if (!reader || !reader->startReading())
            return false;
        platform::PcmBuffer buffer;
        while (reader->copyNextBuffer(&buffer, 8192))
            if (raw.isOpen())
                raw.write(buffer.data);
        if (reader->status() != platform::AssetReader::Status::Completed)
            return false;
    }
    return true;
}

bool encodeAlone(const QString& rawPath)
{
    auto encoder = platform::AacEncoder::create({platform::AacEncoder::Profile::AacLc, 64000, 1, kRate});
    QFile raw(rawPath);
    if (!encoder || !raw.open(QIODevice::ReadOnly))
        return false;
    qint64 bytes = 0;
    auto sink = [&](const uchar*, int size) {
        bytes += size;
        return true;
    };
    while (!raw.atEnd()) {
        const QByteArray chunk = raw.read(8192 * 4);
        if (!encoder->encodeFloat(reinterpret_cast<const float*>(chunk.constData()), chunk.size() / 4, sink))
            return false;
    }
    return encoder->flush(sink) && bytes > 0;
}

bool ffmpegWholeJob(const QString& package, const QStringList& files, double chapterSeconds, const QString& out)
{
    QFile list(package + QStringLiteral("/list.txt")), chapters(package + QStringLiteral("/chapters.txt"));
    if (!list.open(QIODevice::WriteOnly) || !chapters.open(QIODevice::WriteOnly))
        return false;
    chapters.write(";FFMETADATA1\n");
    for (int i = 0; i < files.size(); ++i) {
        list.write(QStringLiteral("file '%1/Files/%2'\n").arg(package, files.at(i)).toUtf8());
        chapters.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Chapter %3\n")
                           .arg(qint64(i * chapterSeconds * 1000))
                           .arg(qint64((i + 1) * chapterSeconds * 1000))
                           .arg(i + 1)
                           .toUtf8());
    }
    list.close();
    chapters.close();
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                   QStringLiteral("-i"), list.fileName(), QStringLiteral("-i"), chapters.fileName(),
                   QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map_chapters"), QStringLiteral("1"),
                   QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                   QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate), out});
}

void print(const char* name, const Result& r, double audioSeconds)
{
    if (!r.ok) {
        printf("%-34s FAILED\n", name);
        return;
    }
    printf("%-34s wall %8.2f s  cpu %8.2f s  peak %7.1f MiB  real-time x%7.1f\n", name, r.wall, r.cpu,
           double(r.peakKiB) / 1024.0, audioSeconds / r.wall);
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication app(argc, argv);
    TAVOPreferences::load();
    const double hours = argc > 1 ? atof(argv[1]) : 2.0;
    QTemporaryDir temp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : temp.path();
    const double seconds = hours * 3600.0;
    const double chapterSeconds = seconds / kChapters;

    // Sources: one MP3, one WAV and one AAC-LC file of a chapter's length, copied for every chapter.
    const QString package = folder + QStringLiteral("/Bench.lyrproj");
    QDir().mkpath(package + QStringLiteral("/Files"));
    const QString files = package + QStringLiteral("/Files/");
    if (!makeSource(files + QStringLiteral("mp3-0.mp3"), chapterSeconds,
                    {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                     QStringLiteral("-b:a"), QStringLiteral("128k")})
        || !makeSource(files + QStringLiteral("wav-1.wav"), chapterSeconds, {QStringLiteral("-ac"), QStringLiteral("2")})
        || !makeSource(files + QStringLiteral("aac-0.m4a"), chapterSeconds,
                       {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate),
                        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k")})) {
        fprintf(stderr, "ffmpeg could not make the sources\n");
        return 1;
    }
    QStringList mixed, aac{QStringLiteral("aac-0.m4a")};
    for (int i = 0; i < kChapters; ++i) {
        const QString name = i % 2 ? QStringLiteral("wav-%1.wav").arg(i) : QStringLiteral("mp3-%1.mp3").arg(i);
        if (i > 1)
            QFile::copy(files + (i % 2 ? QStringLiteral("wav-1.wav") : QStringLiteral("mp3-0.mp3")), files + name);
        mixed.append(name);
        if (i > 0) {
            aac.append(QStringLiteral("aac-%1.m4a").arg(i));
            QFile::copy(files + QStringLiteral("aac-0.m4a"), files + aac.last());
        }
    }
    const QString raw = folder + QStringLiteral("/pcm.raw");
    decode(package, mixed, raw);

    printf("%.2f hours in %d chapters, AAC-LC 64 kbit/s mono %d Hz\n", hours, kChapters, kRate);
    fflush(stdout);
    const Result built = bench::measureInChild<Result>([&](Result& r) { return build(r, package, mixed, false, folder + QStringLiteral("/encoded")); });
    const Result decoded = bench::measureInChild<Result>([&](Result&) { return decode(package, mixed, QString()); });
    const Result fdk = bench::measureInChild<Result>([&](Result&) { return encodeAlone(raw); });
    const Result whole = bench::measureInChild<Result>([&](Result&) { return ffmpegWholeJob(package, mixed, chapterSeconds, folder + QStringLiteral("/ffmpeg.m4b")); });
    const Result copied = bench::measureInChild<Result>([&](Result& r) { return build(r, package, aac, true, folder + QStringLiteral("/copied")); });

    print("build, encoded", built, seconds);
    print("decoding alone", decoded, seconds);
    print("libfdk-aac alone on the same PCM", fdk, seconds);
    print("ffmpeg command (decode+aac+mux)", whole, seconds);
    print("build, pass-through", copied, seconds);
    if (built.ok && fdk.ok && decoded.ok && whole.ok) {
        printf("encoded build wall / libfdk-aac alone: %.2f (target <= 1.15)\n", built.wall / fdk.wall);
        printf("encoded build cpu / (decoding + libfdk-aac): %.2f (target <= 1.10)\n", built.cpu / (decoded.cpu + fdk.cpu));
        printf("encoded build wall / ffmpeg command: %.2f\n", built.wall / whole.wall);
    }
    QFile::remove(raw);
    return built.ok && copied.ok ? 0 : 1;
}
