// How the house table handles the mouse, the keys and the end of cell editing.
#include "platform/core/NotificationCenter.h"
#include "views/TAVOKeyCharacters.h"
#include "views/TAVOTableView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>

namespace {

// A null cell gives false, since qobject_cast passes null through.
bool isPopUpListOpen(QWidget* cell)
{
    auto* combo = qobject_cast<QComboBox*>(cell);
    return combo && combo->view() && combo->view()->isVisible();
}

} // namespace

// Runs a platform handler and compares the selected rows before and after it. The delegate hears
// of the change only when the rows differ, so a click on the sole selected row reports nothing.
// The result lets mousePressEvent add its second notice.
template <typename Handler> bool TAVOTableView::trackUserSelection(Handler&& handler)
{
    const QList<int> before = selectedRows();
    handler();
    const bool changed = selectedRows() != before;
    if (changed && m_delegate)
        m_delegate->tableViewUserDidChangeSelection(this);
    return changed;
}

void TAVOTableView::keyPressEvent(QKeyEvent* event)
{
    if (!event)
        return;
    const QString characters = TAVOKeyCharacters::charactersOfEvent(event);
    // An event without characters goes straight to the platform and posts no notification.
    if (characters.isEmpty()) {
        trackUserSelection([&] { QTableView::keyPressEvent(event); });
        return;
    }
    // The delegate's nullopt counts as not handled, so the key still reaches the platform below.
    const bool handled = handleListKey(
        event, characters, [&] { return m_delegate && m_delegate->tableViewReturnKey(this).value_or(false); },
        [&] { return m_delegate && m_delegate->tableViewDeleteBackward(this).value_or(false); });
    if (!handled)
        trackUserSelection([&] { QTableView::keyPressEvent(event); });
    // The event is accepted even if the platform ignored it, so it does not travel on to the
    // parent widget. The notification goes out whether or not the key was handled.
    event->accept();
    platform::NotificationCenter::defaultCenter().post(TAVOTableViewKeyDownNotification, this,
                                                       {{QStringLiteral("characters"), characters}});
}

void TAVOTableView::mousePressEvent(QMouseEvent* event)
{
    // A right press never reaches the platform's handler, which could change the selection. An
    // already selected row keeps the whole selection, so the menu can act on several rows.
    if (event->button() == Qt::RightButton) {
        // While another window is modal, a right press does nothing here.
        const QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal != window())
            return;
        const QList<int> before = selectedRows();
        const int row = rowAt(int(event->position().y()));
        if (row >= 0 && !isRowSelected(row) &&
            !(m_delegate && m_delegate->tableViewShouldSelectRow(this, row) == std::optional<bool>(false))) {
            selectRow(row);
            // Painted at once rather than through the event loop, so the new selection shows
            // without waiting for other events.
            viewport()->repaint();
        }
        if (selectedRows() != before && m_delegate)
            m_delegate->tableViewSelectionDidChangeInResponseToUserInput(this);
        return;
    }
    // The tracking call stands first so that the press is handled even without a delegate. A
    // changed selection calls tableViewUserDidChangeSelection and then this hook; the right-click
    // path calls only this one.
    if (trackUserSelection([&] { QTableView::mousePressEvent(event); }) && m_delegate)
        m_delegate->tableViewSelectionDidChangeInResponseToUserInput(this);
}

void TAVOTableView::mouseMoveEvent(QMouseEvent* event)
{
    trackUserSelection([&] { QTableView::mouseMoveEvent(event); });
}

void TAVOTableView::mouseReleaseEvent(QMouseEvent* event)
{
    trackUserSelection([&] { QTableView::mouseReleaseEvent(event); });
}

void TAVOTableView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!isEnabled() || !m_menu) {
        // An ignored event is passed on to the parent widget, which may have a menu of its own.
        event->ignore();
        return;
    }
    m_menu->popup(event->globalPos());
    event->accept();
}

bool TAVOTableView::isEditableAtColumn(int column, int row) const
{
    if (column < 0 || column >= numberOfColumns())
        return false;
    if (m_delegate)
        if (const auto answer = m_delegate->tableViewShouldEditTableColumn(const_cast<TAVOTableView*>(this), column, row))
            return *answer;
    const QModelIndex index = indexAtRow(row, column);
    return index.isValid() && (index.flags() & Qt::ItemIsEditable);
}

void TAVOTableView::editColumn(int column, int row, bool select)
{
    if (!isEditableAtColumn(column, row))
        return;
    const QModelIndex index = indexAtRow(row, column);
    // With select, the whole row becomes the selection; without it, only the current cell moves
    // and the selected rows stay.
    if (select)
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // The platform's one-argument slot comes back through the virtual edit below, so editability
    // is checked there again.
    QTableView::edit(index);
}

bool TAVOTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    // Edits started by the platform's own triggers pass here too, which makes this the common gate
    // for the delegate's veto.
    if (!index.isValid() || !isEditableAtColumn(index.column(), index.row()) || !window()->isVisible())
        return false;
    return QTableView::edit(index, trigger, event);
}

void TAVOTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    const int movement = movementForEndEditHint(hint);
    // The current cell and the target are settled before the editor closes, because closing with a
    // hint may move the current cell and the editor is still needed to see an open pop-up list.
    const QModelIndex current = currentIndex();
    // The platform keeps its own behaviour for other movements, for Return unless
    // m_returnKeyBehavior is 1, and when there is no current cell.
    if (movement == TAVOTextMovementOther || (movement == TAVOTextMovementReturn && m_returnKeyBehavior != 1) ||
        !current.isValid()) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    const auto target = editTargetAfter(movement, current.column(), current.row(),
                                        movement == TAVOTextMovementReturn && isPopUpListOpen(m_editedCell));
    int column = target ? target->first : -1, row = target ? target->second : -1;
    // A target outside the table also falls back to the platform's handling of the hint.
    if (!target || row < 0 || row >= numberOfRows() || column < 0 || column >= numberOfColumns()) {
        QTableView::closeEditor(editor, hint);
        return;
    }
    // Ends editing without the platform's own move; the table moves on itself.
    QTableView::closeEditor(editor, QAbstractItemDelegate::NoHint);
    if (movement == TAVOTextMovementTab && m_delegate)
        m_delegate->tableViewWillTabToColumn(this, &column, &row, current.column(), current.row());
    selectRow(row);
    // editColumn checks editability again, as the delegate may have redirected the Tab. A cell
    // that refuses editing leaves its row selected with no editor open.
    editColumn(column, row, true);
}

void TAVOTableView::resizeEvent(QResizeEvent* event)
{
    QTableView::resizeEvent(event);
    // The overlay is not in a layout, so it must be fitted to the viewport's new size by hand.
    syncEmptyStringOverlayView();
}

void TAVOTableView::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_alternatingRowBackgroundColors.size() == 2)
        viewport()->update();
}
