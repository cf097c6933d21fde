/*
 * Forwards a table's delegate hooks to a target. The requests for row and cell views go out under
 * different names, the rest under their own, with arguments and results unchanged. Nothing is
 * cached: each method tests the target pointer anew and, if it is null, returns an empty result or
 * does nothing. The pointer must therefore be either null or a living target.
 */
#include "views/TAVOViewBasedTableViewDelegateProxy.h"

// The row view is moved through to the caller, who becomes its owner; null stands for no row view.
std::unique_ptr<QKTableRowView> TAVOViewBasedTableViewDelegateProxy::tableViewRowViewForRow(TAVOTableView* table, int row)
{
    return m_target ? m_target->viewBasedTableViewRowViewForRow(table, row) : nullptr;
}

// Null comes back both for a cell the target gives no widget and for a missing target.
QWidget* TAVOViewBasedTableViewDelegateProxy::tableViewViewForTableColumn(TAVOTableView* table, int column, int row)
{
    return m_target ? m_target->viewBasedTableViewViewForTableColumn(table, column, row) : nullptr;
}

std::optional<bool> TAVOViewBasedTableViewDelegateProxy::tableViewReturnKey(TAVOTableView* table)
{
    return m_target ? m_target->tableViewReturnKey(table) : std::nullopt;
}

std::optional<bool> TAVOViewBasedTableViewDelegateProxy::tableViewDeleteBackward(TAVOTableView* table)
{
    return m_target ? m_target->tableViewDeleteBackward(table) : std::nullopt;
}

// An empty optional is no verdict, unlike false, and must be passed on as such.
std::optional<bool> TAVOViewBasedTableViewDelegateProxy::tableViewShouldSelectRow(TAVOTableView* table, int row)
{
    return m_target ? m_target->tableViewShouldSelectRow(table, row) : std::nullopt;
}

// This hook and the next are forwarded separately; neither stands in for the other, so a target
// hears just the ones the table calls.
void TAVOViewBasedTableViewDelegateProxy::tableViewSelectionDidChangeInResponseToUserInput(TAVOTableView* table)
{
    if (m_target)
        m_target->tableViewSelectionDidChangeInResponseToUserInput(table);
}

void TAVOViewBasedTableViewDelegateProxy::tableViewUserDidChangeSelection(TAVOTableView* table)
{
    if (m_target)
        m_target->tableViewUserDidChangeSelection(table);
}

std::optional<bool> TAVOViewBasedTableViewDelegateProxy::tableViewShouldEditTableColumn(TAVOTableView* table, int column,
                                                                                       int row)
{
    return m_target ? m_target->tableViewShouldEditTableColumn(table, column, row) : std::nullopt;
}

// The target writes its choice through the caller's own pointers; with no target both values stay
// untouched.
void TAVOViewBasedTableViewDelegateProxy::tableViewWillTabToColumn(TAVOTableView* table, int* column, int* row,
                                                                   int fromColumn, int fromRow)
{
    if (m_target)
        m_target->tableViewWillTabToColumn(table, column, row, fromColumn, fromRow);
}

void TAVOViewBasedTableViewDelegateProxy::tableViewWillDrawRect(TAVOTableView* table, const QRect& rect)
{
    if (m_target)
        m_target->tableViewWillDrawRect(table, rect);
}

void TAVOViewBasedTableViewDelegateProxy::tableViewWillDrawRow(TAVOTableView* table, int row, const QRect& rect)
{
    if (m_target)
        m_target->tableViewWillDrawRow(table, row, rect);
}

// A null image, not an empty optional, is the answer without a target.
QImage TAVOViewBasedTableViewDelegateProxy::tableViewCustomHighlightImageForRow(TAVOTableView* table, int row)
{
    return m_target ? m_target->tableViewCustomHighlightImageForRow(table, row) : QImage();
}

// The target fills the caller's mime data object directly. The result only reports on it, and
// without a target the data is left as it was.
std::optional<bool> TAVOViewBasedTableViewDelegateProxy::addDataToPasteboard(QMimeData* data, TAVOTableView* table)
{
    return m_target ? m_target->addDataToPasteboard(data, table) : std::nullopt;
}

std::optional<bool> TAVOViewBasedTableViewDelegateProxy::canAddDataToPasteboard(TAVOTableView* table)
{
    return m_target ? m_target->canAddDataToPasteboard(table) : std::nullopt;
}

// The data is const here and in the next hook, so a target can read it but not change it.
std::optional<bool> TAVOViewBasedTableViewDelegateProxy::canAddDataFromPasteboard(const QMimeData* data,
                                                                                 TAVOTableView* table)
{
    return m_target ? m_target->canAddDataFromPasteboard(data, table) : std::nullopt;
}

std::optional<bool> TAVOViewBasedTableViewDelegateProxy::addDataFromPasteboard(const QMimeData* data, TAVOTableView* table)
{
    return m_target ? m_target->addDataFromPasteboard(data, table) : std::nullopt;
}
