// The details pane under the outline: which pane shows for a selection and what it says, and the chapter
// name edited there, through the real widgets of the project window.
#include "InspectorFixtures.h"

#include "projectwindow/LYRAudioBookController.h"

#include <QScreen>
#include <cmath>
#include <QSignalSpy>

namespace {

struct PaneCase {
    const char* label;
    QStringList selected;
    const char* pane;      // object name of the pane shown
    QStringList fields;    // object name = expected text
};

void PrintTo(const PaneCase& c, std::ostream* os) { *os << c.label; }

class InspectorPanes : public InspectorTest, public ::testing::WithParamInterface<PaneCase> {};

TEST_P(InspectorPanes, TheSelectionShowsItsPaneAtOnce)
{
    const PaneCase& c = GetParam();
    openChapters();
    selectNames(c.selected);
    // No turn of the event loop: the pane follows the selection's own signal.
    ASSERT_TRUE(inspector->currentPane());
    EXPECT_EQ(inspector->currentPane()->objectName(), QString::fromLatin1(c.pane));
    for (const QString& field : c.fields) {
        const QString name = field.section(QLatin1Char('='), 0, 0);
        const QString expected = field.section(QLatin1Char('='), 1);
        QWidget* widget = inspector->findChild<QWidget*>(name);
        ASSERT_TRUE(widget) << name.toStdString();
        EXPECT_EQ(widget->property("text").toString(), expected) << name.toStdString();
        EXPECT_TRUE(widget->isVisibleTo(inspector)) << name.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Selections, InspectorPanes, ::testing::Values(
    PaneCase{"nothing", {}, "nothing_View", {QStringLiteral("nothing_Label=No Selection")}},
    PaneCase{"oneChapter", {QStringLiteral("Chapter 1")}, "chapter_View",
             {QStringLiteral("chapter_Name_Field=Chapter 1"), QStringLiteral("chapter_Length_Field=3 seconds"),
              QStringLiteral("chapter_Files_Field=2")}},
    PaneCase{"severalChapters", {QStringLiteral("Chapter 1"), QStringLiteral("Chapter 3")}, "chapters_View",
             {QStringLiteral("chapters_Chapters_Field=2"), QStringLiteral("chapters_Files_Field=3"),
              QStringLiteral("chapters_Length_Field=7 seconds")}},
    PaneCase{"oneFile", {QStringLiteral("c1f2")}, "file_View",
             {QStringLiteral("file_Length_Field=2 seconds"), QStringLiteral("file_Chapter_Field=Chapter 1")}},
    PaneCase{"severalFiles", {QStringLiteral("c1f2"), QStringLiteral("c3f1")}, "files_View",
             {QStringLiteral("files_Files_Field=2"), QStringLiteral("files_Length_Field=6 seconds")}},
    // A chapter selected with one of its own files counts its files once.
    PaneCase{"chapterWithItsFile", {QStringLiteral("Chapter 1"), QStringLiteral("c1f1")}, "mixed_View",
             {QStringLiteral("mixed_Chapters_Field=1"), QStringLiteral("mixed_Files_Field=2"),
              QStringLiteral("mixed_Length_Field=3 seconds")}},
    PaneCase{"chapterWithAnotherFile", {QStringLiteral("Chapter 1"), QStringLiteral("c3f1")}, "mixed_View",
             {QStringLiteral("mixed_Chapters_Field=1"), QStringLiteral("mixed_Files_Field=3"),
              QStringLiteral("mixed_Length_Field=7 seconds")}}),
    [](const ::testing::TestParamInfo<PaneCase>& param) { return std::string(param.param.label); });

// The chapter's empty image well reads as a place to drop a picture, as the cover's does: its dashed
// frame goes all round it, corners included, with several dashes a side, and its text stands clear of
// the frame.
TEST_F(InspectorTest, TheEmptyChapterWellHasAWholeFrameAndRoomInside)
{
    openChapters();
    selectNames({QStringLiteral("Chapter 1")});
    const TAVOImageView* well = pane->chapter_Art_View;
    ASSERT_TRUE(well->isVisible());
    ASSERT_TRUE(well->image().isNull());
    const QImage border = well->defaultImageBorder().convertToFormat(QImage::Format_ARGB32);
    const double ratio = border.devicePixelRatio();
    const auto inked = [&](double x, double y) { return qAlpha(border.pixel(int(x * ratio), int(y * ratio))) > 0; };
    const int w = well->width(), h = well->height();
    // The rounded corners: a point on each corner's arc, halfway round it.
    const double radius = std::min(std::trunc(std::min(w, h) * 0.125), 16.0);
    const double in = 2 + radius - radius * std::sqrt(0.5);
    for (const auto& [x, y] : {std::pair{in, in}, {w - in, in}, {in, h - in}, {w - in, h - in}})
        EXPECT_TRUE(inked(x, y)) << "no corner at " << x << "," << y;
    // Dashes along the top and the left side.
    const auto dashes = [&](int length, bool alongTop) {
        int count = 0;
        bool previous = false;
        for (int i = 0; i < length; ++i) {
            const bool on = alongTop ? inked(i, 3) : inked(3, i);
            count += on && !previous;
            previous = on;
        }
        return count;
    };
    EXPECT_GE(dashes(w, true), 4) << "too few dashes along the top";
    EXPECT_GE(dashes(h, false), 4) << "too few dashes down the side";
    // The text keeps clear of the frame's inner edge (5 in) by three times the frame's thickness.
    const QImage drawn = well->defaultImage().convertToFormat(QImage::Format_ARGB32);
    const QRect clear = QRect(QPoint(), well->size()).adjusted(14, 14, -14, -14);
    int ink = 0, near = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) == border.pixel(x, y))
                continue;
            ++ink;
            near += !clear.contains(QPoint(int(x / ratio), int(y / ratio)));
        }
    EXPECT_GT(ink, 30) << "no text drawn";
    EXPECT_EQ(near, 0) << "text pixels against the frame";
}

