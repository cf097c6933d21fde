// Cost of opening a project with many chapters: a package whose chapters each name one short WAV file
// is opened through the document's open, 10,000 and 100,000 chapters by default; then as many chapters
// are added to a book in memory, the part of the load that is the model's own. Prints wall time, CPU
// time, peak memory and the time per chapter, which stays flat when both grow linearly. Not run by CI.
//
//   bench_project_open [chapters ...]
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "shell/LYRAudioBookProject.h"
#include "foundation/TAVOPreferences.h"
#include "ChildMeasure.h"

#include "platform/core/PropertyList.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>

namespace {

struct Result {
    bool ok = false;
    double wall = 0;
    double cpu = 0;
    long peakKiB = 0;
    double setupWall = 0;
    double setupCpu = 0;
    long long chapters = 0;
};

// A quarter second of silence as 16-bit mono PCM at 8 kHz.
bool writeSilence(const QString& path)
{
    const quint32 samples = 2000;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36 + samples * 2);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(1) << quint32(8000) << quint32(16000) << quint16(2) << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(samples * 2);
    const QByteArray silence(int(samples * 2), '\0');
    out.writeRawData(silence.constData(), int(silence.size()));
    return out.status() == QDataStream::Ok;
}

bool makePackage(const QString& package, int chapters)
{
    if (!QDir().mkpath(package + QStringLiteral("/Files")) || !QDir().mkpath(package + QStringLiteral("/Images"))
        || !writeSilence(package + QStringLiteral("/Files/tone.wav.mov")))
        return false;
    QVariantList list;
    list.reserve(chapters);
    for (int i = 0; i < chapters; ++i)
        list.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("Chapter %1").arg(i + 1)},
                                {QStringLiteral("files"), QVariantList{QStringLiteral("tone.wav.mov")}}});
    const QVariantMap dictionary{{QStringLiteral("version"), 1}, {QStringLiteral("title"), QStringLiteral("Bench")},
                                 {QStringLiteral("chapters"), list}};
    return platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), dictionary);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TAVOPreferences::load();
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(std::max(1, atoi(argv[i])));
    if (counts.isEmpty())
        counts = {10000, 100000};

    QTemporaryDir work;
    bool allOpened = true;
    std::printf("     %10s %10s %10s %12s %14s\n", "chapters", "wall s", "cpu s", "peak MiB", "us / chapter");
    for (int count : std::as_const(counts)) {
        const QString package = work.filePath(QStringLiteral("Bench %1.lyrproj").arg(count));
        if (!makePackage(package, count)) {
            std::fprintf(stderr, "could not make %s\n", qPrintable(package));
            return 1;
        }
        const Result r = bench::measureInChild<Result>([&](Result& result) {
            auto project = std::make_shared<LYRAudioBookProject>();
            if (!project->readFromURL(package))
                return false;
            result.chapters = static_cast<long long>(project->audioBook()->chapters().size());
            return result.chapters == count;
        });
        allOpened = allOpened && r.ok;
        std::printf("open %10d %10.2f %10.2f %12.1f %14.1f%s\n", count, r.wall, r.cpu, double(r.peakKiB) / 1024,
                    1e6 * r.wall / count, r.ok ? "" : "  (not opened whole)");
        const Result m = bench::measureInChild<Result>([&](Result& result) {
            // Making the chapters is left out: only adding them to the book counts.
            const auto t0 = std::chrono::steady_clock::now();
            const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
            QList<LYRAudioBookChapterPtr> chapters;
            chapters.reserve(count);
            for (int i = 0; i < count; ++i)
                chapters.append(std::make_shared<LYRAudioBookChapter>());
            result.setupWall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            result.setupCpu = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
            LYRAudioBook book;
            for (const LYRAudioBookChapterPtr& chapter : std::as_const(chapters))
                book.addChapter(chapter);
            result.chapters = static_cast<long long>(book.chapters().size());
            return result.chapters == count;
        });
        std::printf("add  %10d %10.2f %10.2f %12.1f %14.3f\n", count, m.wall, m.cpu, double(m.peakKiB) / 1024,
                    1e6 * m.wall / count);
    }
    return allOpened ? 0 : 2;
}
