/*
 * Stands between an outline and its real delegate. The two view requests change their name on the
 * way to the target; the other calls go on with the same name and arguments, and results come back
 * unchanged. Each method reads the target pointer when it is called, so setting or clearing the
 * target takes effect from the next hook on. The target must be cleared here before it is
 * destroyed.
 */
#include "views/TAVOViewBasedOutlineViewDelegateProxy.h"

// Ownership of the row view passes straight through to the caller; the proxy keeps no pointer to
// it. Null means no row view, whether the target gave none or there is no target.
std::unique_ptr<QKTableRowView> TAVOViewBasedOutlineViewDelegateProxy::outlineViewRowViewForItem(TAVOOutlineView* outline,
                                                                                                const QModelIndex& item)
{
    return m_target ? m_target->viewBasedOutlineViewRowViewForItem(outline, item) : nullptr;
}

// The target also inherits a hook with this method's own name, but the proxy does not call that
// one: a widget returned from there would not reach the outline.
QWidget* TAVOViewBasedOutlineViewDelegateProxy::outlineViewViewForTableColumn(TAVOOutlineView* outline, int column,
                                                                            const QModelIndex& item)
{
    return m_target ? m_target->viewBasedOutlineViewViewForTableColumn(outline, column, item) : nullptr;
}

// Without a target the click is dropped.
void TAVOViewBasedOutlineViewDelegateProxy::outlineViewDidClickItem(TAVOOutlineView* outline, const QModelIndex& item)
{
    if (m_target)
        m_target->outlineViewDidClickItem(outline, item);
}

// The answer has three outcomes: true, false, and nullopt for no answer. They must stay apart,
// since turning nullopt into false would look like a refusal by the target.
std::optional<bool> TAVOViewBasedOutlineViewDelegateProxy::outlineViewShouldSelectItem(TAVOOutlineView* outline,
                                                                                      const QModelIndex& item)
{
    return m_target ? m_target->outlineViewShouldSelectItem(outline, item) : std::nullopt;
}

// A target that returns nullopt and a missing target look the same to the caller.
std::optional<bool> TAVOViewBasedOutlineViewDelegateProxy::outlineViewReturnKey(TAVOOutlineView* outline)
{
    return m_target ? m_target->outlineViewReturnKey(outline) : std::nullopt;
}

std::optional<bool> TAVOViewBasedOutlineViewDelegateProxy::outlineViewDeleteBackward(TAVOOutlineView* outline)
{
    return m_target ? m_target->outlineViewDeleteBackward(outline) : std::nullopt;
}

void TAVOViewBasedOutlineViewDelegateProxy::outlineViewUserDidChangeSelection(TAVOOutlineView* outline)
{
    if (m_target)
        m_target->outlineViewUserDidChangeSelection(outline);
}

std::optional<bool> TAVOViewBasedOutlineViewDelegateProxy::outlineViewShouldEditTableColumn(TAVOOutlineView* outline,
                                                                                           int column,
                                                                                           const QModelIndex& item)
{
    return m_target ? m_target->outlineViewShouldEditTableColumn(outline, column, item) : std::nullopt;
}

// The column and row pointers are handed on as they are, so what the target writes lands directly
// in the caller's variables. Without a target they keep the values they came with.
void TAVOViewBasedOutlineViewDelegateProxy::tableViewWillTabToColumn(TAVOOutlineView* outline, int* column, int* row,
                                                                     int fromColumn, int fromRow)
{
    if (m_target)
        m_target->tableViewWillTabToColumn(outline, column, row, fromColumn, fromRow);
}

void TAVOViewBasedOutlineViewDelegateProxy::outlineViewWillDrawRect(TAVOOutlineView* outline, const QRect& rect)
{
    if (m_target)
        m_target->outlineViewWillDrawRect(outline, rect);
}

void TAVOViewBasedOutlineViewDelegateProxy::outlineViewPerformAdditionalDrawingForItem(TAVOOutlineView* outline,
                                                                                      const QModelIndex& item,
                                                                                      const QRect& rect)
{
    if (m_target)
        m_target->outlineViewPerformAdditionalDrawingForItem(outline, item, rect);
}

// The optional keeps "no answer" apart from an answer that is an empty image.
std::optional<QImage> TAVOViewBasedOutlineViewDelegateProxy::outlineViewExpandedIndicatorForItem(TAVOOutlineView* outline,
                                                                                                const QModelIndex& item)
{
    return m_target ? m_target->outlineViewExpandedIndicatorForItem(outline, item) : std::nullopt;
}

std::optional<QImage> TAVOViewBasedOutlineViewDelegateProxy::outlineViewCollapsedIndicatorForItem(TAVOOutlineView* outline,
                                                                                                 const QModelIndex& item)
{
    return m_target ? m_target->outlineViewCollapsedIndicatorForItem(outline, item) : std::nullopt;
}

std::optional<bool> TAVOViewBasedOutlineViewDelegateProxy::outlineViewDrawSelectionHighlightForRow(
    TAVOOutlineView* outline, int row, const QList<int>& selectedRows)
{
    return m_target ? m_target->outlineViewDrawSelectionHighlightForRow(outline, row, selectedRows) : std::nullopt;
}

// There is no optional here: without a target the result is a null QImage, which the caller can
// tell by isNull().
QImage TAVOViewBasedOutlineViewDelegateProxy::outlineViewCustomHighlightImageForItem(TAVOOutlineView* outline,
                                                                                   const QModelIndex& item)
{
    return m_target ? m_target->outlineViewCustomHighlightImageForItem(outline, item) : QImage();
}

void TAVOViewBasedOutlineViewDelegateProxy::outlineViewBeganDragAt(TAVOOutlineView* outline, const QPoint& screenPoint)
{
    if (m_target)
        m_target->outlineViewBeganDragAt(outline, screenPoint);
}

// The point and the drop action reach the target without conversion.
void TAVOViewBasedOutlineViewDelegateProxy::outlineViewEndedDragAt(TAVOOutlineView* outline, const QPoint& screenPoint,
                                                                   Qt::DropAction operation)
{
    if (m_target)
        m_target->outlineViewEndedDragAt(outline, screenPoint, operation);
}
