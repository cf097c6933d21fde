// Cost of the chapter commands in a big book, through the project window's own paths offscreen: a
// package of N one-file chapters (hard links of one short WAV) is opened, its window shown on the
// Chapters page, and then Select All (the outline's key), Join of every chapter, Split of the joined
// chapter, Rename of every chapter (the rename window answered OK), a move of a tenth of the chapters
// by the drag's move path, one repaint of the outline, a save after one name edited in place and the
// Right arrow with every chapter selected run one after the other. Prints each one's wall and CPU time
// at each size and the ratio of the last size's wall time to the first's, beside the ratio of the
// sizes: a command that grows in step with the book shows about the same ratio. Offscreen each size
// runs in a process of its own (in this one with BENCH_IN_PROCESS set, for a debugger, and always on a
// real display); BENCH_SCREENSHOT=FILE%1.png saves the window after the Split, %1 the size. Not run by
// CI; needs the ffmpeg command.
//
//   bench_chapter_commands [chapters ...]     (default 1000 10000)
#include "ChildMeasure.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "foundation/TAVOPreferences.h"
#include "platform/core/PropertyList.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"
#include "projectwindow/LYRChapterRenameController.h"
#include "projectwindow/LYRProjectWindowFactory.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QDir>
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

enum Phase { SelectAll, JoinAll, Split, RenameAll, MoveTenth, Repaint, SaveOne, ExpandAll, PhaseCount };
const char* const kPhaseNames[PhaseCount] = {"Select All", "Join all", "Split", "Rename all", "move a tenth",
                                             "repaint", "save one change", "expand all"};

struct Result {
    bool ok = false;
    double wall = 0, cpu = 0;
    long peakKiB = 0;
    double phaseWall[PhaseCount] = {};
    double phaseCpu[PhaseCount] = {};
    char failure[160] = {};
};

bool makeTone(const QString& path)
{
    return QProcess::execute(QStringLiteral("ffmpeg"),
                             {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                              QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                              QStringLiteral("sine=frequency=440:sample_rate=8000:duration=0.25"), QStringLiteral("-ac"),
                              QStringLiteral("1"), QStringLiteral("-f"), QStringLiteral("wav"), path})
        == 0;
}

// N chapters "Chapter i", each of one file "tone i.mov", every file a hard link of the one tone.
bool makePackage(const QString& package, const QString& tone, int chapters)
{
    if (!QDir().mkpath(package + QStringLiteral("/Files")))
        return false;
    QVariantList list;
    list.reserve(chapters);
    for (int i = 0; i < chapters; ++i) {
        const QString name = QStringLiteral("tone %1.mov").arg(i + 1, 5, 10, QLatin1Char('0'));
        if (::link(QFile::encodeName(tone).constData(), QFile::encodeName(package + QStringLiteral("/Files/") + name).constData()) != 0
            && !QFile::copy(tone, package + QStringLiteral("/Files/") + name))
            return false;
        list.append(QVariantMap{{QStringLiteral("name"), QStringLiteral("Chapter %1").arg(i + 1)},
                                {QStringLiteral("files"), QVariantList{name}}});
    }
    const QVariantMap dictionary{{QStringLiteral("version"), 1}, {QStringLiteral("title"), QStringLiteral("Bench")},
                                 {QStringLiteral("chapters"), list}};
    return platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"), dictionary);
}

