// The edits of the book that the chapter outline's model makes, each bracketed by the exact signals:
// one item at a time, and many at once as one change per run of neighbouring rows.
#include "projectwindow/LYRAudioBookOutlineModel.h"

#include <QSet>
#include <algorithm>

namespace {

// The rows in runs of neighbours, from the last run to the first, each run as (first, count).
QList<std::pair<int, int>> runsFromTheEnd(QList<int> rows)
{
    // Sorting brings neighbours together and dropping repeats keeps each step between them at one
    // or more, which the run test below relies on.
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    QList<std::pair<int, int>> runs;
    // Walks backwards, stretching each run down while the row numbers stay consecutive: rows 7, 2,
    // 3, 3 become 2, 3, 7 and give (7, 1), then (2, 2). An empty list gives no runs.
    for (qsizetype end = rows.size(); end > 0;) {
        qsizetype first = end - 1;
        while (first > 0 && rows.at(first - 1) == rows.at(first) - 1)
            --first;
        runs.append({rows.at(first), int(end - first)});
        end = first;
    }
    return runs;
}

} // namespace

void LYRAudioBookOutlineModel::insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, int beforeIndex)
{
    if (!m_book)
        return;
    // The list is filtered before any signal goes out, because beginInsertRows has to announce the
    // exact number of rows; a chapter named twice counts once.
    QList<LYRAudioBookChapterPtr> added;
    QSet<const LYRAudioBookChapter*> seen;
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        if (chapter && !isInBook(chapter.get()) && !seen.contains(chapter.get())) {
            seen.insert(chapter.get());
            added.append(chapter);
        }
    // With nothing to add, the last row announced would come before the first, so no insertion may
    // begin.
    if (added.isEmpty())
        return;
    beforeIndex = std::clamp(beforeIndex, 0, int(m_book->chapters().size()));
    // The last row is inclusive: three chapters put in at 2 are announced as rows 2 to 4.
    beginInsertRows(QModelIndex(), beforeIndex, beforeIndex + int(added.size()) - 1);
    m_book->insertChapters(added, beforeIndex);
    endInsertRows();
}

void LYRAudioBookOutlineModel::insertFiles(const QList<LYRAudioBookFilePtr>& files, LYRAudioBookChapter* chapter,
                                           int beforeIndex)
{
    // The chapter is dereferenced further down only because a valid index has shown that it
    // belongs to the book.
    const QModelIndex target = indexOfChapter(chapter);
    if (!target.isValid())
        return;
    QList<LYRAudioBookFilePtr> added;
    QSet<const LYRAudioBookFile*> seen;
    for (const LYRAudioBookFilePtr& file : files)
        if (file && rowOfFile(file.get()) < 0 && !seen.contains(file.get())) {
            seen.insert(file.get());
            added.append(file);
        }
    if (added.isEmpty())
        return;
    beforeIndex = std::clamp(beforeIndex, 0, int(chapter->files().size()));
    beginInsertRows(target, beforeIndex, beforeIndex + int(added.size()) - 1);
    chapter->insertFiles(added, beforeIndex);
    endInsertRows();
}

void LYRAudioBookOutlineModel::placeChapter(const LYRAudioBookChapterPtr& chapter, int beforeIndex)
{
    if (!m_book || !chapter)
        return;
    // A chapter new to the book is an insertion to the views, while one already there has to be
    // announced as a move.
    if (!isInBook(chapter.get())) {
        insertChapters({chapter}, beforeIndex);
        return;
    }
    beforeIndex = std::clamp(beforeIndex, 0, int(m_book->chapters().size()));
    // Turns the position into the chapter now standing there, or null at the end. If that is the
    // chapter itself, moveChapters filters it out and nothing moves.
    moveChapters({chapter}, beforeIndex < m_book->chapters().size() ? m_book->chapters().at(beforeIndex).get() : nullptr);
}

void LYRAudioBookOutlineModel::placeFile(const LYRAudioBookFilePtr& file, LYRAudioBookChapter* chapter, int beforeIndex)
{
    if (!file || !indexOfChapter(chapter).isValid())
        return;
    // No row means the file is in no chapter of the book, so it can be inserted without being
    // taken from anywhere first.
    if (rowOfFile(file.get()) < 0) {
        insertFiles({file}, chapter, beforeIndex);
        return;
    }
    const auto& files = chapter->files();
    beforeIndex = std::clamp(beforeIndex, 0, int(files.size()));
    const LYRAudioBookFile* before = beforeIndex < files.size() ? files.at(beforeIndex).get() : nullptr;
    // Before itself is where it stands.
    if (before == file.get())
        return;
    moveFiles({file}, chapter, before);
}

