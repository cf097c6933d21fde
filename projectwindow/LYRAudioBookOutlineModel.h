#pragma once
// The chapter outline's model: the book's chapters as top-level rows, each chapter's files below it,
// in three columns ("name", "track", "length"). Every change of the book made through this model is
// bracketed by the exact begin/end signals (moves as moves, one dataChanged per edited cell), so views
// keep their selection and expansion across edits; only a new book resets it.
//
// The model knows nothing of the views that show it: the track number (a row's place among the visible
// rows) and the colour of selected rows are the outline's item delegate's, from its style option.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include <QAbstractItemModel>
#include <QHash>
#include <memory>

class LYRAudioBookOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, TrackColumn = 1, LengthColumn = 2, ColumnCount = 3 };
    // The text colour of a row while it is selected in the focused outline of the key window; none
    // where the row keeps its own.
    static constexpr int SelectedForegroundRole = Qt::UserRole + 1;

    explicit LYRAudioBookOutlineModel(QObject* parent = nullptr);
    ~LYRAudioBookOutlineModel() override;

    // A new book resets the model; nullptr leaves it empty.
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book);
    std::shared_ptr<LYRAudioBook> audioBook() const { return m_book; }

    // The column identifiers of the outline: "name", "track", "length".
    static QString identifierOfColumn(int column);

    // --- Items ---------------------------------------------------------------------------------------
    // The chapter or file at the index (column ignored); null for other indexes.
    LYRAudioBookChapter* chapterAt(const QModelIndex& index) const;
    LYRAudioBookFile* fileAt(const QModelIndex& index) const;
    QModelIndex indexOfChapter(const LYRAudioBookChapter* chapter, int column = 0) const;
    QModelIndex indexOfFile(const LYRAudioBookFile* file, int column = 0) const;
    // The shared pointer that owns the item.
    LYRAudioBookChapterPtr chapterPtr(const LYRAudioBookChapter* chapter) const;
    LYRAudioBookFilePtr filePtr(const LYRAudioBookFile* file) const;

    // --- Edits of the book ----------------------------------------------------------------------------
    // Every edit of the book's chapters and files while the model shows it goes through these, so that
    // views hear of it as inserted, removed or moved rows. Indexes are of the list as it is before the
    // call; out-of-range indexes are clamped (the count appends).
    //
    // Puts chapters that are not in the book yet into it before `beforeIndex`, in order, as one
    // insertion; chapters already in the book are left out.
    void insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, int beforeIndex);
    // Puts files that are in no chapter of the book into the chapter before `beforeIndex`, in order, as
    // one insertion; files of the book are left out (placeFile moves them).
    void insertFiles(const QList<LYRAudioBookFilePtr>& files, LYRAudioBookChapter* chapter, int beforeIndex);
    // Puts the chapter into the book before `beforeIndex`; a chapter already in the book is moved there.
    void placeChapter(const LYRAudioBookChapterPtr& chapter, int beforeIndex);
    // Puts the file into the chapter before `beforeIndex`, moving it from wherever it is in the book.
    void placeFile(const LYRAudioBookFilePtr& file, LYRAudioBookChapter* chapter, int beforeIndex);
    // Moves a chapter of the book, or a file inside its chapter, by `offset` places (clamped to the
    // list); false when it did not move.
    bool moveChapterBy(const LYRAudioBookChapter* chapter, int offset);
    bool moveFileBy(const LYRAudioBookFile* file, int offset);
    // Take the item out of the book and answer it (null when it was not there), so that it can be put
    // elsewhere. A chapter goes with its files.
    LYRAudioBookChapterPtr removeChapter(const LYRAudioBookChapter* chapter);
    LYRAudioBookFilePtr removeFile(const LYRAudioBookFile* file);
    // Removes every chapter that has no file left.
    void removeDeadChildren();
    void setChapterName(LYRAudioBookChapter* chapter, const QString& name);

    // --- Edits of many items at once --------------------------------------------------------------------
    // Each is one change of the outline for every run of neighbouring rows it touches, however many
    // items there are; items that are not the book's are left out.
    //
    // The chapters leave the book with their files.
    void removeChapters(const QList<LYRAudioBookChapterPtr>& chapters);
    // The files leave their chapters, which stay (even empty) until removeDeadChildren.
    void removeFiles(const QList<LYRAudioBookFilePtr>& files);
    // The chapters of the book end up in this order right before `before`, a chapter of the book that
    // is not among them (the end of the book when null).
    void moveChapters(const QList<LYRAudioBookChapterPtr>& chapters, const LYRAudioBookChapter* before);
    // The files of the book end up in this order in `chapter`, right before its file `before`, which is
    // not among them (after its last file when null); files from other chapters leave those.
    void moveFiles(const QList<LYRAudioBookFilePtr>& files, LYRAudioBookChapter* chapter, const LYRAudioBookFile* before);
    // The names of these chapters changed.
    void chaptersRenamed(const QList<LYRAudioBookChapterPtr>& chapters);
    // Tells views that every shown text may have changed (durations, missing files), keeping rows,
    // selection and expansion.
    void refresh();

signals:
    // A chapter's name was changed by an edit in place.
    void documentChanged();
    // An edit in place ended, changed or not (the window refreshes for its selection).
    void editEnded();

public:

    // --- QAbstractItemModel -----------------------------------------------------------------------------
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction | Qt::CopyAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    // The row of a chapter of the book, or of a file in its chapter; -1 for others.
    int rowOfChapter(const LYRAudioBookChapter* chapter) const;
    // For a chapter that is known to exist (its parent field is read).
    bool isInBook(const LYRAudioBookChapter* chapter) const;
    int rowOfFile(const LYRAudioBookFile* file) const;
    QVariant displayText(const QModelIndex& index) const;
    QVariant foreground(const QModelIndex& index) const;
    bool moveRowBy(const QModelIndex& item, int offset);
    // Removes the rows (any order, repeats allowed) under the parent, one change per run, from the end.
    void removeRowRuns(const QModelIndex& parent, QList<int> rows);

    std::shared_ptr<LYRAudioBook> m_book;
    // Where each chapter and file stood when last looked for. A row is checked against the book before
    // it is answered; when it is found stale, the rows of that list are all taken again in one pass, so
    // that finding a row costs no search however the book changed.
    mutable QHash<const LYRAudioBookChapter*, int> m_chapterRows;
    mutable QHash<const LYRAudioBookFile*, int> m_fileRows;
};
