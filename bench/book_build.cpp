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
//
// Then books of other shapes (ShapedBooks.h): 10 hours in 20 MP3 files of 30 minutes and one MP3 file of
// 10 hours, each against the machine's limit and the ffmpeg script with one process per core; a list
// of contenders names them with "shaped" (or the words of their books), and leaves them out otherwise.
#include "BookBenchSupport.h"
#include "ChildMeasure.h"
#include "ShapedBooks.h"
#include "foundation/TAVOPreferences.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/ParallelAacEncoder.h"
#include "platform/system/MemoryUse.h"
#include "tests/support/JoinQuality.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <unistd.h>
#include <vector>

using namespace bench;

namespace {

constexpr int kChapters = 20;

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

int runPhase(const QString& phase, const Layout& l)
{
    bool ok = false;
    if (phase == QLatin1String("serial"))
        ok = build(l, l.mixed, false, 1, l.folder + QStringLiteral("/serial"));
    else if (phase == QLatin1String("parallel4"))
        ok = build(l, l.mixed, false, 4, l.folder + QStringLiteral("/parallel4"));
    else if (phase == QLatin1String("parallel"))
        ok = build(l, l.mixed, false, 0, l.folder + QStringLiteral("/parallel"));
    else if (phase == QLatin1String("passthrough"))
        ok = build(l, l.aac, true, 0, l.folder + QStringLiteral("/copied"));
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
    // As the application does, so that the builds measured keep its memory.
    platform::keepLargeBlocksMappedOnTheirOwn();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QCoreApplication app(argc, argv);
    TAVOPreferences::load();
    const QStringList args = app.arguments();
    if (args.size() == 5 && args.at(1) == QLatin1String("--phase"))
        return runPhase(args.at(2), layoutOf(args.at(3), args.at(4).toDouble()));
    if (args.size() == 4 && args.at(1) == QLatin1String("--shaped"))
        return runShapedPhase(args.at(2), args.at(3));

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
    const int cores = int(sysconf(_SC_NPROCESSORS_ONLN));
    const QString ffmpegCores = l.folder + QStringLiteral("/ffmpeg-cores.m4b");
    contenders.push_back({"ffmpeg, one process per core, -c copy join", ffmpegProcesses(l, cores, ffmpegCores), ffmpegCores});

    printf("%.2f hours in %d chapters, AAC-LC 64 kbit/s mono %d Hz; %d runs each, round-robin; %d cores\n", hours,
           kChapters, kRate, runs, int(sysconf(_SC_NPROCESSORS_ONLN)));
    printf("figures: min / median\n");
    fflush(stdout);
    for (int run = 0; run < runs; ++run)
        for (Contender& c : contenders)
            if (isWanted(c.name))
                c.samples.push_back(runStages(c.stages));
    // An output that is not the whole book is no contender.
    for (Contender& c : contenders)
        c.checkOutput(l.seconds);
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
    ratio("default build (every core) wall / ffmpeg one process per core:", 2, wall, 13, wall, "(target <= 0.50)");
    if (contenders[2].ok() && contenders[3].ok() && contenders[4].ok())
        printf("limit ratio: %s %.2f (target <= 1.5)\n", qPrintable(QStringLiteral("%1 h in %2 files").arg(hours).arg(kChapters)),
               contenders[2].of(wall).median / ((contenders[3].of(cpu).median + contenders[4].of(cpu).median) / cores));
    if (contenders[0].ok() && contenders[1].ok() && QFile::exists(l.folder + QStringLiteral("/pcm.raw")))
        printJoinQuality(partIn(contenders[0].output), partIn(contenders[1].output), l.folder + QStringLiteral("/pcm.raw"));
    if (args.size() <= 3)
        QFile::remove(l.folder + QStringLiteral("/pcm.raw"));
    fflush(stdout);
    const bool shapedOk = runShapedBooks(app.applicationFilePath(), l.folder, runs, wanted);
    return shapedOk && std::all_of(contenders.begin(), contenders.end(), [](const Contender& c) { return c.samples.empty() || c.ok(); })
        ? 0
        : 1;
}
