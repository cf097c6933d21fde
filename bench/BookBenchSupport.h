#pragma once
// What the book-building benchmark's parts share: a book's sources on disk, its build and its decoding
// as phases of a child process, each contender run as processes of its own and measured whole (wall
// time, CPU time of it and its children, peak resident memory), and the ffmpeg command lines it is
// compared with.
#include <QString>
#include <QStringList>

#include <vector>

namespace bench {

constexpr int kRate = 32000; // the new-book defaults: AAC-LC 64 kbit/s, mono, 32 kHz

QString ffmpegPath();
bool ffmpeg(const QStringList& arguments);
// Seconds of the first audio stream as ffprobe reads it, -1 when it can't.
double probedSeconds(const QString& path);
// A speech-like source of `seconds`: a drifting tone with a syllable envelope and some noise.
bool makeSource(const QString& path, double seconds, const QStringList& codec);
// The same file under another name: a hard link, or a copy where links can't be made.
bool linkOrCopy(const QString& from, const QString& to);

// A book in a folder of its own: a chapter per decoded source in `mixed` (file names under `files`),
// and, for some books, AAC-LC sources of the same lengths for pass-through.
struct Layout {
    QString folder, package, files;
    QStringList mixed, aac;
    double seconds = 0;
};

// Builds the book from `files` on `threads` encoder threads (0: every core) into `out`, without opening
// the sources first; prints "inner WALL CPU BUSY-THREADS" for the parent.
bool build(const Layout& l, const QStringList& files, bool passthrough, int threads, const QString& out);
// Every source decoded to 32 kHz mono on one thread, as the encoded build reads it; optionally kept as
// raw PCM (Float32, or 16-bit), `repeat` times the book's files.
bool decode(const Layout& l, const QString& rawOut, bool sixteenBit = false);
// libfdk-aac on raw PCM: one encoder, or `threads` joined as the build joins them; the file `repeat`
// times over.
bool encodeAlone(const QString& rawPath, int threads, bool sixteenBit = false, int repeat = 1);

struct Sample {
    double wall = 0, cpu = 0, innerWall = -1, innerCpu = -1;
    double busyThreads = -1; // of a build: its threads at work or waiting for a core, on average
    double peakMiB = 0, peakTogetherMiB = 0;
    bool ok = true;
};

// Runs the stages one after the other, the commands of a stage at the same time, each a process of its
// own; the inner figures are read from a line "inner WALL CPU" on a command's standard output.
Sample runStages(const std::vector<std::vector<QStringList>>& stages);

struct Figures {
    double min = 0, median = 0;
};
Figures figures(std::vector<double> v);

struct Contender {
    const char* name;
    std::vector<std::vector<QStringList>> stages;
    QString output;             // checked for its length; empty: nothing to check
    double expectedSeconds = 0; // of the output; 0: the book's
    std::vector<Sample> samples {}; // filled by the runs
    double outputSeconds = -1;

    Figures of(double Sample::*field) const;
    bool ok() const;
    // Marks every sample failed when the output is not the whole book.
    void checkOutput(double bookSeconds);
};

void printRow(const Contender& c, double audioSeconds);

// The part the build wrote into `folder` (the build leaves its parts under hidden names for the
// caller to name).
QString partIn(const QString& folder);

// The ffmpeg command line on `files` (concat filter, so every source counts whatever its format), with
// chapter marks starting at `firstChapter`.
QStringList ffmpegCommand(const Layout& l, const QStringList& files, int firstChapter, const QString& out);
// ffmpeg joining the files a concat list names into `out`, copying their packets.
QStringList concatCopyCommand(const QString& list, const QString& out);
// `processes` ffmpeg commands at once on a share of the chapters each, then one that joins their packets
// with `-c copy`.
std::vector<std::vector<QStringList>> ffmpegProcesses(const Layout& l, int processes, const QString& out);

} // namespace bench
