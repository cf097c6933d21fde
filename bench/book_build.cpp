// The build of a generated book against what else could do the job, in one run: N hours in 20 chapters
// from MP3 and WAV sources, encoded with the new-book defaults (AAC-LC 64 kbit/s, mono, 32 kHz) on one
// encoder thread (serial), on four, and on every core (the default); decoding alone; libfdk-aac alone on
// the decoded PCM; the ffmpeg command line as one process (concat filter, its AAC encoder, chapters) and
// as four and eight processes on a share of the chapters each, joined with `-c copy`; the same length of
// AAC-LC sources passed through beside `cp` of those sources; and the default build of a book ten times
// as long, for its peak memory. Each contender runs as a process of its own
// (this program started again, or the command itself), so its figures are the whole process's: wall
// time, CPU time of it and its children, and peak resident memory (for the four ffmpeg processes, the
// largest one and the four together). Each runs `runs` times; min and median are printed. The output
// of every contender is checked for its length. Not run by CI.
//
//   bench_book_build [hours, default 1] [runs, default 3] [work folder, default a temporary one]
//                    [contenders, default all: words of their names, comma-separated, e.g. "serial,pass"]
// The ratios printed at the end compare medians of this one run. The book ten times as long has sources
// of its own (made first, a few minutes for 10 hours); a list of contenders that does not name it leaves
// it out.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/AssetReader.h"
#include "platform/media/ParallelAacEncoder.h"
#include "foundation/TAVOPreferences.h"
#include "ChildMeasure.h"
#include "tests/support/JoinQuality.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kChapters = 20;
constexpr int kRate = 32000;

QString ffmpegPath() { return QStringLiteral("ffmpeg"); }

bool ffmpeg(const QStringList& arguments)
{
    QProcess p;
    p.start(ffmpegPath(), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                      QStringLiteral("-nostdin"), QStringLiteral("-y")}
                              + arguments);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Seconds of the first audio stream as ffprobe reads it, -1 when it can't.
double probedSeconds(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"),
                                        QStringLiteral("a:0"), QStringLiteral("-show_entries"),
                                        QStringLiteral("format=duration"), QStringLiteral("-of"), QStringLiteral("csv=p=0"), path});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return -1;
    bool ok = false;
    const double seconds = p.readAllStandardOutput().trimmed().toDouble(&ok);
    return ok ? seconds : -1;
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

struct Layout {
    QString folder, package, files;
    QStringList mixed, aac; // file names under `files`
    double seconds = 0;
};

Layout layoutOf(const QString& folder, double hours)
{
    Layout l;
    l.folder = folder;
    l.package = folder + QStringLiteral("/Bench.lyrproj");
    l.files = l.package + QStringLiteral("/Files/");
    l.seconds = hours * 3600.0;
    for (int i = 0; i < kChapters; ++i) {
        l.mixed.append(i % 2 ? QStringLiteral("wav-%1.wav").arg(i) : QStringLiteral("mp3-%1.mp3").arg(i));
        l.aac.append(QStringLiteral("aac-%1.m4a").arg(i));
    }
    return l;
}

// The same file under another name: a hard link, or a copy where links can't be made.
bool linkOrCopy(const QString& from, const QString& to)
{
    QFile::remove(to);
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 || QFile::copy(from, to);
}

// Sources: one MP3, one WAV and one AAC-LC file of a chapter's length, linked for every chapter.
bool makeSources(const Layout& l)
{
    const double chapterSeconds = l.seconds / kChapters;
    QDir().mkpath(l.files);
    if (!makeSource(l.files + l.mixed.at(0), chapterSeconds,
                    {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                     QStringLiteral("-b:a"), QStringLiteral("128k")})
        || !makeSource(l.files + l.mixed.at(1), chapterSeconds, {QStringLiteral("-ac"), QStringLiteral("2")})
        || !makeSource(l.files + l.aac.at(0), chapterSeconds,
                       {QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate),
                        QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k")}))
        return false;
    bool ok = true;
    for (int i = 2; i < kChapters; ++i)
        ok = linkOrCopy(l.files + l.mixed.at(i % 2), l.files + l.mixed.at(i)) && ok;
    for (int i = 1; i < kChapters; ++i)
        ok = linkOrCopy(l.files + l.aac.at(0), l.files + l.aac.at(i)) && ok;
    return ok;
}

// --- the phases that run inside this program (started again with --phase) --------------------------

std::shared_ptr<LYRAudioBook> makeBook(const Layout& l, const QStringList& files, bool passthrough)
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
        chapter->setResourcePath(l.package);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(files.at(i), l.package));
        book->addChapter(chapter);
    }
    return book;
}

