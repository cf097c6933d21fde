/*
 * Makes test audio, builds a book from it in this process, prepares ffmpeg command lines for the
 * same job, and measures commands as child processes. runStages starts the commands of a stage
 * together, collects time and memory per child and picks up the "inner" line that build prints. A
 * Contender reduces its samples to figures; checkOutput marks them failed when the output has the
 * wrong length, so it belongs after the runs and before printRow. The ffmpeg command builders
 * write their chapter and list files at once, so the folder must exist when they are called.
 */
#include "BookBenchSupport.h"

#include "ChildMeasure.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AacEncoder.h"
#include "platform/media/AssetReader.h"
#include "platform/media/ParallelAacEncoder.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <map>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

QString ffmpegPath() { return QStringLiteral("ffmpeg"); }

bool ffmpeg(const QStringList& arguments)
{
    QProcess p;
    p.start(ffmpegPath(), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                      QStringLiteral("-nostdin"), QStringLiteral("-y")}
                              + arguments);
    // Waits without a time limit. A program that cannot be started, a crash and a non-zero exit
    // code all give false.
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Gives -1 when ffprobe fails or prints something that is not a number; checkOutput relies on that
// negative value.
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

bool makeSource(const QString& path, double seconds, const QStringList& codec)
{
    // A tone wavering around 220 Hz plus a fixed one at 1250 Hz, swelling from silence to full
    // level four times a second, with noise of at most 0.01 either way, so the encoders do not get
    // a plain steady tone.
    const QString signal = QStringLiteral("aevalsrc=(0.3*sin(2*PI*(220+20*sin(t))*t)+0.15*sin(2*PI*1250*t))*(0.5+0.5*sin(2*PI*4*t))"
                                          "+0.02*(random(0)-0.5):s=44100:d=%1")
                               .arg(seconds);
    // The codec arguments stand between input and output path, where ffmpeg applies them to the
    // output.
    return ffmpeg(QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), signal} + codec
                  + QStringList{path});
}

bool linkOrCopy(const QString& from, const QString& to)
{
    // Both the link and QFile::copy refuse an existing target, so it goes first. The copy is the
    // fallback where no hard link can be made, for example across file systems. A linked target
    // shares its content with the source, so writing into one changes both.
    QFile::remove(to);
    return ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0 || QFile::copy(from, to);
}

