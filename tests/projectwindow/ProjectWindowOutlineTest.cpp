// The project window's outline while the book changes under it: files added and chapters imported
// arrive as inserted rows (the model checked by QAbstractItemModelTester), so what the user had
// selected and expanded stays so, also across a return to the Chapters page.
#include "OutlineItemByName.h"
#include "ProjectWindowFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/Contrast.h"
#include "support/Screenshot.h"
#include "views/TAVOTableViewItemDelegate.h"
#include "projectwindow/LYRBookAdding.h"
#include "projectwindow/LYRBookCommands.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

namespace {

class ProjectWindowOutlineTest : public ProjectWindowTest {
protected:
    void openChapters()
    {
        openWindow();
        clickPage(LYRAudioBookController::ChaptersPage);
        tester = std::make_unique<QAbstractItemModelTester>(controller->outlineModel(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        outline = ui->window_AudioBook_Outline;
        outline->expand(item(QStringLiteral("Chapter 2")));
        outline->selectRows({outline->rowForItem(item(QStringLiteral("c2f1"))),
                             outline->rowForItem(item(QStringLiteral("Chapter 3")))});
        ASSERT_EQ(selected(), (QStringList{QStringLiteral("c2f1"), QStringLiteral("Chapter 3")}));
    }
    void TearDown() override
    {
        tester.reset();
        ProjectWindowTest::TearDown();
    }
    QModelIndex item(const QString& name) const { return outlineItemByName(*controller->outlineModel(), name); }
    QStringList selected() const
    {
        QStringList names;
        for (int row : outline->selectedRows())
            names.append(outline->itemAtRow(row).data().toString());
        return names;
    }
    QString tone(const QString& name) const
    {
        AudioFixtures::Tone t;
        t.seconds = 0.2;
        t.channels = 1;
        t.sampleRate = 8000;
        const QString path = m_dir.path() + QStringLiteral("/in/") + name;
        QDir().mkpath(m_dir.path() + QStringLiteral("/in"));
        EXPECT_TRUE(AudioFixtures::writeToneWav(path, t));
        return path;
    }

    TAVOOutlineView* outline = nullptr;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(ProjectWindowOutlineTest, AddedFilesArriveAsInsertedRowsAndTheSelectionAndExpansionStay)
{
    openChapters();
    LYRAudioBookOutlineModel* model = controller->outlineModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    const QList<LYRAudioBookChapterPtr> added =
        controller->adding().addFiles({tone(QStringLiteral("new1.wav")), tone(QStringLiteral("new2.wav"))}, {}, {}, {}, 1);
    ASSERT_EQ(added.size(), 2);

    EXPECT_EQ(reset.count(), 0);
    ASSERT_EQ(inserted.count(), 1);
    EXPECT_FALSE(inserted.first().at(0).value<QModelIndex>().isValid()) << "chapters are top-level rows";
    EXPECT_EQ(inserted.first().at(1).toInt(), 1);
    EXPECT_EQ(inserted.first().at(2).toInt(), 2);
    EXPECT_EQ(model->chapterAt(model->index(1, 0)), added.at(0).get());
    EXPECT_EQ(model->chapterAt(model->index(2, 0)), added.at(1).get());
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("Chapter 2"))));
    EXPECT_EQ(selected(), (QStringList{QStringLiteral("c2f1"), QStringLiteral("Chapter 3")}));
    EXPECT_EQ(outline->numberOfRows(), 8);
    EXPECT_TRUE(project->isDocumentEdited());

    // Leaving the page and coming back shows the same rows, selection and expansion.
    clickPage(LYRAudioBookController::CoverPage);
    clickPage(LYRAudioBookController::ChaptersPage);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("Chapter 2"))));
    EXPECT_EQ(selected(), (QStringList{QStringLiteral("c2f1"), QStringLiteral("Chapter 3")}));
}

TEST_F(ProjectWindowOutlineTest, ChaptersInsertedThroughTheControllerReachTheOutline)
{
    openChapters();
    QSignalSpy inserted(controller->outlineModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy reset(controller->outlineModel(), &QAbstractItemModel::modelReset);
    LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("c3f1.wav")}, m_package);
    ASSERT_TRUE(chapter);
    chapter->setName(QStringLiteral("Imported"));
    controller->insertChapters({chapter}, 99);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(project->audioBook()->chapters().constLast(), chapter);
    EXPECT_EQ(item(QStringLiteral("Imported")).row(), 4);
    EXPECT_EQ(selected(), (QStringList{QStringLiteral("c2f1"), QStringLiteral("Chapter 3")}));
}

} // namespace