class GoOn : public LYRAudioBookDelegate {};

// The build alone, without opening the sources: wall and CPU seconds, printed for the parent.
bool build(const Layout& l, bool passthrough, int threads, const QString& out)
{
    platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, threads);
    const auto book = makeBook(l, passthrough ? l.aac : l.mixed, passthrough);
    GoOn delegate;
    book->setDelegate(&delegate);
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    const bool ok = book->writeToFolder(out) > 0;
    printf("inner %.4f %.4f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
           bench::cpuSeconds(RUSAGE_SELF) - cpu0);
    return ok;
}

// Every source decoded to 32 kHz mono, as the encoded build reads it; optionally kept as raw PCM.
bool decode(const Layout& l, const QString& rawOut)
{
    QFile raw(rawOut);
    if (!rawOut.isEmpty() && !raw.open(QIODevice::WriteOnly))
        return false;
    for (const QString& file : l.mixed) {
        auto reader = platform::AssetReader::createAudioReader({platform::AudioSegment{l.files + file, {}}},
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

// libfdk-aac on the decoded PCM: one encoder, or `threads` joined as the build joins them.
bool encodeAlone(const QString& rawPath, int threads)
{
    auto encoder = platform::ParallelAacEncoder::create({platform::AacEncoder::Profile::AacLc, 64000, 1, kRate}, {threads});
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

int runPhase(const QString& phase, const Layout& l)
{
    bool ok = false;
    if (phase == QLatin1String("serial"))
        ok = build(l, false, 1, l.folder + QStringLiteral("/serial"));
    else if (phase == QLatin1String("parallel4"))
        ok = build(l, false, 4, l.folder + QStringLiteral("/parallel4"));
    else if (phase == QLatin1String("parallel"))
        ok = build(l, false, 0, l.folder + QStringLiteral("/parallel"));
    else if (phase == QLatin1String("passthrough"))
        ok = build(l, true, 0, l.folder + QStringLiteral("/copied"));
    else if (phase == QLatin1String("decode"))
        ok = decode(l, QString());
    else if (phase == QLatin1String("pcm"))
        ok = decode(l, l.folder + QStringLiteral("/pcm.raw"));
    else if (phase == QLatin1String("fdk"))
        ok = encodeAlone(l.folder + QStringLiteral("/pcm.raw"), 1);
    else if (phase == QLatin1String("fdk4"))
        ok = encodeAlone(l.folder + QStringLiteral("/pcm.raw"), 4);
    else if (phase == QLatin1String("fdkall"))
        ok = encodeAlone(l.folder + QStringLiteral("/pcm.raw"), int(sysconf(_SC_NPROCESSORS_ONLN)));
    return ok ? 0 : 1;
}

// --- measuring whole processes ----------------------------------------------------------------------

struct Sample {
    double wall = 0, cpu = 0, innerWall = -1, innerCpu = -1;
    double peakMiB = 0, peakTogetherMiB = 0;
    bool ok = true;
};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

// Runs the stages one after the other, the commands of a stage at the same time, each a process of its
// own; the inner figures are read from a line "inner WALL CPU" on a command's standard output.
Sample runStages(const std::vector<std::vector<QStringList>>& stages)
{
    Sample s;
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& stage : stages) {
        std::map<pid_t, int> pipes;
        for (const QStringList& command : stage) {
            int fds[2];
            if (pipe(fds) != 0)
                return Sample{0, 0, -1, -1, 0, 0, false};
            const pid_t pid = fork();
            if (pid == 0) {
                ::dup2(fds[1], 1);
                ::close(fds[0]);
                ::close(fds[1]);
                std::vector<QByteArray> args;
                for (const QString& a : command)
                    args.push_back(a.toLocal8Bit());
                std::vector<char*> argv;
                for (QByteArray& a : args)
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                execvp(argv[0], argv.data());
                _exit(127);
            }
            ::close(fds[1]);
            pipes[pid] = fds[0];
        }
        double together = 0;
        for (auto& [pid, fd] : pipes) {
            QByteArray out;
            char buffer[4096];
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                out.append(buffer, n);
            ::close(fd);
            int status = 0;
            rusage usage{};
            wait4(pid, &status, 0, &usage);
            s.ok = s.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            s.cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
            s.peakMiB = std::max(s.peakMiB, double(usage.ru_maxrss) / 1024.0);
            together += double(usage.ru_maxrss) / 1024.0;
            const qsizetype at = out.indexOf("inner ");
            if (at >= 0) {
                const QList<QByteArray> f = out.mid(at).split('\n').first().split(' ');
                if (f.size() == 3) {
                    s.innerWall = f.at(1).toDouble();
                    s.innerCpu = f.at(2).toDouble();
                }
            }
        }
        s.peakTogetherMiB = std::max(s.peakTogetherMiB, together);
    }
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s;
}

struct Figures {
    double min = 0, median = 0;
};

Figures figures(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2};
}

struct Contender {
    const char* name;
    std::vector<std::vector<QStringList>> stages;
    QString output;        // checked for its length; empty: nothing to check
    double expectedSeconds = 0; // of the output; 0: the book's
    std::vector<Sample> samples {}; // filled by the runs
    double outputSeconds = -1;

    Figures of(double Sample::*field) const
    {
        std::vector<double> v;
        for (const Sample& s : samples)
            if (s.ok && s.*field >= 0)
                v.push_back(s.*field);
        return figures(v);
    }
    bool ok() const
    {
        return !samples.empty() && std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.ok; });
    }
};