// Processes events until the condition holds, for at most a minute.
bool settle(const std::function<bool()>& condition)
{
    QElapsedTimer bound;
    bound.start();
    while (!condition()) {
        if (bound.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class Session {
public:
    Session(Result& result, const QString& package) : m_result(result), m_package(package) {}

    bool run(int count)
    {
        m_project = std::make_shared<LYRAudioBookProject>();
        if (!m_project->readFromURL(m_package) || int(m_project->audioBook()->chapters().size()) != count)
            return fail("the package did not open whole");
        m_project->makeWindowControllers();
        m_controller = LYRAudioBookController::of(m_project);
        m_window = m_controller->window();
        m_window->show();
        m_window->activateWindow();
        if (!settle([this] { return m_window->isActiveWindow(); }))
            return fail("the window did not become active");
        for (QAction* item : m_controller->viewMenu()->actions())
            if (LYRAudioBookMenus::tagOf(item) == LYRAudioBookController::ChaptersPage)
                m_controller->window_Navigation_Menu(item);
        m_outline = m_window->findChild<TAVOOutlineView*>(QStringLiteral("window_AudioBook_Outline"));
        if (!m_outline || m_controller->currentView() != LYRAudioBookController::ChaptersPage)
            return fail("the Chapters page did not show");
        settle([this] { return m_outline->hasFocus(); });
        LYRAudioBookOutlineModel* model = m_controller->outlineModel();
        const auto book = m_project->audioBook();

        timed(SelectAll, [this] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
            QCoreApplication::sendEvent(m_outline, &key);
        });
        if (int(m_outline->selectedRows().size()) != count)
            return fail("Select All did not select every chapter");

        timed(JoinAll, [this] { command(LYRAudioBookMenus::Join); });
        if (book->chapters().size() != 1 || int(book->chapters().first()->files().size()) != count)
            return fail("Join did not make one chapter of every file");

        timed(Split, [this] { command(LYRAudioBookMenus::Split); });
        if (int(book->chapters().size()) != count || int(m_outline->selectedRows().size()) != count)
            return fail("Split did not give every file its chapter, selected");
        if (const QString path = qEnvironmentVariable("BENCH_SCREENSHOT"); !path.isEmpty())
            m_window->grab().save(path.arg(count));

        book->setChapterRenamingOptions(
            QVariantMap{{LYRChapterRenameFormatKey, QStringLiteral("Part %c#")}, {LYRChapterRenameNumbersStartKey, 1}});
        LYRChapterRenameController* rename = LYRChapterRenameController::sharedController();
        if (!rename)
            return fail("no rename window");
        // OK, as soon as the window is up.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, rename, [rename, &answer] {
            if (!rename->window()->isVisible())
                return;
            answer.stop();
            if (auto* ok = rename->window()->findChild<QPushButton*>(QStringLiteral("OK_Button")))
                ok->click();
        });
        timed(RenameAll, [&] {
            answer.start(1);
            command(LYRAudioBookMenus::Rename);
        });
        answer.stop();
        if (book->chapters().last()->name() != QStringLiteral("Part %1").arg(count))
            return fail("Rename did not number every chapter");

        // The first tenth, dropped between the chapters at the middle of the book.
        const int tenth = std::max(1, count / 10);
        QItemSelection first(model->index(0, 0), model->index(tenth - 1, LYRAudioBookOutlineModel::ColumnCount - 1));
        m_outline->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect);
        const LYRAudioBookChapter* firstMoved = book->chapters().first().get();
        bool dropped = false;
        timed(MoveTenth, [&] {
            QModelIndexList items;
            for (int row : m_outline->selectedRows())
                items.append(m_outline->itemAtRow(row));
            QMimeData data;
            TAVOOutlineViewDataSource* source = m_outline->dataSource();
            TAVOOutlineDropTarget target{QModelIndex(), count / 2};
            dropped = source->outlineViewWriteItems(m_outline, items, &data)
                && source->outlineViewValidateDrop(m_outline, &data, true, Qt::NoModifier, target) != Qt::IgnoreAction
                && source->outlineViewAcceptDrop(m_outline, &data, true, Qt::NoModifier, target);
        });
        if (!dropped || book->chapters().at(count / 2 - tenth).get() != firstMoved)
            return fail("the drop did not move the first tenth to the middle");

        timed(Repaint, [this] { m_outline->viewport()->repaint(); });

        timed(SaveOne, [&] {
            model->setData(model->index(0, LYRAudioBookOutlineModel::NameColumn), QStringLiteral("Edited"));
            m_project->saveDocument();
        });
        if (m_project->isDocumentEdited())
            return fail("the save did not take");

        // Right arrow with every chapter selected.
        m_outline->selectAll();
        timed(ExpandAll, [this] {
            QKeyEvent key(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
            QCoreApplication::sendEvent(m_outline, &key);
        });
        if (m_outline->numberOfRows() != 2 * count)
            return fail("the Right arrow did not expand every chapter");
        m_project->removeWindowController();
        m_project.reset();
        return true;
    }

private:
    // A command of the Audiobook menu, as its button or menu item gives it.
    void command(qint64 tag)
    {
        m_controller->commands().command(tag)->trigger();
    }

    // The phase and the events it leaves for the event loop (the outline's delayed layout).
    void timed(Phase phase, const std::function<void()>& work)
    {
        QCoreApplication::processEvents();
        const double cpu0 = bench::cpuSeconds(RUSAGE_SELF);
        QElapsedTimer timer;
        timer.start();
        work();
        QCoreApplication::processEvents();
        m_result.phaseWall[phase] = double(timer.nsecsElapsed()) / 1e9;
        m_result.phaseCpu[phase] = bench::cpuSeconds(RUSAGE_SELF) - cpu0;
    }

    bool fail(const char* why)
    {
        std::snprintf(m_result.failure, sizeof m_result.failure, "%s", why);
        return false;
    }

    Result& m_result;
    QString m_package;
    std::shared_ptr<LYRAudioBookProject> m_project;
    LYRAudioBookController* m_controller = nullptr;
    TAVOWindow* m_window = nullptr;
    TAVOOutlineView* m_outline = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The Remove question and the rename window run in the program's own modal sessions.
    TAVOApplication app(argc, argv);
    TAVOPreferences::load();
    LYRRegisterProjectWindowFactory();
    QList<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.append(std::max(10, atoi(argv[i])));
    if (counts.isEmpty())
        counts = {1000, 10000};

    QTemporaryDir work;
    const QString tone = work.filePath(QStringLiteral("tone.wav"));
    if (!makeTone(tone)) {
        std::fprintf(stderr, "ffmpeg failed\n");
        return 1;
    }
    QList<Result> results;
    bool allOk = true;
    for (int count : std::as_const(counts)) {
        const QString package = work.filePath(QStringLiteral("Bench %1.lyrproj").arg(count));
        if (!makePackage(package, tone, count)) {
            std::fprintf(stderr, "could not make the package of %d chapters\n", count);
            return 1;
        }
        const auto session = [&](Result& result) { return Session(result, package).run(count); };
        Result r;
        // A child cannot share its parent's connection to a display server.
        if (qEnvironmentVariableIsSet("BENCH_IN_PROCESS") || QGuiApplication::platformName() != QLatin1String("offscreen"))
            r.ok = session(r);
        else
            r = bench::measureInChild<Result>(session);
        if (!r.ok)
            std::fprintf(stderr, "%d chapters: %s\n", count, r.failure[0] ? r.failure : "the run ended early");
        allOk = allOk && r.ok;
        results.append(r);
        QDir(package).removeRecursively();
    }

    std::printf("%-16s", "");
    for (int count : std::as_const(counts))
        std::printf("  %9d: wall s   cpu s", count);
    std::printf("   wall ratio (sizes %.0f)\n", double(counts.last()) / counts.first());
    for (int phase = 0; phase < PhaseCount; ++phase) {
        std::printf("%-16s", kPhaseNames[phase]);
        for (const Result& r : std::as_const(results))
            std::printf("  %19.3f %7.3f", r.phaseWall[phase], r.phaseCpu[phase]);
        const double first = results.first().phaseWall[phase], last = results.last().phaseWall[phase];
        if (results.size() > 1 && first > 0)
            std::printf("   %10.1f", last / first);
        std::printf("\n");
    }
    return allOk ? 0 : 2;
}
