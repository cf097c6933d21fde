// How the house outline handles the mouse, the keys and in-place editing.
#include "foundation/QKLog.h"
#include "platform/core/NotificationCenter.h"
#include "views/TAVOKeyCharacters.h"
#include "views/TAVOOutlineView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <cmath>

// Turns mouse, key and editor events into changes of selection, expansion and edited cell. Mouse
// and key events left to QTreeView pass through trackUserSelection, which compares the selected
// rows before and after and tells the delegate only if they differ. An Alt-click on a selected
// row's disclosure image is replayed as an arrow key and so shares the keys' path. editColumn and
// closeEditor form a loop: leaving a cell can select the next target's row and open an editor
// there.
template <typename Handler> void TAVOOutlineView::trackUserSelection(Handler&& handler)
{
    const QList<int> before = selectedRows();
    handler();
    if (m_delegate && selectedRows() != before)
        m_delegate->outlineViewUserDidChangeSelection(this);
}

void TAVOOutlineView::expandSelection(bool expand)
{
    // The items are collected before the first change, because row numbers shift as items open and
    // close. Persistent indexes also survive a model that adds children when an item is expanded.
    QList<QPersistentModelIndex> items;
    for (int row : selectedRows())
        items.append(QPersistentModelIndex(itemAtRow(row)));
    // The rows are laid out once for them all: item by item, each would lay out the rows below it again.
    scheduleDelayedItemsLayout();
    for (const QPersistentModelIndex& item : std::as_const(items))
        if (isExpandable(item))
            setExpanded(item, expand);
    executeDelayedItemsLayout();
}

void TAVOOutlineView::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    const QString characters = TAVOKeyCharacters::charactersOfEvent(event);
    // A key without characters goes straight to QTreeView and posts no notification.
    if (characters.isEmpty()) {
        trackUserSelection([&] { QTreeView::keyPressEvent(event); });
        return;
    }
    bool handled = handleListKey(
        event, characters, [&] { return m_delegate && m_delegate->outlineViewReturnKey(this).value_or(false); },
        [&] { return m_delegate && m_delegate->outlineViewDeleteBackward(this).value_or(false); });
    // The arrows expand or collapse every selected item, not only the current one.
    const char16_t key = characters.at(0).unicode();
    // The keypad modifier is let through because macOS sets it on arrow keys. With another
    // modifier or with nothing selected, the arrow keeps the meaning QTreeView gives it.
    if (!handled && (key == TAVOKeyCharacters::kLeftArrow || key == TAVOKeyCharacters::kRightArrow) &&
        !(event->modifiers() & ~Qt::KeypadModifier) && !selectedRows().isEmpty()) {
        expandSelection(key == TAVOKeyCharacters::kRightArrow);
        handled = true;
    }
    if (!handled)
        trackUserSelection([&] { QTreeView::keyPressEvent(event); });
    // Accepted whether or not something used the key, so it does not travel on to the parent
    // widget. The notification likewise goes out in both cases, after the key has had its effect.
    event->accept();
    platform::NotificationCenter::defaultCenter().post(TAVOOutlineViewKeyDownNotification, this,
                                                       {{QStringLiteral("characters"), characters}});
}

void TAVOOutlineView::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled())
        return;
    const QPoint point = event->position().toPoint();
    const int row = rowAtPoint(point);
    if (event->button() == Qt::RightButton) {
        // While another window is modal, a right press must not change the selection behind it.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window())
            return;
        // A press inside the selection leaves it whole, so that a menu can apply to several rows.
        // Outside it the pressed row becomes the selection, unless the delegate answers false; the
        // immediate repaint shows this before a menu opens.
        if (row >= 0 && !isRowSelected(row) &&
            !(m_delegate && m_delegate->outlineViewShouldSelectItem(this, itemAtRow(row)) == std::optional<bool>(false))) {
            selectRows({row});
            viewport()->repaint();
        }
        return;
    }
    // An Alt-click on a selected row's disclosure image is completed when the button goes up.
    if (row >= 0 && frameOfOutlineCellAtRow(row).contains(point) && (event->modifiers() & Qt::AltModifier) &&
        isRowSelected(row))
        return;
    m_dragLastMouseDownPoint = window() ? event->globalPosition().toPoint() : QPoint(0, 0);
    m_customDragImage = QPixmap();
    // The delegate hears of the click before the selection changes, and gets an invalid index for
    // a click outside the rows.
    if (m_delegate)
        m_delegate->outlineViewDidClickItem(this, itemAtRow(row));
    trackUserSelection([&] { QTreeView::mousePressEvent(event); });
}