// The ffmpeg command line on `files` (concat filter, so every source counts whatever its format), with
// chapter marks starting at `firstChapter`.
QStringList ffmpegCommand(const Layout& l, const QStringList& files, int firstChapter, const QString& out)
{
    const double chapterSeconds = l.seconds / kChapters;
    const QString metadata = l.folder + QStringLiteral("/chapters-%1.txt").arg(firstChapter);
    QFile chapters(metadata);
    chapters.open(QIODevice::WriteOnly);
    chapters.write(";FFMETADATA1\n");
    QStringList command{ffmpegPath(), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-nostdin"), QStringLiteral("-y")};
    QString graph;
    for (int i = 0; i < files.size(); ++i) {
        command << QStringLiteral("-i") << l.files + files.at(i);
        graph += QStringLiteral("[%1:a]").arg(i);
        chapters.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Chapter %3\n")
                           .arg(qint64(i * chapterSeconds * 1000))
                           .arg(qint64((i + 1) * chapterSeconds * 1000))
                           .arg(firstChapter + i + 1)
                           .toUtf8());
    }
    graph += QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(files.size());
    command << QStringLiteral("-i") << metadata << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
            << QStringLiteral("[out]") << QStringLiteral("-map_chapters") << QString::number(files.size())
            << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k")
            << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar") << QString::number(kRate) << out;
    return command;
}

// `processes` ffmpeg commands at once on a share of the chapters each (every chapter, WAV and MP3 alike,
// as the build reads them), then one that joins their packets with `-c copy`.
std::vector<std::vector<QStringList>> ffmpegProcesses(const Layout& l, int processes, const QString& out)
{
    std::vector<QStringList> pieces;
    QFile list(l.folder + QStringLiteral("/pieces-%1.txt").arg(processes));
    list.open(QIODevice::WriteOnly);
    for (int p = 0, first = 0; p < processes; ++p) {
        const int count = kChapters / processes + (p < kChapters % processes ? 1 : 0);
        const QString piece = l.folder + QStringLiteral("/piece-%1-of-%2.m4a").arg(p).arg(processes);
        pieces.push_back(ffmpegCommand(l, l.mixed.mid(first, count), first, piece));
        list.write(QStringLiteral("file '%1'\n").arg(piece).toUtf8());
        first += count;
    }
    list.close();
    return {pieces,
            {{ffmpegPath(), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
              QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"),
              QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list.fileName(), QStringLiteral("-c"),
              QStringLiteral("copy"), out}}};
}

