// The chapter tree: owned children, unowned parents, adding and removing, flat views, durations.
#include "BookFixtures.h"

#include "audiobook/LYRAudioBookCDChapter.h"
#include "audiobook/LYRAudioBookChapterCollection.h"

using platform::MediaTime;

namespace {

// Builds a chapter in memory with neither package nor disk, so the tree rules can be tested
// without any audio.
LYRAudioBookChapterPtr namedChapter(const QString& name)
{
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    chapter->setName(name);
    return chapter;
}

// Sets the length directly instead of opening audio. The time is value / timescale in seconds, so
// (300, 600) is half a second.
LYRAudioBookFilePtr fileWithDuration(qint64 value, qint32 timescale)
{
    auto file = std::make_shared<LYRAudioBookFile>();
    file->setDuration(MediaTime(value, timescale));
    return file;
}

QStringList names(const QList<LYRAudioBookChapterPtr>& chapters)
{
    QStringList list;
    for (const LYRAudioBookChapterPtr& c : chapters)
        list.append(c->name());
    return list;
}

} // namespace

// Checks for null strings, not just empty ones: a path that was never set stays distinguishable
// from one set to an empty text.
TEST(ChapterTree, NewChapterHasTheDefaultNameAndNothingElse)
{
    LYRAudioBookChapter chapter;
    EXPECT_EQ(chapter.name(), QStringLiteral("Untitled Chapter"));
    EXPECT_TRUE(chapter.imagePath().isNull());
    EXPECT_TRUE(chapter.absoluteImagePath().isNull());
    EXPECT_TRUE(chapter.resourcePath().isNull());
    EXPECT_TRUE(chapter.files().isEmpty());
    EXPECT_EQ(chapter.imageSize(), QSizeF(0, 0));
    EXPECT_EQ(chapter.imageHash(), 0u);
    EXPECT_EQ(chapter.parent(), nullptr);
}

// Positions from 0 up to and including the count are accepted. Anything else is ignored, neither
// clamped to the nearest end nor reported as an error.
TEST(ChapterTree, InsertionIndexesOutsideTheListAreIgnored)
{
    LYRAudioBookChapterCollection book;
    book.addChapter(namedChapter(QStringLiteral("a")));
    book.addChapter(namedChapter(QStringLiteral("c")));
    // Goes in before the present index 1, so a, c becomes a, b, c.
    book.addChapter(namedChapter(QStringLiteral("b")), 1);
    book.addChapter(namedChapter(QStringLiteral("end")), 3); // the count itself appends
    // The list holds four chapters by now, so 5 is one past the last accepted position. The -1 on
    // the next line does not mean "at the end" either.
    book.addChapter(namedChapter(QStringLiteral("past")), 5);
    book.addChapter(namedChapter(QStringLiteral("negative")), -1);
    book.addChapter(nullptr);
    EXPECT_EQ(names(book.chapters()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                   QStringLiteral("end")}));
    // Insertion has to set the parent wherever the chapter went in, not just when it was appended.
    for (const LYRAudioBookChapterPtr& c : book.chapters())
        EXPECT_EQ(c->parent(), &book);
}

TEST(ChapterTree, AddingAChapterAlreadyInTheListDoesNothing)
{
    LYRAudioBookChapterCollection book;
    auto a = namedChapter(QStringLiteral("a"));
    auto b = namedChapter(QStringLiteral("b"));
    book.addChapters({a, b});
    book.addChapter(a);
    // Index 2 would be a valid place and would turn a, b into b, a if the chapter were taken out
    // and put back. Adding is not a way to reorder.
    book.addChapter(a, 2);
    EXPECT_EQ(names(book.chapters()), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
}

TEST(ChapterTree, AddingAtAnIndexInsertsInOrderAndIgnoresABadIndex)
{
    LYRAudioBookChapterCollection book;
    book.addChapters({namedChapter(QStringLiteral("a")), namedChapter(QStringLiteral("d"))});
    // The position must advance with each chapter: b goes to 1 and c to 2. Putting both at 1 would
    // give a, c, b, d.
    book.addChapters({namedChapter(QStringLiteral("b")), namedChapter(QStringLiteral("c"))}, 1);
    book.addChapters({namedChapter(QStringLiteral("x"))}, 9);
    EXPECT_EQ(names(book.chapters()), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"),
                                                   QStringLiteral("d")}));
}

