/*
 * Makes each book from links to one shared source, then times the default build and its rivals as
 * child processes and prints their ratios. The same program is parent and child: the parent writes
 * the book's length and file names to `book.list`, and a child started with `--shaped` reads its
 * layout back from there. So a book must be made before a phase of it runs. Its folder must also
 * lie directly in the work folder, since the child looks for the shared sources beside it.
 */
#include "ShapedBooks.h"

#include "BookBenchSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace bench {

namespace {

// Both the length asked of the source and the divisor that turns a book's length back into a
// number of half hours for the libfdk-aac phase.
constexpr double kHalfHour = 1800.0;

// `halfHours` must be a multiple of `files`, because the quotient is taken as an integer: 60 / 20
// gives files of 3 half hours each.
struct Shape {
    const char* name;
    int files;       // each of `halfHours` / `files` half hours
    int halfHours;
    bool memoryOnly; // built once, for its peak memory
};

// The order matters: the ten-hour book in 20 files comes before the memory-only one, whose peak is
// divided by the earlier book's.
const Shape kShapes[] = {
    {"10 h in 20 MP3 files of 30 minutes", 20, 20, false},
    {"one 10 h MP3 file", 1, 20, false},
    // The first book three times as long, in as many files.
    {"30 h in 20 MP3 files of 90 minutes", 20, 60, true},
};

QString loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll().trimmed()) : QStringLiteral("?");
}

// The sources every book links to: a half-hour MP3 (stereo, 128 kbit/s, as book_build's own), its
// decoded PCM for libfdk-aac alone, and that MP3 so many times over in one file.
struct Sources {
    QString folder, halfHour, halfHourPcm;
    QString halfHours(int count) const
    {
        return count == 1 ? halfHour : folder + QStringLiteral("/half-hours-%1.mp3").arg(count);
    }
};

Sources sourcesIn(const QString& workFolder)
{
    const QString folder = workFolder + QStringLiteral("/shaped-sources");
    return {folder, folder + QStringLiteral("/half-hour.mp3"), folder + QStringLiteral("/half-hour.s16")};
}

// The half hour `count` times over: its frames joined as they are, under one header that counts them.
bool joinHalfHours(const Sources& s, int count)
{
    // For a count of 1 this is the half hour itself, which makeSources has made by now, so nothing
    // is joined. Longer files are kept from earlier runs.
    if (QFile::exists(s.halfHours(count)))
        return true;
    const QString list = s.folder + QStringLiteral("/half-hours-%1.txt").arg(count);
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (int i = 0; i < count; ++i)
        file.write(QStringLiteral("file '%1'\n").arg(s.halfHour).toUtf8());
    // Closed before ffmpeg starts, so that the other process finds every line in the list. `-safe
    // 0` lets the list hold absolute paths.
    file.close();
    return ffmpeg({QStringLiteral("-f"), QStringLiteral("concat"), QStringLiteral("-safe"), QStringLiteral("0"),
                   QStringLiteral("-i"), list, QStringLiteral("-c"), QStringLiteral("copy"), s.halfHours(count)});
}

bool makeSources(const Sources& s, const Shape& shape)
{
    QDir().mkpath(s.folder);
    if (!QFile::exists(s.halfHour)
        && !makeSource(s.halfHour, kHalfHour,
                       {QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                        QStringLiteral("-b:a"), QStringLiteral("128k")}))
        return false;
    if (!joinHalfHours(s, shape.halfHours / shape.files))
        return false;
    // Decoded under another name and renamed only when complete, so that a decode broken off
    // halfway is not taken for the finished PCM by the next run. The 16-bit format chosen here
    // must match the one the "fdk" phase passes to encodeAlone.
    if (!QFile::exists(s.halfHourPcm)) {
        Layout one;
        one.files = s.folder + QLatin1Char('/');
        one.mixed = {QFileInfo(s.halfHour).fileName()};
        if (!decode(one, s.halfHourPcm + QStringLiteral(".part"), true)
            || !QFile::rename(s.halfHourPcm + QStringLiteral(".part"), s.halfHourPcm))
            return false;
    }
    return true;
}

// Reads what makeBook wrote: the length on the first line, then a file name per line. Without a
// readable list the length stays 0 and `mixed` empty.
Layout layoutIn(const QString& bookFolder)
{
    Layout l;
    l.folder = bookFolder;
    l.package = bookFolder + QStringLiteral("/Bench.lyrproj");
    l.files = l.package + QStringLiteral("/Files/");
    QFile list(bookFolder + QStringLiteral("/book.list"));
    if (list.open(QIODevice::ReadOnly)) {
        const QList<QByteArray> lines = list.readAll().split('\n');
        l.seconds = lines.value(0).toDouble();
        for (qsizetype i = 1; i < lines.size(); ++i)
            if (!lines.at(i).isEmpty())
                l.mixed.append(QString::fromUtf8(lines.at(i)));
    }
    return l;
}

