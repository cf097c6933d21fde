// The chapter editing commands on the book alone: Join, Split, Remove and Move over selections of
// chapters and files, the book before and after, nothing lost that the command does not remove, and
// every change passing through the edits object.
#include "ChapterLayout.h"

#include "projectwindow/LYRChapterEditing.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QImage>
#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs one selection of named rows through LYRChapterEditing without a window and compares the
// book as text before and after. An EditCase spells the book in a short notation, bookOfLayout()
// builds it, items() turns the selected names into rows, and layoutOf() writes the result back for
// comparison. The command works through WatchedEdits, which keeps a snapshot of the structure
// between calls, so it has to be made after the book is built and before the command runs. The
// picture tests further down use plain edits and look at what a new chapter inherits.
enum class Command { Join, Split, Remove, MoveUp, MoveDown };

// The book's structure by identity: each chapter followed by its files.
QList<const void*> structureOf(const LYRAudioBook& book)
{
    // For A[a1,a2] B[b1] the list is A, a1, a2, B, b1, so a moved, added or dropped node changes
    // it. A new name or picture does not, since addresses alone are compared.
    QList<const void*> nodes;
    for (const LYRAudioBookChapterPtr& chapter : book.chapters()) {
        nodes.append(chapter.get());
        for (const LYRAudioBookFilePtr& file : chapter->files())
            nodes.append(file.get());
    }
    return nodes;
}

// Edits that fail the test when the book's structure changed anywhere but in one of their calls.
class WatchedEdits final : public LYRChapterEdits {
public:
    explicit WatchedEdits(LYRAudioBook& book) : LYRChapterEdits(book), m_seen(structureOf(book)) {}

    void insertChapter(const LYRAudioBookChapterPtr& chapter, qint64 index) override
    {
        watch([&] { LYRChapterEdits::insertChapter(chapter, index); });
    }
    void removeChapter(const LYRAudioBookChapterPtr& chapter) override { watch([&] { LYRChapterEdits::removeChapter(chapter); }); }
    void removeFile(const LYRAudioBookFilePtr& file) override { watch([&] { LYRChapterEdits::removeFile(file); }); }
    void moveChapter(const LYRAudioBookChapterPtr& chapter, qint64 index) override
    {
        watch([&] { LYRChapterEdits::moveChapter(chapter, index); });
    }
    void moveFile(const LYRAudioBookFilePtr& file, qint64 index) override { watch([&] { LYRChapterEdits::moveFile(file, index); }); }
    void removeDeadChapters() override { watch([&] { LYRChapterEdits::removeDeadChapters(); }); }

    // Whether the book still is as the last call left it.
    bool unchangedSinceLastCall() const { return structureOf(book()) == m_seen; }
    // Counts a call even if it left the book alike, so zero means the command did not touch the
    // edits at all.
    int calls = 0;

private:
    void watch(const std::function<void()>& change)
    {
        // The check comes before the change, or a stray edit would be hidden by the new snapshot.
        // It does not stop the test: the change still runs, and the snapshot after it keeps one
        // stray edit from being reported again at the next call.
        EXPECT_TRUE(unchangedSinceLastCall()) << "the book changed outside the edits before call " << calls;
        change();
        m_seen = structureOf(book());
        ++calls;
    }
    QList<const void*> m_seen;
};

const QString kSame = QStringLiteral("(unchanged)");

// Layouts read as chapter[file,file], with a space between chapters; an asterisk marks a CD
// chapter, as in *X[x1,x2].
struct EditCase {
    const char* name;
    QString before;
    Command command;
    QStringList selection; // names of the selected rows, in row order
    QString after;         // kSame: the book is unchanged
    QStringList produced;  // the chapters the command made, or the item it moved
};

void PrintTo(const EditCase& c, std::ostream* os) { *os << c.name; }

