/*
 * Sets up the outline view and keeps its row bookkeeping in step with the model, the layout and
 * the delegate. Model signals, expansion and layout passes all drop the cached rows, and later
 * questions about rows, levels and cell frames are answered from the current tree. Giving the
 * outline a model or a delegate also rebuilds the helper that supplies row and cell views. The
 * rest handles cell text, reloading with the selection kept, the dimmed disabled state and the
 * replacement of foreign headers.
 */
#include "views/TAVOOutlineView.h"

#include "views/TAVONSTableHeaderView.h"
#include "views/TAVONSTableViewSelectionColorAdditions.h"
#include "views/TAVOTableView.h"
#include "views/TAVOTableViewItemDelegate.h"
#include "views/TAVOViewBasedRows.h"

#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScrollBar>
#include <algorithm>

namespace {

TAVOHighlightStyles& outlineDefaultHighlightStyle()
{
    static TAVOHighlightStyles style = TAVOHighlightStyleStandard;
    return style;
}

// Counts the steps up to a top-level item: a top-level item gives 0, its grandchild 2. An invalid
// index gives 0 as well, so callers must check validity first.
int depthOf(QModelIndex index)
{
    int depth = 0;
    while (index.parent().isValid()) {
        index = index.parent();
        ++depth;
    }
    return depth;
}

} // namespace

TAVOOutlineView::TAVOOutlineView(QWidget* parent) : QTreeView(parent)
{
    TAVONSTableViewSelectionColorAdditions::load();
    // setItemDelegate() takes no ownership; the delegate is freed as a child of this view.
    setItemDelegate(new TAVOTableViewItemDelegate(this));
    // Installed before the stretch setting below, which would otherwise go to the header being
    // replaced.
    setHeader(new TAVONSTableHeaderView(this));
    header()->setStretchLastSection(false);
    QTreeView::setAlternatingRowColors(false);
    setDropIndicatorShown(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setUniformRowHeights(true);
    setIndentation(16);
    setWordWrap(false);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_returnKeyBehavior = 1;
    m_highlightStyle = outlineDefaultHighlightStyle();
    m_highlightCornerRadius = -1;
    setAlternatingRowBackgroundColors({});
    m_copyToClipboardStyle = 1;
    // The disclosure images always stay in the leftmost column.
    connect(header(), &QHeaderView::sectionMoved, this, [this] { setTreePosition(header()->logicalIndex(0)); });
    // The rows are dropped before itemExpansionDidChange() looks up the item's row, since opening
    // or closing an item shifts the rows below it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex& item) {
        invalidateRows();
        itemExpansionDidChange(item);
    });
    connect(this, &QTreeView::collapsed, this, [this](const QModelIndex& item) {
        invalidateRows();
        itemExpansionDidChange(item);
    });
}

TAVOOutlineView::~TAVOOutlineView() = default;

void TAVOOutlineView::setDefaultHighlightStyle(TAVOHighlightStyles style) { outlineDefaultHighlightStyle() = style; }
TAVOHighlightStyles TAVOOutlineView::defaultHighlightStyle() { return outlineDefaultHighlightStyle(); }

void TAVOOutlineView::setModel(QAbstractItemModel* newModel)
{
    // The handles are kept so that just these links to the former model are cut. Left in place,
    // its signals would go on clearing the rows of the new one.
    for (const auto& connection : std::as_const(m_modelConnections))
        disconnect(connection);
    m_modelConnections.clear();
    invalidateRows();
    m_viewBasedRows.reset();
    QTreeView::setModel(newModel);
    // Connected after the base class has made its own connections, so on a reset the base view
    // clears its selection before the handler here selects the saved rows again.
    if (newModel)
        connectModel();
    syncViewBasedRows();
}

