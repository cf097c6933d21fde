#include "projectwindow/LYRChapterEditing.h"

#include "audiobook/LYRAudioBookCDChapter.h"

#include <algorithm>
#include <typeinfo>

namespace {

bool isPlainChapter(const LYRAudioBookChapter* chapter)
{
    return chapter && typeid(*chapter) == typeid(LYRAudioBookChapter);
}

LYRAudioBookChapterPtr chapterOf(const LYRAudioBookItem& item)
{
    const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item);
    return chapter ? *chapter : nullptr;
}

LYRAudioBookFilePtr fileOf(const LYRAudioBookItem& item)
{
    const auto* file = std::get_if<LYRAudioBookFilePtr>(&item);
    return file ? *file : nullptr;
}

template <typename T>
qint64 indexIn(const QList<std::shared_ptr<T>>& list, const T* item)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list.at(i).get() == item)
            return i;
    return -1;
}

bool isInBook(const LYRAudioBook& book, const LYRAudioBookChapter* chapter)
{
    return chapter && chapter->parent() == &book;
}

// The book's chapter that is or holds the item; null when the item is not in the book.
LYRAudioBookChapter* bookChapterOf(const LYRAudioBook& book, const LYRAudioBookItem& item)
{
    LYRAudioBookChapter* chapter = chapterOf(item).get();
    if (const LYRAudioBookFilePtr file = fileOf(item))
        chapter = file->parent();
    return isInBook(book, chapter) ? chapter : nullptr;
}

} // namespace

// --- The plain edits -------------------------------------------------------------------------------------------

void LYRChapterEdits::insertChapter(const LYRAudioBookChapterPtr& chapter, qint64 index)
{
    m_book.addChapter(chapter, index);
}

void LYRChapterEdits::removeChapter(const LYRAudioBookChapterPtr& chapter)
{
    m_book.removeChapter(chapter);
}

void LYRChapterEdits::removeFile(const LYRAudioBookFilePtr& file)
{
    if (file && file->parent())
        file->parent()->removeFile(file);
}

void LYRChapterEdits::moveChapter(const LYRAudioBookChapterPtr& chapter, qint64 index)
{
    const LYRAudioBookChapterPtr keep = chapter;
    m_book.removeChapter(keep);
    m_book.addChapter(keep, index);
}

void LYRChapterEdits::moveFile(const LYRAudioBookFilePtr& file, qint64 index)
{
    LYRAudioBookChapter* chapter = file ? file->parent() : nullptr;
    if (!chapter)
        return;
    const LYRAudioBookFilePtr keep = file;
    chapter->removeFile(keep);
    chapter->addFile(keep, index);
}

void LYRChapterEdits::removeDeadChapters()
{
    m_book.removeDeadChildren();
}

void LYRChapterEdits::chaptersRenamed(const QList<LYRAudioBookChapterPtr>&) {}