namespace {

std::shared_ptr<LYRAudioBook> makeBook(const Layout& l, const QStringList& files, bool passthrough)
{
    auto book = std::make_shared<LYRAudioBook>();
    book->setTitle(QStringLiteral("Benchmark"));
    book->setAudioEncoder(0);
    // Data rate, channel count and sample rate match those in ffmpegCommand; change them together,
    // or the two no longer do the same work.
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

// Overrides nothing, so the build gets the base class's own answers.
class GoOn : public LYRAudioBookDelegate {};

double seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

} // namespace

namespace {

// Threads of this process that run or wait for a core, sampled every 20 ms while the build runs: how
// many the build keeps at work, whatever the machine's load lets them have.
class BusyThreads {
public:
    BusyThreads()
        : m_thread([this] {
            while (!m_stop) {
                int busy = 0;
                for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
                    // A thread may end between the listing and this open; it is then left out of
                    // the sample.
                    QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
                    if (!stat.open(QIODevice::ReadOnly))
                        continue;
                    const QByteArray line = stat.readAll();
                    // The thread name stands in parentheses and may itself hold spaces or ")", so
                    // the last ")" is the one to go by. The state letter is two characters on: in
                    // "12 (a) b) R 1" that is the "R".
                    const qsizetype close = line.lastIndexOf(')');
                    busy += close >= 0 && line.mid(close + 2, 1) == "R";
                }
                m_sum += busy - 1; // not this one
                ++m_samples;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        })
    {
    }
    // Destroying a std::thread that is still joinable ends the program, so the destructor stops it
    // even when nobody called stop().
    ~BusyThreads() { stop(); }
    double stop()
    {
        // May be called twice: the second call finds nothing to join and gives the same average.
        // The sums need no lock, as they are read only after the join.
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_samples ? double(m_sum) / double(m_samples) : 0.0;
    }

private:
    std::atomic<bool> m_stop{false};
    qint64 m_sum = 0, m_samples = 0;
    // Declared last because members are initialised in this order: the thread starts running at
    // once and uses the stop flag and both sums.
    std::thread m_thread;
};

} // namespace

bool build(const Layout& l, const QStringList& files, bool passthrough, int threads, const QString& out)
{
    // Set before the book is written, so that the build runs with this number of threads. The
    // setting is not put back afterwards.
    platform::UserDefaults::standard().setInteger(platform::UserDefaultKeys::maximumEncoderThreads, threads);
    const auto book = makeBook(l, files, passthrough);
    GoOn delegate;
    book->setDelegate(&delegate);
    // Deletes everything in `out`, so it must be a folder used for nothing else; parts of an
    // earlier run would otherwise be counted by checkOutput.
    QDir(out).removeRecursively();
    QDir().mkpath(out);
    // Both clocks start after the book is set up and the folder emptied, which keeps that work out
    // of the figures. RUSAGE_SELF covers all threads of the process.
    const double cpu0 = cpuSeconds(RUSAGE_SELF);
    const auto t0 = std::chrono::steady_clock::now();
    BusyThreads busy;
    const bool ok = book->writeToFolder(out) > 0;
    const double busyThreads = busy.stop();
    // runStages finds this line by "inner " and splits it at single spaces into wall time, CPU
    // time and busy threads; the order and the spacing must stay in step with it.
    printf("inner %.4f %.4f %.2f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(),
           cpuSeconds(RUSAGE_SELF) - cpu0, busyThreads);
    return ok;
}

bool decode(const Layout& l, const QString& rawOut, bool sixteenBit)
{
    QFile raw(rawOut);
    if (!rawOut.isEmpty() && !raw.open(QIODevice::WriteOnly))
        return false;
    QByteArray converted;
    for (const QString& file : l.mixed) {
        auto reader = platform::AssetReader::createAudioReader({platform::AudioSegment{l.files + file, {}}},
                                                               platform::PcmFormat{kRate, 1, platform::SampleFormat::Float32});
        if (!reader || !reader->startReading())
            return false;
        platform::PcmBuffer buffer;
        while (reader->copyNextBuffer(&buffer, 8192)) {
            // Without an output path the file is not opened; the audio is still decoded in full
            // and then dropped.
            if (!raw.isOpen())
                continue;
            if (!sixteenBit) {
                // The files follow one another as bare samples without a header, so encodeAlone
                // has to be told the same sample format that was used here.
                raw.write(buffer.data);
                continue;
            }
            converted.resize(buffer.frameCount * qsizetype(sizeof(qint16)));
            platform::AacEncoder::convertFloat(reinterpret_cast<const float*>(buffer.data.constData()),
                                               reinterpret_cast<qint16*>(converted.data()), buffer.frameCount);
            raw.write(converted);
        }
        // The loop above also ends when reading breaks off; only the status tells that from a
        // proper end.
        if (reader->status() != platform::AssetReader::Status::Completed)
            return false;
    }
    return true;
}

bool encodeAlone(const QString& rawPath, int threads, bool sixteenBit, int repeat)
{
    auto encoder = platform::ParallelAacEncoder::create({platform::AacEncoder::Profile::AacLc, 64000, 1, kRate}, {threads});
    QFile raw(rawPath);
    if (!encoder || !raw.open(QIODevice::ReadOnly))
        return false;
    qint64 bytes = 0;
    // Counts the encoded bytes and drops them, so no writing of output enters the measurement.
    auto sink = [&](const uchar*, int size) {
        bytes += size;
        return true;
    };
    const int sampleBytes = sixteenBit ? 2 : 4;
    // All rounds feed one encoder, as a single long stream that is flushed once at the end.
    for (int i = 0; i < repeat; ++i) {
        raw.seek(0);
        while (!raw.atEnd()) {
            // The audio is mono, so one sample is one frame and a full chunk holds 8192 frames.
            const QByteArray chunk = raw.read(8192 * sampleBytes);
            const qint64 frames = chunk.size() / sampleBytes;
            const bool ok = sixteenBit ? encoder->encode(reinterpret_cast<const qint16*>(chunk.constData()), frames, sink)
                                       : encoder->encodeFloat(reinterpret_cast<const float*>(chunk.constData()), frames, sink);
            if (!ok)
                return false;
        }
    }
    return encoder->flush(sink) && bytes > 0;
}

Sample runStages(const std::vector<std::vector<QStringList>>& stages)
{
    Sample s;
    const auto t0 = std::chrono::steady_clock::now();
    // Stages run one after another, since a later one may read what an earlier one wrote; the
    // commands within a stage run side by side.
    for (const auto& stage : stages) {
        std::map<pid_t, int> pipes;
        for (const QStringList& command : stage) {
            int fds[2];
            if (pipe(fds) != 0)
                return Sample{0, 0, -1, -1, -1, 0, 0, false};
            const pid_t pid = fork();
            if (pid == 0) {
                ::dup2(fds[1], 1);
                ::close(fds[0]);
                ::close(fds[1]);
                // The byte arrays own the text that argv points into, so they must live until
                // execvp, and argv is filled only once args has stopped growing.
                std::vector<QByteArray> args;
                for (const QString& a : command)
                    args.push_back(a.toLocal8Bit());
                std::vector<char*> argv;
                for (QByteArray& a : args)
                    argv.push_back(a.data());
                argv.push_back(nullptr);
                execvp(argv[0], argv.data());
                // Reached only when execvp fails. _exit leaves the stdio buffers copied from the
                // parent unflushed, and the code 127 makes the sample count as failed.
                _exit(127);
            }
            ::close(fds[1]);
            // The parent's write end had to be closed first: while it is open, the reading below
            // would not see the end of the output.
            pipes[pid] = fds[0];
        }
        double together = 0;
        for (auto& [pid, fd] : pipes) {
            QByteArray out;
            char buffer[4096];
            // Read to the end before waiting: a child blocked on a full pipe could not exit.
            for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;)
                out.append(buffer, n);
            ::close(fd);
            int status = 0;
            rusage usage{};
            // wait4 reports the usage of this one child, where RUSAGE_CHILDREN would give a total
            // over all children waited for.
            wait4(pid, &status, 0, &usage);
            s.ok = s.ok && WIFEXITED(status) && WEXITSTATUS(status) == 0;
            s.cpu += seconds(usage.ru_utime) + seconds(usage.ru_stime);
            // ru_maxrss is in KiB here, so 204800 is 200 MiB. This keeps the largest single
            // process.
            s.peakMiB = std::max(s.peakMiB, double(usage.ru_maxrss) / 1024.0);
            // The sum of the peaks is an upper bound for the stage, as the processes need not peak
            // at the same moment.
            together += double(usage.ru_maxrss) / 1024.0;
            // "inner 1.2500 4.8000 3.90" gives wall 1.25, CPU 4.8 and 3.9 busy threads. Without a
            // fourth field the thread figure becomes -1, which Contender::of leaves out.
            const qsizetype at = out.indexOf("inner ");
            if (at >= 0) {
                const QList<QByteArray> f = out.mid(at).split('\n').first().split(' ');
                if (f.size() >= 3) {
                    s.innerWall = f.at(1).toDouble();
                    s.innerCpu = f.at(2).toDouble();
                    s.busyThreads = f.value(3, "-1").toDouble();
                }
            }
        }
        s.peakTogetherMiB = std::max(s.peakTogetherMiB, together);
    }
    s.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    return s;
}