void printRow(const Contender& c, double audioSeconds)
{
    if (c.samples.empty())
        return;
    if (!c.ok()) {
        printf("%-40s FAILED\n", c.name);
        return;
    }
    const Figures wall = c.of(&Sample::wall), cpu = c.of(&Sample::cpu), peak = c.of(&Sample::peakMiB);
    printf("%-40s wall %7.2f / %7.2f s  cpu %7.2f / %7.2f s  peak %6.1f / %6.1f MiB  x%6.0f", c.name, wall.min,
           wall.median, cpu.min, cpu.median, peak.min, peak.median, audioSeconds / wall.median);
    const Figures inner = c.of(&Sample::innerWall);
    if (inner.median > 0)
        printf("  (build alone %.3f / %.3f s)", inner.min, inner.median);
    const Figures together = c.of(&Sample::peakTogetherMiB);
    if (together.median > peak.median + 0.05)
        printf("  (together %.1f MiB)", together.median);
    if (c.outputSeconds >= 0)
        printf("  output %.1f s", c.outputSeconds);
    printf("\n");
}

// The part the build wrote into `folder` (the build leaves its parts under hidden names for the
// caller to name).
QString partIn(const QString& folder)
{
    const QStringList parts = QDir(folder).entryList({QStringLiteral(".part*")}, QDir::Files | QDir::Hidden, QDir::Name);
    return parts.isEmpty() ? QString() : folder + QLatin1Char('/') + parts.first();
}

// What ffmpeg decodes of the first audio track, as 16-bit PCM.
std::vector<qint16> decodedByFfmpeg(const QString& path)
{
    QProcess p;
    p.start(ffmpegPath(), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path, QStringLiteral("-map"),
                           QStringLiteral("0:a:0"), QStringLiteral("-f"), QStringLiteral("s16le"), QStringLiteral("-")});
    p.waitForStarted();
    QByteArray out;
    while (p.waitForReadyRead(-1) || p.bytesAvailable() > 0)
        out += p.readAllStandardOutput();
    p.waitForFinished(-1);
    out += p.readAllStandardOutput();
    std::vector<qint16> pcm(size_t(out.size() / 2));
    memcpy(pcm.data(), out.constData(), pcm.size() * 2);
    return pcm;
}

