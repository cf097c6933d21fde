// Edits of the book through the outline's model: each reaches the view as inserted, removed or moved
// rows (never a reset), the book ends as expected, and the outline keeps its selection and expansion.
#include "OutlineFixtures.h"

#include <QSignalSpy>

namespace {

// EditCase names the fixture in its function type, and the fixture derives from a template over
// EditCase, so one of the two has to be declared ahead.
class OutlineEditsTest;

// The edit is a function and not data because chapters and files exist only after SetUp; it looks
// them up by name when it runs.
struct EditCase {
    const char* name;
    std::function<void(OutlineEditsTest&)> edit;
    QString expectedBook;
    // Numbers of signals, not of rows: two chapters inserted side by side count as one insertion.
    int inserted, removed, moved;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures; without it the
// struct would appear as raw bytes.
void PrintTo(const EditCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutlineEditsTest : public OutlineTest, public ::testing::WithParamInterface<EditCase> {
public:
    // A chapter of new tones "<name>f1".. that is not in the book.
    LYRAudioBookChapterPtr newChapter(const QString& name, int files = 1)
    {
        // Two files for "New B" become New Bf1.wav and New Bf2.wav, which the outline later shows
        // as New Bf1 and New Bf2.
        QStringList paths;
        for (int f = 1; f <= files; ++f)
            paths.append(addTone(name + QStringLiteral("f%1.wav").arg(f)));
        LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths(paths, m_package);
        // Not ASSERT_TRUE, which returns without a value and so cannot stand in a function with a
        // result; hence the separate check before the name is set.
        EXPECT_TRUE(chapter);
        if (chapter)
            chapter->setName(name);
        return chapter;
    }
    // Looks the name up in the current state of the book, so a call after an edit already sees its
    // result. The plain pointer owns nothing; edits that need a share of the chapter go through
    // chapterPtr().
    LYRAudioBookChapter* chapter(const QString& name) const { return model->chapterAt(item(name)); }
    LYRAudioBookFile* file(const QString& name) const { return model->fileAt(item(name)); }
    // The lambdas of the cases are not members and cannot reach the protected model, so the
    // fixture opens it to them here.
    LYRAudioBookOutlineModel& edits() { return *model; }
};

} // namespace

TEST_P(OutlineEditsTest, ReachTheViewAsRowChangesAndKeepSelectionAndExpansion)
{
    const EditCase& c = GetParam();
    // Comes before the selection because c2f2 has no row to select while its chapter is collapsed.
    outline->expand(item(QStringLiteral("Chapter 2")));
    // A file inside the expanded chapter and a chapter behind it, at rows 3 and 5: edits further
    // up shift both, so a selection kept by row number would end on the wrong names.
    const QStringList selected = {QStringLiteral("c2f2"), QStringLiteral("Chapter 4")};
    outline->selectRows({outline->rowForItem(item(selected.at(0))), outline->rowForItem(item(selected.at(1)))});
    ASSERT_EQ(selectedNames(), selected);

    // The spies start after the expansion and the selection, so they record signals of the edit
    // alone.
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model.get(), &QAbstractItemModel::rowsMoved);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    QSignalSpy layout(model.get(), &QAbstractItemModel::layoutChanged);
    // An ASSERT inside an edit leaves just the lambda; the checks below still run and may report
    // follow-up failures.
    c.edit(*this);