void TAVOOutlineView::connectModel()
{
    QAbstractItemModel* m = model();
    // A drop target names an item: any change of the model's rows ends it.
    auto invalidate = [this] {
        invalidateRows();
        m_dropTarget.reset();
        syncDropTargetRowView();
    };
    // Both the announcing and the finished signal clear the rows: a question asked between the two
    // would fill the cache again from the old structure, and the cached plain indexes do not
    // follow changes.
    for (auto signal : {&QAbstractItemModel::rowsAboutToBeInserted, &QAbstractItemModel::rowsInserted,
                        &QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsRemoved})
        m_modelConnections.append(connect(m, signal, this, invalidate));
    m_modelConnections.append(connect(m, &QAbstractItemModel::rowsMoved, this, invalidate));
    m_modelConnections.append(connect(m, &QAbstractItemModel::rowsAboutToBeMoved, this, invalidate));
    m_modelConnections.append(connect(m, &QAbstractItemModel::layoutChanged, this, invalidate));
    // An item that can no longer be selected leaves its row unselected.
    m_modelConnections.append(connect(m, &QAbstractItemModel::dataChanged, this, [this] { invalidateSelectedRows(); }));
    m_modelConnections.append(connect(m, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        invalidateRows();
        m_dropTarget.reset();
        // Saved as row numbers, because indexes do not survive a reset, and read now, while the
        // model still has its old content.
        m_rowsBeforeReset = m_preservesSelectionAfterReloadData ? selectedRows() : QList<int>();
    }));
    m_modelConnections.append(connect(m, &QAbstractItemModel::modelReset, this, [this] {
        invalidateRows();
        // Testing the last row alone relies on ascending order. Saved rows 2 and 5 come back when
        // at least 6 rows exist; with 5 rows neither is selected.
        if (!m_rowsBeforeReset.isEmpty() && m_rowsBeforeReset.last() < numberOfRows())
            selectRows(m_rowsBeforeReset);
        m_rowsBeforeReset.clear();
    }));
}

// The delegate is held as a plain pointer and not owned, so it must outlive the outline or be
// replaced first; null is accepted. Setting m_viewBased to 0 discards the former delegate's
// answer, and the call that follows asks the new one.
void TAVOOutlineView::setOutlineDelegate(TAVOOutlineViewDelegate* delegate)
{
    m_delegate = delegate;
    m_viewBased = 0;
    syncViewBasedRows();
}

void TAVOOutlineView::syncViewBasedRows()
{
    // Destroyed before the replacement is made; the assignment alone would have both alive for a
    // moment. The callbacks read m_delegate when they run, so they tolerate a null delegate.
    m_viewBasedRows.reset();
    m_viewBasedRows = TAVOViewBasedRows::forList(
        this, isViewBased(),
        [this](int row) {
            return m_delegate ? m_delegate->outlineViewRowViewForItem(this, itemAtRow(row))
                              : std::unique_ptr<QKTableRowView>();
        },
        [this](int column, int row) {
            return m_delegate ? m_delegate->outlineViewViewForTableColumn(this, column, itemAtRow(row)) : nullptr;
        });
}

QKTableRowView* TAVOOutlineView::rowViewAtRow(int row) const
{
    return m_viewBasedRows ? m_viewBasedRows->rowViewAtRow(row) : nullptr;
}

void TAVOOutlineView::itemExpansionDidChange(const QModelIndex& item)
{
    if (!isViewBased())
        return;
    // An item inside a collapsed parent shows in no row and gives -1, so nothing is redrawn.
    const int row = rowForItem(item);
    if (row >= 0 && rowViewAtRow(row))
        viewport()->update(rectOfRow(row));
}

void TAVOOutlineView::syncDropTargetRowView()
{
    if (!m_viewBasedRows)
        return;
    // A child index of 0 or more means a place between items, and an invalid item means the whole
    // outline. Both give row -1, which leaves no row marked.
    const bool onItem = m_dropTarget && m_dropTarget->childIndex < 0 && m_dropTarget->item.isValid();
    m_viewBasedRows->setDropTargetRow(onItem ? rowForItem(m_dropTarget->item) : -1);
}

bool TAVOOutlineView::isViewBased() const
{
    // 0 means not asked yet, 1 no and 2 yes. The answer is kept until setOutlineDelegate(), so a
    // delegate that changes its mind later is not asked again.
    if (m_viewBased != 0)
        return m_viewBased == 2;
    if (!m_delegate)
        return false;
    m_viewBased = m_delegate->implementsRowViewForItem() ? 2 : 1;
    return m_viewBased == 2;
}

// --- Rows (the rows and the selected rows themselves: TAVOOutlineViewRows.cpp) -----------------------------

int TAVOOutlineView::levelForRow(int row) const
{
    const QModelIndex item = itemAtRow(row);
    return item.isValid() ? depthOf(item) : -1;
}

