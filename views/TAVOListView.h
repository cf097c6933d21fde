#pragma once
// What the house table view and outline view share: the fields of their look and editing behaviour, the
// row geometry that the shared drawing reads, and the search for the next editable cell. Both views are
// this class and a Qt item view; "row" always means a visible row in display order (for an outline, the
// expanded tree flattened), in viewport coordinates.
#include "foundation/TAVOHighlightStyle.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QAbstractItemView;
class QKeyEvent;
class QKTableRowView;
class QPainter;
class QWidget;

// Grid style bits.
enum : quint64 { TAVOGridSolidVertical = 1, TAVOGridSolidHorizontal = 2 };

// Movements that end cell editing, with the platform's values.
enum TAVOTextMovement { TAVOTextMovementOther = 0, TAVOTextMovementReturn = 16, TAVOTextMovementTab = 17,
                        TAVOTextMovementBacktab = 18 };

class TAVOListView {
public:
    virtual ~TAVOListView() = default;

    // --- Geometry and rows ------------------------------------------------------------------------------
    virtual QAbstractItemView* itemView() = 0;
    virtual const QAbstractItemView* itemView() const = 0;
    virtual int numberOfRows() const = 0;
    virtual int numberOfColumns() const = 0;
    // The row's band across the whole width of the list (at least the viewport's width).
    virtual QRect rectOfRow(int row) const = 0;
    // The column's x range; y and height cover the viewport.
    virtual QRect rectOfColumn(int column) const = 0;
    // -1 outside every row.
    virtual int rowAtPoint(const QPoint& point) const = 0;
    virtual int rowForIndex(const QModelIndex& index) const = 0;
    virtual QModelIndex indexAtRow(int row, int column = 0) const = 0;
    virtual bool isRowSelected(int row) const = 0;
    // Selected rows in ascending order.
    virtual QList<int> selectedRows() const = 0;
    virtual int levelForRow(int /*row*/) const { return 0; }
    // The row height of an empty list's bands.
    virtual int bandHeight() const = 0;
    // The selection drawn by the list itself for these rows (ascending).
    virtual void highlightRows(QPainter& painter, const QList<int>& rows, const QRect& clip) = 0;
    // An image that replaces the selection fill of the row; null for the normal drawing.
    virtual QImage customHighlightImageForRow(int /*row*/) { return QImage(); }
    // The logical column at a display position (columns can be moved by the user).
    virtual int logicalColumn(int position) const { return position; }
    // True when cells of the row are editable (column, row).
    virtual bool isEditableAtColumnRow(int column, int row) const = 0;
    // The content of one cell as the user sees it: the text of the cell's widget (a text field, or one
    // inside it), else the prepared cell's text.
    virtual QString stringForCell(int column, int row) const;
    // The text of the text field of the cell's widget; nothing without one.
    std::optional<QString> stringOfCellView(int column, int row) const;
    // The row view placed over the row of a view-based list; null when the row has none.
    virtual QKTableRowView* rowViewAtRow(int /*row*/) const { return nullptr; }

    // Rows that meet the rect, first to last; empty when none.
    QList<int> rowsInRect(const QRect& rect) const;
    // Columns whose x range meets the rect, in display order.
    QList<int> columnsInRect(const QRect& rect) const;