// A chapter has one parent at a time. Adding it elsewhere first takes it out of its old
// collection, because otherwise two lists would hold it while its parent pointer named just one.
TEST(ChapterTree, AChapterMovedToAnotherCollectionLeavesTheFirst)
{
    LYRAudioBookChapterCollection first, second;
    auto chapter = namedChapter(QStringLiteral("moving"));
    first.addChapter(chapter);
    second.addChapter(chapter);
    EXPECT_TRUE(first.chapters().isEmpty());
    ASSERT_EQ(second.chapters().size(), 1);
    EXPECT_EQ(chapter->parent(), &second);
}

TEST(ChapterTree, RemovingClearsTheParentAndIgnoresBadIndexes)
{
    LYRAudioBookChapterCollection book;
    auto a = namedChapter(QStringLiteral("a"));
    auto b = namedChapter(QStringLiteral("b"));
    auto c = namedChapter(QStringLiteral("c"));
    book.addChapters({a, b, c});
    // The list has three chapters, so 3 is outside. The count is a valid place for inserting but
    // not for removing.
    book.removeChapterAtIndex(3);
    book.removeChapterAtIndex(-1);
    EXPECT_EQ(book.chapters().size(), 3);
    book.removeChapter(b);
    EXPECT_EQ(b->parent(), nullptr);
    // Removal can also start from the child, which finds its collection through the parent
    // pointer. List and pointer must both change, as they do when the collection removes it.
    c->removeFromParent();
    EXPECT_EQ(c->parent(), nullptr);
    EXPECT_EQ(names(book.chapters()), QStringList{QStringLiteral("a")});
    book.removeAllChapters();
    EXPECT_TRUE(book.chapters().isEmpty());
    EXPECT_EQ(a->parent(), nullptr);
}

// The caller keeps no owner of its own here. Dropping the list's pointer gives up the last lasting
// reference while the chapter's own function is still running, so the object must live until that
// call returns and be gone afterwards.
TEST(ChapterTree, AChapterWhoseOnlyOwnerIsTheListSurvivesItsOwnRemoval)
{
    LYRAudioBookChapterCollection book;
    book.addChapter(namedChapter(QStringLiteral("only")));
    // A weak pointer watches the chapter without owning it. A shared one would keep it alive and
    // defeat the test.
    std::weak_ptr<LYRAudioBookChapter> weak = book.chapters().first();
    book.chapters().first()->removeFromParent();
    EXPECT_TRUE(book.chapters().isEmpty());
    EXPECT_TRUE(weak.expired());
}

// Children can outlive their parent because others may share them. The parent pointer does not own
// or track its target, so a dying chapter or collection must clear it in every child, or it would
// point at freed memory.
TEST(ChapterTree, DestroyingAParentLeavesNoChildPointingAtIt)
{
    auto chapter = namedChapter(QStringLiteral("kept"));
    auto file = std::make_shared<LYRAudioBookFile>();
    {
        LYRAudioBookChapterCollection book;
        book.addChapter(chapter);
        {
            auto holder = std::make_shared<LYRAudioBookChapter>();
            holder->addFile(file);
            EXPECT_EQ(file->parent(), holder.get());
        }
        // The holder went out of scope with its last owner, while the file lives on through the
        // pointer of the test.
        EXPECT_EQ(file->parent(), nullptr);
    }
    EXPECT_EQ(chapter->parent(), nullptr);
}

TEST(ChapterTree, ParentsAreListedRootFirst)
{
    LYRAudioBookChapterCollection root;
    LYRAudioBookChapterCollection inner;
    // Sets the upward pointer directly. The inner collection is not in a list of the root, so the
    // result rests on parent pointers alone.
    inner.setParent(&root);
    auto chapter = namedChapter(QStringLiteral("c"));
    inner.addChapter(chapter);
    // The list leaves out the object itself, so a root has no parents. For the chapter the walk
    // goes upwards, from inner to root, but the answer runs from the root down.
    EXPECT_TRUE(root.parents().isEmpty());
    EXPECT_EQ(inner.parents(), QList<LYRAudioBookChapterCollection*>{&root});
    EXPECT_EQ(chapter->parents(), (QList<LYRAudioBookChapterCollection*>{&root, &inner}));
}

