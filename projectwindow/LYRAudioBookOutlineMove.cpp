// Moving chapters and files dragged inside the chapter outline.
#include "projectwindow/LYRAudioBookOutlineDataSource.h"
#include "views/TAVOOutlineView.h"

#include <algorithm>

bool LYRAudioBookOutlineDataSource::moveItems(QList<Item> moved, const TAVOOutlineDropTarget& target)
{
    const std::shared_ptr<LYRAudioBook> book = m_model->audioBook();
    if (!book || moved.isEmpty() || !m_outline)
        return false;
    LYRAudioBookChapter* targetChapter = m_model->chapterAt(target.item);
    // Files travel with a chapter that is moved too.
    for (const Item& item : std::as_const(moved))
        if (item.chapter)
            moved.removeIf([&](const Item& other) { return other.file && other.file->parent() == item.chapter.get(); });
    for (const Item& item : std::as_const(moved))
        if (item.chapter.get() == targetChapter && targetChapter)
            return false;
    const int index = target.childIndex < 0 ? 0 : target.childIndex;
    QList<Item> remembered;

    // Everything lands, in drag order, before the first item at or after the drop position that is not
    // moved itself (the end when there is none): the positions of the book's other items stay put.
    if (!targetChapter) {
        const LYRAudioBookChapter* anchor = nullptr;
        const auto& chapters = book->chapters();
        for (qsizetype i = index; i < chapters.size() && !anchor; ++i)
            if (!std::any_of(moved.begin(), moved.end(), [&](const Item& item) { return item.chapter == chapters.at(i); }))
                anchor = chapters.at(i).get();
        auto before = [&] {
            const QModelIndex at = m_model->indexOfChapter(anchor);
            return at.isValid() ? at.row() : int(book->chapters().size());
        };
        for (const Item& item : std::as_const(moved)) {
            if (item.chapter) {
                m_model->placeChapter(item.chapter, before());
                remembered.append(Item{item.chapter, nullptr});
            } else if (item.file && !item.file->resourcePath().isEmpty()) {
                const LYRAudioBookFilePtr file = item.file;
                m_model->removeFile(file.get());
                const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFile(file, file->resourcePath());
                if (!chapter)
                    continue;
                m_model->placeChapter(chapter, before());
                remembered.append(Item{chapter, nullptr});
            }
        }
    } else {
        const LYRAudioBookFile* anchor = nullptr;
        const auto& files = targetChapter->files();
        for (qsizetype i = index; i < files.size() && !anchor; ++i)
            if (!std::any_of(moved.begin(), moved.end(), [&](const Item& item) { return item.file == files.at(i); }))
                anchor = files.at(i).get();
        auto before = [&] {
            const QModelIndex at = m_model->indexOfFile(anchor);
            return at.isValid() ? at.row() : int(targetChapter->files().size());
        };
        for (const Item& item : std::as_const(moved)) {
            const QList<LYRAudioBookFilePtr> travelling =
                item.chapter ? item.chapter->files() : QList<LYRAudioBookFilePtr>{item.file};
            for (const LYRAudioBookFilePtr& file : travelling) {
                m_model->placeFile(file, targetChapter, before());
                remembered.append(Item{nullptr, file});
            }
        }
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
    if (m_host) {
        m_host->windowPopulateForSelection();
        m_host->documentChanged();
    }
    return true;
}