    // --- Fields -----------------------------------------------------------------------------------------
    TAVOHighlightStyles highlightStyle() const { return m_highlightStyle; }
    void setHighlightStyle(TAVOHighlightStyles style);
    qint32 highlightCornerRadius() const { return m_highlightCornerRadius; }
    void setHighlightCornerRadius(qint32 radius) { m_highlightCornerRadius = radius; }
    // The radius bit 4 uses: negative means 4.
    double effectiveCornerRadius() const { return m_highlightCornerRadius < 0 ? 4.0 : m_highlightCornerRadius; }
    qint32 returnKeyBehavior() const { return m_returnKeyBehavior; }
    void setReturnKeyBehavior(qint32 behavior) { m_returnKeyBehavior = behavior; }
    // Nothing (an empty list) takes the palette's alternating base colours.
    void setAlternatingRowBackgroundColors(const QList<QColor>& colors);
    QList<QColor> alternatingRowBackgroundColors() const { return m_alternatingRowBackgroundColors; }
    bool usesAlternatingRowBackgroundColors() const { return m_usesAlternatingRowBackgroundColors; }
    void setUsesAlternatingRowBackgroundColors(bool uses);
    quint64 copyToClipboardStyle() const { return m_copyToClipboardStyle; }
    void setCopyToClipboardStyle(quint64 style) { m_copyToClipboardStyle = style; }
    QSizeF cellInset() const { return m_cellInset; }
    void setCellInset(const QSizeF& inset) { m_cellInset = inset; }
    bool inDragPrep() const { return m_inDragPrep; }
    bool measuringTableColumnDataWidths() const { return m_measuringTableColumnDataWidths; }
    void setMeasuringTableColumnDataWidths(bool measuring) { m_measuringTableColumnDataWidths = measuring; }
    bool preservesSelectionAfterReloadData() const { return m_preservesSelectionAfterReloadData; }
    void setPreservesSelectionAfterReloadData(bool preserves) { m_preservesSelectionAfterReloadData = preserves; }
    QWidget* editedCell() const { return m_editedCell; }
    void setEditedCell(QWidget* cell) { m_editedCell = cell; }
    // 0 plain, 2 inset (rows inset by 6 points at both sides, no horizontal grid).
    int style() const { return m_style; }
    void setStyle(int style);
    bool isInsetStyle() const { return m_style == 2; }
    // The grid lines the list draws itself; with the inset style the mask is held in insetGridStyleMask.
    void setGridStyleMask(quint64 mask);
    quint64 gridStyleMask() const { return m_gridStyleMask; }
    quint64 insetGridStyleMask() const { return m_insetGridStyleMask; }
    QColor gridColor() const;
    void setGridColor(const QColor& color) { m_gridColor = color; }
    // Space between rows and columns; the selection leaves the row spacing free.
    QSize intercellSpacing() const { return m_intercellSpacing; }
    void setIntercellSpacing(const QSize& spacing);
    // 4: only the last column absorbs width changes (the header's double click keeps the total).
    int columnAutoresizingStyle() const { return m_columnAutoresizingStyle; }
    void setColumnAutoresizingStyle(int style) { m_columnAutoresizingStyle = style; }

    // True when the row's cells are drawn with the selected look (white, and bold with bit 16).
    bool shouldHighlightCellsOfRow(int row) const;

    // The keys both lists handle the same way: Page Up and Page Down (not repeated) scroll by a page,
    // Return and Enter go to `returnKey`, Backspace and Delete to `deleteKey`, Escape leaves full
    // screen. True when the key was handled; other keys are left to the caller.
    bool handleListKey(const QKeyEvent* event, const QString& characters, const std::function<bool()>& returnKey,
                       const std::function<bool()>& deleteKey);
    // The selected rows from the row just above the rect's first row through its last.
    QList<int> selectedRowsForClip(const QRect& clip) const;
    // The copy text: tab-separated fields of every column of the selected rows (a title line first with
    // copy style 2); with `indentByLevel` the first field is indented four spaces per level.
    QString stringFromSelectedRows(bool indentByLevel) const;

    // The movement that ended editing, from the hint of the closing editor.
    static int movementForEndEditHint(int hint);

    // The next cell to edit after editing (column, row) ended with the movement; nullopt when there is
    // none. `stayInPlace` answers the current cell for Return (an open pop-up list).
    // `canTake`, when given, must also accept a target (column, row).
    std::optional<std::pair<int, int>> editTargetAfter(int movement, int column, int row, bool stayInPlace,
                                                       const std::function<bool(int, int)>& canTake = {}) const;

protected:
    void setInDragPrep(bool prep) { m_inDragPrep = prep; }
    // Repaints the list after a change of a field that shows.
    void redisplay();
    // After the grid masks changed (a new mask or a new style).
    virtual void gridStyleMaskDidChange() {}

    TAVOHighlightStyles m_highlightStyle = TAVOHighlightStyleStandard;
    qint32 m_highlightCornerRadius = -1;
    qint32 m_returnKeyBehavior = 1;
    QList<QColor> m_alternatingRowBackgroundColors;
    bool m_usesAlternatingRowBackgroundColors = false;
    quint64 m_copyToClipboardStyle = 1;
    QSizeF m_cellInset{0, 0};
    bool m_inDragPrep = false;
    bool m_measuringTableColumnDataWidths = false;
    bool m_preservesSelectionAfterReloadData = false;
    QPointer<QWidget> m_editedCell;
    int m_style = 0;
    quint64 m_gridStyleMask = 0;
    quint64 m_insetGridStyleMask = 0;
    QColor m_gridColor;
    QSize m_intercellSpacing{3, 2};
    int m_columnAutoresizingStyle = 4;
    QString m_emptyString;
    // Rich text (HTML) drawn in its own style; takes precedence over the plain empty string.
    QString m_emptyAttributedString;
};