TEST(ChapterTree, FilesMoveBetweenChaptersWithTheSameRules)
{
    auto first = namedChapter(QStringLiteral("first"));
    auto second = namedChapter(QStringLiteral("second"));
    auto f1 = std::make_shared<LYRAudioBookFile>();
    auto f2 = std::make_shared<LYRAudioBookFile>();
    auto f3 = std::make_shared<LYRAudioBookFile>();
    first->addFiles({f1, f3});
    first->addFile(f2, 1);
    first->addFile(f2, 0); // already there: not moved
    // The chapter holds three files, so 4 is outside and the new file is dropped.
    first->addFile(std::make_shared<LYRAudioBookFile>(), 4);
    EXPECT_EQ(first->files(), (QList<LYRAudioBookFilePtr>{f1, f2, f3}));
    // Moves f2 out of the first chapter as part of the insertion, without a separate removal.
    second->addFiles({f2}, 0);
    EXPECT_EQ(first->files(), (QList<LYRAudioBookFilePtr>{f1, f3}));
    EXPECT_EQ(f2->parent(), second.get());
    // With f2 gone just f1 and f3 are left, so index 2 is outside and nothing is removed. f3 is
    // still there for removeAllfiles below.
    first->removeFileAtIndex(2);
    first->removeFile(f1);
    EXPECT_EQ(f1->parent(), nullptr);
    first->removeAllfiles();
    EXPECT_TRUE(first->files().isEmpty());
    EXPECT_EQ(f3->parent(), nullptr);
    EXPECT_EQ(second->splitFiles(), second->allfiles());
    EXPECT_EQ(second->allLogicalfiles(), QList<LYRAudioBookFilePtr>{f2});
}

