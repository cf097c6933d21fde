/*
 * Sets up a QTableView for the house look and answers the row, column and selection questions that
 * shared list drawing asks through TAVOListView. A new model or a new delegate passes through
 * syncViewBasedRows, which rebuilds the row views from the delegate's current answers. Model
 * signals keep the empty-table text current and carry the selection across a reset. The class
 * defaults are shared by all tables: the style is copied at construction, while the colour is read
 * whenever item options are prepared.
 */
#include "views/TAVOTableView.h"

#include "foundation/TAVONSColorAdditions.h"
#include "platform/core/UserDefaults.h"
#include "views/TAVONSTableHeaderView.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOTableHeaderCell.h"
#include "views/TAVOTableViewEmptyStringOverlayView.h"
#include "views/TAVOTableViewItemDelegate.h"
#include "views/TAVOViewBasedRows.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <algorithm>

namespace {

struct ClassDefaults {
    TAVOHighlightStyles highlightStyle = TAVOHighlightStyleStandard;
    QColor highlightColor;
};

// Created on first use, so the defaults can be set before any table exists.
ClassDefaults& classDefaults()
{
    static ClassDefaults defaults;
    return defaults;
}


} // namespace

TAVOTableView::TAVOTableView(QWidget* parent) : QTableView(parent)
{
    TAVONSTableViewSelectionColorAdditions::load();
    setItemDelegate(new TAVOTableViewItemDelegate(this));
    setHorizontalHeader(new TAVONSTableHeaderView(this));
    verticalHeader()->hide();
    setShowGrid(false);
    // Qt's own bands, grid and drop indicator are switched off because the table draws its own,
    // and both would show otherwise.
    QTableView::setAlternatingRowColors(false);
    setDropIndicatorShown(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_highlightStyle = classDefaults().highlightStyle;
    m_highlightCornerRadius = -1;
    m_returnKeyBehavior = 1;
    setAlternatingRowBackgroundColors({});
    m_copyToClipboardStyle = 1;
}

TAVOTableView::~TAVOTableView() = default;

void TAVOTableView::load()
{
    // Without a stored text the current default colour stays untouched.
    const QString text = platform::UserDefaults::standard().stringForKey(QStringLiteral("tableHighlightColor"));
    if (!text.isEmpty())
        setDefaultHighlightColor(TAVONSColorAdditions::colorFromCalibratedRGBString(text));
}

void TAVOTableView::setDefaultHighlightStyle(TAVOHighlightStyles style) { classDefaults().highlightStyle = style; }
TAVOHighlightStyles TAVOTableView::defaultHighlightStyle() { return classDefaults().highlightStyle; }
void TAVOTableView::setDefaultHighlightColor(const QColor& color)
{
    classDefaults().highlightColor = color.isValid() ? color.toRgb() : QColor();
}
QColor TAVOTableView::defaultHighlightColor() { return classDefaults().highlightColor; }

const TAVOShadow& TAVOTableView::standardShadow()
{
    static const TAVOShadow shadow;
    return shadow;
}

void TAVOTableView::setModel(QAbstractItemModel* newModel)
{
    // Without this the previous model would go on calling into the table. On the first call the
    // handles are empty and disconnecting them does nothing.
    for (auto& connection : m_modelConnections)
        disconnect(connection);
    // The row views go before the switch, so none made for the old model lives on under the new
    // one.
    m_viewBasedRows.reset();
    QTableView::setModel(newModel);
    if (newModel)
        connectModel();
    syncEmptyStringOverlayView();
    syncViewBasedRows();
}

// Must run after QTableView::setModel: slots run in the order they were connected, so Qt's own
// reset handling has cleared the selection before the modelReset slot here restores it.
void TAVOTableView::connectModel()
{
    QAbstractItemModel* m = model();
    // A reset is the reload of the table: it keeps the selection when asked to.
    m_modelConnections[0] = connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // Rows are noted as plain numbers, since model indexes do not survive a reset.
        m_rowsBeforeReset = m_preservesSelectionAfterReloadData ? selectedRows() : QList<int>();
    });
    m_modelConnections[1] = connect(m, &QAbstractItemModel::modelReset, this, [this] {
        syncEmptyStringOverlayView();
        // The list is sorted, so its last entry is the highest row. Rows 2 and 5 come back if the
        // table still has 6 rows; with 5 rows nothing is restored, not even row 2.
        if (!m_rowsBeforeReset.isEmpty() && m_rowsBeforeReset.last() < numberOfRows()) {
            QItemSelection selection;
            for (int row : std::as_const(m_rowsBeforeReset))
                selection.select(indexAtRow(row, 0), indexAtRow(row, std::max(0, numberOfColumns() - 1)));
            selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
        }
        m_rowsBeforeReset.clear();
    });
    m_modelConnections[2] = connect(m, &QAbstractItemModel::rowsInserted, this, [this] { syncEmptyStringOverlayView(); });
    m_modelConnections[3] = connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { syncEmptyStringOverlayView(); });
}

// The delegate is held as a plain pointer, so it must outlive the table or be replaced first. The
// cached view-based answer is cleared before syncing, because syncing asks for it again.
void TAVOTableView::setTableDelegate(TAVOTableViewDelegate* delegate)
{
    m_delegate = delegate;
    m_viewBased = 0;
    syncViewBasedRows();
}

