// The chapter commands of the project window over many chapters: each reaches the outline as one change
// for every run of neighbouring rows it touches (never one change per chapter or file, never a reset),
// the model stays exact throughout, and what the command leaves selected is kept as one range.
#include "ChapterLayout.h"
#include "CheckedModel.h"
#include "ProjectWindowFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"
#include "projectwindow/LYRChapterRenameController.h"
#include "shell/QKAlertButton.h"
#include "support/ModalRun.h"
#include "support/WaitUntil.h"
#include "ui_ChapterRename.h"

#include <QMimeData>
#include <QSignalSpy>

namespace {

constexpr int kChapters = 40;

// "<prefix><i>" for i from 1, two digits, so that the names sort as they stand.
QString numbered(const char* prefix, int i)
{
    return QString::fromLatin1(prefix) + QStringLiteral("%1").arg(i, 2, 10, QLatin1Char('0'));
}

// kChapters chapters "C01".. of one file "f01".. each; or one chapter "C01" of all the files.
QString layout(bool joined)
{
    QStringList files, chapters;
    for (int i = 1; i <= kChapters; ++i) {
        files.append(numbered("f", i));
        chapters.append(numbered("C", i) + QLatin1Char('[') + numbered("f", i) + QLatin1Char(']'));
    }
    return joined ? QStringLiteral("C01[") + files.join(QLatin1Char(',')) + QLatin1Char(']') : chapters.join(QLatin1Char(' '));
}

enum class Command { Join, Split, Remove, Rename, Drag };

struct ChangeCase {
    const char* name;
    bool joined;             // the book of one chapter of every file
    QList<int> rows;         // the rows selected first (all, when empty)
    Command command;
    int inserted, removed, moved, renamed;
    QStringList selectedAfter; // empty: every chapter
};

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class ChapterCommandChanges : public ProjectWindowTest, public ::testing::WithParamInterface<ChangeCase> {
protected:
    void SetUp() override
    {
        ProjectWindowTest::SetUp();
        openWindow(toneBook(layout(GetParam().joined)));
        clickPage(LYRAudioBookController::ChaptersPage);
        ASSERT_TRUE(waitUntil([this] { return outline()->hasFocus(); }));
    }
    void answerSheetOK()
    {
        auto* watch = new QTimer(window);
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch] {
            QWidget* sheet = window->attachedSheet();
            if (!sheet || !sheet->isVisible())
                return;
            watch->stop();
            watch->deleteLater();
            for (QKAlertButton* button : sheet->findChildren<QKAlertButton*>())
                if (button->isVisible() && button->text() == QStringLiteral("OK"))
                    QTest::mouseClick(button, Qt::LeftButton);
        });
        watch->start();
    }
    // The first four chapters dropped between the chapters at the middle, through the drag's own path.
    bool dragTheSelection()
    {
        QModelIndexList items;
        for (int row : outline()->selectedRows())
            items.append(outline()->itemAtRow(row));
        QMimeData data;
        TAVOOutlineViewDataSource* source = outline()->dataSource();
        TAVOOutlineDropTarget target{QModelIndex(), kChapters / 2};
        return source->outlineViewWriteItems(outline(), items, &data)
            && source->outlineViewValidateDrop(outline(), &data, true, Qt::NoModifier, target) == Qt::MoveAction
            && source->outlineViewAcceptDrop(outline(), &data, true, Qt::NoModifier, target);
    }
};

} // namespace

TEST_P(ChapterCommandChanges, ReachTheOutlineAsOneChangePerRun)
{
    const ChangeCase& c = GetParam();
    if (c.rows.isEmpty()) {
        QTest::keyClick(outline(), Qt::Key_A, Qt::ControlModifier);
    } else {
        outline()->selectRows(c.rows);
    }
    ASSERT_FALSE(outline()->selectedRows().isEmpty());

    CheckedModel checked(controller->outlineModel());
    QAbstractItemModel* model = controller->outlineModel();
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy layoutChanged(model, &QAbstractItemModel::layoutChanged);
    switch (c.command) {
    case Command::Join: menuItem(LYRAudioBookMenus::Join)->trigger(); break;
    case Command::Split: menuItem(LYRAudioBookMenus::Split)->trigger(); break;
    case Command::Remove:
        answerSheetOK();
        menuItem(LYRAudioBookMenus::Remove)->trigger();
        ASSERT_TRUE(waitUntil([this] { return !window->attachedSheet(); }));
        break;
    case Command::Rename: {
        project->audioBook()->setChapterRenamingOptions(
            QVariantMap{{LYRChapterRenameFormatKey, QStringLiteral("Part %c#")}, {LYRChapterRenameNumbersStartKey, 1}});
        LYRChapterRenameController* rename = LYRChapterRenameController::sharedController();
        ASSERT_TRUE(rename);
        whileModalRuns([rename] { QTest::mouseClick(rename->ui()->OK_Button, Qt::LeftButton); });
        menuItem(LYRAudioBookMenus::Rename)->trigger();
        break;
    }
    case Command::Drag: ASSERT_TRUE(dragTheSelection()); break;
    }

    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removed);
    EXPECT_EQ(moved.count(), c.moved);
    if (c.renamed >= 0) {
        EXPECT_EQ(changed.count(), c.renamed);
    }
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layoutChanged.count(), 0);
    EXPECT_TRUE(CheckedModel::complaints().isEmpty()) << CheckedModel::complaints().join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(checked.told() == checked.structure()) << "a change of the book reached the outline without its signal";
    EXPECT_TRUE(project->isDocumentEdited());

    QStringList everyChapter;
    for (const LYRAudioBookChapterPtr& chapter : project->audioBook()->chapters())
        everyChapter.append(chapter->name());
    EXPECT_EQ(selectedNames(), c.selectedAfter.isEmpty() ? everyChapter : c.selectedAfter);
    EXPECT_EQ(outline()->selectionModel()->selection().size(), 1) << "the selection is one range";
}

#define L QStringLiteral

INSTANTIATE_TEST_SUITE_P(
    Commands, ChapterCommandChanges,
    ::testing::Values(
        // Every chapter leaves as one run; the joined chapter enters once.
        ChangeCase{"JoinEveryChapter", false, {}, Command::Join, 1, 1, 0, -1, {L("C01")}},
        // The joined chapter leaves, its files' chapters enter in its place at once.
        ChangeCase{"SplitAChapterOfEveryFile", true, {0}, Command::Split, 1, 1, 0, -1, {}},
        // Chapters 3 to 12 leave as one run; one row stays selected.
        ChangeCase{"RemoveARunOfChapters", false, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11}, Command::Remove, 0, 1, 0, -1, {L("C13")}},
        ChangeCase{"RenameEveryChapter", false, {}, Command::Rename, 0, 0, 0, 1, {}},
        ChangeCase{"DragARunOfChapters", false, {0, 1, 2, 3}, Command::Drag, 0, 0, 1, -1,
                   {L("C01"), L("C02"), L("C03"), L("C04")}}),
    [](const ::testing::TestParamInfo<ChangeCase>& p) { return std::string(p.param.name); });

#undef L
