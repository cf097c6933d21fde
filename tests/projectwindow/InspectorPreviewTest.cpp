// The inspector's audio preview into a recording audio output: what it plays, how its skip buttons move
// the outline's selection, Space in the outline, and what it says when it cannot play.
#include "InspectorFixtures.h"

#include "projectwindow/LYRAudioBookController.h"

#include <QFile>

namespace {

// Puts two things under the tests' control: the audio output, which records what it is given, and
// the time the inspector reads, which moves when m_now is changed.
class InspectorPreview : public InspectorTest {
protected:
    void SetUp() override
    {
        InspectorTest::SetUp();
        openChapters();
        // The clock reads m_now at each call, so a later change to it is seen by a preview that is
        // already running.
        inspector->setClock([this] { return m_now; });
    }
    QStringList selectedNames() const
    {
        QStringList names;
        // An item without a chapter is taken to be a file.
        for (const LYRAudioBookInspector::Item& item : inspector->selection())
            names.append(item.chapter ? item.chapter->name() : item.file->name());
        return names;
    }
    // Starts the preview of the single selected item and lets `seconds` pass on the inspector's clock.
    void previewFor(const QString& name, int seconds)
    {
        selectNames({name});
        sink.record->capacity = 0; // holds the preview: nothing drains, so it keeps playing
        // Files and chapters have separate panes with their own buttons, so the pane shown after
        // the selection decides which one is clicked.
        QToolButton* button = inspector->currentPane() == pane->file_View ? pane->file_Preview_Button : pane->chapter_Preview_Button;
        QTest::mouseClick(button, Qt::LeftButton);
        // A failed ASSERT leaves just this helper, not the test that called it.
        ASSERT_TRUE(inspector->isPreviewing()) << inspector->message().toStdString();
        // No real time passes: the inspector just finds its clock this much later when it next
        // asks.
        m_now = m_now.addSecs(seconds);
    }
    QToolButton* backward() const { return inspector->currentPane() == pane->file_View ? pane->file_Backward_Button : pane->chapter_Backward_Button; }
    QToolButton* forward() const { return inspector->currentPane() == pane->file_View ? pane->file_Forward_Button : pane->chapter_Forward_Button; }

    // As a member it is in place before SetUp() opens the window, and it goes away with the
    // fixture.
    ScopedFakeAudioSink sink;
    QDateTime m_now = QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC);
};

TEST_F(InspectorPreview, AChaptersPreviewPlaysEveryFrameOfItsFilesAndEnds)
{
    selectNames({QStringLiteral("Chapter 1")});
    // Kept from before the start, to check at the end that the button has returned to its idle
    // state by itself.
    const QString idle = pane->chapter_Preview_Button->toolTip();
    QTest::mouseClick(pane->chapter_Preview_Button, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !inspector->isPreviewing(); }));
    // 1 s and 2 s at 8000 Hz, mono, in order: the first file's tone, then the second's.
    EXPECT_EQ(sink.record->sampleRate, 8000);
    // (1 + 2) s at 8000 frames a second makes 24000. With one channel, frames and samples are the
    // same number.
    ASSERT_EQ(sink.record->frames(), 24000);
    const LYRAudioBookChapterPtr chapter = chapterNamed(QStringLiteral("Chapter 1"));
    // The expected samples are decoded separately from the same files and joined in file order, so
    // a swapped, cut or repeated file shows up as a difference.
    QVector<float> expected = Ffprobe::decodedSamples(chapter->files().at(0)->absoluteFilePath(), 8000, 1);
    expected += Ffprobe::decodedSamples(chapter->files().at(1)->absoluteFilePath(), 8000, 1);
    // Must be an ASSERT, since the loop below uses one length to index both lists.
    ASSERT_EQ(expected.size(), sink.record->samples.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(sink.record->samples.at(i), expected.at(i), 1e-6) << "first difference at frame " << i;
    EXPECT_EQ(pane->chapter_Preview_Button->toolTip(), idle);
}

TEST_F(InspectorPreview, TheButtonStopsWhatItStartedAndSpaceInTheOutlineToggles)
{
    previewFor(QStringLiteral("c3f1"), 0);
    EXPECT_EQ(pane->file_Preview_Button->toolTip(), QStringLiteral("Stop"));
    QTest::mouseClick(pane->file_Preview_Button, Qt::LeftButton);
    EXPECT_FALSE(inspector->isPreviewing());
    EXPECT_EQ(pane->file_Preview_Button->toolTip(), QStringLiteral("Play"));

    // As a click leaves it: the row selected and current.
    TAVOOutlineView* outline = ui->window_AudioBook_Outline;
    outline->selectRows(outline->selectedRows());
    outline->setFocus();
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_TRUE(inspector->isPreviewing());
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_FALSE(inspector->isPreviewing());
}

TEST_F(InspectorPreview, ANewSelectionStopsThePreview)
{
    previewFor(QStringLiteral("Chapter 2"), 0);
    selectNames({QStringLiteral("Chapter 3")});
    EXPECT_FALSE(inspector->isPreviewing());
}

// One click on a skip button: what is previewed, for how long, in which direction, and what must
// be selected afterwards.
struct SkipCase {
    const char* label;
    const char* previewed;
    int secondsIn;
    bool forward;
    const char* selectedAfter; // the single row selected afterwards
    // When false, the number of starts is not checked.
    bool restarted;            // the same item started again from its beginning
};

