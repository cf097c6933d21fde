/*
 * Holds the list behaviour that does not depend on the concrete view: cell texts, visible rows and
 * columns, grid and colour settings, edit movement, keys and copying. It reaches the Qt view
 * through itemView() and the geometry through rectOfRow, rectOfColumn and rowAtPoint. Columns are
 * walked by display position and turned into logical numbers by logicalColumn, so results follow
 * the order on screen. The appearance setters store their value and then ask for a repaint through
 * redisplay. When an edit ends, movementForEndEditHint turns Qt's hint into a movement from which
 * editTargetAfter finds the next cell.
 */
#include "views/TAVOListView.h"

#include "foundation/QKComboBoxCellAdditions.h"
#include "views/TAVOKeyCharacters.h"

#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPalette>
#include <QScrollBar>

QString TAVOListView::stringForCell(int column, int row) const
{
    // A field shown in the cell wins over the model even when its text is empty; only nullopt
    // falls through to the display data.
    if (const std::optional<QString> shown = stringOfCellView(column, row))
        return *shown;
    return indexAtRow(row, column).data(Qt::DisplayRole).toString();
}

std::optional<QString> TAVOListView::stringOfCellView(int column, int row) const
{
    const QModelIndex cell = indexAtRow(row, column);
    QWidget* widget = cell.isValid() ? itemView()->indexWidget(cell) : nullptr;
    if (!widget)
        return std::nullopt;
    // The cell widget may be the line edit itself or a container with one at some depth inside it.
    auto* field = qobject_cast<QLineEdit*>(widget);
    if (!field)
        field = widget->findChild<QLineEdit*>();
    if (!field)
        return std::nullopt;
    return field->text();
}

QList<int> TAVOListView::rowsInRect(const QRect& rect) const
{
    QList<int> rows;
    const int count = numberOfRows();
    if (count == 0 || rect.isEmpty())
        return rows;
    int first = rowAtPoint(QPoint(0, rect.top()));
    // No row lies at the top edge. If row 0 starts below that edge, the scan begins at 0: with row
    // 0 at y 20 and a rect from y 0, its rows are still found. Otherwise the edge is taken to be
    // past the last row, and starting at count leaves the list empty.
    if (first < 0)
        first = rectOfRow(0).top() > rect.top() ? 0 : count;
    for (int r = first; r < count; ++r) {
        const QRect band = rectOfRow(r);
        // Rows follow each other downwards, so the first one below the rect ends the scan.
        if (band.top() > rect.bottom())
            break;
        if (band.bottom() >= rect.top())
            rows.append(r);
    }
    return rows;
}

QList<int> TAVOListView::columnsInRect(const QRect& rect) const
{
    QList<int> columns;
    for (int position = 0; position < numberOfColumns(); ++position) {
        const int column = logicalColumn(position);
        const QRect r = rectOfColumn(column);
        // QRect's right edge is inclusive: a column at x 0 of width 100 ends at 99 and is left out
        // for a rect starting at 100. Columns of zero width are skipped.
        if (r.width() > 0 && r.right() >= rect.left() && r.left() <= rect.right())
            columns.append(column);
    }
    return columns;
}

void TAVOListView::redisplay()
{
    // The rows are painted on the viewport, so that is the widget to update; without a view there
    // is nothing to do.
    if (QAbstractItemView* view = itemView())
        view->viewport()->update();
}

void TAVOListView::setHighlightStyle(TAVOHighlightStyles style)
{
    m_highlightStyle = style;
    redisplay();
}

void TAVOListView::setAlternatingRowBackgroundColors(const QList<QColor>& colors)
{
    // An empty list means the palette's two row colours. They are copied now, so a later palette
    // change does not reach them until this is called again, unlike gridColor, which reads the
    // palette on each call.
    if (colors.isEmpty()) {
        const QPalette palette = itemView() ? itemView()->palette() : QApplication::palette();
        m_alternatingRowBackgroundColors = {palette.color(QPalette::Base), palette.color(QPalette::AlternateBase)};
    } else {
        m_alternatingRowBackgroundColors = colors;
    }
    redisplay();
}