// The parallel part against the serial one around each join, beside the serial part's own coding noise
// against the decoded sources (the PCM the encoders were given).
void printJoinQuality(const QString& serialPart, const QString& parallelPart, const QString& rawPath)
{
    QFile raw(rawPath);
    if (!raw.open(QIODevice::ReadOnly))
        return;
    const QByteArray floats = raw.readAll();
    std::vector<qint16> source(size_t(floats.size() / 4));
    platform::AacEncoder::convertFloat(reinterpret_cast<const float*>(floats.constData()), source.data(), qint64(source.size()));
    const std::vector<qint16> serial = decodedByFfmpeg(serialPart), parallel = decodedByFfmpeg(parallelPart);
    const auto encoder = platform::ParallelAacEncoder::create({platform::AacEncoder::Profile::AacLc, 64000, 1, kRate}, {4});
    if (!encoder || serial.size() != parallel.size()) {
        printf("joins: the parts decode to %zu and %zu samples\n", serial.size(), parallel.size());
        return;
    }
    const qint64 length = encoder->frameLength(), segment = qint64(encoder->segmentPackets()) * length;
    QList<qint64> joins;
    for (qint64 start = segment; start < qint64(source.size()); start += segment)
        joins.append(start - encoder->encoderDelay() + length / 2);
    const JoinQuality::Report r = JoinQuality::measure(parallel, serial, source, 1, joins, 2048);
    printf("joins (%d, 2048-sample windows): parallel vs serial peak %.0f, SNR %.1f dB (worst join); serial vs source "
           "peak %.0f, SNR %.1f dB (worst window); parallel vs serial away from joins peak %.0f, SNR %.1f dB; %s\n",
           r.joins, r.worstJoin.peak, r.worstJoin.snrDb, r.worstElsewhere.peak, r.worstElsewhere.snrDb,
           r.parallelElsewhere.peak, r.parallelElsewhere.snrDb, r.withinBound() ? "within the bound" : "OUTSIDE the bound");
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication app(argc, argv);
    TAVOPreferences::load();
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--phase"))
        return runPhase(args.at(2), layoutOf(args.at(3), args.at(4).toDouble()));

    const double hours = args.size() > 1 ? args.at(1).toDouble() : 1.0;
    const int runs = args.size() > 2 ? std::max(1, args.at(2).toInt()) : 3;
    QTemporaryDir temp;
    const Layout l = layoutOf(args.size() > 3 ? args.at(3) : temp.path(), hours);
    const QStringList wanted = args.size() > 4 ? args.at(4).split(QLatin1Char(',')) : QStringList();
    auto isWanted = [&](const char* name) {
        return wanted.isEmpty() || std::any_of(wanted.begin(), wanted.end(), [&](const QString& w) {
                   return QString::fromUtf8(name).contains(w, Qt::CaseInsensitive);
               });
    };
    const bool needsPcm = isWanted("libfdk-aac alone on the decoded PCM") || isWanted("libfdk-aac on 4 threads, joined, on the PCM")
                          || isWanted("libfdk-aac on every core, joined, on the PCM");
    if (!makeSources(l) || (needsPcm && !decode(l, l.folder + QStringLiteral("/pcm.raw")))) {
        fprintf(stderr, "could not make the sources\n");
        return 1;
    }
    auto self = [&](const char* phase) {
        return std::vector<std::vector<QStringList>>{
            {{app.applicationFilePath(), QStringLiteral("--phase"), QLatin1String(phase), l.folder, QString::number(hours)}}};
    };
    std::vector<Contender> contenders;
    contenders.push_back({"build, serial (1 encoder thread)", self("serial"), l.folder + QStringLiteral("/serial")});
    contenders.push_back({"build, parallel, 4 encoder threads", self("parallel4"), l.folder + QStringLiteral("/parallel4")});
    contenders.push_back({"build, parallel, every core", self("parallel"), l.folder + QStringLiteral("/parallel")});
    contenders.push_back({"decoding alone", self("decode"), {}});
    contenders.push_back({"libfdk-aac alone on the decoded PCM", self("fdk"), {}});
    contenders.push_back({"libfdk-aac on 4 threads, joined, on the PCM", self("fdk4"), {}});
    const QString ffmpegOne = l.folder + QStringLiteral("/ffmpeg-1.m4b");
    contenders.push_back({"ffmpeg, one process", {{ffmpegCommand(l, l.mixed, 0, ffmpegOne)}}, ffmpegOne});
    const QString ffmpegFour = l.folder + QStringLiteral("/ffmpeg-4.m4b");
    contenders.push_back({"ffmpeg, four processes, -c copy join", ffmpegProcesses(l, 4, ffmpegFour), ffmpegFour});
    contenders.push_back({"build, pass-through", self("passthrough"), l.folder + QStringLiteral("/copied")});
    QStringList cp{QStringLiteral("cp")};
    for (const QString& f : l.aac)
        cp << l.files + f;
    QDir().mkpath(l.folder + QStringLiteral("/cp"));
    cp << l.folder + QStringLiteral("/cp/");
    contenders.push_back({"cp of the pass-through sources", {{cp}}, {}});
    const QString ffmpegEight = l.folder + QStringLiteral("/ffmpeg-8.m4b");
    contenders.push_back({"ffmpeg, eight processes, -c copy join", ffmpegProcesses(l, 8, ffmpegEight), ffmpegEight});
    // The default build of a book ten times as long, in a folder of its own, for its peak memory.
    const Layout longer = layoutOf(l.folder + QStringLiteral("/longer"), hours * 10);
    const bool wantsLonger = isWanted("default build of a book ten times as long");
    if (wantsLonger && !makeSources(longer)) {
        fprintf(stderr, "could not make the sources of the longer book\n");
        return 1;
    }
    contenders.push_back({"default build of a book ten times as long",
                          {{{app.applicationFilePath(), QStringLiteral("--phase"), QStringLiteral("parallel"), longer.folder,
                             QString::number(hours * 10)}}},
                          longer.folder + QStringLiteral("/parallel"),
                          longer.seconds});

    // The encoder alone on every core: as fast as any build of this machine can encode, decoding aside.
    contenders.push_back({"libfdk-aac on every core, joined, on the PCM", self("fdkall"), {}});

    printf("%.2f hours in %d chapters, AAC-LC 64 kbit/s mono %d Hz; %d runs each, round-robin; %d cores\n", hours,
           kChapters, kRate, runs, int(sysconf(_SC_NPROCESSORS_ONLN)));
    printf("figures: min / median\n");
    fflush(stdout);
    for (int run = 0; run < runs; ++run)
        for (Contender& c : contenders)
            if (isWanted(c.name))
                c.samples.push_back(runStages(c.stages));
    for (Contender& c : contenders) {
        if (c.output.isEmpty() || c.samples.empty())
            continue;
        const QString file = c.output.endsWith(QLatin1String(".m4b")) ? c.output : partIn(c.output);
        c.outputSeconds = file.isEmpty() ? -1 : probedSeconds(file);
        // An output that is not the whole book is no contender.
        if (std::abs(c.outputSeconds - (c.expectedSeconds > 0 ? c.expectedSeconds : l.seconds)) > 1.0)
            for (Sample& s : c.samples)
                s.ok = false;
    }
    for (const Contender& c : contenders)
        printRow(c, c.expectedSeconds > 0 ? c.expectedSeconds : l.seconds);

    auto ratio = [&](const char* what, int a, double Sample::*fa, int b, double Sample::*fb, const char* target) {
        const double top = contenders[size_t(a)].of(fa).median, bottom = contenders[size_t(b)].of(fb).median;
        if (contenders[size_t(a)].ok() && contenders[size_t(b)].ok() && bottom > 0)
            printf("%-58s %.2f %s\n", what, top / bottom, target);
    };
    const auto wall = &Sample::wall, cpu = &Sample::cpu, peak = &Sample::peakMiB;
    ratio("parallel (4 threads) wall / serial wall:", 1, wall, 0, wall, "(target <= 0.30)");
    ratio("parallel (4 threads) cpu / serial cpu:", 1, cpu, 0, cpu, "(target <= 1.10)");
    ratio("parallel (every core) wall / serial wall:", 2, wall, 0, wall, "");
    ratio("parallel (every core) cpu / serial cpu:", 2, cpu, 0, cpu, "");
    ratio("parallel (4 threads) peak / serial peak:", 1, peak, 0, peak, "");
    ratio("serial wall / libfdk-aac alone wall:", 0, wall, 4, wall, "");
    ratio("libfdk-aac 4 threads wall / libfdk-aac alone wall:", 5, wall, 4, wall, "");
    ratio("parallel (4 threads) wall / ffmpeg one process:", 1, wall, 6, wall, "");
    ratio("parallel (4 threads) wall / ffmpeg four processes:", 1, wall, 7, wall, "");
    ratio("pass-through whole process wall / cp wall:", 8, wall, 9, wall, "");
    ratio("pass-through build alone wall / cp wall:", 8, &Sample::innerWall, 9, wall, "(target <= 2.0)");
    ratio("default build (every core) wall / libfdk-aac alone wall:", 2, wall, 4, wall, "(target <= 0.20)");
    ratio("default build (every core) wall / ffmpeg eight processes:", 2, wall, 10, wall, "(target <= 0.35)");
    ratio("default build (every core) wall / decoding alone wall:", 2, wall, 3, wall, "");
    ratio("default build (every core) wall / libfdk-aac every core:", 2, wall, 12, wall, "");
    ratio("libfdk-aac every core cpu / libfdk-aac alone cpu:", 12, cpu, 4, cpu, "");
    if (contenders[0].ok() && contenders[3].ok() && contenders[4].ok())
        printf("%-58s %.2f %s\n", "serial cpu / (decoding alone + libfdk-aac alone) cpu:",
               contenders[0].of(cpu).median / (contenders[3].of(cpu).median + contenders[4].of(cpu).median),
               "(target <= 1.05)");
    ratio("default build peak, ten times as long / as long:", 11, peak, 2, peak, "(target <= 1.10)");
    if (contenders[0].ok() && contenders[1].ok() && QFile::exists(l.folder + QStringLiteral("/pcm.raw")))
        printJoinQuality(partIn(contenders[0].output), partIn(contenders[1].output), l.folder + QStringLiteral("/pcm.raw"));
    if (args.size() <= 3)
        QFile::remove(l.folder + QStringLiteral("/pcm.raw"));
    return std::all_of(contenders.begin(), contenders.end(), [](const Contender& c) { return c.samples.empty() || c.ok(); }) ? 0 : 1;
}