TEST_F(InspectorTest, TheFilePaneNamesTheFormatOfTheFile)
{
    openChapters();
    selectNames({QStringLiteral("c2f1")});
    const LYRAudioBookFilePtr file = chapterNamed(QStringLiteral("Chapter 2"))->files().first();
    EXPECT_FALSE(file->audioFormatDescription().isEmpty());
    EXPECT_EQ(pane->file_Format_Field->text(), file->audioFormatDescription());
}

TEST_F(InspectorTest, ANameTypedAndConfirmedRenamesTheChapterInTheOutlineToo)
{
    openChapters();
    QLineEdit* field = editName(QStringLiteral("Chapter 2"));
    QTest::keyClicks(field, QStringLiteral("The Storm"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(project->audioBook()->chapters().at(1)->name(), QStringLiteral("The Storm"));
    EXPECT_EQ(controller->outlineModel()->index(1, 0).data().toString(), QStringLiteral("The Storm"));
    EXPECT_TRUE(project->isDocumentEdited());
}

// Typing a name and then selecting another row, by mouse or by the keyboard elsewhere, keeps the name.
TEST_F(InspectorTest, ANameBeingTypedIsKeptWhenTheSelectionMovesOn)
{
    openChapters();
    QLineEdit* field = editName(QStringLiteral("Chapter 2"));
    QTest::keyClicks(field, QStringLiteral("Half Typed"));
    selectNames({QStringLiteral("Chapter 3")});
    EXPECT_EQ(project->audioBook()->chapters().at(1)->name(), QStringLiteral("Half Typed"));
    EXPECT_EQ(project->audioBook()->chapters().at(2)->name(), QStringLiteral("Chapter 3"));
    EXPECT_EQ(field->text(), QStringLiteral("Chapter 3"));
    // The field's own end of editing afterwards changes nothing more.
    ui->window_AudioBook_Outline->setFocus();
    EXPECT_EQ(project->audioBook()->chapters().at(2)->name(), QStringLiteral("Chapter 3"));
    EXPECT_TRUE(project->isDocumentEdited());
}

TEST_F(InspectorTest, AnEmptiedNameIsRefusedAndEscapeGivesTheOldNameBack)
{
    openChapters();
    QLineEdit* field = editName(QStringLiteral("Chapter 1"));
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(field->text(), QStringLiteral("Chapter 1"));
    EXPECT_EQ(project->audioBook()->chapters().at(0)->name(), QStringLiteral("Chapter 1"));

    QTest::keyClicks(field, QStringLiteral(" and more"));
    QTest::keyClick(field, Qt::Key_Escape);
    EXPECT_EQ(field->text(), QStringLiteral("Chapter 1"));
    selectNames({QStringLiteral("Chapter 2")});
    EXPECT_EQ(project->audioBook()->chapters().at(0)->name(), QStringLiteral("Chapter 1"));
    EXPECT_FALSE(project->isDocumentEdited());
}

TEST_F(InspectorTest, TheSameNameAgainChangesNothing)
{
    openChapters();
    selectNames({QStringLiteral("Chapter 1")});
    QSignalSpy renamed(inspector, &LYRAudioBookInspector::chapterNameChanged);
    QLineEdit* field = pane->chapter_Name_Field;
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(renamed.count(), 0);
    EXPECT_FALSE(project->isDocumentEdited());
}

TEST_F(InspectorTest, TheDetailsButtonShowsAndHidesThePane)
{
    openWindow(makeTimedBook());
    clickPage(LYRAudioBookController::ChaptersPage);
    QToolButton* details = ui->window_Chapters_ShowHideAudioBookInspector;
    EXPECT_TRUE(details->isEnabled());
    EXPECT_FALSE(ui->window_AudioBook_Inspector->isVisible());
    EXPECT_EQ(ui->window_Chapters_ShowHideAudioBook_Label->text(), QStringLiteral("Show Details"));
    const QRect before = window->geometry();
    const int outlineHeight = ui->window_AudioBook_Outline->height();
    QTest::mouseClick(details, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_TRUE(ui->window_AudioBook_Inspector->isVisible());
    EXPECT_EQ(ui->window_Chapters_ShowHideAudioBook_Label->text(), QStringLiteral("Hide Details"));
    // The window grows by the pane within the screen; where the screen ends the outline gives way.
    const int paneHeight = ui->window_AudioBook_Inspector->height();
    const QRect visible = window->screen()->availableGeometry();
    const int room = visible.height() - before.height();
    EXPECT_EQ(window->geometry().height(), before.height() + std::min(paneHeight, std::max(room, 0)));
    EXPECT_GE(window->geometry().top(), visible.top());
    if (room >= paneHeight) {
        EXPECT_EQ(ui->window_AudioBook_Outline->height(), outlineHeight);
    }
    QTest::mouseClick(details, Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ui->window_AudioBook_Inspector->isVisible());
    EXPECT_EQ(ui->window_Chapters_ShowHideAudioBook_Label->text(), QStringLiteral("Show Details"));
    if (room >= paneHeight) {
        EXPECT_EQ(window->geometry().height(), before.height());
    }
}

} // namespace