// The book's folder with links to the sources and its list of files and their length.
bool makeBook(const Shape& shape, const Sources& s, const QString& bookFolder, Layout* layout)
{
    Layout l;
    l.folder = bookFolder;
    l.package = bookFolder + QStringLiteral("/Bench.lyrproj");
    l.files = l.package + QStringLiteral("/Files/");
    QDir().mkpath(l.files);
    const QString source = s.halfHours(shape.halfHours / shape.files);
    // Measured rather than taken as a multiple of kHalfHour, since the outputs are checked against
    // this length.
    const double each = probedSeconds(source);
    for (int i = 0; i < shape.files; ++i) {
        l.mixed.append(shape.files == 1 ? QStringLiteral("book.mp3") : QStringLiteral("part-%1.mp3").arg(i + 1, 2, 10, QLatin1Char('0')));
        if (!QFile::exists(l.files + l.mixed.last()) && !linkOrCopy(source, l.files + l.mixed.last()))
            return false;
    }
    l.seconds = each * shape.files;
    QFile list(bookFolder + QStringLiteral("/book.list"));
    // A failed probe gives -1 per file, so a negative total, and is caught here. The length is
    // tested first, so an earlier list is not truncated in that case.
    if (l.seconds <= 0 || !list.open(QIODevice::WriteOnly))
        return false;
    list.write(QByteArray::number(l.seconds, 'f', 3) + '\n' + l.mixed.join(QLatin1Char('\n')).toUtf8() + '\n');
    *layout = l;
    return true;
}

// One process per core on a time slice of the one file each, joined with `-c copy`.
std::vector<std::vector<QStringList>> ffmpegSlices(const Layout& l, int processes, const QString& out)
{
    std::vector<QStringList> slices;
    QFile list(l.folder + QStringLiteral("/slices-%1.txt").arg(processes));
    list.open(QIODevice::WriteOnly);
    // Ten hours on 8 processes make slices of 4500 s, and slice 3 starts at 13500 s. `-ss` and
    // `-t` stand before `-i`, so they seek and limit the input itself.
    const double each = l.seconds / processes;
    for (int p = 0; p < processes; ++p) {
        const QString slice = l.folder + QStringLiteral("/slice-%1-of-%2.m4a").arg(p).arg(processes);
        slices.push_back({ffmpegPath(), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                          QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-ss"), QString::number(p * each, 'f', 3),
                          QStringLiteral("-t"), QString::number(each, 'f', 3), QStringLiteral("-i"), l.files + l.mixed.first(),
                          QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("64k"),
                          QStringLiteral("-ac"), QStringLiteral("1"), QStringLiteral("-ar"), QString::number(kRate), slice});
        // The join follows the order of this list, so it must be the order in time. The slices
        // named here exist only once the first stage has run.
        list.write(QStringLiteral("file '%1'\n").arg(slice).toUtf8());
    }
    list.close();
    return {slices,
            {concatCopyCommand(list.fileName(), out)}};
}

// A word matches anywhere in a name, whatever its case: "10 h" picks both ten-hour books, "20 MP3"
// both books of 20 files.
bool isWanted(const QStringList& wanted, const char* name)
{
    return wanted.isEmpty() || std::any_of(wanted.begin(), wanted.end(), [&](const QString& w) {
               return w.compare(QLatin1String("shaped"), Qt::CaseInsensitive) == 0
                   || QString::fromUtf8(name).contains(w, Qt::CaseInsensitive);
           });
}

} // namespace

int runShapedPhase(const QString& phase, const QString& bookFolder)
{
    const Layout l = layoutIn(bookFolder);
    const Sources s = sourcesIn(QFileInfo(bookFolder).path());
    // Stays false for an unknown phase, so the child then exits with 1.
    bool ok = false;
    if (phase == QLatin1String("build"))
        ok = build(l, l.mixed, false, 0, bookFolder + QStringLiteral("/out"));
    else if (phase == QLatin1String("decode"))
        ok = decode(l, QString());
    else if (phase == QLatin1String("fdk")) // the book's PCM is the half hour's so many times over
        ok = encodeAlone(s.halfHourPcm, 1, true, int(std::lround(l.seconds / kHalfHour)));
    return ok ? 0 : 1;
}