// Takes the values by copy, so sorting leaves the caller's order alone. An even count averages the
// middle two: 9, 1, 4, 2 gives minimum 1 and median 3.
Figures figures(std::vector<double> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end());
    return {v.front(), v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2};
}

Figures Contender::of(double Sample::*field) const
{
    std::vector<double> v;
    for (const Sample& s : samples)
        if (s.ok && s.*field >= 0)
            v.push_back(s.*field);
    return figures(v);
}

bool Contender::ok() const
{
    // The emptiness test is needed because all_of is true for an empty range.
    return !samples.empty() && std::all_of(samples.begin(), samples.end(), [](const Sample& s) { return s.ok; });
}

void Contender::checkOutput(double bookSeconds)
{
    if (output.isEmpty() || samples.empty())
        return;
    // Every part the build wrote (a book longer than a part's longest has several).
    QStringList files{output};
    if (!output.endsWith(QLatin1String(".m4b"))) {
        files.clear();
        for (const QString& part : QDir(output).entryList({QStringLiteral(".part*")}, QDir::Files | QDir::Hidden, QDir::Name))
            files.append(output + QLatin1Char('/') + part);
    }
    // Starting at -1 makes a folder without parts fail the length check for any book longer than a
    // moment.
    outputSeconds = files.isEmpty() ? -1 : 0;
    for (const QString& file : std::as_const(files)) {
        const double seconds = probedSeconds(file);
        // Once one part cannot be probed the total stays -1, whatever the later parts give.
        outputSeconds = seconds < 0 || outputSeconds < 0 ? -1 : outputSeconds + seconds;
    }
    // A second of difference is allowed. The one output on disk stands for all runs, so a wrong
    // length fails every sample and printRow then prints FAILED.
    if (std::abs(outputSeconds - (expectedSeconds > 0 ? expectedSeconds : bookSeconds)) > 1.0)
        for (Sample& s : samples)
            s.ok = false;
}