void TAVOListView::setUsesAlternatingRowBackgroundColors(bool uses)
{
    m_usesAlternatingRowBackgroundColors = uses;
    redisplay();
}

void TAVOListView::setStyle(int style)
{
    // setGridStyleMask clears one of the two masks whenever it sets the other, so the OR yields
    // the one in use. Setting it again after the style change files it under the field that fits
    // the new style.
    const quint64 mask = m_gridStyleMask | m_insetGridStyleMask;
    m_style = style;
    setGridStyleMask(mask);
}

void TAVOListView::setGridStyleMask(quint64 mask)
{
    if (isInsetStyle()) {
        m_gridStyleMask = 0;
        m_insetGridStyleMask = mask;
    } else {
        m_insetGridStyleMask = 0;
        m_gridStyleMask = mask;
    }
    gridStyleMaskDidChange();
    redisplay();
}

QColor TAVOListView::gridColor() const
{
    if (m_gridColor.isValid())
        return m_gridColor;
    // A line between the text and base colours, light on light and dark on dark.
    const QPalette palette = itemView() ? itemView()->palette() : QApplication::palette();
    const QColor base = palette.color(QPalette::Base), text = palette.color(QPalette::Text);
    // Each channel moves 15 % of the way from base to text: white base 1.0 and black text 0.0 give
    // 0.85.
    const float mix = 0.15f;
    return QColor::fromRgbF(base.redF() + (text.redF() - base.redF()) * mix,
                            base.greenF() + (text.greenF() - base.greenF()) * mix,
                            base.blueF() + (text.blueF() - base.blueF()) * mix);
}

void TAVOListView::setIntercellSpacing(const QSize& spacing)
{
    m_intercellSpacing = spacing;
    redisplay();
}

bool TAVOListView::shouldHighlightCellsOfRow(int row) const
{
    // While column widths are being measured every row counts as highlighted, selected or not.
    if (m_measuringTableColumnDataWidths)
        return true;
    return !m_inDragPrep && row >= 0 && isRowSelected(row);
}

// Finds the cell to edit after a movement, or nullopt when none qualifies. A cell qualifies if it
// is editable and canTake, when given, accepts it; canTake is asked only about editable cells.
std::optional<std::pair<int, int>> TAVOListView::editTargetAfter(int movement, int column, int row,
                                                                 bool stayInPlace,
                                                                 const std::function<bool(int, int)>& canTake) const
{
    const int rows = numberOfRows();
    const int columns = numberOfColumns();
    if (rows <= 0 || columns <= 0)
        return std::nullopt;
    // Display positions, so that the search follows what the user sees.
    int position = 0;
    // A column that is not found leaves the search at position 0.
    for (int p = 0; p < columns; ++p)
        if (logicalColumn(p) == column)
            position = p;
    auto editable = [&](int p, int r) {
        return isEditableAtColumnRow(logicalColumn(p), r) && (!canTake || canTake(logicalColumn(p), r));
    };
    auto target = [&](int p, int r) { return std::make_pair(logicalColumn(p), r); };

    switch (movement) {
    case TAVOTextMovementReturn:
        // The same cell is returned without asking whether it is still editable.
        if (stayInPlace)
            return std::make_pair(column, row);
        for (int r = row + 1; r < rows; ++r)
            if (editable(position, r))
                return target(position, r);
        // Wraps round through the whole column, the starting row included: from row 3 of 5 the
        // order is 4, then 0 to 4. A sole editable cell is therefore its own target.
        for (int r = 0; r < rows; ++r)
            if (editable(position, r))
                return target(position, r);
        return std::nullopt;
    case TAVOTextMovementTab:
        for (int p = position + 1; p < columns; ++p)
            if (editable(p, row))
                return target(p, row);
        // Past the last column, Tab goes on at the first position of the next row; the loop after
        // this one wraps to the top and covers the whole table.
        for (int r = row + 1; r < rows; ++r)
            for (int p = 0; p < columns; ++p)
                if (editable(p, r))
                    return target(p, r);
        for (int r = 0; r < rows; ++r)
            for (int p = 0; p < columns; ++p)
                if (editable(p, r))
                    return target(p, r);
        return std::nullopt;
    case TAVOTextMovementBacktab:
        for (int p = position - 1; p >= 0; --p)
            if (editable(p, row))
                return target(p, row);
        // The mirror of Tab: earlier rows are searched from their last position back, then the
        // whole table from its end.
        for (int r = row - 1; r >= 0; --r)
            for (int p = columns - 1; p >= 0; --p)
                if (editable(p, r))
                    return target(p, r);
        for (int r = rows - 1; r >= 0; --r)
            for (int p = columns - 1; p >= 0; --p)
                if (editable(p, r))
                    return target(p, r);
        return std::nullopt;
    default:
        return std::nullopt;
    }
}

