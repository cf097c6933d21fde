// Sources with chapter markers become one chapter per marker; the cut itself is checked on markers
// made up for the purpose.
#include "AddingFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRImportSourceFile.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"

#include <QApplication>
#include "support/DropFiles.h"

#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QUrl>

#include <QImage>
#include <QPushButton>
#include <QTest>

namespace {

using platform::ChapterMarker;
using platform::MediaTime;
using platform::MediaTimeRange;

// Exercises the adding of audio at three depths: the cutting of marker lists into pieces, direct
// calls to addFiles, and drops on the outline of a shown window. The cutting cases form a table
// run through LYRImportSourceFile::piecesFromMarkers with neither file nor controller. The other
// tests make small real sources and go through the fixture's controller, then read back chapter
// names, pictures, selection, package files or probed durations. addFiles hands its chapters back
// directly, while a drop does its work later, so the drop tests must run the event loop before
// they look at the result.
ChapterMarker marker(double start, double end, const char* title)
{
    // A range is a start and a length, so the end is converted: marker(60, 120, "Two") starts at
    // 60 and lasts 60.
    return {MediaTimeRange(MediaTime::fromSeconds(start, 1000), MediaTime::fromSeconds(end - start, 1000)),
            QString::fromUtf8(title)};
}

// One row of the table: the markers, the window from start to stop that is cut out of them, and
// the expected result. names runs parallel to pieces, one name for each piece in the same order.
struct CutCase {
    const char* name;
    QList<ChapterMarker> markers;
    double start, stop;
    // Each pair is a start and an end, not a start and a length.
    QList<std::pair<double, double>> pieces; // seconds
    QStringList names;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CutCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const CutCase& c, std::ostream* os)
{
    *os << c.name;
}

class MarkerCutTest : public ::testing::TestWithParam<CutCase> {};

TEST_P(MarkerCutTest, GivesThePiecesOfTheWindow)
{
    const CutCase& c = GetParam();
    const QList<LYRImportPiece> pieces =
        LYRImportSourceFile::piecesFromMarkers(c.markers, c.start, c.stop, 600, QStringLiteral("Book"));
    // Must be an ASSERT: the loop indexes c.pieces by the size of the actual result, and a surplus
    // piece would read past its end.
    ASSERT_EQ(pieces.size(), c.pieces.size());
    for (qsizetype i = 0; i < pieces.size(); ++i) {
        EXPECT_NEAR(pieces[i].duration.start.seconds(), c.pieces[i].first, 0.002) << i;
        EXPECT_NEAR(pieces[i].duration.end().seconds(), c.pieces[i].second, 0.002) << i;
        EXPECT_EQ(pieces[i].chapterName, c.names.value(i)) << i;
    }
}

// The first marker lasts only 0.05 seconds, too short for a piece of its own. It is merged into
// "One", which then covers 0 to 60 and keeps its own name.
const QList<ChapterMarker> kShortFirst = {marker(0, 0.05, "Tiny"), marker(0.05, 60, "One"), marker(60, 120, "Two")};

// In "window" the range 30 to 90 trims "One" to 30–60 and "Two" to 60–90, and "Tiny" falls outside
// altogether. A short marker at the end goes the other way: "C" at 19.95–20 extends "B" to 20, and
// the name "B" stays. The case names become part of the test names, so they must be unique and
// hold only letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(
    Markers, MarkerCutTest,
    ::testing::Values(
        CutCase{"shortFirstMarkerJoinsTheNext", kShortFirst, 0, 120, {{0, 60}, {60, 120}}, {QStringLiteral("One"), QStringLiteral("Two")}},
        CutCase{"window", kShortFirst, 30, 90, {{30, 60}, {60, 90}}, {QStringLiteral("One"), QStringLiteral("Two")}},
        CutCase{"untitledMarkerIsNumbered", {marker(0, 10, ""), marker(10, 20, "")}, 0, 20, {{0, 10}, {10, 20}},
                {QStringLiteral("Book 1"), QStringLiteral("Book 2")}},
        CutCase{"shortLastMarkerJoinsTheOneBefore", {marker(0, 10, "A"), marker(10, 19.95, "B"), marker(19.95, 20, "C")}, 0, 20,
                {{0, 10}, {10, 20}}, {QStringLiteral("A"), QStringLiteral("B")}},
        CutCase{"noMarkers", {}, 0, 20, {}, {}}),
    [](const ::testing::TestParamInfo<CutCase>& p) { return std::string(p.param.name); });