void PrintTo(const SkipCase& c, std::ostream* os) { *os << c.label; }

// InspectorPreview is already a GoogleTest fixture, so just the parameter interface is added.
// TestWithParam would bring in a second Test base.
class InspectorSkips : public InspectorPreview, public ::testing::WithParamInterface<SkipCase> {};

TEST_P(InspectorSkips, SkipsRestartOrMoveToTheNeighbouringRowAndKeepPreviewing)
{
    const SkipCase& c = GetParam();
    previewFor(QString::fromUtf8(c.previewed), c.secondsIn);
    // Counted after the preview has begun, so a restart shows as exactly one more.
    const int starts = sink.record->starts;
    QTest::mouseClick(c.forward ? forward() : backward(), Qt::LeftButton);
    // The skip reaches the window a moment after the click.
    waitUntil([&] { return selectedNames() != QStringList{QString::fromUtf8(c.previewed)}; }, 300);
    // Where the selection is expected to stay, the wait above runs its full 300 ms and its result
    // is ignored, so this line is what decides.
    EXPECT_EQ(selectedNames(), QStringList{QString::fromUtf8(c.selectedAfter)});
    EXPECT_TRUE(inspector->isPreviewing());
    if (c.restarted) {
        EXPECT_EQ(sink.record->starts, starts + 1);
    }
}

// The outline is expanded, so the rows run Chapter 1, c1f1, c1f2, Chapter 2, c2f1 and so on. Up
// from Chapter 2 is therefore c1f2, and down is c2f1. Two seconds in, back moves up a row, while
// five seconds in it restarts; the first row has nothing above it and restarts even at two.
INSTANTIATE_TEST_SUITE_P(Cases, InspectorSkips, ::testing::Values(
    SkipCase{"backTwoSecondsIntoTheFirstChapterRestarts", "Chapter 1", 2, false, "Chapter 1", true},
    SkipCase{"backTwoSecondsIntoTheSecondChapterGoesUp", "Chapter 2", 2, false, "c1f2", false},
    SkipCase{"backFiveSecondsIntoAnyRestarts", "Chapter 2", 5, false, "Chapter 2", true},
    SkipCase{"backFromAFileGoesUp", "c2f2", 1, false, "c2f1", false},
    SkipCase{"forwardGoesDown", "Chapter 2", 1, true, "c2f1", false},
    SkipCase{"forwardOnTheLastRowKeepsPlaying", "c4f2", 1, true, "c4f2", false}),
    [](const ::testing::TestParamInfo<SkipCase>& param) { return std::string(param.param.label); });

TEST_F(InspectorPreview, WithoutAnAudioOutputThePaneSaysSoAndNothingHangs)
{
    // Set before the click, so the preview's first attempt to start is the one refused.
    sink.record->refuseStart = true;
    selectNames({QStringLiteral("Chapter 2")});
    QTest::mouseClick(pane->chapter_Preview_Button, Qt::LeftButton);
    EXPECT_FALSE(inspector->isPreviewing());
    EXPECT_EQ(inspector->message(), QStringLiteral("No audio output device is available, so the preview cannot play."));
    EXPECT_TRUE(pane->inspector_Message_Field->isVisibleTo(inspector));
    EXPECT_EQ(pane->chapter_Preview_Button->toolTip(), QStringLiteral("Play"));
}

TEST_F(InspectorPreview, AFileThatHasGoneMissingSaysSo)
{
    const LYRAudioBookFilePtr file = chapterNamed(QStringLiteral("Chapter 3"))->files().first();
    // Removed before the row is selected, while the book still lists the file.
    ASSERT_TRUE(QFile::remove(file->absoluteFilePath()));
    selectNames({QStringLiteral("c3f1")});
    QTest::mouseClick(pane->file_Preview_Button, Qt::LeftButton);
    EXPECT_FALSE(inspector->isPreviewing());
    EXPECT_EQ(inspector->message(), QStringLiteral("The file “c3f1” is missing, so it cannot be played."));

    // In a chapter, the missing file is left out and named; the others play.
    const LYRAudioBookFilePtr second = chapterNamed(QStringLiteral("Chapter 1"))->files().at(1);
    ASSERT_TRUE(QFile::remove(second->absoluteFilePath()));
    selectNames({QStringLiteral("Chapter 1")});
    QTest::mouseClick(pane->chapter_Preview_Button, Qt::LeftButton);
    EXPECT_TRUE(inspector->message().contains(QStringLiteral("“c1f2” is missing or cannot be read"))) << inspector->message().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !inspector->isPreviewing(); }));
    // Just c1f1 is heard, 1 s at 8000 frames a second; the 2 s of c1f2 add neither sound nor
    // silence.
    EXPECT_EQ(sink.record->frames(), 8000);
}

TEST_F(InspectorPreview, LeavingTheChaptersPageStopsThePreview)
{
    // The sink holds the preview open, so it cannot have ended by itself before the page changes.
    previewFor(QStringLiteral("Chapter 2"), 0);
    clickPage(LYRAudioBookController::CoverPage);
    EXPECT_FALSE(inspector->isPreviewing());
}

} // namespace