namespace {

// A command's button and menu item show the one state of the window's command action.
TEST_F(ProjectWindowOutlineTest, ButtonsAndMenuItemsFollowTheirWindowsCommand)
{
    openChapters();
    const std::pair<QAbstractButton*, qint64> bound[] = {
        {ui->window_AddFile_Button, LYRAudioBookMenus::AddFiles},
        {ui->window_Remove_Button, LYRAudioBookMenus::Remove},
        {ui->window_Join_Button, LYRAudioBookMenus::Join},
        {ui->window_Process_Button, LYRAudioBookMenus::Build},
        {ui->window_BuildOptions_Button, LYRAudioBookMenus::BuildOptions},
    };
    auto expectInStep = [&](const char* when) {
        emit controller->audioBookMenu()->aboutToShow();
        for (const auto& [button, tag] : bound) {
            QAction* action = controller->commands().command(tag);
            ASSERT_NE(action, nullptr) << tag;
            EXPECT_EQ(button->isEnabled(), action->isEnabled()) << when << " " << tag;
            EXPECT_EQ(menuItem(tag)->isEnabled(), action->isEnabled()) << when << " " << tag;
        }
    };
    expectInStep("with chapters");
    EXPECT_TRUE(controller->commands().command(LYRAudioBookMenus::Build)->isEnabled());
    EXPECT_TRUE(ui->window_Process_Button->isEnabled());

    // With no chapter left there is nothing to build: the button and the item go off together.
    LYRAudioBookOutlineModel* model = controller->outlineModel();
    while (model->rowCount() > 0)
        model->removeChapter(model->chapterAt(model->index(0, 0)));
    controller->window_PopulateForSelection();
    expectInStep("without chapters");
    EXPECT_FALSE(controller->commands().command(LYRAudioBookMenus::Build)->isEnabled());
    EXPECT_FALSE(ui->window_Process_Button->isEnabled());
}

} // namespace

namespace {

// A chapter's bookmark stays visible on its selected row: it stands out from the highlight as the
// chapter's name does, in the light and the dark palette alike.
class SelectedRowIcon : public ProjectWindowOutlineTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        QApplication::setPalette(m_palette);
        ProjectWindowOutlineTest::TearDown();
    }
    QPalette m_palette = QApplication::palette();
};

TEST_P(SelectedRowIcon, TheBookmarkStandsOutFromTheHighlight)
{
    QApplication::setPalette(GetParam() ? Contrast::darkPalette() : Contrast::lightPalette());
    openChapters();
    outline->setFocus();
    const QModelIndex chapter = item(QStringLiteral("Chapter 3"));
    ASSERT_TRUE(outline->selectedRows().contains(outline->rowForItem(chapter)));
    QCoreApplication::processEvents();
    const QImage shown = outline->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect cell = outline->visualRect(chapter);
    const QRect frame = TAVOTableViewItemDelegate::frameOfCell(outline, 0, cell);
    // The icon sits at the frame's left, before the name; the highlight shows just left of it.
    const QRect icon(frame.left() + 2, frame.top() + (frame.height() - 12) / 2, 12, 12);
    const QRgb highlight = shown.pixel(frame.left(), frame.center().y());
    // Against the highlight's gradient the row's white name reaches about 3 : 1; the mark must stand
    // out too (drawn in the highlight's own blue it stays below 1.6 : 1).
    const QRect name(icon.right() + 6, icon.top(), 40, icon.height());
    ASSERT_GT(Contrast::highest(shown, name, highlight), 2.0);
    EXPECT_GE(Contrast::highest(shown, icon, highlight), 2.0) << "the bookmark melts into the selected row";
}

INSTANTIATE_TEST_SUITE_P(Palettes, SelectedRowIcon, ::testing::Values(false, true),
                         [](const auto& p) { return p.param ? std::string("Dark") : std::string("Light"); });

// A chapter renamed in place is typed in the row's own font, not the outline's smaller one.
TEST_F(ProjectWindowOutlineTest, RenamingInPlaceTypesInTheRowsFont)
{
    openChapters();
    outline->setFocus();
    const QModelIndex chapter = item(QStringLiteral("Chapter 3"));
    const QPoint name = outline->visualRect(chapter).center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, name);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, name);
    QCoreApplication::processEvents();
    auto* editor = outline->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr) << "the double-click started no edit";
    EXPECT_EQ(editor->text(), QStringLiteral("Chapter 3"));
    const QFont row = chapter.data(Qt::FontRole).value<QFont>();
    EXPECT_EQ(QFontInfo(editor->font()).pointSizeF(), QFontInfo(row).pointSizeF());
    EXPECT_EQ(QFontInfo(editor->font()).family(), QFontInfo(row).family());
    EXPECT_EQ(editor->font().italic(), row.italic());
    // The row still holds what is typed in it.
    EXPECT_LE(editor->fontMetrics().height(), editor->contentsRect().height());
    QTest::keyClick(editor, Qt::Key_Escape);
}

// The outline for a person to judge, taken only when LYRWELL_SCREENSHOT names an output prefix (under
// Xvfb with QT_QPA_PLATFORM=xcb; LYRWELL_SCREENSHOT_DARK=1 for the dark palette): track numbers, a
// selected file and chapter, and the rows that an add put in between.
TEST_F(ProjectWindowOutlineTest, Screenshot)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    openChapters();
    window->resize(760, 520);
    ASSERT_EQ(controller->adding().addFiles({tone(QStringLiteral("Inserted.wav"))}, {}, {}, {}, 2).size(), 1);
    outline->setFocus();
    captureScreen(prefix + QStringLiteral("-outline.png"));

    // A chapter renamed in place, in the row's font.
    const QPoint name = outline->visualRect(item(QStringLiteral("Chapter 3"))).center();
    QTest::mouseClick(outline->viewport(), Qt::LeftButton, {}, name);
    QTest::mouseDClick(outline->viewport(), Qt::LeftButton, {}, name);
    captureScreen(prefix + QStringLiteral("-outline-rename.png"));
}

} // namespace