void printRow(const Contender& c, double audioSeconds)
{
    if (c.samples.empty())
        return;
    if (!c.ok()) {
        printf("%-40s FAILED\n", c.name);
        return;
    }
    // The pairs printed are minimum and median. The factor behind the x is audio length by median
    // wall time: 3600 s done in 12 s gives x300.
    const Figures wall = c.of(&Sample::wall), cpu = c.of(&Sample::cpu), peak = c.of(&Sample::peakMiB);
    printf("%-40s wall %7.2f / %7.2f s  cpu %7.2f / %7.2f s  peak %6.1f / %6.1f MiB  x%6.0f", c.name, wall.min,
           wall.median, cpu.min, cpu.median, peak.min, peak.median, audioSeconds / wall.median);
    const Figures inner = c.of(&Sample::innerWall);
    if (inner.median > 0)
        printf("  (build alone %.3f / %.3f s)", inner.min, inner.median);
    const Figures busy = c.of(&Sample::busyThreads);
    if (busy.median > 0)
        printf("  (threads at work or waiting for a core %.1f)", busy.median);
    const Figures together = c.of(&Sample::peakTogetherMiB);
    // 0.05 is half of the last printed digit; a sum that differs by less, as with a single
    // process, is not worth a figure of its own.
    if (together.median > peak.median + 0.05)
        printf("  (together %.1f MiB)", together.median);
    if (c.outputSeconds >= 0)
        printf("  output %.1f s", c.outputSeconds);
    printf("\n");
    // Standard output is buffered in full when it goes to a pipe or file; the flush shows each row
    // as soon as it is done.
    fflush(stdout);
}

