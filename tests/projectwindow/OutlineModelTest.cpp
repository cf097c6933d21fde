// The chapter outline's model and keys: rows and columns, names edited in place, the track numbers
// and Return, Backspace, Delete and the space bar.
#include "OutlineFixtures.h"

#include "projectwindow/LYRAudioBookOutlineItemDelegate.h"

#include <QHash>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QRandomGenerator>

TEST_F(OutlineTest, ChaptersOnTopFilesBelow)
{
    // The top level holds chapters only; their files are reached through the chapter's index.
    ASSERT_EQ(model->rowCount(), 4);
    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(first.data().toString(), QStringLiteral("Chapter 1"));
    EXPECT_EQ(model->rowCount(first), 2);
    EXPECT_EQ(model->index(1, 0, first).data().toString(), QStringLiteral("c1f2"));
    // The way back up must give an equal index, or views would lose track of which chapter a file
    // row belongs to.
    EXPECT_EQ(model->index(1, 0, first).parent(), first);
    EXPECT_EQ(model->rowCount(model->index(0, 0, first)), 0);
    // Editing is open for one kind of cell, a chapter's name: neither a file's name nor the
    // chapter's length takes it.
    EXPECT_TRUE(model->flags(first) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 0, first)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(first.siblingAtColumn(LYRAudioBookOutlineModel::LengthColumn)) & Qt::ItemIsEditable);
    // Two tones of 0.3 seconds make 0.6, which is rounded and not cut off.
    EXPECT_EQ(first.siblingAtColumn(LYRAudioBookOutlineModel::LengthColumn).data().toString(), QStringLiteral("00:00:01"));
    EXPECT_TRUE(model->index(0, 0, first).data(Qt::FontRole).value<QFont>().italic());
    // The mask leaves out the vertical alignment, which is of no interest here.
    EXPECT_EQ(model->data(first.siblingAtColumn(1), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              int(Qt::AlignRight));
}

TEST_F(OutlineTest, TrackNumbersCountVisibleRows)
{
    outline->expand(item(QStringLiteral("Chapter 1")));
    // The number is the outline's, drawn by its delegate: the model has none of its own.
    auto track = [&](const QString& name) {
        const QModelIndex cell = item(name).siblingAtColumn(LYRAudioBookOutlineModel::TrackColumn);
        EXPECT_EQ(cell.data().toString(), QString()) << name.toStdString();
        // A delegate of another class gives a telling text instead of a null access, and the
        // comparison below then shows that text.
        const auto* delegate = qobject_cast<TAVOTableViewItemDelegate*>(outline->itemDelegateForIndex(cell));
        if (!delegate)
            return QStringLiteral("no house delegate");
        QStyleOptionViewItem option;
        option.initFrom(outline);
        option.widget = outline;
        return delegate->preparedCell(outline, option, cell).text;
    };
    // Counts rows from one, chapters and files alike: Chapter 1, its two files, then Chapter 2 as
    // number 4. c2f1 lies in a collapsed chapter, has no row and so gets no number.
    EXPECT_EQ(track(QStringLiteral("Chapter 1")), QStringLiteral("1"));
    EXPECT_EQ(track(QStringLiteral("c1f1")), QStringLiteral("2"));
    EXPECT_EQ(track(QStringLiteral("c1f2")), QStringLiteral("3"));
    EXPECT_EQ(track(QStringLiteral("Chapter 2")), QStringLiteral("4"));
    EXPECT_EQ(track(QStringLiteral("c2f1")), QString());
    // A copy of the rows carries the numbers the user sees.
    outline->selectRows({1});
    // Row 1 is c1f1: four spaces for its level, then track number and length behind tabs.
    EXPECT_EQ(outline->stringFromSelection(), QStringLiteral("    c1f1\t2\t00:00:00"));
}

TEST_F(OutlineTest, NameEditsIgnoreEmptyAndUnchangedNames)
{
    const QModelIndex name = item(QStringLiteral("Chapter 2"));
    EXPECT_FALSE(model->setData(name, QString()));
    EXPECT_FALSE(model->setData(name, QStringLiteral("Chapter 2")));
    int changes = 0, ends = 0;
    // Connected after the first two attempts, so the counts cover the three calls that follow.
    QObject::connect(model.get(), &LYRAudioBookOutlineModel::documentChanged, [&] { ++changes; });
    QObject::connect(model.get(), &LYRAudioBookOutlineModel::editEnded, [&] { ++ends; });
    EXPECT_FALSE(model->setData(name, QString()));
    EXPECT_TRUE(model->setData(name, QStringLiteral("Prologue")));
    // A file's name is refused even when it is new and not empty.
    EXPECT_FALSE(model->setData(item(QStringLiteral("c1f1")), QStringLiteral("renamed")));
    EXPECT_EQ(book->chapters().at(1)->name(), QStringLiteral("Prologue"));
    EXPECT_EQ(changes, 1);
    // Each of the three calls ends an edit, whether or not it was taken; just the accepted one
    // counts as a change of the document.
    EXPECT_EQ(ends, 3);
}