int TAVOOutlineView::bandHeight() const
{
    const int rows = numberOfRows();
    // Row 0 stands for all rows, as the heights are uniform. An empty list uses the font: a height
    // of 15 gives 19, while 12 gives 16 and is raised to 17.
    return rows > 0 ? rectOfRow(0).height() : std::max(fontMetrics().height() + 4, 17);
}

int TAVOOutlineView::logicalColumn(int position) const
{
    // Turns a place on screen into the model's column, which differ once the user has moved
    // columns.
    return header()->logicalIndex(position);
}

QRect TAVOOutlineView::frameOfOutlineCellAtRow(int row) const
{
    const QRect band = rectOfRow(row);
    if (band.isNull())
        return QRect();
    const int treeColumn = std::max(0, treePosition());
    // With a step of 16, a decorated root and the column at 0, level 2 puts the disclosure area at
    // 32, and frameOfCellAtColumn() starts the content at 48. Without root decoration both move
    // one step left, so a top-level row's area lies before the column.
    const int x = header()->sectionViewportPosition(treeColumn) + (levelForRow(row) + (rootIsDecorated() ? 0 : -1)) * indentation();
    return QRect(x, band.y(), indentation(), band.height());
}

QRect TAVOOutlineView::frameOfCellAtColumn(int column, int row) const
{
    const QRect band = rectOfRow(row);
    if (band.isNull())
        return QRect();
    QRect cell(header()->sectionViewportPosition(column), band.y(), header()->sectionSize(column), band.height());
    if (column == std::max(0, treePosition())) {
        const int indent = (levelForRow(row) + (rootIsDecorated() ? 1 : 0)) * indentation();
        // The left edge stops at the right one: in a column 30 wide at 0, an indent of 48 gives a
        // cell starting at 29, one pixel wide, instead of a negative width.
        cell.setLeft(std::min(cell.right(), cell.left() + indent));
    }
    return cell;
}

QList<int> TAVOOutlineView::visibleColumnIndexes() const
{
    // Columns are listed by logical index, not in the order shown after a move.
    QList<int> columns;
    for (int c = 0; c < numberOfColumns(); ++c)
        if (!isColumnHidden(c))
            columns.append(c);
    return columns;
}

// Expanding or collapsing everything at once lays the items out again without per-item signals.
void TAVOOutlineView::doItemsLayout()
{
    invalidateRows();
    QTreeView::doItemsLayout();
}

void TAVOOutlineView::updateGeometries()
{
    invalidateRows();
    QTreeView::updateGeometries();
}

QString TAVOOutlineView::stringForCell(int column, int row) const
{
    // The cell view's text goes first, then the delegate's, then the list's default. An empty
    // string from the cell view still counts as an answer, since the optional is tested and not
    // the text.
    if (const std::optional<QString> shown = stringOfCellView(column, row))
        return *shown;
    const QModelIndex index = indexAtRow(row, column);
    const auto* delegate = qobject_cast<const TAVOTableViewItemDelegate*>(itemDelegateForIndex(index));
    if (!delegate || !index.isValid())
        return TAVOListView::stringForCell(column, row);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = frameOfCellAtColumn(column, row);
    return delegate->preparedCell(this, option, index).text;
}

void TAVOOutlineView::reloadData()
{
    // Read before the rows are dropped. Numbers are kept, not items: if the content has shifted,
    // the same positions are selected, now holding other items.
    const QList<int> rows = selectedRows();
    invalidateRows();
    doItemsLayout();
    if (m_preservesSelectionAfterReloadData && !rows.isEmpty() && rows.last() < numberOfRows())
        selectRows(rows);
    viewport()->update();
}

// --- State ---------------------------------------------------------------------------------------------------

void TAVOOutlineView::setHighlightFollowsIndentation(bool follows)
{
    m_highlightFollowsIndentation = follows;
    viewport()->update();
}

void TAVOOutlineView::setDrawRectDisabled(bool disabled)
{
    m_drawRectDisabled = disabled;
    viewport()->update();
}

void TAVOOutlineView::setPretendAllIsSelected(bool pretend)
{
    m_pretendAllIsSelected = pretend;
    // Selected rows cached under the former setting must not outlive it.
    invalidateSelectedRows();
    viewport()->update();
}