class ChapterEditingTest : public ::testing::TestWithParam<EditCase> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        package = m_dir.path() + QStringLiteral("/Book.lyrproj");
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Files")));
    }

    QList<LYRAudioBookItem> items(const LYRAudioBook& book, const QStringList& names) const
    {
        QList<LYRAudioBookItem> found;
        for (const QString& name : names) {
            const LYRAudioBookItem item = itemNamed(book, name);
            // A null chapter is how a name without a row shows itself; the failure names it and
            // the loop goes on to report the others.
            EXPECT_FALSE(std::holds_alternative<LYRAudioBookChapterPtr>(item) && !std::get<LYRAudioBookChapterPtr>(item)) << name.toStdString();
            found.append(item);
        }
        return found;
    }

    QTemporaryDir m_dir;
    QString package;
};

QString nameOf(const LYRAudioBookItem& item)
{
    if (const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item))
        return (*chapter)->name();
    return std::get<LYRAudioBookFilePtr>(item)->name();
}

// Every file entry of the book, with the path it stores.
QHash<const LYRAudioBookFile*, QString> filesOf(const LYRAudioBook& book)
{
    // An entry listed twice falls on one key, so this hash would be smaller than allFiles(); the
    // test uses that to find duplicates.
    QHash<const LYRAudioBookFile*, QString> files;
    for (const LYRAudioBookFilePtr& file : book.allFiles())
        files.insert(file.get(), file->filePath());
    return files;
}

TEST_P(ChapterEditingTest, GivesTheExpectedBookAndLosesNothingElse)
{
    const EditCase& c = GetParam();
    const std::shared_ptr<LYRAudioBook> book = bookOfLayout(c.before, package);
    // Writing the freshly built book out has to give the text it came from, otherwise a later
    // mismatch could be the notation's and not the command's.
    ASSERT_EQ(layoutOf(*book), c.before);
    const QList<LYRAudioBookItem> shown = items(*book, c.selection);
    // Join, Remove and Move get this reduced list, Split the rows as shown. For the rows B, b1 and
    // b2 a single item, B, must be left, as the Move case demands.
    const QList<LYRAudioBookItem> reduced = LYRChapterEditing::reducedSelection(shown);
    const QHash<const LYRAudioBookFile*, QString> filesBefore = filesOf(*book);
    // Keyed by chapter and not by name, because a new chapter may carry the name of one that
    // stays: *X[x1,x2] and X[b1] stand side by side after one of the joins.
    QHash<const LYRAudioBookChapter*, QString> namesBefore;
    for (const LYRAudioBookChapterPtr& chapter : book->chapters())
        namesBefore.insert(chapter.get(), chapter->name());

    // What the Remove command is allowed to drop: the files of the removed chapters and the removed files.
    QSet<const LYRAudioBookFile*> removable;
    // Gathered before the command runs, while the chapters still hold their files. Removing A and
    // d2 from ABCD gives a1, a2 and d2; for the other commands the set stays empty, so no file may
    // be lost.
    if (c.command == Command::Remove)
        for (const LYRAudioBookItem& item : reduced) {
            if (const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item))
                for (const LYRAudioBookFilePtr& file : (*chapter)->files())
                    removable.insert(file.get());
            else
                removable.insert(std::get<LYRAudioBookFilePtr>(item).get());
        }

    WatchedEdits edits(*book);
    QStringList produced;
    switch (c.command) {
    case Command::Join:
        if (const LYRAudioBookChapterPtr chapter = LYRChapterEditing::join(edits, reduced, package))
            produced.append(chapter->name());
        break;
    case Command::Split:
        for (const LYRAudioBookChapterPtr& chapter : LYRChapterEditing::split(edits, shown, package))
            produced.append(chapter->name());
        break;
    case Command::Remove:
        EXPECT_EQ(LYRChapterEditing::remove(edits, reduced), c.after != kSame);
        break;
    case Command::MoveUp:
    case Command::MoveDown:
        // move() takes one item, so a selection that does not reduce to one stops the case here
        // instead of moving just its first.
        ASSERT_EQ(reduced.size(), 1);
        if (LYRChapterEditing::move(edits, reduced.first(), c.command == Command::MoveUp ? -1 : 1))
            produced.append(nameOf(reduced.first()));
        break;
    }
    // Calls check what happened before them; this covers the stretch after the last one, or the
    // whole command when there was none.
    EXPECT_TRUE(edits.unchangedSinceLastCall()) << "the book changed outside the edits after the last call";
    EXPECT_EQ(layoutOf(*book), c.after == kSame ? c.before : c.after);
    EXPECT_EQ(produced, c.produced);
    // A command that changes nothing tells nobody of a change.
    if (c.after == kSame) {
        EXPECT_EQ(edits.calls, 0);
    }

    // Every file entry the command does not remove is still there, each storing its path as before,
    // once; every chapter still in the book kept its name.
    const QHash<const LYRAudioBookFile*, QString> filesAfter = filesOf(*book);
    EXPECT_EQ(filesAfter.size(), book->allFiles().size()) << "a file entry stands twice";
    for (auto it = filesBefore.cbegin(); it != filesBefore.cend(); ++it) {
        // Being removable is a demand as well: such an entry must be gone. For the others value()
        // gives an empty string when the entry is missing, which does not match the path it had.
        if (removable.contains(it.key()))
            EXPECT_FALSE(filesAfter.contains(it.key()));
        else
            EXPECT_EQ(filesAfter.value(it.key()), it.value()) << "lost or changed: " << it.value().toStdString();
    }
    for (const LYRAudioBookChapterPtr& chapter : book->chapters()) {
        // A chapter or file that changed place must point to its new owner; the layout text would
        // look right even with a stale parent.
        EXPECT_EQ(chapter->parent(), book.get());
        if (namesBefore.contains(chapter.get())) {
            EXPECT_EQ(chapter->name(), namesBefore.value(chapter.get()));
        }
        for (const LYRAudioBookFilePtr& file : chapter->files())
            EXPECT_EQ(file->parent(), chapter.get());
    }
}

