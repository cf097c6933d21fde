// Drags inside the chapter outline and drops from the desktop, against the resulting book.
#include "OutlineFixtures.h"

#include "platform/core/PropertyList.h"

#include <QEventLoop>
#include <QFile>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

namespace {

// Dragged items by name, the proposed drop (an item's name or "" for the book, and a child index),
// the chapters expanded first, and the book and selection that result ("" for a refused drop).
struct MoveCase {
    // Becomes the last part of the test's name through the generator at the end of the suite, so
    // it has to be unique and made of letters, digits or underscores.
    const char* name;
    // Handed over in this order, and the order survives the drop: Chapter 3 before Chapter 1 lands
    // as Chapter 3, Chapter 1.
    QStringList dragged;
    QString dropItem;
    // Counted among the children as they stand before the dragged rows leave: Chapter 1 dropped at
    // 2 lands between Chapter 2 and Chapter 3, so it ends at index 1. The value -1 means the item
    // itself rather than a place between its children.
    int childIndex;
    QStringList expanded;
    // Written as bookLayout() answers it. The empty string also selects the refusal branch of the
    // test, which skips the acceptance altogether.
    QString expectedBook;
    QStringList expectedSelection;
};

// Has to agree with fourChapterBookLayout(), from which SetUp builds the book; a change there
// needs the same change here.
const QString kUnchanged = QStringLiteral("Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]");

class OutlineMoveTest : public OutlineTest, public ::testing::WithParamInterface<MoveCase> {};

} // namespace

TEST_P(OutlineMoveTest, DropGivesTheExpectedBook)
{
    const MoveCase& move = GetParam();
    // Expansion decides what a child index means: index 1 on the expanded Chapter 1 is honoured,
    // while index 1 on the collapsed Chapter 4 puts the files first.
    for (const QString& name : move.expanded)
        outline->expand(item(name));
    QModelIndexList items;
    for (const QString& name : move.dragged)
        items.append(item(name));
    QMimeData data;
    ASSERT_TRUE(dataSource->outlineViewWriteItems(outline, items, &data));
    // One format of its own and no other: such a drag carries neither text nor URLs that another
    // drop target could take up.
    EXPECT_EQ(data.formats(), QStringList{LYRAudioMovie_DraggedType});
    // An invalid index stands for the book itself, so the child index then counts chapters instead
    // of files.
    TAVOOutlineDropTarget target{move.dropItem.isEmpty() ? QModelIndex() : item(move.dropItem), move.childIndex};
    const Qt::DropAction action = dataSource->outlineViewValidateDrop(outline, &data, true, {}, target);
    if (move.expectedBook.isEmpty()) {
        EXPECT_EQ(action, Qt::IgnoreAction);
        EXPECT_EQ(bookLayout(), kUnchanged);
        // The host is a member of the fixture, which GoogleTest builds anew for each test, so its
        // counters can be compared as absolute numbers.
        EXPECT_EQ(host.changes, 0);
        return;
    }
    ASSERT_NE(action, Qt::IgnoreAction);
    // Taken right before the acceptance, so that refreshes caused by the steps above do not count
    // towards the drop.
    const int populations = host.populations;
    ASSERT_TRUE(dataSource->outlineViewAcceptDrop(outline, &data, true, {}, target));
    EXPECT_EQ(bookLayout(), move.expectedBook);
    EXPECT_EQ(selectedNames(), move.expectedSelection);
    // Holds for an accepted drop that leaves the order as it was, too: the whole book dropped onto
    // itself expects kUnchanged and still one reported change.
    EXPECT_EQ(host.changes, 1);
    // However many items moved and however often the selection changed on the way: once.
    EXPECT_EQ(host.populations - populations, 1) << "the window refreshes once for the drop";
}

