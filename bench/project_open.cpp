// Cost of opening a project with many chapters: a package whose chapters all name one short WAV file
// is opened through the document's open, 10,000 and 100,000 chapters by default; then one whose
// chapters name 1,000 distinct files in turn; then the same package with Cancel pressed at the first
// turn of the progress window; then as many chapters are added to a book in memory, the part of the
// load that is the model's own. Prints wall time, CPU time, peak memory, the files actually opened and
// the time per chapter, which stays flat when both grow linearly. Not run by CI.
//
//   bench_project_open [chapters ...]
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "shell/LYRDocumentServices.h"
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
    long long filesOpened = 0;
};

// Presses Cancel at the first turn of the window.
struct CancellingProgress : LYRProjectOpenProgress {
    bool turned = false;
    void open(const QString&) override {}
    void setStep(const QString&) override {}
    void setProgress(float) override {}
    void runModalTurn() override { turned = true; }
    void close() override {}
    bool isCancelled() const override { return turned; }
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

// `chapters` chapters naming `distinct` files in turn.
bool makePackage(const QString& package, int chapters, int distinct)
{
    if (!QDir().mkpath(package + QStringLiteral("/Files")) || !QDir().mkpath(package + QStringLiteral("/Images")))
        return false;
    const auto name = [](int i) { return QStringLiteral("tone %1.wav.mov").arg(i); };
    for (int i = 0; i < distinct; ++i)
        if (!writeSilence(package + QStringLiteral("/Files/") + name(i)))
            return false;
    QVariantList list;
    list.reserve(chapters);
    for (int i = 0; i < chapters; ++i)
        list.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("Chapter %1").arg(i + 1)},
                                {QStringLiteral("files"), QVariantList{name(i % distinct)}}});
    const QVariantMap dictionary{{QStringLiteral("version"), 1}, {QStringLiteral("title"), QStringLiteral("Bench")},
                                 {QStringLiteral("chapters"), list}};
    return platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), dictionary);
}

// Opens the package through the document, counting the files opened; with `cancel`, Cancel is pressed
// at once and the open must fail.
Result openPackage(const QString& package, int count, bool cancel)
{
    return bench::measureInChild<Result>([&](Result& result) {
        if (cancel)
            LYRDocumentServices::shared().makeOpenProgress = [] { return std::make_unique<CancellingProgress>(); };
        LYRAudioBookFile::setProbeObserver([&result](const QString&) { ++result.filesOpened; });
        auto project = std::make_shared<LYRAudioBookProject>();
        const bool opened = project->readFromURL(package);
        result.chapters = static_cast<long long>(project->audioBook()->chapters().size());
        return cancel ? !opened : opened && result.chapters == count;
    });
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
    std::printf("%-12s %10s %10s %10s %10s %12s %14s\n", "", "chapters", "opened", "wall s", "cpu s", "peak MiB",
                "us / chapter");
    const auto print = [](const char* what, int count, const Result& r, bool whole) {
        std::printf("%-12s %10d %10lld %10.2f %10.2f %12.1f %14.1f%s\n", what, count, r.filesOpened, r.wall, r.cpu,
                    double(r.peakKiB) / 1024, 1e6 * r.wall / count, r.ok ? "" : whole ? "  (not opened whole)" : "  (not cancelled)");
    };
    for (int count : std::as_const(counts)) {
        const QString package = work.filePath(QStringLiteral("Bench %1.lyrproj").arg(count));
        const QString spread = work.filePath(QStringLiteral("Spread %1.lyrproj").arg(count));
        const int distinct = std::min(count, 1000);
        if (!makePackage(package, count, 1) || !makePackage(spread, count, distinct)) {
            std::fprintf(stderr, "could not make the packages of %d chapters\n", count);
            return 1;
        }
        const Result r = openPackage(package, count, false);
        allOpened = allOpened && r.ok;
        print("open 1 file", count, r, true);
        const Result d = openPackage(spread, count, false);
        allOpened = allOpened && d.ok;
        print(distinct == 1000 ? "open 1000" : "open spread", count, d, true);
        const Result c = openPackage(spread, count, true);
        allOpened = allOpened && c.ok;
        print("cancelled", count, c, false);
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
        std::printf("%-12s %10d %10s %10.2f %10.2f %12.1f %14.3f\n", "add", count, "", m.wall, m.cpu,
                    double(m.peakKiB) / 1024, 1e6 * m.wall / count);
    }
    return allOpened ? 0 : 2;
}