// Here C has a single file, so taking c1 away empties its chapter; in XYZ the middle chapter can
// lose two files and still keep one.
const QString ABCD = QStringLiteral("A[a1,a2] B[b1,b2] C[c1] D[d1,d2]");
const QString XYZ = QStringLiteral("W[w1] X[x1,x2,x3] Y[y1]");
const QString WithCD = QStringLiteral("A[a1,a2] *X[x1,x2] B[b1] *Y[y1]");
const QStringList none;

#define L QStringLiteral

// In these cases the files gather in row order, and the first item decides name and place. In XYZ,
// x1 and x2 leave X, which keeps x3, so the new chapter is named x1 and stands right after X. With
// a1, a2 and c1 chapter A loses both its files, disappears, and its name goes to the new chapter
// in its place. A CD chapter keeps the files that were not selected by themselves: X and B give
// *X[x1,x2] and X[b1], while X, x1 and B give *X[x2] and X[x1,b1].
INSTANTIATE_TEST_SUITE_P(
    Join, ChapterEditingTest,
    ::testing::Values(
        EditCase{"BAndDGoAfterBUnderBsName", ABCD, Command::Join, {L("B"), L("D")}, L("A[a1,a2] B[b1,b2,d1,d2] C[c1]"), {L("B")}},
        EditCase{"AllChaptersLeaveOneAtTheFront", ABCD, Command::Join, {L("A"), L("B"), L("C"), L("D")}, L("A[a1,a2,b1,b2,c1,d1,d2]"), {L("A")}},
        EditCase{"AllButTheFirstChapterGoAfterTheFirstItem", ABCD, Command::Join, {L("B"), L("C"), L("D")}, L("A[a1,a2] B[b1,b2,c1,d1,d2]"), {L("B")}},
        EditCase{"TwoOfThreeFilesMakeAChapterAfterTheirs", XYZ, Command::Join, {L("x1"), L("x2")}, L("W[w1] X[x3] x1[x1,x2] Y[y1]"), {L("x1")}},
        EditCase{"TwoOfThreeFilesNotNextToEachOther", XYZ, Command::Join, {L("x1"), L("x3")}, L("W[w1] X[x2] x1[x1,x3] Y[y1]"), {L("x1")}},
        EditCase{"AFileWithAnotherChapter", ABCD, Command::Join, {L("a1"), L("C")}, L("A[a2] a1[a1,c1] B[b1,b2] D[d1,d2]"), {L("a1")}},
        EditCase{"AllFilesOfTheFirstItemsChapterBringItsName", ABCD, Command::Join, {L("a1"), L("a2"), L("c1")}, L("A[a1,a2,c1] B[b1,b2] D[d1,d2]"), {L("A")}},
        EditCase{"FilesOfTwoChapters", ABCD, Command::Join, {L("b2"), L("d1")}, L("A[a1,a2] B[b1] b2[b2,d1] C[c1] D[d2]"), {L("b2")}},
        EditCase{"AChapterWithItsFilesCountsOnce", ABCD, Command::Join, {L("A"), L("a1"), L("a2"), L("B")}, L("A[a1,a2,b1,b2] C[c1] D[d1,d2]"), {L("A")}},
        EditCase{"AllFilesOfOneChapterChangeNothing", ABCD, Command::Join, {L("a1"), L("a2")}, kSame, none},
        EditCase{"OneChapterChangesNothing", ABCD, Command::Join, {L("B")}, kSame, none},
        EditCase{"AChapterWithItsFilesAloneChangesNothing", ABCD, Command::Join, {L("A"), L("a1"), L("a2")}, kSame, none},
        EditCase{"OnlyCDChaptersChangeNothing", WithCD, Command::Join, {L("X"), L("Y")}, kSame, none},
        EditCase{"ACDChapterFirstLendsItsNameAndStays", WithCD, Command::Join, {L("X"), L("B")}, L("A[a1,a2] *X[x1,x2] X[b1] *Y[y1]"), {L("X")}},
        EditCase{"FilesOfACDChapterSelectedWithIt", WithCD, Command::Join, {L("X"), L("x1"), L("B")}, L("A[a1,a2] *X[x2] X[x1,b1] *Y[y1]"), {L("X")}}),
    [](const auto& p) { return std::string(p.param.name); });

