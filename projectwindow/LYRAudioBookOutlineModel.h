#pragma once
// The chapter outline's model: the book's chapters as top-level rows, each chapter's files below it,
// in three columns ("name", "track", "length"). Every change of the book made through this model is
// bracketed by the exact begin/end signals (moves as moves, one dataChanged per edited cell), so views
// keep their selection and expansion across edits; `reload` is the reset for changes made elsewhere.
//
// The track number is the row's place in the outline view (expanded rows included), so the model asks
// the view it serves; without one the track column is empty.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <functional>
#include <memory>

class TAVOOutlineView;

class LYRAudioBookOutlineModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Column { NameColumn = 0, TrackColumn = 1, LengthColumn = 2, ColumnCount = 3 };

    explicit LYRAudioBookOutlineModel(QObject* parent = nullptr);
    ~LYRAudioBookOutlineModel() override;

    // A new book resets the model; nullptr leaves it empty.
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book);
    std::shared_ptr<LYRAudioBook> audioBook() const { return m_book; }
    void setOutlineView(TAVOOutlineView* outline) { m_outline = outline; }
    // Called after a chapter's name was changed by an edit in place.
    void setDocumentChangedHandler(std::function<void()> handler) { m_documentChanged = std::move(handler); }
    // Called after every edit in place, changed or not (the window refreshes for its selection).
    void setEditEndedHandler(std::function<void()> handler) { m_editEnded = std::move(handler); }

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
    // Puts the chapter into the book before `beforeIndex` (an index of the current list; the count
    // appends); a chapter already in the book is moved there.
    void placeChapter(const LYRAudioBookChapterPtr& chapter, int beforeIndex);
    // Puts the file into the chapter before `beforeIndex`, moving it from wherever it is.
    void placeFile(const LYRAudioBookFilePtr& file, LYRAudioBookChapter* chapter, int beforeIndex);
    void removeChapter(const LYRAudioBookChapter* chapter);
    void removeFile(const LYRAudioBookFile* file);
    // Removes every chapter that has no file left.
    void removeDeadChildren();
    void setChapterName(LYRAudioBookChapter* chapter, const QString& name);
    // The whole book changed outside the model.
    void reload();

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
    int rowOfChapter(const LYRAudioBookChapter* chapter) const;
    QVariant displayText(const QModelIndex& index) const;
    QVariant foreground(const QModelIndex& index) const;

    std::shared_ptr<LYRAudioBook> m_book;
    QPointer<TAVOOutlineView> m_outline;
    std::function<void()> m_documentChanged;
    std::function<void()> m_editEnded;
};
