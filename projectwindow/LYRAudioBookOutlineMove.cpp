// Moving chapters and files dragged inside the chapter outline.
#include "projectwindow/LYRAudioBookOutlineDataSource.h"
#include "views/TAVOOutlineView.h"

#include <QSet>
#include <algorithm>

bool LYRAudioBookOutlineDataSource::moveItems(QList<Item> moved, const TAVOOutlineDropTarget& target)
{
    const std::shared_ptr<LYRAudioBook> book = m_model->audioBook();
    if (!book || moved.isEmpty() || !m_outline)
        return false;
    LYRAudioBookChapter* targetChapter = m_model->chapterAt(target.item);
    // Files travel with a chapter that is moved too.
    QSet<const LYRAudioBookChapter*> movedChapters;
    for (const Item& item : std::as_const(moved))
        if (item.chapter)
            movedChapters.insert(item.chapter.get());
    moved.removeIf([&](const Item& item) { return item.file && movedChapters.contains(item.file->parent()); });
    if (targetChapter && movedChapters.contains(targetChapter))
        return false;
    const int index = target.childIndex < 0 ? 0 : target.childIndex;
    // The window refreshes once, for the selection the move ends with; the old selection goes first,
    // not to be carried through every move on the way.
    LYRAudioBookOutlineSelectionHold hold(this);
    m_outline->clearSelection();
    const QList<Item> placed = targetChapter ? moveIntoChapter(moved, *targetChapter, index)
                                             : moveAmongChapters(moved, movedChapters, index);
    m_model->removeDeadChildren();
    if (targetChapter)
        m_outline->expand(m_model->indexOfChapter(targetChapter));
    selectItems(placed);
    hold.release(true);
    if (m_host)
        m_host->documentChanged();
    return true;
}

// Everything lands, in drag order, before the first item at or after the drop position that is not
// moved itself (the end when there is none): the positions of the book's other items stay put. Each run
// of neighbours in the drag moves as one.
QList<LYRAudioBookOutlineDataSource::Item>
LYRAudioBookOutlineDataSource::moveAmongChapters(const QList<Item>& moved, const QSet<const LYRAudioBookChapter*>& movedChapters,
                                                 int index)
{
    const LYRAudioBookChapter* anchor = nullptr;
    const auto& chapters = m_model->audioBook()->chapters();
    for (qsizetype i = index; i < chapters.size() && !anchor; ++i)
        if (!movedChapters.contains(chapters.at(i).get()))
            anchor = chapters.at(i).get();
    QList<Item> placed;
    // Chapters move as they are; files dragged out of their chapters each become a chapter.
    for (qsizetype i = 0; i < moved.size();) {
        const bool ofChapters = moved.at(i).chapter != nullptr;
        qsizetype end = i;
        while (end < moved.size() && (moved.at(end).chapter != nullptr) == ofChapters)
            ++end;
        QList<LYRAudioBookChapterPtr> run;
        if (ofChapters) {
            for (qsizetype k = i; k < end; ++k)
                run.append(moved.at(k).chapter);
            m_model->moveChapters(run, anchor);
        } else {
            run = chaptersOfFiles(moved.mid(i, end - i));
            const QModelIndex at = m_model->indexOfChapter(anchor);
            m_model->insertChapters(run, at.isValid() ? at.row() : int(m_model->audioBook()->chapters().size()));
        }
        for (const LYRAudioBookChapterPtr& chapter : std::as_const(run))
            placed.append(Item{chapter, nullptr});
        i = end;
    }
    return placed;
}

// Takes the files out of their chapters and makes each a chapter of its own, not yet in the book.
QList<LYRAudioBookChapterPtr> LYRAudioBookOutlineDataSource::chaptersOfFiles(const QList<Item>& items)
{
    QList<LYRAudioBookFilePtr> files;
    for (const Item& item : items)
        if (item.file && !item.file->resourcePath().isEmpty())
            files.append(item.file);
    m_model->removeFiles(files);
    QList<LYRAudioBookChapterPtr> made;
    for (const LYRAudioBookFilePtr& file : std::as_const(files))
        if (const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFile(file, file->resourcePath()))
            made.append(chapter);
    return made;
}

// Into one chapter, before its first file at or after the drop position that is not moved itself; a
// moved chapter's files go with it.
QList<LYRAudioBookOutlineDataSource::Item>
LYRAudioBookOutlineDataSource::moveIntoChapter(const QList<Item>& moved, LYRAudioBookChapter& chapter, int index)
{
    QSet<const LYRAudioBookFile*> movedFiles;
    for (const Item& item : moved)
        if (item.file)
            movedFiles.insert(item.file.get());
    const LYRAudioBookFile* anchor = nullptr;
    const auto& files = chapter.files();
    for (qsizetype i = index; i < files.size() && !anchor; ++i)
        if (!movedFiles.contains(files.at(i).get()))
            anchor = files.at(i).get();
    QList<LYRAudioBookFilePtr> travelling;
    for (const Item& item : moved)
        travelling.append(item.chapter ? item.chapter->files() : QList<LYRAudioBookFilePtr>{item.file});
    m_model->moveFiles(travelling, &chapter, anchor);
    QList<Item> placed;
    for (const LYRAudioBookFilePtr& file : std::as_const(travelling))
        placed.append(Item{nullptr, file});
    return placed;
}

void LYRAudioBookOutlineDataSource::selectItems(const QList<Item>& items)
{
    QList<int> rows;
    for (const Item& item : items) {
        const QModelIndex index = item.chapter ? m_model->indexOfChapter(item.chapter.get()) : m_model->indexOfFile(item.file.get());
        if (const int row = m_outline->rowForItem(index); row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    m_outline->selectRows(rows);
}