TEST(ChapterTree, ManyChaptersLeaveAndEnterAtOnceUnderTheSameRules)
{
    LYRAudioBookChapterCollection book, other;
    QList<LYRAudioBookChapterPtr> chapters;
    for (const char* name : {"a", "b", "c", "d", "e"})
        chapters.append(namedChapter(QString::fromLatin1(name)));
    book.addChapters(chapters);
    // Five chapters are present. The pair (4, 2) begins inside the list but would need index 5,
    // and it gives nothing instead of the one chapter that is there: a range is taken whole or not
    // at all. The others are a negative start, a zero count, a negative count and a start past the
    // end.
    for (const auto& [index, count] : {std::pair{-1, 1}, {4, 2}, {0, 0}, {2, -1}, {6, 1}})
        EXPECT_TRUE(book.takeChapters(index, count).isEmpty()) << index << ", " << count;
    const QList<LYRAudioBookChapterPtr> taken = book.takeChapters(1, 3);
    EXPECT_EQ(names(taken), (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d")}));
    EXPECT_EQ(names(book.chapters()), (QStringList{QStringLiteral("a"), QStringLiteral("e")}));
    // Taken chapters belong to no collection. The returned list is what keeps them alive until
    // they are inserted again.
    for (const LYRAudioBookChapterPtr& c : taken)
        EXPECT_EQ(c->parent(), nullptr);

    // One of the book's own, a repeat and a null are left out; a chapter of another collection leaves it.
    auto y = namedChapter(QStringLiteral("y"));
    other.addChapter(y);
    // The book holds a, e and the request reads c, a, c, null, y, b. What remains is c, y, b in
    // that order, placed from index 1, which gives a, c, y, b, e.
    book.insertChapters({taken.at(1), chapters.first(), taken.at(1), nullptr, y, taken.at(0)}, 1);
    EXPECT_EQ(names(book.chapters()), (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("y"),
                                                   QStringLiteral("b"), QStringLiteral("e")}));
    EXPECT_TRUE(other.chapters().isEmpty());
    for (const LYRAudioBookChapterPtr& c : book.chapters())
        EXPECT_EQ(c->parent(), &book);

    // An index outside the list changes nothing anywhere.
    auto z = namedChapter(QStringLiteral("z"));
    other.addChapter(z);
    // The book has five chapters, so 6 is outside. The index must be checked before any chapter is
    // detached, or z would have left its collection without arriving in this one.
    book.insertChapters({z, taken.at(2)}, 6);
    book.insertChapters({z, taken.at(2)}, -1);
    EXPECT_EQ(book.chapters().size(), 5);
    EXPECT_EQ(z->parent(), &other);
    EXPECT_EQ(taken.at(2)->parent(), nullptr);
    book.insertChapters({taken.at(2)}, 5); // the count itself appends
    EXPECT_EQ(book.chapters().last(), taken.at(2));
}

TEST(ChapterTree, ManyFilesLeaveAndEnterAtOnceUnderTheSameRules)
{
    auto first = namedChapter(QStringLiteral("first"));
    auto second = namedChapter(QStringLiteral("second"));
    QList<LYRAudioBookFilePtr> files;
    for (int i = 0; i < 4; ++i)
        files.append(std::make_shared<LYRAudioBookFile>());
    first->addFiles(files);
    const QList<LYRAudioBookFilePtr> taken = first->takeFiles(1, 2);
    EXPECT_EQ(taken, (QList<LYRAudioBookFilePtr>{files.at(1), files.at(2)}));
    EXPECT_EQ(first->files(), (QList<LYRAudioBookFilePtr>{files.at(0), files.at(3)}));
    EXPECT_EQ(taken.first()->parent(), nullptr);
    // Two files are left, and a range of two from index 1 would need a third, so nothing is taken.
    EXPECT_TRUE(first->takeFiles(1, 2).isEmpty());
    // Files of another chapter leave it; the chapter's own are left out.
    second->insertFiles({files.at(2), files.at(3), files.at(1)}, 0);
    second->insertFiles({files.at(2)}, 0);
    // The order is that of the request (2, 3, 1), not the one the files had in the first chapter.
    EXPECT_EQ(second->files(), (QList<LYRAudioBookFilePtr>{files.at(2), files.at(3), files.at(1)}));
    // The files at 1 and 2 were taken out beforehand, but the one at 3 went straight from one
    // chapter to the other.
    EXPECT_EQ(first->files(), QList<LYRAudioBookFilePtr>{files.at(0)});
    for (const LYRAudioBookFilePtr& f : second->files())
        EXPECT_EQ(f->parent(), second.get());
}

TEST(ChapterTree, FlatViewsCountCDChaptersAsChapters)
{
    LYRAudioBookChapterCollection book;
    auto plain = namedChapter(QStringLiteral("plain"));
    auto cd = std::make_shared<LYRAudioBookCDChapter>();
    auto f1 = std::make_shared<LYRAudioBookFile>();
    auto f2 = std::make_shared<LYRAudioBookFile>();
    auto f3 = std::make_shared<LYRAudioBookFile>();
    plain->addFiles({f1, f2});
    cd->addFile(f3);
    book.addChapters({plain, cd});
    EXPECT_EQ(book.allChapters(), (QList<LYRAudioBookChapterPtr>{plain, cd}));
    EXPECT_EQ(book.allFiles(), (QList<LYRAudioBookFilePtr>{f1, f2, f3}));
    const QList<LYRAudioBookItem> children = book.allChildren();
    // The view runs depth first: each chapter is followed directly by its own files before the
    // next chapter starts. Chapters and files share one list through the item type.
    const QList<LYRAudioBookItem> expected{plain, f1, f2, cd, f3};
    EXPECT_EQ(children, expected);
    EXPECT_EQ(cd->asDictionary().value(QStringLiteral("isCDChapter")), QVariant(true));
    // A plain chapter leaves the key out entirely instead of writing false.
    EXPECT_FALSE(plain->asDictionary().contains(QStringLiteral("isCDChapter")));
}

TEST(ChapterTree, RemoveDeadChildrenDropsEmptiedChapters)
{
    LYRAudioBookChapterCollection book;
    auto a = namedChapter(QStringLiteral("a"));
    auto b = namedChapter(QStringLiteral("b"));
    auto file = std::make_shared<LYRAudioBookFile>();
    a->addFile(file);
    book.addChapters({a, b});
    // The file moves to b, which empties a. Chapter a nevertheless stays in the book until
    // removeDeadChildren is called.
    b->addFile(file); // the join moves every file out of a
    book.removeDeadChildren();
    EXPECT_EQ(book.chapters(), QList<LYRAudioBookChapterPtr>{b});
    EXPECT_EQ(a->parent(), nullptr);
}

TEST(ChapterTree, DurationsAddUpInTheFirstTimescale)
{
    LYRAudioBookChapterCollection book;
    EXPECT_EQ(book.duration(), MediaTime(0, 600));
    // The timescale is checked on its own because equal times may have different timescales, so
    // the comparison above does not pin it down.
    EXPECT_EQ(book.duration().timescale, 600);
    auto empty = namedChapter(QStringLiteral("empty"));
    EXPECT_EQ(empty->duration().timescale, 600);
    EXPECT_EQ(empty->duration().value, 0);

    auto chapter = namedChapter(QStringLiteral("c"));
    chapter->addFiles({fileWithDuration(44100, 44100), fileWithDuration(300, 600)});
    // 300 / 600 is 22050 / 44100, and together with 44100 / 44100 that makes 66150 / 44100, or 3 /
    // 2 seconds.
    EXPECT_EQ(chapter->duration(), MediaTime(3, 2));
    auto other = namedChapter(QStringLiteral("d"));
    other->addFile(fileWithDuration(1, 1));
    book.addChapters({chapter, other, empty});
    // The chapters give 1.5, 1 and 0 seconds, so 5 / 2 in all. The empty chapter adds nothing.
    EXPECT_EQ(book.duration(), MediaTime(5, 2));
    // Any multiple of 44100 passes. What matters is that the fine scale of the first file
    // survives, since a sum in whole seconds, the scale of the second chapter, could not hold the
    // half.
    EXPECT_EQ(book.duration().timescale % 44100, 0);
}
