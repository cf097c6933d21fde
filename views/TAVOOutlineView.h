#pragma once
// The application's outline view, the twin of the house table view on QTreeView: the same look, keys
// and editing, with its own class default highlight style, its own disclosure images and row drawing,
// a selection that starts at each row's indentation, a dimmed disabled state, an empty-list text it
// draws itself, copying as indented text and drops that its data source may retarget.
//
// Rows are the visible rows in display order (the expanded tree flattened); items are the model's
// indexes of column 0.
#include "views/TAVOListView.h"
#include "views/TAVOOutlineViewDelegate.h"

#include <QHash>
#include <QItemSelectionModel>
#include <QPersistentModelIndex>
#include <QTreeView>
#include <memory>

class QMenu;
class TAVONSTableHeaderView;
class TAVOViewBasedRows;

inline const QString TAVOOutlineViewKeyDownNotification = QStringLiteral("TAVOOutlineViewKeyDownNotification");

class TAVOOutlineView : public QTreeView, public TAVOListView {
    Q_OBJECT
public:
    explicit TAVOOutlineView(QWidget* parent = nullptr);
    ~TAVOOutlineView() override;

    // Outlines made afterwards start with the style (81 until set); the table's default is separate.
    static void setDefaultHighlightStyle(TAVOHighlightStyles style);
    static TAVOHighlightStyles defaultHighlightStyle();

    void setModel(QAbstractItemModel* model) override;
    void setSelectionModel(QItemSelectionModel* selectionModel) override;
    void setOutlineDelegate(TAVOOutlineViewDelegate* delegate);
    TAVOOutlineViewDelegate* outlineDelegate() const { return m_delegate; }
    void setDataSource(TAVOOutlineViewDataSource* dataSource) { m_dataSource = dataSource; }
    TAVOOutlineViewDataSource* dataSource() const { return m_dataSource; }
    void setMenu(QMenu* menu) { m_menu = menu; }
    QMenu* menu() const { return m_menu; }

    // --- Rows and items --------------------------------------------------------------------------------
    QModelIndex itemAtRow(int row) const;
    // -1 when the item shows in no row.
    int rowForItem(const QModelIndex& item) const;
    bool isExpandable(const QModelIndex& item) const;
    // The disclosure area of the row: the indentation step in front of its content.
    QRect frameOfOutlineCellAtRow(int row) const;
    // The cell of a column in a row (the tree column starts after the row's indentation).
    QRect frameOfCellAtColumn(int column, int row) const;
    // Selects exactly these rows (any order), each run of neighbours as one range; the first row given
    // becomes the current one.
    void selectRows(const QList<int>& rows);
    // Changes whenever the selected rows may have changed: the selection, or the rows themselves.
    quint64 selectedRowsVersion() const { return m_selectedRowsVersion; }
    // The items of the rows the selection holds whole, each once, in no particular order, including
    // items inside collapsed ones; with the selection's ranges, not a test of every row.
    static QModelIndexList selectedItems(const QItemSelectionModel* selection);

    // --- State ---------------------------------------------------------------------------------------------
    void setEmptyString(const QString& text) { m_emptyString = text; }
    QString emptyString() const { return m_emptyString; }
    void setEmptyAttributedString(const QString& richText) { m_emptyAttributedString = richText; }
    QString emptyAttributedString() const { return m_emptyAttributedString; }
    bool highlightFollowsIndentation() const { return m_highlightFollowsIndentation; }
    void setHighlightFollowsIndentation(bool follows);
    bool drawRectDisabled() const { return m_drawRectDisabled; }
    void setDrawRectDisabled(bool disabled);
    bool pretendAllIsSelected() const { return m_pretendAllIsSelected; }
    void setPretendAllIsSelected(bool pretend);
    void setShouldCollapseAutoExpandedItemsForDeposits(bool collapse) { m_collapseForDeposits = collapse; }
    void setShouldCollapseAutoExpandedItemsForFailedDeposits(bool collapse) { m_collapseForFailedDeposits = collapse; }
    bool shouldCollapseAutoExpandedItemsForDeposited(bool deposited) const
    {
        return deposited ? m_collapseForDeposits : m_collapseForFailedDeposits;
    }
    QPoint dragLastMouseDownPoint() const { return m_dragLastMouseDownPoint; }
    // True when the delegate gives row views; the outline then asks it for the views of every row that
    // appears (cell widgets become index widgets) and draws no disclosure image of its own in such rows.
    bool isViewBased() const;
    QKTableRowView* rowViewAtRow(int row) const override;
    QList<int> visibleColumnIndexes() const;
    // Redraws with the model's current content, keeping the selection when asked to.
    void reloadData();
    void doItemsLayout() override;

    // --- Header --------------------------------------------------------------------------------------------
    void setHeaderView(QHeaderView* header);
    TAVONSTableHeaderView* houseHeaderView() const;
    void setHeaderViewHeight(double height);
    void swapTableColumnHeaderCell(int column);

