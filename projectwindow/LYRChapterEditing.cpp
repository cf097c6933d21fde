#include "projectwindow/LYRChapterEditing.h"

#include "audiobook/LYRAudioBookCDChapter.h"

#include <QHash>
#include <QSet>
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

// Every chapter's place in the book, found in one pass.
QHash<const LYRAudioBookChapter*, qint64> rowsOf(const LYRAudioBook& book)
{
    QHash<const LYRAudioBookChapter*, qint64> rows;
    rows.reserve(book.chapters().size());
    for (qsizetype i = 0; i < book.chapters().size(); ++i)
        rows.insert(book.chapters().at(i).get(), i);
    return rows;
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

void LYRChapterEdits::insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index)
{
    for (const LYRAudioBookChapterPtr& chapter : chapters) {
        insertChapter(chapter, index);
        if (chapter && chapter->parent() == &m_book)
            ++index;
    }
}

void LYRChapterEdits::removeChapters(const QList<LYRAudioBookChapterPtr>& chapters)
{
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        removeChapter(chapter);
}

void LYRChapterEdits::removeFiles(const QList<LYRAudioBookFilePtr>& files)
{
    for (const LYRAudioBookFilePtr& file : files)
        removeFile(file);
}

namespace LYRChapterEditing {

QList<LYRAudioBookItem> reducedSelection(const QList<LYRAudioBookItem>& shown)
{
    // A chapter's row comes before its files' rows, so dropping the files of every such chapter among
    // the items is dropping them as each chapter is reached.
    QSet<const LYRAudioBookChapter*> chapters;
    for (const LYRAudioBookItem& item : shown)
        if (const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item); chapter && isPlainChapter(chapter->get()))
            chapters.insert(chapter->get());
    if (chapters.isEmpty())
        return shown;
    QList<LYRAudioBookItem> items;
    items.reserve(shown.size());
    for (const LYRAudioBookItem& item : shown) {
        const auto* file = std::get_if<LYRAudioBookFilePtr>(&item);
        if (!file || !chapters.contains((*file)->parent()))
            items.append(item);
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
    QSet<const LYRAudioBookFile*> taken;
    const auto take = [&](const LYRAudioBookFilePtr& file) {
        if (!taken.contains(file.get())) {
            taken.insert(file.get());
            plan.files.append(file);
        }
    };
    QSet<const LYRAudioBookFile*> selectedFiles;
    for (const LYRAudioBookItem& item : reduced) {
        if (const auto* selected = std::get_if<LYRAudioBookFilePtr>(&item)) {
            selectedFiles.insert(selected->get());
            take(*selected);
        } else if (const LYRAudioBookChapter* chapter = std::get<LYRAudioBookChapterPtr>(item).get(); isPlainChapter(chapter)) {
            for (const LYRAudioBookFilePtr& file : chapter->files())
                take(file);
        }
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
                                       [&](const LYRAudioBookFilePtr& sibling) { return selectedFiles.contains(sibling.get()); });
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
    const LYRAudioBook& book = edits.book();
    auto chapter = std::make_shared<LYRAudioBookChapter>();
    const QString packagePath = resourcePath.isEmpty() ? plan->files.first()->resourcePath() : resourcePath;
    if (!packagePath.isEmpty())
        chapter->setResourcePath(packagePath);
    chapter->setName(plan->name);

    // The chapters that give all their files leave the book whole; the others give up theirs.
    const QHash<const LYRAudioBookChapter*, qint64> rows = rowsOf(book);
    QHash<const LYRAudioBookChapter*, qsizetype> given;
    for (const LYRAudioBookFilePtr& file : plan->files)
        ++given[file->parent()];
    QList<LYRAudioBookChapterPtr> emptied;
    QList<LYRAudioBookFilePtr> parted;
    QSet<const LYRAudioBookChapter*> seen;
    qint64 index = plan->index;
    for (const LYRAudioBookFilePtr& file : plan->files) {
        const LYRAudioBookChapter* from = file->parent();
        if (given.value(from) < from->files().size()) {
            parted.append(file);
        } else if (!seen.contains(from)) {
            seen.insert(from);
            const qint64 row = rows.value(from);
            emptied.append(book.chapters().at(row));
            // The new chapter's place was counted with the chapters before it.
            if (row < plan->index)
                --index;
        }
    }
    edits.removeFiles(parted);
    edits.removeChapters(emptied);
    // Out of the book now, the emptied chapters hand over their files at once.
    for (const LYRAudioBookChapterPtr& from : std::as_const(emptied))
        from->takeFiles(0, from->files().size());
    chapter->insertFiles(plan->files, 0);

    const LYRAudioBookChapterPtr& source = plan->nameSource;
    if (source && !source->imagePath().isEmpty()) {
        if (source->files().isEmpty())
            chapter->setImagePath(plan->imagePath);
        else
            chapter->setImage(source->image());
    }
    edits.insertChapter(chapter, index);
    edits.removeDeadChapters();
    return chapter;
}

// --- Split, Remove, Move ----------------------------------------------------------------------------------------

QList<LYRAudioBookChapterPtr> split(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& shown, const QString& resourcePath)
{
    const LYRAudioBook& book = edits.book();
    const auto packagePathOf = [&](const LYRAudioBookFilePtr& file) {
        return resourcePath.isEmpty() ? file->resourcePath() : resourcePath;
    };
    // The chapters to split, each once, in selection order; those with a file that can be named split,
    // taken by their places in the book.
    const QHash<const LYRAudioBookChapter*, qint64> rows = rowsOf(book);
    QList<LYRAudioBookChapterPtr> chosen;
    QSet<const LYRAudioBookChapter*> seen;
    QList<qint64> splitRows;
    for (const LYRAudioBookItem& item : shown) {
        const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item);
        if (!chapter || !isInBook(book, chapter->get()) || seen.contains(chapter->get()))
            continue;
        seen.insert(chapter->get());
        chosen.append(*chapter);
        const auto& files = (*chapter)->files();
        if (std::any_of(files.begin(), files.end(), [&](const LYRAudioBookFilePtr& file) { return !packagePathOf(file).isEmpty(); }))
            splitRows.append(rows.value(chapter->get()));
    }
    if (splitRows.isEmpty())
        return {};
    std::sort(splitRows.begin(), splitRows.end());

