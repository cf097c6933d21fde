#pragma once
// The chapter outline's data source and delegate: names edited in place, drags of chapters and files
// inside the outline (with the retargeting rules of drops onto collapsed chapters, between rows and onto
// the whole outline), files dropped from the desktop handed to the project window's add-files entry,
// and Return, Backspace, Delete and the space bar turned into commands. The project window's controller
// owns one; every hook answers nothing for an outline other than its own.
#include "projectwindow/LYRAudioBookOutlineHost.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOOutlineViewDelegate.h"

#include <QObject>
#include <QPointer>
#include <QSet>

// The pasteboard type of the outline's own drags: a property-list array of item addresses, meaningful
// only inside this process while the items live.
inline const QString LYRAudioMovie_DraggedType = QStringLiteral("LYRAudioMovie_DraggedType");

class LYRAudioBookOutlineDataSource : public QObject, public TAVOOutlineViewDelegate, public TAVOOutlineViewDataSource {
    Q_OBJECT
    friend class LYRAudioBookOutlineSelectionHold;

public:
    // Attaches itself and the model to the outline. Neither is owned.
    LYRAudioBookOutlineDataSource(TAVOOutlineView* outline, LYRAudioBookOutlineModel* model,
                                  LYRAudioBookOutlineHost* host, QObject* parent = nullptr);
    ~LYRAudioBookOutlineDataSource() override;

    // Detaches from the outline (the document closes).
    void close();

    // The items of the selected rows, in row order.
    QModelIndexList actualSelection() const;

    // --- TAVOOutlineViewDelegate --------------------------------------------------------------------
    std::optional<bool> outlineViewShouldEditTableColumn(TAVOOutlineView*, int column, const QModelIndex&) override;
    std::optional<bool> outlineViewReturnKey(TAVOOutlineView*) override;
    std::optional<bool> outlineViewDeleteBackward(TAVOOutlineView*) override;

    // --- TAVOOutlineViewDataSource --------------------------------------------------------------------
    bool outlineViewWriteItems(TAVOOutlineView*, const QModelIndexList& items, QMimeData* data) override;
    Qt::DropAction outlineViewValidateDrop(TAVOOutlineView*, const QMimeData* data, bool fromThisOutline,
                                           Qt::KeyboardModifiers modifiers, TAVOOutlineDropTarget& target) override;
    bool outlineViewAcceptDrop(TAVOOutlineView*, const QMimeData* data, bool fromThisOutline,
                               Qt::KeyboardModifiers modifiers, const TAVOOutlineDropTarget& target) override;

    // The local files of a drop from the desktop that exist, by the exact bytes of their URLs, and
    // those the program cannot hold by name; other URLs are left out.
    static LYRAddedPaths droppedFiles(const QMimeData* data);

private:
    // A dragged chapter or file of the book.
    struct Item {
        LYRAudioBookChapterPtr chapter;
        LYRAudioBookFilePtr file;
    };
    bool isOwnOutline(const TAVOOutlineView* outline) const { return outline && outline == m_outline; }
    bool isBlockedByAnotherWindow() const;
    // The dragged items that the book still holds, in drag order.
    QList<Item> draggedItems(const QMimeData* data) const;
    bool moveItems(QList<Item> moved, const TAVOOutlineDropTarget& target);
    // The two kinds of move: each answers the items as they were placed, in drag order.
    QList<Item> moveAmongChapters(const QList<Item>& moved, const QSet<const LYRAudioBookChapter*>& movedChapters, int index);
    QList<Item> moveIntoChapter(const QList<Item>& moved, LYRAudioBookChapter& chapter, int index);
    QList<LYRAudioBookChapterPtr> chaptersOfFiles(const QList<Item>& items);
    // Selects the rows of these items alone.
    void selectItems(const QList<Item>& items);
    void outlineViewKeyDown(const QString& characters);
    void selectionDidChange();

    QPointer<TAVOOutlineView> m_outline;
    LYRAudioBookOutlineModel* m_model;
    LYRAudioBookOutlineHost* m_host;
    int m_selectionHolds = 0;
    bool m_selectionChangedWhileHeld = false;
};

// While a hold lasts, changes of the outline's selection do not refresh the window: a command that
// changes the book and the selection many times over has the window refresh once, when the last hold
// ends, and only when the selection changed meanwhile or the command asks for it.
class LYRAudioBookOutlineSelectionHold {
public:
    explicit LYRAudioBookOutlineSelectionHold(LYRAudioBookOutlineDataSource* source);
    ~LYRAudioBookOutlineSelectionHold() { release(false); }
    LYRAudioBookOutlineSelectionHold(const LYRAudioBookOutlineSelectionHold&) = delete;
    LYRAudioBookOutlineSelectionHold& operator=(const LYRAudioBookOutlineSelectionHold&) = delete;
    // Ends the hold now; with `refresh` the window refreshes even when the selection stayed.
    void release(bool refresh);

private:
    QPointer<LYRAudioBookOutlineDataSource> m_source;
    bool m_held = false;
};