void TAVOOutlineView::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    const int row = rowAtPoint(point);
    // The disclosure area is 16 wide and starts at the row's indentation: at level 2 with an
    // indentation of 14 and the tree column at x 0, it covers x 28 up to, but not including, 44.
    // The clamp keeps a point outside the rows from giving a negative offset.
    const int left = header()->sectionViewportPosition(std::max(0, treePosition()));
    const int level = int(std::trunc(std::max(0, levelForRow(row)) * double(indentation())));
    const bool inDisclosureArea = point.x() >= left + level && point.x() < left + level + 16;
    if (inDisclosureArea && row >= 0 && (event->modifiers() & Qt::AltModifier) && isRowSelected(row)) {
        // The clicked row alone picks the direction, and expandSelection then applies it to the
        // whole selection: a click on an expanded item collapses the other selected items too.
        const Qt::Key key = isExpanded(itemAtRow(row)) ? Qt::Key_Left : Qt::Key_Right;
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        keyPressEvent(&down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
        keyReleaseEvent(&up);
        return;
    }
    trackUserSelection([&] { QTreeView::mouseReleaseEvent(event); });
}

void TAVOOutlineView::mouseMoveEvent(QMouseEvent* event)
{
    trackUserSelection([&] { QTreeView::mouseMoveEvent(event); });
}

void TAVOOutlineView::contextMenuEvent(QContextMenuEvent* event)
{
    // Once ignored, the event goes on to the parent widget. With a menu, popup returns at once,
    // unlike exec, so the menu has to outlive this call.
    if (!isEnabled() || !m_menu) {
        event->ignore();
        return;
    }
    m_menu->popup(event->globalPos());
    event->accept();
}

bool TAVOOutlineView::isEditableAtColumn(int column, const QModelIndex& item) const
{
    if (column < 0 || column >= numberOfColumns())
        return false;
    // The delegate's answer wins both ways, so it can allow editing that the item's flags forbid.
    // The flags decide only when it gives no answer.
    if (m_delegate)
        if (const auto answer =
                m_delegate->outlineViewShouldEditTableColumn(const_cast<TAVOOutlineView*>(this), column, item))
            return *answer;
    const QModelIndex cell = item.siblingAtColumn(column);
    return cell.isValid() && (cell.flags() & Qt::ItemIsEditable);
}

void TAVOOutlineView::editColumn(int column, int row, bool select)
{
    const QModelIndex cell = indexAtRow(row, column);
    const QRect frame = frameOfCellAtColumn(column, row);
    QKLog(QStringLiteral("%s:  %@ (%@)"), QStringLiteral("-[TAVOOutlineView editColumn:row:withEvent:select:]"),
          QStringLiteral("{{%1, %2}, {%3, %4}}").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height()),
          QStringLiteral("{%1, %2}").arg(m_intercellSpacing.width()).arg(m_intercellSpacing.height()));
    if (!cell.isValid())
        return;
    // The cell becomes current while the selection stays as it is. closeEditor relies on this, as
    // it reads the current index to learn which cell is being left.
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::NoUpdate);
    QTreeView::edit(cell);
    // An editor that is not a QLineEdit keeps its frame, and its text is not selected.
    if (auto* field = qobject_cast<QLineEdit*>(indexWidget(cell) ? indexWidget(cell) : m_editedCell.data())) {
        field->setFrame(false);
        if (select)
            field->selectAll();
    }
}

void TAVOOutlineView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const int movement = movementForEndEditHint(hint);
    const QModelIndex current = currentIndex();
    const int currentRow = rowForItem(current);
    // QTreeView finishes the edit by itself when the movement is of the other kind, when Return is
    // not set to move on, or when the current item has no row.
    if (movement == TAVOTextMovementOther || (movement == TAVOTextMovementReturn && m_returnKeyBehavior != 1) ||
        currentRow < 0) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    const auto target = editTargetAfter(movement, current.column(), currentRow, false);
    int column = target ? target->first : -1, row = target ? target->second : -1;
    if (!target || row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns()) {
        QTreeView::closeEditor(editor, hint);
        return;
    }
    // NoHint stops Qt from opening a next cell of its own choice, as the target is opened below.
    QTreeView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    // On Tab the delegate gets pointers to the target and so can redirect it. The range check
    // above has already run by then; for a cell that does not exist, editColumn opens nothing.
    if (movement == TAVOTextMovementTab && m_delegate)
        m_delegate->tableViewWillTabToColumn(this, &column, &row, current.column(), currentRow);
    selectRows({row});
    editColumn(column, row, true);
}