    // --- Editing ---------------------------------------------------------------------------------------------
    bool isEditableAtColumn(int column, const QModelIndex& item) const;
    // Starts editing the cell (logged), selecting its text.
    void editColumn(int column, int row, bool select);

    // --- Copying and dragging ------------------------------------------------------------------------------
    QString stringFromSelection() const;
    void copy();
    // The image of a drag of the rows: the data source's, else the rows as drawn without selection look.
    QPixmap dragImageForRows(const QList<int>& rows);
    QPixmap customDragImage() const { return m_customDragImage; }
    void setCustomDragImage(const QPixmap& image) { m_customDragImage = image; }
    // The drop target shown while a drag hovers; nullopt without one.
    std::optional<TAVOOutlineDropTarget> currentDropTarget() const { return m_dropTarget; }

    // --- TAVOListView ----------------------------------------------------------------------------------------
    QAbstractItemView* itemView() override { return this; }
    const QAbstractItemView* itemView() const override { return this; }
    int numberOfRows() const override;
    int numberOfColumns() const override;
    QRect rectOfRow(int row) const override;
    QRect rectOfColumn(int column) const override;
    int rowAtPoint(const QPoint& point) const override;
    int rowForIndex(const QModelIndex& index) const override { return rowForItem(index); }
    // The cell's text as its item delegate prepares it (a delegate may show what the model leaves out).
    QString stringForCell(int column, int row) const override;
    QModelIndex indexAtRow(int row, int column = 0) const override;
    bool isRowSelected(int row) const override;
    QList<int> selectedRows() const override;
    int levelForRow(int row) const override;
    int bandHeight() const override;
    int logicalColumn(int position) const override;
    void highlightRows(QPainter& painter, const QList<int>& rows, const QRect& clip) override;
    QImage customHighlightImageForRow(int row) override;
    bool isEditableAtColumnRow(int column, int row) const override { return isEditableAtColumn(column, itemAtRow(row)); }

protected:
    // Disabling (the outline's own or an ancestor's) greys the text and background and disables the
    // scroll bars; enabling restores them.
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void drawDropIndicator(QPainter& painter);

private:
    void connectModel();
    // Forgets the rows and the selected rows (the rows came, went, moved, or were laid out again).
    void invalidateRows();
    void invalidateSelectedRows();
    void rebuildRows() const;
    const QList<int>& cachedSelectedRows() const;
    template <typename Handler> void trackUserSelection(Handler&& handler);
    // The disclosure image of the row's item; null for none.
    QImage disclosureImageForRow(int row, const QModelIndex& item) const;
    // Starts (or ends) asking the delegate for row and cell views, after a new model or delegate.
    void syncViewBasedRows();
    // The row view of an item whose expansion changed is redrawn with its new disclosure image.
    void itemExpansionDidChange(const QModelIndex& item);
    // Shows the drop-on-item target on that item's row view.
    void syncDropTargetRowView();
    TAVOOutlineDropTarget proposedDropTarget(const QPoint& point) const;
    // Expands (or collapses) every selected expandable item.
    void expandSelection(bool expand);

    TAVOOutlineViewDelegate* m_delegate = nullptr;
    TAVOOutlineViewDataSource* m_dataSource = nullptr;
    QMenu* m_menu = nullptr;
    // The rows in display order and each item's row, made again after any change: plain indexes, which
    // cost the model nothing to keep through its changes, as persistent ones would.
    mutable QList<QModelIndex> m_rows;
    mutable QHash<QModelIndex, int> m_rowOfItem;
    mutable bool m_rowsValid = false;
    // With no hidden row and rows of one height, a row's place follows from its number.
    mutable bool m_anyRowHidden = false;
    mutable int m_uniformRowHeight = -1;
    mutable std::optional<QList<int>> m_selectedRows;
    quint64 m_selectedRowsVersion = 0;
    QMetaObject::Connection m_selectionConnection;
    QList<QMetaObject::Connection> m_modelConnections;

    bool m_highlightFollowsIndentation = true;
    bool m_drawRectDisabled = false;
    bool m_pretendAllIsSelected = false;
    bool m_collapseForDeposits = false;
    bool m_collapseForFailedDeposits = true;
    mutable qint64 m_viewBased = 0;
    QList<int> m_rowsBeforeReset;
    QPoint m_dragLastMouseDownPoint{0, 0};
    QPixmap m_customDragImage;
    std::optional<TAVOOutlineDropTarget> m_dropTarget;
    std::unique_ptr<TAVOViewBasedRows> m_viewBasedRows;

    // Saved when the outline was last disabled.
    QList<QColor> m_saveTextColors;
    QList<QColor> m_saveBackgroundColors;
    bool m_saveVerticalScrollerEnabled = false;
    bool m_saveHorizontalScrollerEnabled = false;
    bool m_savedState = false;
};