TEST_F(OutlineTest, EditsOfTheBookKeepTheModelConsistent)
{
    outline->expandAll();
    // Stays usable through the steps below, since Chapter 2 is not among the chapters removed.
    LYRAudioBookChapter* second = book->chapters().at(1).get();
    model->placeFile(book->chapters().at(0)->files().at(0), second, 1);
    // Chapter 4 moves to the front, so from here on index 0 is Chapter 4 and index 3 is Chapter 3.
    // The next lines empty Chapter 3, sweep it out and then remove Chapter 4.
    model->placeChapter(book->chapters().at(3), 0);
    model->removeFile(book->chapters().at(3)->files().at(0).get());
    model->removeDeadChildren();
    model->removeChapter(book->chapters().at(0).get());
    EXPECT_EQ(bookLayout(), QStringLiteral("Chapter 1[c1f2] Chapter 2[c2f1,c1f1,c2f2]"));
    // Both chapters stay expanded.
    EXPECT_EQ(outline->numberOfRows(), 6);
    model->refresh();
    EXPECT_EQ(outline->numberOfRows(), 6);
}

TEST_F(OutlineTest, RowsOfChaptersAndFilesStayExactThroughManyEdits)
{
    outline->expandAll();
    // The rows the model answers, against the book itself.
    const auto expectExact = [&](int step) {
        for (int c = 0; c < int(book->chapters().size()); ++c) {
            LYRAudioBookChapter* chapter = book->chapters().at(c).get();
            const QModelIndex index = model->indexOfChapter(chapter);
            // An assertion in here leaves just this lambda; the loop below stops through its check
            // of HasFatalFailure(), so the step named is the first that went wrong.
            ASSERT_EQ(index.row(), c) << "step " << step;
            ASSERT_EQ(model->chapterAt(index), chapter) << "step " << step;
            for (int f = 0; f < int(chapter->files().size()); ++f) {
                const LYRAudioBookFile* file = chapter->files().at(f).get();
                // Checked in both directions, from file to row and from row to file, because a
                // stale position could show in one of them alone.
                const QModelIndex fileIndex = model->indexOfFile(file);
                ASSERT_EQ(fileIndex.row(), f) << "step " << step;
                ASSERT_EQ(fileIndex.parent(), index) << "step " << step;
                ASSERT_EQ(model->fileAt(model->index(f, 0, index)), file) << "step " << step;
            }
        }
    };
    // The fixed seed repeats the same sequence in each run, so a failing step can be reached
    // again.
    QRandomGenerator random(65);
    // Needs a book with chapters. That holds because the steps never remove one for good: the only
    // removal is followed by an insertion.
    const auto someChapter = [&] { return book->chapters().at(random.bounded(int(book->chapters().size()))); };
    const auto someFile = [&]() -> LYRAudioBookFilePtr {
        const QList<LYRAudioBookFilePtr> files = book->allFiles();
        return files.isEmpty() ? nullptr : files.at(random.bounded(int(files.size())));
    };
    for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
        switch (random.bounded(6)) {
        // A distance from -2 to 2, which includes standing still and running past either end of
        // the book.
        case 0: model->moveChapterBy(someChapter().get(), random.bounded(5) - 2); break;
        case 1:
            if (const LYRAudioBookFilePtr file = someFile())
                model->moveFileBy(file.get(), random.bounded(3) - 1);
            break;
        case 2:
            // An index from 0 to 3 may lie beyond the files of the chosen chapter, and that
            // chapter may be the one the file is already in.
            if (const LYRAudioBookFilePtr file = someFile())
                model->placeFile(file, someChapter().get(), random.bounded(4));
            break;
        case 3: {
            // Three independent picks, so the same chapter can appear more than once in the list.
            const QList<LYRAudioBookChapterPtr> moving = {someChapter(), someChapter(), someChapter()};
            const LYRAudioBookChapterPtr before = someChapter();
            // The chapter to insert before must not be one of those that move, as it would give no
            // fixed place to aim at.
            if (!moving.contains(before))
                model->moveChapters(moving, random.bounded(2) ? before.get() : nullptr);
            break;
        }
        // Both picks may be the same file, and either may already be in the destination. The null
        // pointer sends them to its end.
        case 4: model->moveFiles({someFile(), someFile()}, someChapter().get(), nullptr); break;
        case 5: {
            // The shared pointer carries the chapter over the gap between removal and insertion.
            // Three chapters are left then, so the bound of 4 gives 0 to 3, the end included.
            const LYRAudioBookChapterPtr taken = model->removeChapter(someChapter().get());
            model->insertChapters({taken}, random.bounded(int(book->chapters().size()) + 1));
            break;
        }
        }
        expectExact(step);
    }
    // 2 + 2 + 1 + 2 files at the start. The row checks compare the model with this same book and
    // would not notice a file gone from both.
    EXPECT_EQ(book->allFiles().size(), 7) << "no file lost";
}