class AddChaptersTest : public AddingTest {
protected:
    // Chapters 0–0.5 "Opening", 0.5–1.0 "Middle", 1.0–1.5 "Closing", and a cover picture.
    QString chaptered(const QString& name, const QStringList& codec)
    {
        // The name is fixed, as is that of the cover, so a second call within one folder
        // overwrites both files.
        const QString meta = dir.path() + QStringLiteral("/meta.txt");
        QFile file(meta);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(";FFMETADATA1\ntitle=Chaptered\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=500\ntitle=Opening\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=500\nEND=1000\ntitle=Middle\n"
                   "[CHAPTER]\nTIMEBASE=1/1000\nSTART=1000\nEND=1500\ntitle=Closing\n");
        // QFile buffers its writes; closing puts the text on disk before the encoder reads it.
        file.close();
        const QString cover = dir.path() + QStringLiteral("/cover.png");
        QImage image(32, 32, QImage::Format_RGB32);
        image.fill(Qt::red);
        EXPECT_TRUE(image.save(cover));
        // Inputs count from 0: the tone itself is 0, the metadata file 1 and the cover 2. Hence
        // 0:a for the sound, 2:v for the picture and 1 for the chapters; another -i placed before
        // these would shift the numbers. attached_pic marks the picture as a cover instead of an
        // ordinary video track.
        return tone(name, QStringList{QStringLiteral("-i"), meta, QStringLiteral("-i"), cover, QStringLiteral("-map"),
                                      QStringLiteral("0:a"), QStringLiteral("-map"), QStringLiteral("2:v"),
                                      QStringLiteral("-map_chapters"), QStringLiteral("1"), QStringLiteral("-disposition:v"),
                                      QStringLiteral("attached_pic")} + codec);
    }
};

TEST_F(AddChaptersTest, AnM4BWithChaptersBecomesOneChapterPerMarker)
{
    // The explicit -f mp4 overrides the container ffmpeg would choose from the .m4b extension.
    const QString path = chaptered(QStringLiteral("book.m4b"), {QStringLiteral("-c:a"), QStringLiteral("aac"), QStringLiteral("-c:v"),
                                                                 QStringLiteral("png"), QStringLiteral("-f"), QStringLiteral("mp4")});
    // The caller's name has to lose against the marker titles, as the checks on "Opening" and
    // "Closing" show.
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path}, {}, {QStringLiteral("Ignored")}, {}, -1);
    ASSERT_EQ(chapters.size(), 3) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(chapters[0]->name(), QStringLiteral("Opening"));
    EXPECT_EQ(chapters[2]->name(), QStringLiteral("Closing"));
    // Three pieces of 0.5 seconds add up to 1.5. Had each chapter received the whole book, the sum
    // would be 4.5.
    double total = 0;
    for (const LYRAudioBookChapterPtr& c : chapters)
        total += Ffprobe::formatDuration(Ffprobe::probe(c->files().first()->absoluteFilePath()));
    EXPECT_NEAR(total, 1.5, 0.1);
    // The expected list is in name order, where a space sorts before a dot, and not in chapter
    // order.
    EXPECT_EQ(filesInPackage().filter(QStringLiteral("Files/")), QStringList({QStringLiteral("Files/book 1.mov"), QStringLiteral("Files/book 2.mov"),
                                             QStringLiteral("Files/book.mov")}));
}

TEST_F(AddChaptersTest, AnMP3WithID3ChaptersAndAPictureBecomesOneChapterPerMarker)
{
    const QString path = chaptered(QStringLiteral("book.mp3"), {QStringLiteral("-c:a"), QStringLiteral("libmp3lame"), QStringLiteral("-c:v"),
                                                                 QStringLiteral("png"), QStringLiteral("-id3v2_version"), QStringLiteral("3")});
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    ASSERT_EQ(chapters.size(), 3) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_EQ(chapters[0]->name(), QStringLiteral("Opening"));
    EXPECT_EQ(chapters[2]->name(), QStringLiteral("Closing"));
    EXPECT_FALSE(chapters[0]->image().isNull());
}