QString partIn(const QString& folder)
{
    // Hidden is needed because the names begin with a dot. Sorting by name makes the answer the
    // first part by name.
    const QStringList parts = QDir(folder).entryList({QStringLiteral(".part*")}, QDir::Files | QDir::Hidden, QDir::Name);
    return parts.isEmpty() ? QString() : folder + QLatin1Char('/') + parts.first();
}

QStringList concatCopyCommand(const QString& list, const QString& out)
{
    // "-safe 0" lets the list name absolute paths, and "-c copy" joins the encoded pieces without
    // encoding them again.
    return {ffmpegPath(), QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
            QStringLiteral("-nostdin"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("concat"),
            QStringLiteral("-safe"), QStringLiteral("0"), QStringLiteral("-i"), list, QStringLiteral("-c"),
            QStringLiteral("copy"), out};
}

QStringList ffmpegCommand(const Layout& l, const QStringList& files, int firstChapter, const QString& out)
{
    // Takes all files as equally long: the book's length over its number of files, with 1 as
    // divisor when there are none.
    const double chapterSeconds = l.seconds / std::max<qsizetype>(1, l.mixed.size());
    // The name carries firstChapter, so the pieces of one split, which run at the same time, each
    // have their own chapter file.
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
        // Times count from the start of this piece while titles count through the book: with
        // firstChapter 5 and 60 s chapters, the first entry is 0 to 60000 ms, "Chapter 6". One
        // chapter's end is computed as the next one's start, so no gaps arise.
        chapters.write(QStringLiteral("[CHAPTER]\nTIMEBASE=1/1000\nSTART=%1\nEND=%2\ntitle=Chapter %3\n")
                           .arg(qint64(i * chapterSeconds * 1000))
                           .arg(qint64((i + 1) * chapterSeconds * 1000))
                           .arg(firstChapter + i + 1)
                           .toUtf8());
    }
    // Two files give "[0:a][1:a]concat=n=2:v=0:a=1[out]".
    graph += QStringLiteral("concat=n=%1:v=0:a=1[out]").arg(files.size());
    // The chapter file is the input after all audio files, so its index equals their number: three
    // files are inputs 0 to 2 and the chapters input 3.
    command << QStringLiteral("-i") << metadata << QStringLiteral("-filter_complex") << graph << QStringLiteral("-map")
            << QStringLiteral("[out]") << QStringLiteral("-map_chapters") << QString::number(files.size())
            << QStringLiteral("-c:a") << QStringLiteral("aac") << QStringLiteral("-b:a") << QStringLiteral("64k")
            << QStringLiteral("-ac") << QStringLiteral("1") << QStringLiteral("-ar") << QString::number(kRate) << out;
    return command;
}

std::vector<std::vector<QStringList>> ffmpegProcesses(const Layout& l, int processes, const QString& out)
{
    std::vector<QStringList> pieces;
    QFile list(l.folder + QStringLiteral("/pieces-%1.txt").arg(processes));
    list.open(QIODevice::WriteOnly);
    const int chapters = int(l.mixed.size());
    // No more pieces than chapters, so none is empty.
    for (int p = 0, first = 0; p < std::min(processes, chapters); ++p) {
        // The remainder goes to the first pieces, one chapter each: 10 chapters over 4 processes
        // make 3, 3, 2 and 2.
        const int count = chapters / processes + (p < chapters % processes ? 1 : 0);
        const QString piece = l.folder + QStringLiteral("/piece-%1-of-%2.m4a").arg(p).arg(processes);
        pieces.push_back(ffmpegCommand(l, l.mixed.mid(first, count), first, piece));
        // Listed in book order, which is the order in which the joining command puts the pieces
        // together.
        list.write(QStringLiteral("file '%1'\n").arg(piece).toUtf8());
        first += count;
    }
    list.close();
    // Two stages: all pieces are encoded side by side, and the joining starts only when every one
    // of them is finished.
    return {pieces,
            {concatCopyCommand(list.fileName(), out)}};
}

} // namespace bench
