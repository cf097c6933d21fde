#pragma once
// The application's table view: the house look (own alternating rows, grid, selection shapes, white and
// bold selected text, drop indicators, an empty-table text) and the house keyboard and editing
// behaviour on top of QTableView. Rows are the model's rows.
#include "views/TAVOListView.h"
#include "views/TAVOTableViewDelegate.h"

#include <QColor>
#include <QPointF>
#include <QTableView>
#include <memory>

class QMenu;
class TAVONSTableHeaderView;
class TAVOTableViewEmptyStringOverlayView;
class TAVOViewBasedRows;

inline const QString TAVOTableViewKeyDownNotification = QStringLiteral("TAVOTableViewKeyDownNotification");

// The shadow under the text of selected rows.
struct TAVOShadow {
    QPointF offset{0, -1};
    double blurRadius = 1;
    QColor color = QColor::fromRgbF(0, 0, 0, 0.8f);
};

class TAVOTableView : public QTableView, public TAVOListView {
    Q_OBJECT
public:
    explicit TAVOTableView(QWidget* parent = nullptr);
    ~TAVOTableView() override;

    // --- Class defaults -----------------------------------------------------------------------------
    // Reads "tableHighlightColor" (red, green, blue, alpha between 0 and 1, comma-separated).
    static void load();
    // Tables made afterwards start with the style; existing tables keep theirs.
    static void setDefaultHighlightStyle(TAVOHighlightStyles style);
    static TAVOHighlightStyles defaultHighlightStyle();
    // Replaces the system selection colour everywhere; invalid for none.
    static void setDefaultHighlightColor(const QColor& color);
    static QColor defaultHighlightColor();
    static const TAVOShadow& standardShadow();

    void setModel(QAbstractItemModel* model) override;
    void setTableDelegate(TAVOTableViewDelegate* delegate);
    TAVOTableViewDelegate* tableDelegate() const { return m_delegate; }
    // The contextual menu (not owned); none when the table is disabled.
    void setMenu(QMenu* menu) { m_menu = menu; }
    QMenu* menu() const { return m_menu; }

    // --- Header ------------------------------------------------------------------------------------------
    // A plain QHeaderView is replaced by the house header view; other header views are used as given.
    void setHeaderView(QHeaderView* header);
    TAVONSTableHeaderView* houseHeaderView() const;
    // Nothing without a header view.
    void setHeaderViewHeight(double height);
    // Gives the column a new house header cell.
    void swapTableColumnHeaderCell(int column);

    // --- Input ---------------------------------------------------------------------------------------------
    bool isEditableAtColumn(int column, int row) const;
    // Starts editing the cell when it is editable and the window is visible.
    void editColumn(int column, int row, bool select);

    // --- Content ------------------------------------------------------------------------------------------
    QString stringFromSelection() const;
    void copy();
    void paste();
    // Enabling of Copy ("copy:"), Paste ("paste:") and Select All ("selectAll:"); true for others.
    bool validateMenuItem(const QString& actionName) const;
    // Redraws with the model's current content, keeping the selection when asked to.
    void reloadData();
    void syncEmptyStringOverlayView();
    void setEmptyString(const QString& text);
    QString emptyString() const { return m_emptyString; }
    void setEmptyAttributedString(const QString& richText);
    QString emptyAttributedString() const { return m_emptyAttributedString; }
    TAVOTableViewEmptyStringOverlayView* emptyStringOverlayView() const { return m_overlay; }
    // True when the delegate gives row views; the table then asks it for the views of every row that
    // appears (cell widgets become index widgets).
    bool isViewBased() const;
    QKTableRowView* rowViewAtRow(int row) const override;
    QList<int> visibleColumnIndexes() const;
    // Drag images: the rows are drawn without their selection look while the image is made.
    QPixmap dragImageForRows(const QList<int>& rows);
    void draggedImageEnded();

    // --- TAVOListView ---------------------------------------------------------------------------------
    QAbstractItemView* itemView() override { return this; }
    const QAbstractItemView* itemView() const override { return this; }
    int numberOfRows() const override;
    int numberOfColumns() const override;
    QRect rectOfRow(int row) const override;
    QRect rectOfColumn(int column) const override;
    int rowAtPoint(const QPoint& point) const override;
    int rowForIndex(const QModelIndex& index) const override { return index.isValid() ? index.row() : -1; }
    QModelIndex indexAtRow(int row, int column = 0) const override;
    bool isRowSelected(int row) const override;
    QList<int> selectedRows() const override;
    int bandHeight() const override;
    int logicalColumn(int position) const override;
    void highlightRows(QPainter& painter, const QList<int>& rows, const QRect& clip) override;
    QImage customHighlightImageForRow(int row) override;
    bool isEditableAtColumnRow(int column, int row) const override { return isEditableAtColumn(column, row); }

    // The drop feedback drawn while a drag hovers: a row (-1 the whole table), or the gap above `row`.
    void setDropTarget(int row, bool onRow);
    void clearDropTarget();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Rows are dragged with their plain look.
    void startDrag(Qt::DropActions supportedActions) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void changeEvent(QEvent* event) override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void drawDropIndicator(QPainter& painter);

private:
    void connectModel();
    // Runs a user event through the platform and tells the delegate when the selection changed.
    template <typename Handler> bool trackUserSelection(Handler&& handler);
    // Starts (or ends) asking the delegate for row and cell views, after a new model or delegate.
    void syncViewBasedRows();

    TAVOTableViewDelegate* m_delegate = nullptr;
    QMenu* m_menu = nullptr;
    TAVOTableViewEmptyStringOverlayView* m_overlay = nullptr;
    mutable qint64 m_viewBased = 0;
    QList<int> m_rowsBeforeReset;
    int m_dropRow = -2; // -2: no drop under way
    bool m_dropOnRow = false;
    QMetaObject::Connection m_modelConnections[4];
    std::unique_ptr<TAVOViewBasedRows> m_viewBasedRows;
};