// Each file of a selected chapter becomes a chapter with the file's name, in the old chapter's
// place: X[x1,x2,x3] gives x1[x1] x2[x2] x3[x3] between W and Y. A file selected without its
// chapter has no effect, and one selected along with it does not limit the split: B and b1 still
// give both b1 and b2.
INSTANTIATE_TEST_SUITE_P(
    Split, ChapterEditingTest,
    ::testing::Values(
        EditCase{"ThreeFilesGiveThreeChaptersInPlace", XYZ, Command::Split, {L("X")}, L("W[w1] x1[x1] x2[x2] x3[x3] Y[y1]"), {L("x1"), L("x2"), L("x3")}},
        EditCase{"AChapterOfOneFileTakesItsName", ABCD, Command::Split, {L("C")}, L("A[a1,a2] B[b1,b2] c1[c1] D[d1,d2]"), {L("c1")}},
        EditCase{"TwoChaptersInSelectionOrder", ABCD, Command::Split, {L("A"), L("D")}, L("a1[a1] a2[a2] B[b1,b2] C[c1] d1[d1] d2[d2]"), {L("a1"), L("a2"), L("d1"), L("d2")}},
        EditCase{"FilesOfTheSelectionAreIgnored", ABCD, Command::Split, {L("b1"), L("b2")}, kSame, none},
        EditCase{"AChapterWithOneOfItsFiles", ABCD, Command::Split, {L("B"), L("b1")}, L("A[a1,a2] b1[b1] b2[b2] C[c1] D[d1,d2]"), {L("b1"), L("b2")}},
        EditCase{"ACDChapterBecomesPlainChapters", WithCD, Command::Split, {L("X")}, L("A[a1,a2] x1[x1] x2[x2] B[b1] *Y[y1]"), {L("x1"), L("x2")}}),
    [](const auto& p) { return std::string(p.param.name); });