// Works for both kinds of row by turning the offset into a "before" position and handing it to
// placeChapter or placeFile. With five rows, row 1 moved by +2 gives `to` 3 and `before` 4; once
// the row is taken out, it lands at 3. Row 3 moved by -2 goes before row 1.
bool LYRAudioBookOutlineModel::moveRowBy(const QModelIndex& item, int offset)
{
    if (!item.isValid() || offset == 0)
        return false;
    const int count = rowCount(item.parent());
    const int to = std::clamp(item.row() + offset, 0, count - 1);
    // Clamping can cancel the offset, as for the first row moved up, and that counts as not moved.
    if (to == item.row())
        return false;
    // Before the row that will follow it: moving down passes the rows in between.
    const int before = to > item.row() ? to + 1 : to;
    if (LYRAudioBookChapter* chapter = chapterAt(item))
        placeChapter(chapterPtr(chapter), before);
    else if (LYRAudioBookFile* file = fileAt(item))
        placeFile(filePtr(file), file->parent(), before);
    return true;
}

bool LYRAudioBookOutlineModel::moveChapterBy(const LYRAudioBookChapter* chapter, int offset)
{
    return moveRowBy(indexOfChapter(chapter), offset);
}

bool LYRAudioBookOutlineModel::moveFileBy(const LYRAudioBookFile* file, int offset)
{
    return moveRowBy(indexOfFile(file), offset);
}

LYRAudioBookChapterPtr LYRAudioBookOutlineModel::removeChapter(const LYRAudioBookChapter* chapter)
{
    // The owning pointer is fetched before the removal, since the chapter can't be found through
    // the book afterwards and this pointer keeps it alive for the caller.
    const LYRAudioBookChapterPtr removed = chapterPtr(chapter);
    if (removed)
        removeRowRuns(QModelIndex(), {rowOfChapter(chapter)});
    return removed;
}

LYRAudioBookFilePtr LYRAudioBookOutlineModel::removeFile(const LYRAudioBookFile* file)
{
    const LYRAudioBookFilePtr removed = filePtr(file);
    if (removed)
        removeFiles({removed});
    return removed;
}

void LYRAudioBookOutlineModel::removeDeadChildren()
{
    if (!m_book)
        return;
    // The rows are collected first and removed together afterwards, so the list isn't changed
    // while it is being walked.
    QList<int> dead;
    const auto& chapters = m_book->chapters();
    for (qsizetype row = 0; row < chapters.size(); ++row)
        if (chapters.at(row)->files().isEmpty())
            dead.append(int(row));
    removeRowRuns(QModelIndex(), dead);
}

void LYRAudioBookOutlineModel::setChapterName(LYRAudioBookChapter* chapter, const QString& name)
{
    const QModelIndex index = indexOfChapter(chapter, NameColumn);
    if (!index.isValid())
        return;
    // The index was found before the name is set and stays right, as renaming moves no rows. Only
    // dataChanged is emitted here, not documentChanged.
    chapter->setName(name);
    emit dataChanged(index, index, {Qt::DisplayRole, Qt::EditRole});
}

// --- Many at once ------------------------------------------------------------------------------------------------

void LYRAudioBookOutlineModel::removeRowRuns(const QModelIndex& parent, QList<int> rows)
{
    // A null chapter stands for the top level, where chapters are taken from the book. A valid
    // parent that is no chapter is refused, or its rows would be mistaken for chapters.
    LYRAudioBookChapter* chapter = parent.isValid() ? chapterAt(parent) : nullptr;
    if (!m_book || (parent.isValid() && !chapter))
        return;
    // From the end, so that the rows of the runs still to go stay as they were.
    for (const auto& [first, count] : runsFromTheEnd(std::move(rows))) {
        // The taken items are not kept here, so a caller that still needs them must already hold
        // their pointers, as removeChapter and removeFile do.
        beginRemoveRows(parent, first, first + count - 1);
        if (chapter)
            chapter->takeFiles(first, count);
        else
            m_book->takeChapters(first, count);
        endRemoveRows();
    }
}

void LYRAudioBookOutlineModel::removeChapters(const QList<LYRAudioBookChapterPtr>& chapters)
{
    QList<int> rows;
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        if (chapter && isInBook(chapter.get()))
            rows.append(rowOfChapter(chapter.get()));
    removeRowRuns(QModelIndex(), rows);
}

void LYRAudioBookOutlineModel::removeFiles(const QList<LYRAudioBookFilePtr>& files)
{
    // Chapter by chapter, in the order the files name them.
    QList<LYRAudioBookChapter*> chapters;
    // The hash groups the rows by chapter, while the list beside it keeps the order, which a hash
    // doesn't.
    QHash<const LYRAudioBookChapter*, QList<int>> rows;
    for (const LYRAudioBookFilePtr& file : files) {
        const int row = file ? rowOfFile(file.get()) : -1;
        if (row < 0)
            continue;
        LYRAudioBookChapter* chapter = file->parent();
        if (!rows.contains(chapter))
            chapters.append(chapter);
        rows[chapter].append(row);
    }
    // Taking files from one chapter shifts neither the chapters nor the rows in other chapters, so
    // the rows gathered above still hold for each group.
    for (LYRAudioBookChapter* chapter : std::as_const(chapters))
        removeRowRuns(indexOfChapter(chapter), rows.value(chapter));
}