    // Each run of neighbouring chapters leaves the book and its chapters of one file each take its
    // place, the runs from the last, so that the places of those still to come stay as they were. A file
    // that cannot be named keeps its chapter, which follows the new ones.
    QHash<const LYRAudioBookChapter*, QList<LYRAudioBookChapterPtr>> madeOf;
    for (qsizetype end = splitRows.size(); end > 0;) {
        qsizetype first = end - 1;
        while (first > 0 && splitRows.at(first - 1) == splitRows.at(first) - 1)
            --first;
        const qint64 at = splitRows.at(first);
        const QList<LYRAudioBookChapterPtr> run = book.chapters().mid(at, end - first);
        end = first;
        edits.removeChapters(run);
        QList<LYRAudioBookChapterPtr> replacing;
        for (const LYRAudioBookChapterPtr& chapter : run) {
            const QList<LYRAudioBookFilePtr> files = chapter->files();
            QList<LYRAudioBookChapterPtr>& made = madeOf[chapter.get()];
            for (const LYRAudioBookFilePtr& file : files)
                if (const QString packagePath = packagePathOf(file); !packagePath.isEmpty())
                    made.append(LYRAudioBookChapter::initWithFile(file, packagePath));
            replacing.append(made);
            if (!chapter->files().isEmpty())
                replacing.append(chapter);
        }
        edits.insertChapters(replacing, at);
    }
    QList<LYRAudioBookChapterPtr> made;
    for (const LYRAudioBookChapterPtr& chapter : std::as_const(chosen))
        made.append(madeOf.value(chapter.get()));
    edits.removeDeadChapters();
    return made;
}

bool remove(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& reduced)
{
    const LYRAudioBook& book = edits.book();
    QList<LYRAudioBookChapterPtr> chapters;
    QSet<const LYRAudioBookChapter*> leaving;
    for (const LYRAudioBookItem& item : reduced)
        if (const auto* chapter = std::get_if<LYRAudioBookChapterPtr>(&item); chapter && isInBook(book, chapter->get())
                                                                                 && !leaving.contains(chapter->get())) {
            leaving.insert(chapter->get());
            chapters.append(*chapter);
        }
    // A file goes with its chapter when that goes too.
    QList<LYRAudioBookFilePtr> files;
    for (const LYRAudioBookItem& item : reduced)
        if (const auto* file = std::get_if<LYRAudioBookFilePtr>(&item);
            file && isInBook(book, (*file)->parent()) && !leaving.contains((*file)->parent()))
            files.append(*file);
    if (chapters.isEmpty() && files.isEmpty())
        return false;
    edits.removeFiles(files);
    edits.removeChapters(chapters);
    edits.removeDeadChapters();
    return true;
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