void TAVOOutlineView::changeEvent(QEvent* event)
{
    QTreeView::changeEvent(event);
    // The setPalette() calls below send a palette change back into this method, which ends here.
    if (event->type() != QEvent::EnabledChange)
        return;
    const bool enabled = isEnabled();
    if (!enabled) {
        // The bars' own settings: they have not been disabled themselves yet.
        m_saveVerticalScrollerEnabled = verticalScrollBar()->isEnabledTo(this);
        m_saveHorizontalScrollerEnabled = horizontalScrollBar()->isEnabledTo(this);
    }
    QPalette colors = palette();
    if (!enabled) {
        // One text and one background colour per column: the cells share the list's palette.
        m_saveTextColors.clear();
        m_saveBackgroundColors.clear();
        for (int c = 0; c < numberOfColumns(); ++c) {
            m_saveTextColors.append(colors.color(QPalette::Disabled, QPalette::Text));
            m_saveBackgroundColors.append(colors.color(QPalette::Disabled, QPalette::Base));
        }
        m_savedState = true;
        // Only the disabled colour group is changed, so the enabled look needs no restoring.
        colors.setColor(QPalette::Disabled, QPalette::Text, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
        colors.setColor(QPalette::Disabled, QPalette::Base, QColor::fromRgbF(0.94f, 0.94f, 0.94f, 1.0f));
        setPalette(colors);
    } else if (m_savedState && !m_saveTextColors.isEmpty()) {
        // Puts the original colours back, so that the next disabling saves them and not the greys.
        // The test for an empty list matters because an outline without columns saved no colours,
        // and first() needs one.
        colors.setColor(QPalette::Disabled, QPalette::Text, m_saveTextColors.first());
        colors.setColor(QPalette::Disabled, QPalette::Base, m_saveBackgroundColors.first());
        setPalette(colors);
    }
    // An outline that was never disabled before has nothing saved: its scroll bars simply work again.
    verticalScrollBar()->setEnabled(enabled && (!m_savedState || m_saveVerticalScrollerEnabled));
    // A bar that was switched off by itself before the outline was disabled has false saved and
    // stays off when the outline is enabled.
    horizontalScrollBar()->setEnabled(enabled && (!m_savedState || m_saveHorizontalScrollerEnabled));
}

// --- Header --------------------------------------------------------------------------------------------------

void TAVOOutlineView::setHeaderView(QHeaderView* newHeader)
{
    if (!newHeader)
        return;
    if (!qobject_cast<TAVONSTableHeaderView*>(newHeader)) {
        // A header of another class is replaced by a house header that takes over its geometry and
        // nothing else, such as section sizes. The one passed in is deleted later, so the caller
        // must not keep using it.
        auto* house = new TAVONSTableHeaderView(this);
        house->setGeometry(newHeader->geometry());
        newHeader->deleteLater();
        newHeader = house;
    }
    setHeader(newHeader);
}

TAVONSTableHeaderView* TAVOOutlineView::houseHeaderView() const
{
    return qobject_cast<TAVONSTableHeaderView*>(header());
}

void TAVOOutlineView::setHeaderViewHeight(double height)
{
    if (!header())
        return;
    // Fractions are cut off, so 23.9 becomes 23. The geometry update then makes the viewport's top
    // margin follow the new height.
    header()->setFixedHeight(int(height));
    updateGeometries();
}

void TAVOOutlineView::swapTableColumnHeaderCell(int column)
{
    // Does nothing when the current header is not a house header.
    if (TAVONSTableHeaderView* house = houseHeaderView())
        house->swapHeaderCell(column);
}

QImage TAVOOutlineView::customHighlightImageForRow(int row)
{
    return m_delegate ? m_delegate->outlineViewCustomHighlightImageForItem(this, itemAtRow(row)) : QImage();
}

void TAVOOutlineView::initViewItemOption(QStyleOptionViewItem* option) const
{
    // Goes first because it fills in the palette and would overwrite the highlight set below.
    QTreeView::initViewItemOption(option);
    // The platform's cell highlight: none when the list draws its own, else the house colour when set.
    if (m_highlightStyle & TAVOHighlightStyle::OwnSelection)
        option->palette.setBrush(QPalette::Highlight, Qt::transparent);
    else if (TAVOTableView::defaultHighlightColor().isValid())
        option->palette.setBrush(QPalette::Highlight, TAVOTableView::defaultHighlightColor());
}