// Files take their chapter along once none is left: without a1 and a2 there is no A, while without
// b2 chapter B stays as B[b1]. Unlike in Join, CD chapters give up their files and leave like
// plain ones. The produced list stays empty in this suite.
INSTANTIATE_TEST_SUITE_P(
    Remove, ChapterEditingTest,
    ::testing::Values(
        EditCase{"TheLastChapterLeavesAnEmptyBook", L("A[a1]"), Command::Remove, {L("A")}, L(""), none},
        EditCase{"AllFilesOfAChapterTakeTheChapter", ABCD, Command::Remove, {L("a1"), L("a2")}, L("B[b1,b2] C[c1] D[d1,d2]"), none},
        EditCase{"OneFile", ABCD, Command::Remove, {L("b2")}, L("A[a1,a2] B[b1] C[c1] D[d1,d2]"), none},
        EditCase{"AChapterWithOneOfItsFiles", ABCD, Command::Remove, {L("A"), L("a1")}, L("B[b1,b2] C[c1] D[d1,d2]"), none},
        EditCase{"FirstAndLastRows", ABCD, Command::Remove, {L("A"), L("d2")}, L("B[b1,b2] C[c1] D[d1]"), none},
        EditCase{"ACDChapterWithOneOfItsFiles", WithCD, Command::Remove, {L("X"), L("x1")}, L("A[a1,a2] B[b1] *Y[y1]"), none},
        EditCase{"AFileOfACDChapter", WithCD, Command::Remove, {L("x2")}, L("A[a1,a2] *X[x1] B[b1] *Y[y1]"), none}),
    [](const auto& p) { return std::string(p.param.name); });

// A move is one step inside the item's own list. b2 down is refused although C follows, because a
// file does not pass into the next chapter; d2 up gives D[d2,d1]. A chapter takes its files along:
// C up turns B C into C B.
INSTANTIATE_TEST_SUITE_P(
    Move, ChapterEditingTest,
    ::testing::Values(
        EditCase{"UpTheFirstChapterChangesNothing", ABCD, Command::MoveUp, {L("A")}, kSame, none},
        EditCase{"DownTheLastChapterChangesNothing", ABCD, Command::MoveDown, {L("D")}, kSame, none},
        EditCase{"DownTheLastFileChangesNothing", ABCD, Command::MoveDown, {L("b2")}, kSame, none},
        EditCase{"UpTheFirstFileChangesNothing", ABCD, Command::MoveUp, {L("b1")}, kSame, none},
        EditCase{"UpAChapter", ABCD, Command::MoveUp, {L("C")}, L("A[a1,a2] C[c1] B[b1,b2] D[d1,d2]"), {L("C")}},
        EditCase{"DownTheFirstChapter", ABCD, Command::MoveDown, {L("A")}, L("B[b1,b2] A[a1,a2] C[c1] D[d1,d2]"), {L("A")}},
        EditCase{"UpAFile", ABCD, Command::MoveUp, {L("d2")}, L("A[a1,a2] B[b1,b2] C[c1] D[d2,d1]"), {L("d2")}},
        EditCase{"DownAFile", ABCD, Command::MoveDown, {L("a1")}, L("A[a2,a1] B[b1,b2] C[c1] D[d1,d2]"), {L("a1")}},
        EditCase{"DownACDChapter", WithCD, Command::MoveDown, {L("X")}, L("A[a1,a2] B[b1] *X[x1,x2] *Y[y1]"), {L("X")}},
        EditCase{"AChapterWithItsFilesMovesAsOne", ABCD, Command::MoveDown, {L("B"), L("b1"), L("b2")}, L("A[a1,a2] C[c1] B[b1,b2] D[d1,d2]"), {L("B")}}),
    [](const auto& p) { return std::string(p.param.name); });

#undef L

// --- Pictures -------------------------------------------------------------------------------------------------

class ChapterEditingPictureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        package = m_dir.path() + QStringLiteral("/Book.lyrproj");
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Files")));
    }
    static QImage picture(Qt::GlobalColor colour)
    {
        QImage image(40, 30, QImage::Format_ARGB32);
        image.fill(colour);
        return image;
    }
    QTemporaryDir m_dir;
    QString package;
};

