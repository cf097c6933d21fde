#pragma once
// The column header of the house table and outline views. On top of QHeaderView: a double click on a
// column divider sizes that column to its data (with Alt: every column), keeping the table's total width
// when only the last column absorbs changes; a record of the press under way with the two queries that
// decide a header cell's pressed look and the emphasis of its title; a one-pixel bottom line; and no
// clicks at all while the table is disabled. Every column is drawn by a house header cell.
#include <QHeaderView>
#include <memory>
#include <vector>

class TAVOTableHeaderCell;
class TAVOListView;

class TAVONSTableHeaderView : public QHeaderView {
    Q_OBJECT
public:
    explicit TAVONSTableHeaderView(QWidget* parent = nullptr);
    ~TAVONSTableHeaderView() override;

    // The item view the header belongs to, and its house list face (null for other views).
    QAbstractItemView* tableView() const;
    TAVOListView* list() const;

    void setResizeColumnsOnDoubleClick(bool resize) { m_resizeColumnsOnDoubleClick = resize; }
    bool resizeColumnsOnDoubleClick() const { return m_resizeColumnsOnDoubleClick; }
    QPoint clickedPoint() const { return m_clickedPoint; }
    TAVOTableHeaderCell* clickedCell() const { return m_clickedCell; }
    int clickedColumn() const { return m_clickedColumn; }
    // Where the mouse was at the last event the header saw.
    QPoint mousePoint() const { return m_mousePoint; }

    // The header cell of a logical column; made on first use.
    TAVOTableHeaderCell* headerCell(int column);
    // Replaces the column's header cell by a new one.
    void swapHeaderCell(int column);
    // The column whose header cell is that very object; -1 when none.
    int columnForHeaderCell(const TAVOTableHeaderCell* cell) const;

    bool shouldHighlightHeaderCellAtIndex(int column) const;
    bool shouldHighlightHeaderCellTextAtIndex(int column) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
    // Room for the house cell's title in its emphasised weight and for the sort indicator.
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool tableEnabled() const;
    bool isOverDivider(int x) const;
    void sizeToFitData(int column);
    bool mouseInColumn(int column) const;

    bool m_resizeColumnsOnDoubleClick = true;
    QPoint m_clickedPoint{0, 0};
    TAVOTableHeaderCell* m_clickedCell = nullptr;
    int m_clickedColumn = -1;
    QPoint m_mousePoint{-1, -1};
    bool m_resizing = false;
    std::vector<std::unique_ptr<TAVOTableHeaderCell>> m_cells;
};