bool runShapedBooks(const QString& program, const QString& workFolder, int runs, const QStringList& wanted)
{
    const int cores = int(sysconf(_SC_NPROCESSORS_ONLN));
    const Sources sources = sourcesIn(workFolder);
    bool allOk = true;
    // Stays -1 when that book is not wanted or its build failed, and the peak ratio is then left
    // out.
    double tenHoursPeak = -1; // of the book of 20 files
    for (const Shape& shape : kShapes) {
        if (!isWanted(wanted, shape.name))
            continue;
        const QString bookFolder = workFolder + QStringLiteral("/shaped-") + QString::fromLatin1(shape.name).replace(QLatin1Char(' '), QLatin1Char('-'));
        Layout l;
        // Missing sources end the whole run here, while a contender that fails later only clears
        // `allOk` and the next book still runs.
        if (!makeSources(sources, shape) || !makeBook(shape, sources, bookFolder, &l)) {
            fprintf(stderr, "could not make the sources of %s\n", shape.name);
            return false;
        }
        // One stage of one command; main accepts exactly these three arguments after the program's
        // name.
        auto self = [&](const char* phase) {
            return std::vector<std::vector<QStringList>>{{{program, QStringLiteral("--shaped"), QLatin1String(phase), bookFolder}}};
        };
        const QString ffmpegOut = bookFolder + QStringLiteral("/ffmpeg-cores.m4b");
        std::vector<Contender> contenders;
        // The ratios below find contenders by position: 0 the build, 1 decoding, 2 libfdk-aac, 3
        // ffmpeg. A memory-only book has the first alone.
        contenders.push_back({"default build", self("build"), bookFolder + QStringLiteral("/out")});
        if (!shape.memoryOnly) {
            contenders.push_back({"decoding alone, one thread", self("decode"), {}});
            contenders.push_back({"libfdk-aac alone, one thread", self("fdk"), {}});
            contenders.push_back({"ffmpeg, one process per core",
                                  shape.files == 1 ? ffmpegSlices(l, cores, ffmpegOut) : ffmpegProcesses(l, cores, ffmpegOut),
                                  ffmpegOut});
        }
        printf("\n%s (%.0f s of audio, AAC-LC 64 kbit/s mono %d Hz); %d runs each, round-robin; %d cores; load %s\n", shape.name,
               l.seconds, kRate, shape.memoryOnly ? 1 : runs, cores, qPrintable(loadAverage()));
        fflush(stdout);
        // The runs are the outer loop, so a slow change in the machine's load falls on all
        // contenders rather than on one.
        for (int run = 0; run < (shape.memoryOnly ? 1 : runs); ++run)
            for (Contender& c : contenders)
                c.samples.push_back(runStages(c.stages));
        for (Contender& c : contenders) {
            // Must come before the row, ok() and the removal of the outputs, since it can still
            // mark samples as failed.
            c.checkOutput(l.seconds);
            printRow(c, l.seconds);
            allOk = allOk && c.ok();
        }
        printf("load after: %s\n", qPrintable(loadAverage()));
        if (contenders[0].ok() && shape.files == 20 && !shape.memoryOnly)
            tenHoursPeak = contenders[0].of(&Sample::peakMiB).median;
        if (contenders[0].ok() && shape.memoryOnly && tenHoursPeak > 0)
            printf("default build peak, 30 h / 10 h in 20 files: %.2f (target <= 1.10)\n",
                   contenders[0].of(&Sample::peakMiB).median / tenHoursPeak);
        QDir(bookFolder + QStringLiteral("/out")).removeRecursively();
        QFile::remove(ffmpegOut);
        // The ratios below need all four contenders, so this also keeps a memory-only book from
        // reading past its single one.
        if (shape.memoryOnly || !std::all_of(contenders.begin(), contenders.end(), [](const Contender& c) { return c.ok(); }))
            continue;
        const double wall = contenders[0].of(&Sample::wall).median;
        // The time the work would take if spread evenly over the cores: 60 s of decoding and 300 s
        // of encoding on 8 cores give 45 s, so a build of 63 s has a ratio of 1.40.
        const double limit = (contenders[1].of(&Sample::cpu).median + contenders[2].of(&Sample::cpu).median) / cores;
        printf("limit ratio: %s %.2f (target <= %.1f)\n", shape.name, wall / limit, shape.files == 1 ? 1.7 : 1.5);
        printf("%s: default build wall / ffmpeg one process per core: %.2f (target <= 0.50)\n", shape.name,
               wall / contenders[3].of(&Sample::wall).median);
        fflush(stdout);
    }
    return allOk;
}

} // namespace bench