void TAVOTableView::syncViewBasedRows()
{
    // Destroys the old set first; the assignment alone would build the new one while the old still
    // existed.
    m_viewBasedRows.reset();
    m_viewBasedRows = TAVOViewBasedRows::forList(
        this, isViewBased(),
        [this](int row) {
            return m_delegate ? m_delegate->tableViewRowViewForRow(this, row) : std::unique_ptr<QKTableRowView>();
        },
        [this](int column, int row) { return m_delegate ? m_delegate->tableViewViewForTableColumn(this, column, row) : nullptr; });
}

QKTableRowView* TAVOTableView::rowViewAtRow(int row) const
{
    return m_viewBasedRows ? m_viewBasedRows->rowViewAtRow(row) : nullptr;
}

void TAVOTableView::setHeaderView(QHeaderView* header)
{
    // The exact type is compared, so subclasses, the house header among them, pass through
    // unchanged. Null is ignored.
    if (header && typeid(*header) == typeid(QHeaderView)) {
        auto* house = new TAVONSTableHeaderView(this);
        house->setGeometry(header->geometry());
        header->deleteLater();
        header = house;
    }
    if (header)
        setHorizontalHeader(header);
}

TAVONSTableHeaderView* TAVOTableView::houseHeaderView() const
{
    // Null when another kind of header is installed; swapping a header cell then does nothing.
    return qobject_cast<TAVONSTableHeaderView*>(horizontalHeader());
}

void TAVOTableView::setHeaderViewHeight(double height)
{
    QHeaderView* header = horizontalHeader();
    if (!header)
        return;
    header->setFixedHeight(int(height));
    updateGeometries();
}

void TAVOTableView::swapTableColumnHeaderCell(int column)
{
    if (TAVONSTableHeaderView* header = houseHeaderView())
        header->swapHeaderCell(column);
}

// --- Rows and columns ------------------------------------------------------------------------------------

int TAVOTableView::numberOfRows() const
{
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int TAVOTableView::numberOfColumns() const
{
    return horizontalHeader()->count();
}

// The rect moves with horizontal scrolling and still reaches the viewport's right edge: with a
// 400-point viewport scrolled by 50 and columns 300 long, it starts at -50 and is 450 wide. A row
// out of range gives a null rect.
QRect TAVOTableView::rectOfRow(int row) const
{
    if (row < 0 || row >= numberOfRows())
        return QRect();
    const int width = std::max(viewport()->width() + horizontalOffset(), horizontalHeader()->length());
    return QRect(-horizontalOffset(), rowViewportPosition(row), width, QTableView::rowHeight(row));
}

QRect TAVOTableView::rectOfColumn(int column) const
{
    return QRect(columnViewportPosition(column), 0, columnWidth(column), viewport()->height());
}

int TAVOTableView::rowAtPoint(const QPoint& point) const
{
    return rowAt(point.y());
}

QModelIndex TAVOTableView::indexAtRow(int row, int column) const
{
    return model() ? model()->index(row, column, rootIndex()) : QModelIndex();
}

bool TAVOTableView::isRowSelected(int row) const
{
    return selectionModel() && selectionModel()->isRowSelected(row, rootIndex());
}

// A row counts as soon as one of its cells is selected, whereas isRowSelected needs the whole row.
// Selected indexes come per cell, so repeats are dropped, and the ascending order is what the
// restore after a reset relies on.
QList<int> TAVOTableView::selectedRows() const
{
    QList<int> rows;
    if (!selectionModel())
        return rows;
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (index.parent() == rootIndex() && !rows.contains(index.row()))
            rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TAVOTableView::bandHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

int TAVOTableView::logicalColumn(int position) const
{
    return horizontalHeader()->logicalIndex(position);
}

// The base call comes first because it fills in the palette that is then changed.
void TAVOTableView::initViewItemOption(QStyleOptionViewItem* option) const
{
    QTableView::initViewItemOption(option);
    // The platform's cell highlight: none when the list draws its own, else the house colour when set.
    if (m_highlightStyle & TAVOHighlightStyle::OwnSelection)
        option->palette.setBrush(QPalette::Highlight, Qt::transparent);
    else if (TAVOTableView::defaultHighlightColor().isValid())
        option->palette.setBrush(QPalette::Highlight, TAVOTableView::defaultHighlightColor());
}

QImage TAVOTableView::customHighlightImageForRow(int row)
{
    return m_delegate ? m_delegate->tableViewCustomHighlightImageForRow(this, row) : QImage();
}

// Gives logical indexes in model order, not the order on screen after columns were moved.
QList<int> TAVOTableView::visibleColumnIndexes() const
{
    QList<int> columns;
    for (int c = 0; c < numberOfColumns(); ++c)
        if (!isColumnHidden(c))
            columns.append(c);
    return columns;
}

// Caches the delegate's answer: 0 not asked yet, 1 no, 2 yes. Having no delegate is not cached,
// and setTableDelegate returns the value to 0.
bool TAVOTableView::isViewBased() const
{
    if (m_viewBased != 0)
        return m_viewBased == 2;
    if (!m_delegate)
        return false;
    m_viewBased = m_delegate->implementsRowViewForRow() ? 2 : 1;
    return m_viewBased == 2;
}