TEST_F(AddChaptersTest, ASingleSourceTakesTheCallersNameAndTimeRange)
{
    const QString path = tone(QStringLiteral("plain.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")}, 2.0);
    const QVariantMap range{{QStringLiteral("start"), 0.5}, {QStringLiteral("stop"), 1.5}, {QStringLiteral("duration"), 4.0}};
    const QList<LYRAudioBookChapterPtr> chapters =
        controller->adding().addFiles({path}, {range}, {QStringLiteral("Named")}, {QString()}, -1);
    ASSERT_EQ(chapters.size(), 1);
    // With no markers in the source, the caller's name is used, unlike in the M4B test above.
    EXPECT_EQ(chapters[0]->name(), QStringLiteral("Named"));
    // "duration" 4 for a file of 2 seconds halves start and stop: 0.25 to 0.75.
    EXPECT_NEAR(Ffprobe::formatDuration(Ffprobe::probe(chapters[0]->files().first()->absoluteFilePath())), 0.5, 0.06);
}

TEST_F(AddChaptersTest, AFileDroppedOnTheWindowsOutlineBecomesAChapter)
{
    const QString path = tone(QStringLiteral("dropped.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    controller->window()->show();
    auto* outline = controller->window()->findChild<TAVOOutlineView*>();
    ASSERT_TRUE(outline);
    ASSERT_TRUE(dropFiles(outline->viewport(), outline->viewport()->rect().center(), {path}));
    // The add run starts on a later turn of the event loop.
    QElapsedTimer waited;
    waited.start();
    // Ends at the first chapter name or after 10 seconds, so an add that never happens fails the
    // check below, with the collected errors, instead of hanging.
    while (chapterNames().isEmpty() && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(chapterNames(), QStringList(QStringLiteral("dropped"))) << errorNames().join(QLatin1Char(',')).toStdString();
    EXPECT_TRUE(filesInPackage().contains(QStringLiteral("Files/dropped.mov")));
}

// Files dragged in from another program: once added, the new rows are selected in the focused outline
// of the active window, so that the arrow keys and Delete act on them at once, as after Add Files.
TEST_F(AddChaptersTest, AfterADropFromAnotherProgramTheOutlineHasTheKeyboard)
{
    const QStringList paths = {tone(QStringLiteral("one.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")}),
                               tone(QStringLiteral("two.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")})};
    TAVOWindow* window = controller->window();
    Ui::AudioBookController* ui = controller->ui();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    LYRPageSegmentedControl* pages = ui->window_Navigation_Segmented;
    // QTest delivers a click straight to the widget it is given, so the child under the middle of
    // the tab is looked up first.
    QTest::mouseClick(pages->childAt(pages->tabRect(int(LYRAudioBookController::ChaptersPage)).center()), Qt::LeftButton);
    ASSERT_EQ(controller->currentView(), LYRAudioBookController::ChaptersPage);
    // The user was last on the Next button; then another program's window came to the front.
    ui->window_Navigation_Next_Button->setFocus();
    QWidget other;
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    // The other window must really be active before the drop; otherwise the project window could
    // still be in front and the later checks would prove nothing.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

    TAVOOutlineView* outline = ui->window_AudioBook_Outline;
    ASSERT_TRUE(dropFiles(outline->viewport(), outline->viewport()->rect().center(), paths));
    QElapsedTimer waited;
    waited.start();
    // Both names being present is not enough: the wait also lasts until the controller stops
    // running, since selection and focus are checked next.
    while ((chapterNames().size() < 2 || controller->isRunning()) && waited.elapsed() < 10000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(chapterNames(), QStringList({QStringLiteral("one"), QStringLiteral("two")})) << errorNames().join(u',').toStdString();
    EXPECT_TRUE(QTest::qWaitForWindowActive(window)) << "the project window stayed behind";
    EXPECT_EQ(outline->selectedRows(), QList<int>({0, 1}));
    // keyClick sends its key to the outline whether or not it has the focus, so the focus needs
    // this check of its own. It would fail if the window came forward with the Next button still
    // focused.
    ASSERT_EQ(QApplication::focusWidget(), outline) << "the keyboard went nowhere";
    // Down reduces the selection of rows 0 and 1 to row 1 alone.
    QTest::keyClick(outline, Qt::Key_Down);
    EXPECT_EQ(outline->selectedRows(), QList<int>{1}) << "Down did not move the selection";
}

} // namespace