void LYRAudioBookOutlineModel::moveChapters(const QList<LYRAudioBookChapterPtr>& chapters, const LYRAudioBookChapter* before)
{
    if (!m_book || (before && !isInBook(before)))
        return;
    QList<LYRAudioBookChapterPtr> moving;
    QSet<const LYRAudioBookChapter*> seen;
    // `before` is left out because it is the landmark the others are placed against; repeats are
    // dropped so that a chapter isn't moved twice.
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        if (chapter && chapter.get() != before && isInBook(chapter.get()) && !seen.contains(chapter.get())) {
            seen.insert(chapter.get());
            moving.append(chapter);
        }
    // Each run of the list that stands in the book as it is, in its order, moves as one; every run
    // lands right before `before`, so after the runs placed before it.
    for (qsizetype i = 0; i < moving.size();) {
        // Rows are looked up again for each run, since the moves before it may have shifted them.
        // With A B C D E and B, C, E moving before A, the first run gives B C A D E; E then goes
        // before A, now at row 2, giving B C E A D.
        const int first = rowOfChapter(moving.at(i).get());
        int count = 1;
        while (i + count < moving.size() && rowOfChapter(moving.at(i + count).get()) == first + count)
            ++count;
        const int destination = before ? rowOfChapter(before) : int(m_book->chapters().size());
        // A run that ends right where it should land is already in place, and beginMoveRows would
        // refuse such a move.
        if (destination != first + count
            && beginMoveRows(QModelIndex(), first, first + count - 1, QModelIndex(), destination)) {
            const QList<LYRAudioBookChapterPtr> taken = m_book->takeChapters(first, count);
            // The destination given to beginMoveRows counts the rows before anything leaves, but
            // the insertion happens after the take. Moving A B before D in A B C D has destination
            // 3, and the insertion goes to 3 - 2 = 1.
            m_book->insertChapters(taken, destination > first ? destination - count : destination);
            endMoveRows();
        }
        i += count;
    }
}

void LYRAudioBookOutlineModel::moveFiles(const QList<LYRAudioBookFilePtr>& files, LYRAudioBookChapter* chapter,
                                         const LYRAudioBookFile* before)
{
    const QModelIndex target = indexOfChapter(chapter);
    // The landmark must be a file of the target chapter itself, because its row there is used as
    // the destination.
    if (!target.isValid() || (before && (before->parent() != chapter || rowOfFile(before) < 0)))
        return;
    QList<LYRAudioBookFilePtr> moving;
    QSet<const LYRAudioBookFile*> seen;
    for (const LYRAudioBookFilePtr& file : files)
        if (file && file.get() != before && rowOfFile(file.get()) >= 0 && !seen.contains(file.get())) {
            seen.insert(file.get());
            moving.append(file);
        }
    for (qsizetype i = 0; i < moving.size();) {
        LYRAudioBookChapter* source = moving.at(i)->parent();
        const int first = rowOfFile(moving.at(i).get());
        int count = 1;
        // A run must stay in one source chapter: row 1 of one chapter and row 2 of another look
        // consecutive but can't be taken together.
        while (i + count < moving.size() && moving.at(i + count)->parent() == source
               && rowOfFile(moving.at(i + count).get()) == first + count)
            ++count;
        const int destination = before ? rowOfFile(before) : int(chapter->files().size());
        const QModelIndex from = source == chapter ? target : indexOfChapter(source);
        // The "already in place" test means something only inside one chapter; between chapters
        // equal row numbers are a coincidence and the files still have to move.
        if ((source != chapter || destination != first + count)
            && beginMoveRows(from, first, first + count - 1, target, destination)) {
            const QList<LYRAudioBookFilePtr> taken = source->takeFiles(first, count);
            // Only a take from the same chapter, above the destination, shifts it. Two files from
            // rows 0 and 1 bound for 3 go in at 1 there, but at 3 when they come from another
            // chapter.
            chapter->insertFiles(taken, source == chapter && destination > first ? destination - count : destination);
            endMoveRows();
        }
        // Advances past the run even when it didn't move, so the loop always ends.
        i += count;
    }
}

void LYRAudioBookOutlineModel::chaptersRenamed(const QList<LYRAudioBookChapterPtr>& chapters)
{
    // Here -1 means that no chapter of the book has been seen yet; if it stays so, no signal is
    // sent.
    int top = -1, bottom = -1;
    for (const LYRAudioBookChapterPtr& chapter : chapters) {
        if (!chapter || !isInBook(chapter.get()))
            continue;
        const int row = rowOfChapter(chapter.get());
        // Widens the span to cover each row: 4, 1 and 6 end as 1 to 6, so rows 2, 3 and 5 are
        // reported too although their names are unchanged.
        top = top < 0 ? row : std::min(top, row);
        bottom = std::max(bottom, row);
    }
    // One change over the rows between, which views redraw where they show them.
    if (top >= 0)
        emit dataChanged(index(top, NameColumn), index(bottom, NameColumn), {Qt::DisplayRole, Qt::EditRole});
}