TEST_F(OutlineTest, ASelectionHoldRefreshesTheWindowOnceWhenTheLastEnds)
{
    const int before = host.populations;
    {
        const LYRAudioBookOutlineSelectionHold outer(dataSource.get());
        {
            const LYRAudioBookOutlineSelectionHold inner(dataSource.get());
            // Three changes of the selection under two holds, which must come out as a single
            // refresh.
            for (int row : {0, 1, 2})
                outline->selectRows({row});
        }
        EXPECT_EQ(host.populations, before) << "the outer hold still holds";
    }
    EXPECT_EQ(host.populations, before + 1);
    {
        // A hold that saw no change of the selection ends without a refresh.
        const LYRAudioBookOutlineSelectionHold unchanged(dataSource.get());
    }
    EXPECT_EQ(host.populations, before + 1) << "nothing changed";
    {
        const LYRAudioBookOutlineSelectionHold outer(dataSource.get());
        LYRAudioBookOutlineSelectionHold inner(dataSource.get());
        // Passing true asks for a refresh although the selection did not change. The outer hold
        // still delays it, so the count rises only after the closing brace.
        inner.release(true);
        EXPECT_EQ(host.populations, before + 1);
    }
    EXPECT_EQ(host.populations, before + 2) << "asked for by an inner hold";
    outline->selectRows({3});
    EXPECT_EQ(host.populations, before + 3) << "without a hold, at once";
}

TEST_F(OutlineTest, ReturnEditsTheNameOfAChapterOnly)
{
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_EQ(outline->findChild<QLineEdit*>(), nullptr) << "nothing selected";
    outline->expand(item(QStringLiteral("Chapter 1")));
    outline->selectRows({outline->rowForItem(item(QStringLiteral("c1f1")))});
    QTest::keyClick(outline, Qt::Key_Return);
    EXPECT_EQ(outline->findChild<QLineEdit*>(), nullptr) << "a file row";
    outline->selectRows({outline->rowForItem(item(QStringLiteral("Chapter 2")))});
    QTest::keyClick(outline, Qt::Key_Return);
    // The editor is a line edit created as a descendant of the outline, so finding one means that
    // editing has begun.
    auto* editor = outline->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->text(), QStringLiteral("Chapter 2"));
    // The whole name starts out selected, so typing replaces it.
    EXPECT_EQ(editor->selectedText(), QStringLiteral("Chapter 2"));
    editor->setText(QStringLiteral("Interlude"));
    QTest::keyClick(editor, Qt::Key_Return);
    // Lets work queued by the end of the edit run before the book is read.
    QApplication::processEvents();
    EXPECT_EQ(book->chapters().at(1)->name(), QStringLiteral("Interlude"));
}

TEST_F(OutlineTest, DeleteKeysRemoveAndSpacePreviewsOneItem)
{
    outline->selectRows({0});
    QTest::keyClick(outline, Qt::Key_Backspace);
    QTest::keyClick(outline, Qt::Key_Delete);
    // One removal request for each of the two keys. The host just counts, so Chapter 1 is still at
    // row 0 for the steps that follow.
    EXPECT_EQ(host.removals, 2);
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_EQ(host.chapterPreviews, 1);
    outline->expand(item(QStringLiteral("Chapter 1")));
    outline->selectRows({outline->rowForItem(item(QStringLiteral("c1f2")))});
    QTest::keyClick(outline, Qt::Key_Space);
    EXPECT_EQ(host.filePreviews, 1);
    outline->selectRows({0, 1});
    QTest::keyClick(outline, Qt::Key_Space);
    // With two rows selected the space bar previews nothing, and the sum stays at the two previews
    // from before.
    EXPECT_EQ(host.chapterPreviews + host.filePreviews, 2);
    EXPECT_GT(host.populations, 0) << "selection changes refresh the window";
}