// A file dragged along with its own chapter travels inside it and is not selected apart. A chapter
// that loses its last file to the drop disappears, as Chapter 2 does when c2f1 and c2f2 go to
// Chapter 4. A file dropped between chapters gets a chapter named after it, and a chapter dropped
// into another dissolves into its files, which are then the selection.
INSTANTIATE_TEST_SUITE_P(
    Drags, OutlineMoveTest,
    ::testing::Values(
        MoveCase{"ChapterWithItsOwnFileAfterChapter3", {"Chapter 1", "c1f1"}, "", 3, {"Chapter 1"},
                 "Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 1[c1f1,c1f2] Chapter 4[c4f1,c4f2]", {"Chapter 1"}},
        MoveCase{"ChapterDownOne", {"Chapter 1"}, "", 2, {},
                 "Chapter 2[c2f1,c2f2] Chapter 1[c1f1,c1f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]", {"Chapter 1"}},
        MoveCase{"TwoChaptersToTheEnd", {"Chapter 3", "Chapter 1"}, "", 4, {},
                 "Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2] Chapter 3[c3f1] Chapter 1[c1f1,c1f2]",
                 {"Chapter 3", "Chapter 1"}},
        MoveCase{"FilesOntoACollapsedChapterGoFirstAndEmptyChapterGoes", {"c2f1", "c2f2"}, "Chapter 4", 1,
                 {"Chapter 2"}, "Chapter 1[c1f1,c1f2] Chapter 3[c3f1] Chapter 4[c2f1,c2f2,c4f1,c4f2]",
                 {"c2f1", "c2f2"}},
        MoveCase{"FileBetweenChaptersBecomesAChapter", {"c4f2"}, "", 1, {"Chapter 4"},
                 "Chapter 1[c1f1,c1f2] c4f2[c4f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1]", {"c4f2"}},
        MoveCase{"ChapterIntoAnExpandedChapterAtThePosition", {"Chapter 3"}, "Chapter 1", 1, {"Chapter 1"},
                 "Chapter 1[c1f1,c3f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 4[c4f1,c4f2]", {"c3f1"}},
        MoveCase{"FileWithinItsChapter", {"c1f2"}, "Chapter 1", 0, {"Chapter 1"},
                 "Chapter 1[c1f2,c1f1] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2]", {"c1f2"}},
        MoveCase{"WholeBookOntoItselfChangesNothing", {"Chapter 1", "Chapter 2", "Chapter 3", "Chapter 4"}, "", -1, {},
                 kUnchanged, {"Chapter 1", "Chapter 2", "Chapter 3", "Chapter 4"}},
        MoveCase{"OntoItselfIsRefused", {"Chapter 2"}, "Chapter 2", -1, {}, "", {}},
        MoveCase{"OntoAFileIsRefused", {"Chapter 2"}, "c1f1", -1, {"Chapter 1"}, "", {}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(OutlineTest, DragsFromAnotherOutlineAndStaleItemsAreRefused)
{
    QMimeData data;
    ASSERT_TRUE(dataSource->outlineViewWriteItems(outline, {item(QStringLiteral("Chapter 1"))}, &data));
    // A place the data source accepts for Chapter 1 in the move cases above, so the refusals below
    // come from the one condition changed each time and not from the target.
    TAVOOutlineDropTarget target{QModelIndex(), 3};
    // The third argument is what differs from the accepted drags. Acceptance is tried as well,
    // since it must refuse by itself and not lean on the validation before it.
    EXPECT_EQ(dataSource->outlineViewValidateDrop(outline, &data, false, {}, target), Qt::IgnoreAction);
    EXPECT_FALSE(dataSource->outlineViewAcceptDrop(outline, &data, false, {}, target));
    QMimeData stale;
    // The right format around a number that outlineViewWriteItems did not write here: the format
    // alone must not be enough for a drop.
    stale.setData(LYRAudioMovie_DraggedType, platform::PropertyList::toData(QVariantList{qint64(12345)}));
    EXPECT_EQ(dataSource->outlineViewValidateDrop(outline, &stale, true, {}, target), Qt::IgnoreAction);
    // Another view as the first argument, with the drag still flagged as the outline's own.
    TAVOOutlineView other;
    EXPECT_EQ(dataSource->outlineViewValidateDrop(&other, &data, true, {}, target), Qt::IgnoreAction);
    // Set last because it stays set: with a sheet attached, even the drag that is otherwise fine
    // is refused.
    host.sheet = true;
    EXPECT_EQ(dataSource->outlineViewValidateDrop(outline, &data, true, {}, target), Qt::IgnoreAction);
    EXPECT_EQ(bookLayout(), kUnchanged);
}

namespace {

// Dropped URLs (built in the test's folder), the modifiers held, and whether the add-files entry
// receives the local paths.
struct FileDropCase {
    const char* name;
    // A trailing slash makes urlsFor() build a folder instead of a file.
    QStringList files; // "tone.wav", "notes.txt", "missing.wav", "folder-with-audio/", "empty-folder/", "http:"
    // Control and Alt together let a file through that is not audio, but not one that does not
    // exist.
    Qt::KeyboardModifiers modifiers;
    bool accepted;
};

class OutlineFileDropTest : public OutlineTest, public ::testing::WithParamInterface<FileDropCase> {
protected:
    // Answers a URL for each name, while localPaths receives just the paths the host should get.
    // For "http:" and "tone.wav" that is two URLs and one path.
    QList<QUrl> urlsFor(const QStringList& names, QStringList* localPaths)
    {
        QList<QUrl> urls;
        // Beside the project package and not inside it, as files on a desktop would be.
        const QString base = m_dir.path() + QStringLiteral("/desktop/");
        QDir().mkpath(base);
        for (const QString& name : names) {
            if (name == QLatin1String("http:")) {
                urls.append(QUrl(QStringLiteral("https://example.org/tone.wav")));
                continue;
            }
            const QString path = base + name;
            if (name == QLatin1String("tone.wav"))
                AudioFixtures::writeToneWav(path, {});
            else if (name == QLatin1String("notes.txt")) {
                QFile file(path);
                file.open(QIODevice::WriteOnly);
                file.write("notes");
            } else if (name == QLatin1String("folder-with-audio/")) {
                // The audio lies one folder further down, so a check of the dropped folder's
                // direct children would not find it.
                QDir().mkpath(path + QStringLiteral("inner"));
                AudioFixtures::writeToneWav(path + QStringLiteral("inner/a.wav"), {});
            } else if (name == QLatin1String("empty-folder/")) {
                // Empty of audio, not of files: the readme makes sure that having content is not
                // what gets a folder accepted.
                QDir().mkpath(path);
                QFile file(path + QStringLiteral("readme.txt"));
                file.open(QIODevice::WriteOnly);
            }
            // The slash goes because the test compares whole path strings, and a URL made from a
            // path with a slash would give the slash back.
            QString local = path;
            if (local.endsWith(QLatin1Char('/')))
                local.chop(1);
            urls.append(QUrl::fromLocalFile(local));
            // The missing file still gets its URL, so the drop has something to reject.
            if (name != QLatin1String("missing.wav"))
                localPaths->append(local);
        }
        return urls;
    }
    // Waits for the hand-off, which comes on a later turn of the event loop.
    bool waitForHandOff()
    {
        // A nested loop lets the delayed work run while the test waits. Paths that arrived earlier
        // end it at the first poll.
        QEventLoop loop;
        QTimer poll, deadline;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (!host.dropped.isEmpty())
                loop.quit();
        });
        QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        poll.start(5);
        // Bounds the wait to two seconds, so a hand-off that never comes gives false and a failed
        // assertion instead of a hanging test.
        deadline.start(2000);
        loop.exec();
        return !host.dropped.isEmpty();
    }
};

} // namespace

TEST_P(OutlineFileDropTest, DropsThroughTheOutlineWidget)
{
    const FileDropCase& drop = GetParam();
    QStringList localPaths;
    QMimeData data;
    data.setUrls(urlsFor(drop.files, &localPaths));
    // Nothing is expanded, so row 1 is Chapter 2: the pointer is over a chapter, and the drop must
    // still count for the whole outline.
    const QPoint point = outline->rectOfRow(1).center();
    QDragEnterEvent enter(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, drop.modifiers);
    // Drag events of a scroll area arrive at its viewport. sendEvent() delivers at once, which is
    // why the accepted state can be read on the next line.
    QApplication::sendEvent(outline->viewport(), &enter);
    QDragMoveEvent move(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, drop.modifiers);
    QApplication::sendEvent(outline->viewport(), &move);
    EXPECT_EQ(move.isAccepted(), drop.accepted);
    if (drop.accepted) {
        // Fatal, because the next two lines look into the target.
        ASSERT_TRUE(outline->currentDropTarget());
        EXPECT_FALSE(outline->currentDropTarget()->item.isValid()) << "retargeted to the whole outline";
        EXPECT_EQ(outline->currentDropTarget()->childIndex, -1);
    }
    // Sent after a refused move as well, although Qt would not deliver a drop then: the drop
    // handler has to refuse on its own.
    QDropEvent dropEvent(point, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, drop.modifiers);
    QApplication::sendEvent(outline->viewport(), &dropEvent);
    EXPECT_EQ(dropEvent.isAccepted(), drop.accepted);
    if (drop.accepted) {
        ASSERT_TRUE(waitForHandOff());
        EXPECT_EQ(host.dropped.first().first, localPaths);
        // No position was pointed at, so the host is told -1 and not a chapter index.
        EXPECT_EQ(host.dropped.first().second, -1);
    } else {
        // Gives a hand-off queued by mistake the chance to run; without this turn the list would
        // be empty either way.
        QApplication::processEvents();
        EXPECT_TRUE(host.dropped.isEmpty());
    }
    // True of accepted drops too: the outline passes on paths, and the recording host adds nothing
    // to the book.
    EXPECT_EQ(bookLayout(), kUnchanged);
}

INSTANTIATE_TEST_SUITE_P(
    Desktop, OutlineFileDropTest,
    ::testing::Values(FileDropCase{"AudioFile", {"tone.wav"}, {}, true},
                      FileDropCase{"FolderWithAudio", {"folder-with-audio/"}, {}, true},
                      FileDropCase{"AudioAmongOthersTakesThemAll", {"notes.txt", "tone.wav"}, {}, true},
                      FileDropCase{"TextFile", {"notes.txt"}, {}, false},
                      FileDropCase{"TextFileWithControlAndAlt", {"notes.txt"}, Qt::ControlModifier | Qt::AltModifier, true},
                      FileDropCase{"FolderWithoutAudio", {"empty-folder/"}, {}, false},
                      FileDropCase{"MissingFile", {"missing.wav"}, {}, false},
                      FileDropCase{"MissingFileWithControlAndAlt", {"missing.wav"}, Qt::ControlModifier | Qt::AltModifier, false},
                      FileDropCase{"WebAddress", {"http:"}, {}, false},
                      FileDropCase{"WebAddressBesideAFile", {"http:", "tone.wav"}, {}, true}),
    [](const auto& param) { return std::string(param.param.name); });