    EXPECT_EQ(bookLayout(), c.expectedBook);
    EXPECT_EQ(inserted.count(), c.inserted);
    EXPECT_EQ(removed.count(), c.removed);
    EXPECT_EQ(moved.count(), c.moved);
    // A reset or a layout change could also end in the right book, but views drop expansion and
    // selection on a reset, and the row counts above would prove nothing.
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(layout.count(), 0);
    // No case takes Chapter 2 out, so this lookup finds it in all of them.
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("Chapter 2"))));
    QStringList stillThere;
    // A selected row may leave with the edit: once Chapter 4 is removed, c2f2 alone is expected.
    for (const QString& name : selected)
        if (item(name).isValid())
            stillThere.append(name);
    QStringList names = selectedNames();
    // Both lists are sorted so that the same names pass in whatever order the rows now stand.
    std::sort(names.begin(), names.end());
    std::sort(stillThere.begin(), stillThere.end());
    EXPECT_EQ(names, stillThere);
    // The view's rows follow the book.
    int shown = 0;
    // One row per chapter, plus its files where it is expanded. In a case that changes nothing
    // this gives 4 + 2 = 6.
    for (const LYRAudioBookChapterPtr& chapter : book->chapters())
        shown += 1 + (outline->isExpanded(model->indexOfChapter(chapter.get())) ? int(chapter->files().size()) : 0);
    EXPECT_EQ(outline->numberOfRows(), shown);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, OutlineEditsTest,
    ::testing::Values(
        EditCase{"insertTwoChaptersAsOneInsertion",
                 [](OutlineEditsTest& edit) {
                     // Both chapters go to index 1 side by side, which makes one range of rows and
                     // one signal. The next case passes 99 in a book of four, which counts as the
                     // end.
                     edit.edits().insertChapters({edit.newChapter(QStringLiteral("New A")), edit.newChapter(QStringLiteral("New B"), 2)}, 1);
                 },
                 QStringLiteral("Chapter 1[c1f1,c1f2] New A[New Af1] New B[New Bf1,New Bf2] Chapter 2[c2f1,c2f2] "
                                "Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"),
                 1, 0, 0},
        EditCase{"insertChapterPastTheEndAppends",
                 [](OutlineEditsTest& edit) { edit.edits().insertChapters({edit.newChapter(QStringLiteral("Last"))}, 99); },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2] Last[Lastf1]"),
                 1, 0, 0},
        EditCase{"chaptersOfTheBookAreNotInsertedTwice",
                 [](OutlineEditsTest& edit) {
                     // Chapter 3 is already in the book, so the request to insert it at 0 neither
                     // adds nor moves it and sends no row signal.
                     edit.edits().insertChapters({edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 3")))}, 0);
                 },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), 0, 0, 0},
        EditCase{"insertFilesIntoAnExpandedChapter",
                 [](OutlineEditsTest& edit) {
                     // Files are made through a chapter, so a throwaway one is built and emptied.
                     // They then belong to no chapter when they are inserted.
                     const LYRAudioBookChapterPtr donor = edit.newChapter(QStringLiteral("x"), 2);
                     // A list of its own: it keeps the files alive and lets the loop run
                     // undisturbed while the donor's list shrinks.
                     const QList<LYRAudioBookFilePtr> files = donor->files();
                     for (const LYRAudioBookFilePtr& f : files)
                         donor->removeFile(f);
                     edit.edits().insertFiles(files, edit.chapter(QStringLiteral("Chapter 2")), 1);
                 },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,xf1,xf2,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"),
                 1, 0, 0},
        EditCase{"moveChapterUp",
                 [](OutlineEditsTest& edit) { EXPECT_TRUE(edit.edits().moveChapterBy(edit.chapter(QStringLiteral("Chapter 4")), -1)); },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2] Chapter 3[c3f1]"), 0, 0, 1},
        EditCase{"moveChapterDownPastTwo",
                 [](OutlineEditsTest& edit) { EXPECT_TRUE(edit.edits().moveChapterBy(edit.chapter(QStringLiteral("Chapter 1")), 2)); },
                 QStringLiteral("Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 1[c1f1,c1f2] Chapter 4[c4f1,c4f2]"), 0, 0, 1},
        EditCase{"firstChapterDoesNotMoveUp",
                 [](OutlineEditsTest& edit) { EXPECT_FALSE(edit.edits().moveChapterBy(edit.chapter(QStringLiteral("Chapter 1")), -1)); },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), 0, 0, 0},
        EditCase{"moveFileDownInsideItsChapter",
                 [](OutlineEditsTest& edit) { EXPECT_TRUE(edit.edits().moveFileBy(edit.file(QStringLiteral("c2f1")), 1)); },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f2,c2f1] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), 0, 0, 1},
        EditCase{"lastFileDoesNotMoveDown",
                 [](OutlineEditsTest& edit) { EXPECT_FALSE(edit.edits().moveFileBy(edit.file(QStringLiteral("c4f2")), 5)); },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), 0, 0, 0},
        EditCase{"fileMovesToAnotherChapter",
                 [](OutlineEditsTest& edit) {
                     // Index 2 is behind c2f2, the end of Chapter 2. The change of parent is
                     // reported as one move, not as a removal and an insertion.
                     edit.edits().placeFile(edit.edits().filePtr(edit.file(QStringLiteral("c1f1"))), edit.chapter(QStringLiteral("Chapter 2")), 2);
                 },
                 QStringLiteral("Chapter 1[c1f2] Chapter 2[c2f1,c2f2,c1f1] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]"), 0, 0, 1},
        EditCase{"removingTheLastFileLeavesADeadChapterToRemove",
                 [](OutlineEditsTest& edit) {
                     // Taking c3f1 leaves Chapter 3 in the book without files;
                     // removeDeadChildren() then takes the chapter. That makes two removals, one
                     // for the file's row and one for the chapter's.
                     const LYRAudioBookFilePtr taken = edit.edits().removeFile(edit.file(QStringLiteral("c3f1")));
                     ASSERT_TRUE(taken);
                     EXPECT_EQ(taken->name(), QStringLiteral("c3f1"));
                     edit.edits().removeDeadChildren();
                 },
                 QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2]"), 0, 2, 0},
        EditCase{"chaptersLeaveAsOneRemovalPerRun",
                 [](OutlineEditsTest& edit) {
                     // Given out of order on purpose. The rows are 0, 2 and 3, so there are two
                     // runs, {0} and {2,3}, and two signals.
                     edit.edits().removeChapters({edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 4"))),
                                                  edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 1"))),
                                                  edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 3")))});
                 },
                 QStringLiteral("Chapter 2[c2f1,c2f2]"), 0, 2, 0},
        EditCase{"filesLeaveAsOneRemovalPerChapter",
                 [](OutlineEditsTest& edit) {
                     // The files of Chapter 1 are neighbours and go as one removal although c4f1
                     // stands between them in the list. Chapter 1 stays behind empty, because this
                     // call does not clear out dead chapters.
                     edit.edits().removeFiles({edit.edits().filePtr(edit.file(QStringLiteral("c1f2"))),
                                               edit.edits().filePtr(edit.file(QStringLiteral("c4f1"))),
                                               edit.edits().filePtr(edit.file(QStringLiteral("c1f1")))});
                 },
                 QStringLiteral("Chapter 1[] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f2]"), 0, 2, 0},
        EditCase{"neighbouringChaptersMoveAsOne",
                 [](OutlineEditsTest& edit) {
                     // Rows 0 and 1 are adjacent and already in the wanted order, so they travel
                     // in front of Chapter 4 as one block.
                     edit.edits().moveChapters({edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 1"))),
                                                edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 2")))},
                                               edit.chapter(QStringLiteral("Chapter 4")));
                 },
                 QStringLiteral("Chapter 3[c3f1] Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2]"), 0, 0, 1},
        EditCase{"chaptersMoveInTheOrderGiven",
                 [](OutlineEditsTest& edit) {
                     // The null pointer means the end of the book. Moving Chapter 1 behind Chapter
                     // 4 already gives the requested order, so one move is enough for two
                     // chapters.
                     edit.edits().moveChapters({edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 4"))),
                                                edit.edits().chapterPtr(edit.chapter(QStringLiteral("Chapter 1")))},
                                               nullptr);
                 },
                 QStringLiteral("Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2] Chapter 1[c1f1,c1f2]"), 0, 0, 1},
        EditCase{"filesOfTwoChaptersMoveIntoAThird",
                 [](OutlineEditsTest& edit) {
                     // The two files of Chapter 1 move as a block and c3f1 by itself, hence two
                     // signals. They land before c4f2 in the order given, and the emptied Chapters
                     // 1 and 3 stay.
                     edit.edits().moveFiles({edit.edits().filePtr(edit.file(QStringLiteral("c1f1"))),
                                             edit.edits().filePtr(edit.file(QStringLiteral("c1f2"))),
                                             edit.edits().filePtr(edit.file(QStringLiteral("c3f1")))},
                                            edit.chapter(QStringLiteral("Chapter 4")), edit.file(QStringLiteral("c4f2")));
                 },
                 QStringLiteral("Chapter 1[] Chapter 2[c2f1,c2f2] Chapter 3[] Chapter 4[c4f1,c1f1,c1f2,c3f1,c4f2]"), 0, 0, 2},
        EditCase{"aRemovedChapterCanBePutBack",
                 [](OutlineEditsTest& edit) {
                     // The returned shared pointer keeps the chapter and its files alive while it
                     // is out of the book.
                     const LYRAudioBookChapterPtr taken = edit.edits().removeChapter(edit.chapter(QStringLiteral("Chapter 1")));
                     ASSERT_TRUE(taken);
                     EXPECT_EQ(edit.edits().removeChapter(taken.get()), nullptr) << "already out";
                     // Three chapters are left at this point, so index 3 is the end.
                     edit.edits().insertChapters({taken}, 3);
                 },
                 QStringLiteral("Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2] Chapter 1[c1f1,c1f2]"), 1, 1, 0}),
    [](const ::testing::TestParamInfo<EditCase>& p) { return std::string(p.param.name); });

TEST_F(OutlineTest, RefreshKeepsRowsSelectionAndExpansion)
{
    outline->expand(item(QStringLiteral("Chapter 1")));
    // c1f2 has a row only because Chapter 1 was expanded on the line before.
    outline->selectRows({outline->rowForItem(item(QStringLiteral("c1f2")))});
    QSignalSpy changed(model.get(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model.get(), &QAbstractItemModel::modelReset);
    model->refresh();
    // How many signals a refresh sends is left open; what counts is that cells are announced as
    // changed while the rows stay.
    EXPECT_GT(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_TRUE(outline->isExpanded(item(QStringLiteral("Chapter 1"))));
    EXPECT_EQ(selectedNames(), QStringList{QStringLiteral("c1f2")});
}