namespace {

// Records the text colour of every cell as the outline hands it to its delegate for drawing.
class ColourRecordingDelegate : public LYRAudioBookOutlineItemDelegate {
public:
    using LYRAudioBookOutlineItemDelegate::LYRAudioBookOutlineItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A copy is prepared just to read the colour; the real drawing below gets the option as it
        // came.
        QStyleOptionViewItem prepared = option;
        initStyleOption(&prepared, index);
        colours.insert(index, prepared.palette.color(QPalette::Text));
        LYRAudioBookOutlineItemDelegate::paint(painter, option, index);
    }
    // Mutable because paint() is const. A cell that was not drawn has no entry, so looking it up
    // gives an invalid colour.
    mutable QHash<QPersistentModelIndex, QColor> colours;
};

} // namespace

TEST_F(OutlineTest, FileRowsTakeTheChapterColourOnlyWhenSelectedInTheFocusedOutline)
{
    // A second widget that can take the focus away from the outline.
    auto* elsewhere = new QLineEdit;
    window.layout()->addWidget(elsewhere);
    elsewhere->show();
    auto* delegate = new ColourRecordingDelegate(outline);
    outline->setItemDelegate(delegate);
    outline->expand(item(QStringLiteral("Chapter 1")));
    const QModelIndex file = item(QStringLiteral("c1f1"));
    const QModelIndex chapter = item(QStringLiteral("Chapter 1"));
    auto drawnColour = [&](const QModelIndex& index) {
        delegate->colours.clear();
        // Grabbing the viewport draws it at once, so the colours are fresh when the next line
        // reads them.
        outline->viewport()->grab();
        return delegate->colours.value(index);
    };
    const QColor chapterColor = drawnColour(chapter);
    // An invalid colour would make the comparisons below meaningless.
    ASSERT_TRUE(chapterColor.isValid());
    EXPECT_NE(drawnColour(file), chapterColor);
    outline->selectRows({outline->rowForItem(file)});
    outline->setFocus();
    // Without an active window no widget has the focus, and the focused colour could not appear.
    if (!window.isActiveWindow())
        GTEST_SKIP() << "the platform plugin does not activate windows";
    EXPECT_EQ(drawnColour(file), chapterColor);
    elsewhere->setFocus();
    ASSERT_FALSE(outline->hasFocus());
    EXPECT_NE(drawnColour(file), chapterColor) << "the outline lost the focus";
    outline->setFocus();
    EXPECT_EQ(drawnColour(file), chapterColor);
    delegate->colours.clear();
    // The row is selected and the outline has the focus, the very state that gave the chapter
    // colour a moment ago; the drag image must not take it over.
    outline->dragImageForRows({outline->rowForItem(file)});
    ASSERT_TRUE(delegate->colours.contains(file));
    EXPECT_NE(delegate->colours.value(file), chapterColor) << "drag images show the file colour";
}

// The marks of chapters and files are drawn for the screen's pixel ratio: at 2 each has twice the
// pixels, with edges of their own (partly covered pixels), not the 12-pixel mark enlarged.
TEST_F(OutlineTest, RowMarksAreDrawnForEveryPixelRatio)
{
    const QModelIndex chapter = model->index(0, 0);
    // One chapter and one file, as the two kinds of row have marks of their own.
    for (const QModelIndex& index : {chapter, model->index(0, 0, chapter)}) {
        SCOPED_TRACE(index.data().toString().toStdString());
        const QIcon icon = index.data(Qt::DecorationRole).value<QIcon>();
        ASSERT_FALSE(icon.isNull());
        const QImage single = icon.pixmap(QSize(12, 12), 1.0).toImage();
        const QImage doubled = icon.pixmap(QSize(12, 12), 2.0).toImage();
        EXPECT_EQ(single.size(), QSize(12, 12));
        EXPECT_EQ(doubled.size(), QSize(24, 24));
        EXPECT_EQ(doubled.devicePixelRatio(), 2.0);
        // Scaled without smoothing, so each pixel becomes a block of four. The format is matched
        // because images of different formats could differ for that reason alone.
        const QImage enlarged = single.scaled(24, 24).convertToFormat(doubled.format());
        EXPECT_NE(doubled, enlarged) << "the 12-pixel mark enlarged";
    }
}
