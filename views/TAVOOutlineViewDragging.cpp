// What the house outline copies, and how it drags its rows and takes drops.
#include "views/TAVOOutlineView.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QDragMoveEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

// Puts the selected rows on the clipboard as text, starts drags of them and takes drops from this
// view or elsewhere. A drag has the data source fill the mime data, draws its image through
// drawRow and then waits in exec until the drag ends. For drops, dragMoveEvent turns the mouse
// position into a target, lets the data source judge it and keeps it in m_dropTarget, which the
// drop indicator is drawn from and dropEvent uses up. Without a data source neither drags nor
// drops take place.
QString TAVOOutlineView::stringFromSelection() const
{
    return stringFromSelectedRows(true);
}

void TAVOOutlineView::copy()
{
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    const QString text = stringFromSelection();
    auto* mime = new QMimeData;
    mime->setText(text);
    // The same string goes out under both types, so a program that asks for tab-separated values
    // gets the plain text as UTF-8. The clipboard owns the mime object once it is set.
    mime->setData(QStringLiteral("text/tab-separated-values"), text.toUtf8());
    clipboard->setMimeData(mime);
}

QPixmap TAVOOutlineView::dragImageForRows(const QList<int>& rows)
{
    // The flag is still set on every way out of this method; startDrag clears it once the image is
    // made.
    setInDragPrep(true);
    if (m_dataSource)
        if (auto image = m_dataSource->outlineViewDragImageForRows(this, rows))
            return *image;
    QRect area;
    for (int row : rows)
        area = area.united(rectOfRow(row));
    // Cutting to the viewport keeps the image no larger than what is on screen, however many rows
    // are selected. Rows wholly out of view give a null pixmap, and the drag then goes without an
    // image.
    area = area.intersected(viewport()->rect());
    if (area.isEmpty())
        return QPixmap();
    // The rows as they are drawn without their selection look, on a clear ground.
    QPixmap image(area.size() * devicePixelRatioF());
    image.setDevicePixelRatio(devicePixelRatioF());
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // drawRow paints at viewport positions, so the origin moves by the area's corner: a row at y
    // 140 in an area that starts at y 100 lands at y 40 of the image.
    painter.translate(-area.topLeft());
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (int row : rows) {
        option.rect = rectOfRow(row);
        if (option.rect.intersects(area))
            drawRow(&painter, option, itemAtRow(row));
    }
    return image;
}

void TAVOOutlineView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_dataSource)
        return;
    const QList<int> rows = selectedRows();
    QModelIndexList items;
    for (int row : rows)
        items.append(itemAtRow(row));
    auto* mime = new QMimeData;
    if (items.isEmpty() || !m_dataSource->outlineViewWriteItems(this, items, mime)) {
        // No QDrag has taken over the mime data yet, so it is freed here when nothing is selected
        // or the data source refuses.
        delete mime;
        return;
    }
    // A drag starts only after the mouse has moved the platform's start distance, so the image can show
    // from the start.
    m_customDragImage = dragImageForRows(rows);
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    if (!m_customDragImage.isNull()) {
        drag->setPixmap(m_customDragImage);
        // mousePressEvent kept the press point in global coordinates. Its distance from the drawn
        // area's corner is the hot spot, so the rows stay under the pointer where they were
        // grabbed; the area must be cut just as in dragImageForRows.
        const QPoint local = viewport()->mapFromGlobal(m_dragLastMouseDownPoint);
        QRect area;
        for (int row : rows)
            area = area.united(rectOfRow(row));
        drag->setHotSpot(local - area.intersected(viewport()->rect()).topLeft());
    }
    m_customDragImage = QPixmap();
    setInDragPrep(false);
    viewport()->update();
    if (m_delegate)
        m_delegate->outlineViewBeganDragAt(this, QCursor::pos());
    const Qt::DropAction action = drag->exec(supportedActions, Qt::MoveAction);
    setInDragPrep(false);
    if (m_delegate)
        m_delegate->outlineViewEndedDragAt(this, QCursor::pos(), action);
}

TAVOOutlineDropTarget TAVOOutlineView::proposedDropTarget(const QPoint& point) const
{
    TAVOOutlineDropTarget target;
    const int row = rowAtPoint(point);
    if (row < 0) {
        // Below the rows: after the last top-level item.
        target.item = rootIndex();
        target.childIndex = model() ? model()->rowCount(rootIndex()) : 0;
        return target;
    }
    const QRect band = rectOfRow(row);
    const QModelIndex item = itemAtRow(row);
    // For a row from y 40 to 59 the quarter is 5: a y under 45 means before the item, over 54
    // after it, and 45 to 54 on the item itself, which childIndex -1 stands for. The minimum of 1
    // keeps an edge zone on very low rows.
    const int quarter = std::max(1, band.height() / 4);
    if (point.y() < band.top() + quarter) {
        target.item = item.parent();
        target.childIndex = item.row();
    } else if (point.y() > band.bottom() - quarter) {
        // The row beneath an expanded item is its first child, so a drop on the lower edge goes
        // before that child, not after the item's whole subtree.
        if (isExpanded(item) && model()->rowCount(item) > 0) {
            target.item = item;
            target.childIndex = 0;
        } else {
            target.item = item.parent();
            target.childIndex = item.row() + 1;
        }
    } else {
        target.item = item;
        target.childIndex = -1;
    }
    return target;
}

void TAVOOutlineView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!m_dataSource) {
        event->ignore();
        return;
    }
    // Whatever the data, the drag is let in: Qt sends move events only after an accepted enter,
    // and the data source judges there, position by position.
    event->acceptProposedAction();
}

void TAVOOutlineView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!m_dataSource) {
        event->ignore();
        return;
    }
    TAVOOutlineDropTarget target = proposedDropTarget(event->position().toPoint());
    const Qt::DropAction action = m_dataSource->outlineViewValidateDrop(
        this, event->mimeData(), event->source() == this, event->modifiers(), target);
    if (action == Qt::IgnoreAction) {
        m_dropTarget.reset();
        event->ignore();
    } else {
        m_dropTarget = target;
        event->setDropAction(action);
        event->accept();
    }
    syncDropTargetRowView();
    viewport()->update();
}

void TAVOOutlineView::dragLeaveEvent(QDragLeaveEvent* event)
{
    m_dropTarget.reset();
    syncDropTargetRowView();
    viewport()->update();
    event->accept();
}

void TAVOOutlineView::dropEvent(QDropEvent* event)
{
    // The target is copied and cleared first, so the indicator goes away whatever the data source
    // answers. After a last move that was refused there is no target, and the drop is ignored.
    const std::optional<TAVOOutlineDropTarget> target = m_dropTarget;
    m_dropTarget.reset();
    syncDropTargetRowView();
    viewport()->update();
    if (!m_dataSource || !target) {
        event->ignore();
        return;
    }
    const bool accepted = m_dataSource->outlineViewAcceptDrop(this, event->mimeData(), event->source() == this,
                                                              event->modifiers(), *target);
    if (accepted) {
        // The data source has moved the items itself: the drag's source must not remove anything.
        event->setDropAction(Qt::CopyAction);
        event->accept();
    } else {
        event->ignore();
    }
}