namespace LYRChapterEditing {

QList<LYRAudioBookItem> reducedSelection(const QList<LYRAudioBookItem>& shown)
{
    QList<LYRAudioBookItem> items = shown;
    for (qsizetype i = 0; i < items.size(); ++i) {
        const LYRAudioBookChapter* chapter = chapterOf(items.at(i)).get();
        if (!isPlainChapter(chapter))
            continue;
        items.removeIf([chapter](const LYRAudioBookItem& item) {
            const LYRAudioBookFilePtr file = fileOf(item);
            return file && file->parent() == chapter;
        });
    }
    return items;
}

// --- Join ------------------------------------------------------------------------------------------------------

std::optional<JoinPlan> planJoin(const LYRAudioBook& book, const QList<LYRAudioBookItem>& reduced)
{
    if (reduced.size() < 2)
        return std::nullopt;
    for (const LYRAudioBookItem& item : reduced)
        if (!bookChapterOf(book, item))
            return std::nullopt;
    JoinPlan plan;

    // Where: all chapters of the book go to the front; all files of one chapter stay as they are; else
    // right after the chapter that is or holds the first item.
    const LYRAudioBookItem& first = reduced.first();
    const LYRAudioBookChapter* firstChapter = bookChapterOf(book, first);
    const bool allChapters = std::all_of(reduced.begin(), reduced.end(), [](const LYRAudioBookItem& item) { return chapterOf(item) != nullptr; });
    const bool allFilesOfFirstChapter = std::all_of(reduced.begin(), reduced.end(), [&](const LYRAudioBookItem& item) {
        const LYRAudioBookFilePtr file = fileOf(item);
        return file && file->parent() == firstChapter;
    });
    if (allFilesOfFirstChapter && reduced.size() >= firstChapter->files().size())
        return std::nullopt;
    plan.index = allChapters && reduced.size() == book.chapters().size() ? 0 : indexIn(book.chapters(), firstChapter) + 1;

    // What: a plain chapter gives its files, a file itself, a CD chapter nothing.
    for (const LYRAudioBookItem& item : reduced) {
        QList<LYRAudioBookFilePtr> given;
        if (const LYRAudioBookFilePtr file = fileOf(item))
            given = {file};
        else if (isPlainChapter(chapterOf(item).get()))
            given = chapterOf(item)->files();
        for (const LYRAudioBookFilePtr& file : std::as_const(given))
            if (!plan.files.contains(file))
                plan.files.append(file);
    }
    if (plan.files.isEmpty())
        return std::nullopt;

    // Named after its first file, unless the first item brings a chapter's name and picture: a chapter
    // always, a file when all of its chapter's files are joined.
    plan.name = plan.files.first()->name();
    LYRAudioBookChapterPtr source = chapterOf(first);
    if (const LYRAudioBookFilePtr file = fileOf(first)) {
        const auto& siblings = firstChapter->files();
        const bool whole = std::all_of(siblings.begin(), siblings.end(),
                                       [&](const LYRAudioBookFilePtr& sibling) { return reduced.contains(LYRAudioBookItem(sibling)); });
        if (whole)
            source = book.chapters().at(indexIn(book.chapters(), firstChapter));
    }
    if (source) {
        plan.nameSource = source;
        plan.name = source->name();
        plan.imagePath = source->imagePath();
    }
    return plan;
}

LYRAudioBookChapterPtr join(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& reduced, const QString& resourcePath)
{
    const std::optional<JoinPlan> plan = planJoin(edits.book(), reduced);
    if (!plan)
        return nullptr;
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    const QString packagePath = resourcePath.isEmpty() ? plan->files.first()->resourcePath() : resourcePath;
    if (!packagePath.isEmpty())
        chapter->setResourcePath(packagePath);
    chapter->setName(plan->name);
    for (const LYRAudioBookFilePtr& file : plan->files) {
        edits.removeFile(file);
        chapter->addFile(file);
    }
    const LYRAudioBookChapterPtr& source = plan->nameSource;
    if (source && !source->imagePath().isEmpty()) {
        if (source->files().isEmpty())
            chapter->setImagePath(plan->imagePath);
        else
            chapter->setImage(source->image());
    }
    edits.insertChapter(chapter, plan->index);
    edits.removeDeadChapters();
    return chapter;
}

// --- Split, Remove, Move ----------------------------------------------------------------------------------------

QList<LYRAudioBookChapterPtr> split(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& shown, const QString& resourcePath)
{
    LYRAudioBook& book = edits.book();
    QList<LYRAudioBookChapterPtr> made;
    for (const LYRAudioBookItem& item : shown) {
        const LYRAudioBookChapterPtr chapter = chapterOf(item);
        if (!isInBook(book, chapter.get()))
            continue;
        const qint64 position = indexIn(book.chapters(), chapter.get());
        qint64 placed = 0;
        const QList<LYRAudioBookFilePtr> files = chapter->files();
        for (const LYRAudioBookFilePtr& file : files) {
            const QString packagePath = resourcePath.isEmpty() ? file->resourcePath() : resourcePath;
            if (packagePath.isEmpty())
                continue;
            edits.removeFile(file);
            const LYRAudioBookChapterPtr single = LYRAudioBookChapter::initWithFile(file, packagePath);
            edits.insertChapter(single, position + placed++);
            made.append(single);
        }
    }
    if (!made.isEmpty())
        edits.removeDeadChapters();
    return made;
}

bool remove(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& reduced)
{
    LYRAudioBook& book = edits.book();
    bool removed = false;
    for (const LYRAudioBookItem& item : reduced) {
        if (const LYRAudioBookChapterPtr chapter = chapterOf(item); isInBook(book, chapter.get())) {
            edits.removeChapter(chapter);
            removed = true;
        } else if (const LYRAudioBookFilePtr file = fileOf(item); file && isInBook(book, file->parent())) {
            edits.removeFile(file);
            removed = true;
        }
    }
    if (removed)
        edits.removeDeadChapters();
    return removed;
}

bool move(LYRChapterEdits& edits, const LYRAudioBookItem& item, int by)
{
    LYRAudioBook& book = edits.book();
    if (const LYRAudioBookChapterPtr chapter = chapterOf(item); isInBook(book, chapter.get())) {
        const qint64 to = indexIn(book.chapters(), chapter.get()) + by;
        if (to < 0 || to >= book.chapters().size())
            return false;
        edits.moveChapter(chapter, to);
        return true;
    }
    const LYRAudioBookFilePtr file = fileOf(item);
    if (!file || !isInBook(book, file->parent()))
        return false;
    const auto& files = file->parent()->files();
    const qint64 to = indexIn(files, file.get()) + by;
    if (to < 0 || to >= files.size())
        return false;
    edits.moveFile(file, to);
    return true;
}

} // namespace LYRChapterEditing