TEST_F(ChapterEditingPictureTest, AJoinedChapterTakesThePictureOfTheChapterItsNameComesFrom)
{
    const auto book = bookOfLayout(QStringLiteral("A[a1] B[b1] C[c1]"), package);
    book->chapters().at(0)->setImage(picture(Qt::red));
    book->chapters().at(1)->setImage(picture(Qt::blue));
    // Read before the join, which takes A out of the book; the check for a non-empty path keeps
    // two empty paths from passing as equal later.
    const QString pictureOfA = book->chapters().at(0)->imagePath();
    ASSERT_FALSE(pictureOfA.isEmpty());
    LYRChapterEdits edits(*book);
    const LYRAudioBookChapterPtr joined = LYRChapterEditing::join(edits, {itemNamed(*book, QStringLiteral("A")), itemNamed(*book, QStringLiteral("B"))}, package);
    ASSERT_TRUE(joined);
    EXPECT_EQ(layoutOf(*book), QStringLiteral("A[a1,b1] C[c1]"));
    // A is gone, so its picture file passes to the new chapter as it is.
    EXPECT_EQ(joined->imagePath(), pictureOfA);
    EXPECT_EQ(joined->image().pixelColor(5, 5), QColor(Qt::red));
    EXPECT_EQ(joined->resourcePath(), package);

    // Named after a file whose chapter keeps other files: no picture.
    const auto other = bookOfLayout(QStringLiteral("A[a1,a2] B[b1]"), package);
    other->chapters().at(0)->setImage(picture(Qt::green));
    LYRChapterEdits otherEdits(*other);
    const LYRAudioBookChapterPtr fromFile = LYRChapterEditing::join(otherEdits, {itemNamed(*other, QStringLiteral("a1")), itemNamed(*other, QStringLiteral("B"))}, package);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->name(), QStringLiteral("a1"));
    EXPECT_TRUE(fromFile->imagePath().isEmpty());
    EXPECT_FALSE(other->chapters().at(0)->imagePath().isEmpty());
}

TEST_F(ChapterEditingPictureTest, ACDChapterThatStaysKeepsAPictureOfItsOwn)
{
    const auto book = bookOfLayout(QStringLiteral("*X[x1] B[b1]"), package);
    const LYRAudioBookChapterPtr disc = book->chapters().at(0);
    disc->setImage(picture(Qt::red));
    const QString pictureOfX = disc->imagePath();
    LYRChapterEdits edits(*book);
    const LYRAudioBookChapterPtr joined = LYRChapterEditing::join(edits, {itemNamed(*book, QStringLiteral("X")), itemNamed(*book, QStringLiteral("B"))}, package);
    ASSERT_TRUE(joined);
    // X and B are all of the book's chapters: the new chapter goes to the front.
    EXPECT_EQ(layoutOf(*book), QStringLiteral("X[b1] *X[x1]"));
    EXPECT_EQ(joined->image().pixelColor(5, 5), QColor(Qt::red));
    // Two chapters never share one picture file: a new picture for one leaves the other's alone.
    EXPECT_NE(joined->imagePath(), pictureOfX);
    joined->setImage(picture(Qt::blue));
    // The path alone would not show that the file behind it had been overwritten, so the pixels
    // are read as well.
    EXPECT_EQ(disc->imagePath(), pictureOfX);
    EXPECT_EQ(disc->image().pixelColor(5, 5), QColor(Qt::red));
}

TEST_F(ChapterEditingPictureTest, SplitChaptersCarryNoPicture)
{
    const auto book = bookOfLayout(QStringLiteral("A[a1,a2]"), package);
    book->chapters().at(0)->setImage(picture(Qt::red));
    LYRChapterEdits edits(*book);
    const QList<LYRAudioBookChapterPtr> made = LYRChapterEditing::split(edits, {itemNamed(*book, QStringLiteral("A"))}, package);
    ASSERT_EQ(made.size(), 2);
    for (const LYRAudioBookChapterPtr& chapter : made) {
        // A had a red picture, so an empty path here shows that the split did not pass it on.
        EXPECT_TRUE(chapter->imagePath().isEmpty());
        EXPECT_EQ(chapter->resourcePath(), package);
    }
}

} // namespace
