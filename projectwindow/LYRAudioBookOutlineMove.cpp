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
    QSet<const LYRAudioBookFile*> movedFiles;
    for (const Item& item : std::as_const(moved))
        if (item.chapter)
            movedChapters.insert(item.chapter.get());
    moved.removeIf([&](const Item& item) { return item.file && movedChapters.contains(item.file->parent()); });
    if (targetChapter && movedChapters.contains(targetChapter))
        return false;
    for (const Item& item : std::as_const(moved))
        if (item.file)
            movedFiles.insert(item.file.get());
    const int index = target.childIndex < 0 ? 0 : target.childIndex;
    QList<Item> remembered;
    // The window refreshes once, for the selection the move ends with; the old selection goes first,
    // not to be carried through every move on the way.
    LYRAudioBookOutlineSelectionHold hold(this);
    m_outline->clearSelection();

    // Everything lands, in drag order, before the first item at or after the drop position that is not
    // moved itself (the end when there is none): the positions of the book's other items stay put. Each
    // run of neighbours in the drag moves as one.
    if (!targetChapter) {
        const LYRAudioBookChapter* anchor = nullptr;
        const auto& chapters = book->chapters();
        for (qsizetype i = index; i < chapters.size() && !anchor; ++i)
            if (!movedChapters.contains(chapters.at(i).get()))
                anchor = chapters.at(i).get();
        const auto before = [&] {
            const QModelIndex at = m_model->indexOfChapter(anchor);
            return at.isValid() ? at.row() : int(book->chapters().size());
        };
        // Chapters move as they are; files dragged out of their chapters each become a chapter.
        for (qsizetype i = 0; i < moved.size();) {
            const bool ofChapters = moved.at(i).chapter != nullptr;
            qsizetype end = i;
            while (end < moved.size() && (moved.at(end).chapter != nullptr) == ofChapters)
                ++end;
            if (ofChapters) {
                QList<LYRAudioBookChapterPtr> run;
                for (qsizetype k = i; k < end; ++k) {
                    run.append(moved.at(k).chapter);
                    remembered.append(Item{moved.at(k).chapter, nullptr});
                }
                m_model->moveChapters(run, anchor);
            } else {
                QList<LYRAudioBookFilePtr> files;
                for (qsizetype k = i; k < end; ++k)
                    if (const LYRAudioBookFilePtr& file = moved.at(k).file; file && !file->resourcePath().isEmpty())
                        files.append(file);
                m_model->removeFiles(files);
                QList<LYRAudioBookChapterPtr> made;
                for (const LYRAudioBookFilePtr& file : std::as_const(files))
                    if (const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFile(file, file->resourcePath())) {
                        made.append(chapter);
                        remembered.append(Item{chapter, nullptr});
                    }
                m_model->insertChapters(made, before());
            }
            i = end;
        }
    } else {
        const LYRAudioBookFile* anchor = nullptr;
        const auto& files = targetChapter->files();
        for (qsizetype i = index; i < files.size() && !anchor; ++i)
            if (!movedFiles.contains(files.at(i).get()))
                anchor = files.at(i).get();
        QList<LYRAudioBookFilePtr> travelling;
        for (const Item& item : std::as_const(moved)) {
            if (item.chapter)
                travelling.append(item.chapter->files());
            else
                travelling.append(item.file);
        }
        m_model->moveFiles(travelling, targetChapter, anchor);
        for (const LYRAudioBookFilePtr& file : std::as_const(travelling))
            remembered.append(Item{nullptr, file});
    }
    m_model->removeDeadChildren();
    if (targetChapter)
        m_outline->expand(m_model->indexOfChapter(targetChapter));
    QList<int> rows;
    for (const Item& placed : std::as_const(remembered)) {
        const QModelIndex item =
            placed.chapter ? m_model->indexOfChapter(placed.chapter.get()) : m_model->indexOfFile(placed.file.get());
        const int row = m_outline->rowForItem(item);
        if (row >= 0)
            rows.append(row);
    }
    std::sort(rows.begin(), rows.end());
    m_outline->selectRows(rows);
    hold.release(true);
    if (m_host)
        m_host->documentChanged();
    return true;
}