// Returns true when the key was used up. The characters must not be empty and the view must exist,
// as both are read unchecked.
bool TAVOListView::handleListKey(const QKeyEvent* event, const QString& characters,
                                 const std::function<bool()>& returnKey, const std::function<bool()>& deleteKey)
{
    QAbstractItemView* view = itemView();
    switch (characters.at(0).unicode()) {
    case TAVOKeyCharacters::kPageUp:
    case TAVOKeyCharacters::kPageDown: {
        if (event->isAutoRepeat())
            return false;
        // The page is the visible height below the header; the scroll bar keeps the point in range.
        const int page = view->viewport()->height();
        QScrollBar* bar = view->verticalScrollBar();
        bar->setValue(bar->value() + (characters.at(0) == QChar(TAVOKeyCharacters::kPageUp) ? -page : page));
        return true;
    }
    case TAVOKeyCharacters::kEnter:
    case TAVOKeyCharacters::kReturn:
        return returnKey();
    case TAVOKeyCharacters::kBackspace:
    case TAVOKeyCharacters::kDelete:
        return deleteKey();
    case TAVOKeyCharacters::kEscape:
        // Escape is used up only to leave full screen; otherwise it stays available to the caller.
        if (!view->window()->isFullScreen())
            return false;
        view->window()->showNormal();
        return true;
    default:
        return false;
    }
}

QList<int> TAVOListView::selectedRowsForClip(const QRect& clip) const
{
    QList<int> rows;
    const QList<int> inClip = rowsInRect(clip);
    if (inClip.isEmpty())
        return rows;
    // Starts one row above the clip, so a selected row that just touches it is included: for rows
    // 5 to 8 it checks 4 to 8.
    for (int row = std::max(0, inClip.first() - 1); row <= inClip.last(); ++row)
        if (isRowSelected(row))
            rows.append(row);
    return rows;
}

QString TAVOListView::stringFromSelectedRows(bool indentByLevel) const
{
    QList<QVariantList> lines;
    const int columns = numberOfColumns();
    const QAbstractItemModel* model = itemView()->model();
    // Copy style 2 puts a line of column titles first, in the same display order as the fields
    // below.
    if (m_copyToClipboardStyle == 2 && model) {
        QVariantList titles;
        for (int position = 0; position < columns; ++position)
            titles.append(model->headerData(logicalColumn(position), Qt::Horizontal).toString());
        lines.append(titles);
    }
    for (int row : selectedRows()) {
        QVariantList fields;
        for (int position = 0; position < columns; ++position) {
            QString text = stringForCell(logicalColumn(position), row);
            // Four spaces per level, in the first displayed column only: level 2 gives 8, and a
            // negative level none.
            if (indentByLevel && position == 0)
                text.prepend(QString(4 * std::max(0, levelForRow(row)), QLatin1Char(' ')));
            fields.append(text);
        }
        lines.append(fields);
    }
    return QKComboBoxCellAdditions::stringWithLinesWithComponents(lines, QLatin1Char('\t'), QLatin1Char('\n'));
}

int TAVOListView::movementForEndEditHint(int hint)
{
    switch (hint) {
    case QAbstractItemDelegate::EditNextItem: return TAVOTextMovementTab;
    case QAbstractItemDelegate::EditPreviousItem: return TAVOTextMovementBacktab;
    // Qt's item delegates send this hint when Return commits an edit, hence the mapping to the
    // Return movement.
    case QAbstractItemDelegate::SubmitModelCache: return TAVOTextMovementReturn;
    default: return TAVOTextMovementOther;
    }
}
