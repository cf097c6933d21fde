// Cost of adding files to a project: N copies of an MP3 of S seconds (default 200 × 180 s, ten hours)
// go through the add run into a new package; then the same files are exported alone, so that the
// share of the run spent in the pass-through export shows. Prints wall times and the real-time factor.
// Not run by CI; needs the ffmpeg command.
//
//   bench_adding_files [files, default 200] [seconds per file, default 180]
#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioComposition.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "shell/LYRAudioBookProject.h"
#include "foundation/TAVOPreferences.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? std::max(1, atoi(argv[1])) : 200;
    const int seconds = argc > 2 ? std::max(1, atoi(argv[2])) : 180;
    QTemporaryDir work;
    TAVOPreferences::load();

    const QString one = work.filePath(QStringLiteral("one.mp3"));
    const int made = QProcess::execute(QStringLiteral("ffmpeg"),
                                       {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                        QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                        QStringLiteral("sine=frequency=440:sample_rate=44100:duration=%1").arg(seconds),
                                        QStringLiteral("-ac"), QStringLiteral("2"), QStringLiteral("-c:a"),
                                        QStringLiteral("libmp3lame"), QStringLiteral("-b:a"), QStringLiteral("64k"), one});
    if (made != 0) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QDir().mkpath(work.filePath(QStringLiteral("in")));
    QStringList sources;
    for (int i = 0; i < files; ++i) {
        const QString path = work.filePath(QStringLiteral("in/Part %1.mp3").arg(i + 1, 3, 10, QLatin1Char('0')));
        QFile::copy(one, path);
        sources.append(path);
    }

    const QString package = work.filePath(QStringLiteral("Bench.lyrproj"));
    QDir().mkpath(package);
    auto project = std::make_shared<LYRAudioBookProject>();
    project->setFileURL(package);
    LYRAudioBookController controller(QStringLiteral("AudioBookController"));
    controller.setDocument(project.get());
    controller.setAudioBook(project->audioBook());

    QElapsedTimer timer;
    timer.start();
    const qsizetype chapters = controller.adding().addFiles(sources).size();
    const double addWall = double(timer.nsecsElapsed()) / 1e9;

    // The export alone, from the same sources, into a folder of its own.
    QDir().mkpath(work.filePath(QStringLiteral("alone")));
    timer.restart();
    for (int i = 0; i < files; ++i) {
        bool canceled = false;
        const auto composition = LYRAudioComposition::compositionWithURL(sources.at(i));
        if (composition)
            composition->flattenToFile(work.filePath(QStringLiteral("alone/%1.mov").arg(i)), &canceled);
    }
    const double exportWall = double(timer.nsecsElapsed()) / 1e9;
    const double audio = double(files) * seconds;
    std::printf("files %d, audio %.1f h, chapters %lld\n", files, audio / 3600, static_cast<long long>(chapters));
    std::printf("add run      wall %8.2f s  (%.0f x real time)\n", addWall, audio / std::max(addWall, 1e-9));
    std::printf("export alone wall %8.2f s  (%.0f %% of the add run)\n", exportWall, 100 * exportWall / std::max(addWall, 1e-9));
    return chapters == files ? 0 : 2;
}
