#pragma once
// The chapter editing commands of the project window as work on the book alone: Join, Split, Remove and
// Move over a selection of chapters and files. No widget is needed: the window hands in the selection
// and an edits object through which every change of the book's structure passes, so that the window
// can tell its outline about each change as it happens (LYRChapterEdits), while tests and other callers
// use the plain edits that change the book and nothing else.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include <QList>
#include <QString>
#include <optional>

// Every structural change the editing commands make, one call per change. The base changes the book
// only; a subclass may tell views about each change besides (it must still make the change).
class LYRChapterEdits {
public:
    explicit LYRChapterEdits(LYRAudioBook& book) : m_book(book) {}
    virtual ~LYRChapterEdits() = default;
    LYRChapterEdits(const LYRChapterEdits&) = delete;
    LYRChapterEdits& operator=(const LYRChapterEdits&) = delete;

    LYRAudioBook& book() const { return m_book; }

    // A chapter that is not in the book enters it at `index` (0 ... count).
    virtual void insertChapter(const LYRAudioBookChapterPtr& chapter, qint64 index);
    // The chapter leaves the book with its files.
    virtual void removeChapter(const LYRAudioBookChapterPtr& chapter);
    // The file leaves its chapter; the chapter stays, even when empty, until removeDeadChapters().
    virtual void removeFile(const LYRAudioBookFilePtr& file);
    // Within its own list: the item ends up at `index` of the list (counted as the list is afterwards).
    virtual void moveChapter(const LYRAudioBookChapterPtr& chapter, qint64 index);
    virtual void moveFile(const LYRAudioBookFilePtr& file, qint64 index);
    // Every chapter of the book without files leaves it.
    virtual void removeDeadChapters();
    // Many at once, each list in its order. The plain edits make one change per item; a subclass may
    // tell views of each run of neighbours as one change.
    virtual void insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index);
    virtual void removeChapters(const QList<LYRAudioBookChapterPtr>& chapters);
    virtual void removeFiles(const QList<LYRAudioBookFilePtr>& files);
    // The names of these chapters changed in place.
    virtual void chaptersRenamed(const QList<LYRAudioBookChapterPtr>& chapters);

private:
    LYRAudioBook& m_book;
};

namespace LYRChapterEditing {

// The selection reduced as the commands read it: a chapter of exactly the chapter class stands for its
// files, so its files selected with it are dropped; the files of a CD chapter stay.
QList<LYRAudioBookItem> reducedSelection(const QList<LYRAudioBookItem>& shown);

// What a Join of the reduced items makes, worked out before anything changes.
struct JoinPlan {
    // Where the new chapter goes among the book's chapters (as they stand before the join).
    qint64 index = 0;
    // The files it takes, in the order of the items.
    QList<LYRAudioBookFilePtr> files;
    QString name;
    QString imagePath;
    // The chapter whose name and image the new chapter takes over; null when it is named after a file.
    LYRAudioBookChapterPtr nameSource;
};
// Nothing when fewer than two items are given, when the items are all the files of one chapter, or when
// they yield no file (CD chapters give none).
std::optional<JoinPlan> planJoin(const LYRAudioBook& book, const QList<LYRAudioBookItem>& reduced);
// Carries out the join: a new chapter of the plan's files (each leaving its chapter) named and pictured
// as planned, with `resourcePath` (the project package) as its resource path, put into the book at the
// plan's place; the emptied chapters go. Answers the new chapter, or null when nothing was joined.
// A chapter that lends its picture and stays in the book keeps its own picture file: the new chapter
// gets a copy, so that a later picture of either never replaces the other's.
LYRAudioBookChapterPtr join(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& reduced, const QString& resourcePath);

// Every chapter among the items (files are ignored) becomes one chapter per file, named after it, in
// file order where the chapter stood; the emptied chapters go. Answers the new chapters in order.
// A file that has no package path to name its chapter with stays where it is.
QList<LYRAudioBookChapterPtr> split(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& shown, const QString& resourcePath);

// Every item leaves its parent (chapters the book, files their chapter); chapters left without files
// go too. Answers whether anything was removed. No file on disk is touched.
bool remove(LYRChapterEdits& edits, const QList<LYRAudioBookItem>& reduced);

// One place earlier (`by` -1) or later (+1) in its own list; false when it is already first or last
// or is not in the book.
bool move(LYRChapterEdits& edits, const LYRAudioBookItem& item, int by);

} // namespace LYRChapterEditing
