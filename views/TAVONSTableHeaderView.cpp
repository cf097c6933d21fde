/*
 * Keeps a record of the mouse press under way and paints the header from house cells. The mouse
 * handlers write the record around the calls to QHeaderView, the resize signal marks a press that
 * has become a column drag, and the two highlight queries read the result. Cells are made on
 * demand and owned here by logical column, while the clicked cell is only a borrowed pointer into
 * that store. A double click on a divider takes its own path, which measures the data and resizes
 * sections.
 */
#include "views/TAVONSTableHeaderView.h"

#include "views/TAVONSTableColumnAdditions.h"
#include "views/TAVOListView.h"
#include "views/TAVOTableHeaderCell.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QTreeView>
#include <cmath>

TAVONSTableHeaderView::TAVONSTableHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    // The signal also fires for resizes made by code, so it counts as a drag only while a press is
    // recorded or a mouse button is down. The flag then holds until the next press or release.
    connect(this, &QHeaderView::sectionResized, this, [this] {
        if (m_clickedColumn >= 0 || QApplication::mouseButtons() != Qt::NoButton)
            m_resizing = true;
    });
}

TAVONSTableHeaderView::~TAVONSTableHeaderView() = default;

QAbstractItemView* TAVONSTableHeaderView::tableView() const
{
    return qobject_cast<QAbstractItemView*>(parentWidget());
}

TAVOListView* TAVONSTableHeaderView::list() const
{
    // TAVOListView is no QObject, so qobject_cast cannot reach it; dynamic_cast crosses from the
    // widget to its other base.
    return dynamic_cast<TAVOListView*>(parentWidget());
}

TAVOTableHeaderCell* TAVONSTableHeaderView::headerCell(int column)
{
    if (column < 0)
        return nullptr;
    // Asking for column 4 first makes five slots, four of them null. Growing the vector moves only
    // the owning pointers, so cell addresses handed out earlier stay valid.
    if (m_cells.size() <= size_t(column))
        m_cells.resize(size_t(column) + 1);
    if (!m_cells[size_t(column)])
        m_cells[size_t(column)] = std::make_unique<TAVOTableHeaderCell>();
    return m_cells[size_t(column)].get();
}

void TAVONSTableHeaderView::swapHeaderCell(int column)
{
    if (column < 0)
        return;
    if (m_cells.size() <= size_t(column))
        m_cells.resize(size_t(column) + 1);
    // The old cell is destroyed when this method returns, so a press that points to it has to let
    // go first.
    if (m_cells[size_t(column)].get() == m_clickedCell)
        m_clickedCell = nullptr;
    // The new cell is made before the old one goes, so the two are never the same object.
    auto fresh = std::make_unique<TAVOTableHeaderCell>();
    m_cells[size_t(column)].swap(fresh);
    viewport()->update();
}

int TAVONSTableHeaderView::columnForHeaderCell(const TAVOTableHeaderCell* cell) const
{
    // The store never shrinks and can be longer than the header after columns are removed, hence
    // both bounds.
    for (size_t i = 0; i < m_cells.size() && int(i) < count(); ++i)
        if (cell && m_cells[i].get() == cell)
            return int(i);
    return -1;
}

bool TAVONSTableHeaderView::tableEnabled() const
{
    const QAbstractItemView* table = tableView();
    return !table || table->isEnabled();
}

bool TAVONSTableHeaderView::mouseInColumn(int column) const
{
    // The right edge is exclusive: a section at 100 with width 50 takes x from 100 to 149, so
    // neighbours never both match.
    const int left = sectionViewportPosition(column);
    return m_mousePoint.x() >= left && m_mousePoint.x() < left + sectionSize(column) && m_mousePoint.y() >= 0 &&
           m_mousePoint.y() < height();
}

bool TAVONSTableHeaderView::shouldHighlightHeaderCellAtIndex(int column) const
{
    if (column < 0 || column >= count() || !m_clickedCell)
        return false;
    if (size_t(column) >= m_cells.size() || m_cells[size_t(column)].get() != m_clickedCell)
        return false;
    return !m_resizing && mouseInColumn(column);
}

bool TAVONSTableHeaderView::shouldHighlightHeaderCellTextAtIndex(int column) const
{
    if (column < 0 || column >= count())
        return false;
    // The sort column's title is emphasised whether or not a press is under way.
    if (isSortIndicatorShown() && sortIndicatorSection() == column)
        return true;
    if (!m_clickedCell || size_t(column) >= m_cells.size() || m_cells[size_t(column)].get() != m_clickedCell)
        return false;
    if (!m_resizing && mouseInColumn(column))
        return true;
    // The mouse has left the pressed column or a resize is under way: the title keeps its emphasis
    // once the mouse has moved from where it was pressed.
    return m_mousePoint != m_clickedPoint;
}

bool TAVONSTableHeaderView::isOverDivider(int x) const
{
    const int grip = style()->pixelMetric(QStyle::PM_HeaderGripMargin, nullptr, this);
    for (int i = 0; i < count(); ++i) {
        if (isSectionHidden(i))
            continue;
        const int right = sectionViewportPosition(i) + sectionSize(i);
        // The grip reaches to both sides of the divider, by at least 2 pixels: with a margin of 4,
        // a divider at 150 answers from 146 to 154.
        if (std::abs(x - right) <= std::max(grip, 2))
            return true;
    }
    return false;
}

void TAVONSTableHeaderView::sizeToFitData(int column)
{
    if (auto* view = qobject_cast<QAbstractItemView*>(parentWidget()))
        TAVONSTableColumnAdditions::sizeToFitData(view, column);
}

void TAVONSTableHeaderView::mousePressEvent(QMouseEvent* event)
{
    // Returning before the base class sees the event is what stops sorting, section clicks and
    // resizing in a disabled table.
    if (!tableEnabled())
        return;
    // The record is complete before the base handler runs, because that handler emits signals
    // whose receivers may query the header.
    m_mousePoint = event->position().toPoint();
    m_clickedPoint = m_mousePoint;
    m_resizing = false;
    m_clickedColumn = logicalIndexAt(m_clickedPoint);
    m_clickedCell = m_clickedColumn >= 0 ? headerCell(m_clickedColumn) : nullptr;
    QHeaderView::mousePressEvent(event);
    viewport()->update();
}

void TAVONSTableHeaderView::mouseMoveEvent(QMouseEvent* event)
{
    if (!tableEnabled())
        return;
    m_mousePoint = event->position().toPoint();
    QHeaderView::mouseMoveEvent(event);
    // The pressed look follows the mouse; while the first column is pressed the whole header changes.
    if (m_clickedColumn >= 0)
        viewport()->update();
}

void TAVONSTableHeaderView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!tableEnabled())
        return;
    m_mousePoint = event->position().toPoint();
    QHeaderView::mouseReleaseEvent(event);
    // Cleared only after the base handler, which emits the click signals, so their receivers can
    // still read the clicked column and cell.
    m_clickedCell = nullptr;
    m_clickedColumn = -1;
    m_resizing = false;
    // The repaint waits for the event loop to come round; with the header as context, the call is
    // dropped if the header is destroyed first.
    QTimer::singleShot(0, this, [this] { viewport()->update(); });
}

void TAVONSTableHeaderView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (!tableEnabled())
        return;
    const double x = event->position().x();
    if (!m_resizeColumnsOnDoubleClick || !isOverDivider(int(x))) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    const int n = count();
    if (n == 0) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    int found = -1;
    float best = 10.0f;
    for (int i = 0; i < n; ++i) {
        const float distance = float(std::abs(x - (sectionViewportPosition(i) + sectionSize(i))));
        // Strictly nearer wins, so of two dividers at the same distance the lower logical index is
        // kept.
        if (distance < 10.0f && distance < best) {
            best = distance;
            found = i;
        }
    }
    if (found < 0) {
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    // With Alt the columns are sized one by one and the last column does not make up for the
    // change in total width.
    if (event->modifiers() & Qt::AltModifier) {
        for (int i = 0; i < n; ++i)
            sizeToFitData(i);
        QHeaderView::mouseDoubleClickEvent(event);
        return;
    }
    const float oldWidth = float(sectionSize(found));
    sizeToFitData(found);
    const float newWidth = float(sectionSize(found));
    const TAVOListView* table = list();
    // Columns can be moved, so the last display position is turned into a logical index.
    const int last = logicalIndex(n - 1);
    if (table && table->columnAutoresizingStyle() == 4 && found != last) {
        const float d = oldWidth - newWidth;
        // A column that goes from 120 to 90 gives its 30 to the last one, which grows from 100 to
        // 130. Where a section limit cuts this short, the total width does change.
        const int width = int(std::min(float(maximumSectionSize()),
                                       std::max(float(sectionSize(last)) + d, float(minimumSectionSize()))));
        resizeSection(last, width);
    }
}

void TAVONSTableHeaderView::paintEvent(QPaintEvent* event)
{
    {
        // The inner block ends this painter before the base class opens its own; a widget can have
        // only one active painter at a time.
        QPainter painter(viewport());
        // A window may paint its background with a picture brush, whose colour is black: the
        // application's plain window colour serves here.
        const QBrush window = palette().brush(QPalette::Window);
        painter.fillRect(viewport()->rect(), window.style() == Qt::SolidPattern ? window.color()
                                                                                : QApplication::palette(this).color(QPalette::Window));
    }
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    // One device pixel in logical units. At a ratio of 2 the pen is 0.5 wide, and in a viewport 24
    // high its centre lies at 23.75, so the line fills exactly the bottom pixel row. It is drawn
    // after the sections, which would otherwise cover it.
    const double w = 1.0 / viewport()->devicePixelRatioF();
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.26f);
    painter.setPen(QPen(line, w, Qt::SolidLine, Qt::FlatCap));
    const double y = viewport()->height() - w / 2;
    painter.drawLine(QPointF(0, y), QPointF(viewport()->width(), y));
}

void TAVONSTableHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Painting is const in QHeaderView, but the cell may have to be made on its first drawing.
    auto* self = const_cast<TAVONSTableHeaderView*>(this);
    if (TAVOTableHeaderCell* cell = self->headerCell(logicalIndex)) {
        // The painter is shared by the sections, so whatever the cell changes on it must not carry
        // over to the next one.
        painter->save();
        cell->drawWithFrame(*painter, rect, this);
        painter->restore();
    }
}

QSize TAVONSTableHeaderView::sectionSizeFromContents(int logicalIndex) const
{
    QSize size = QHeaderView::sectionSizeFromContents(logicalIndex);
    if (!model())
        return size;
    QFont font = TAVOTableHeaderCell().font(nullptr);
    // Measured in bold even for a plain title, so that emphasis later needs no extra room.
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QString title = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    // The cell's interior inset (1), the title's insets (2 and 3) and the sort indicator with its gap.
    const int width = metrics.horizontalAdvance(title) + 2 + 5 + (isSortIndicatorShown() ? 16 : 0);
    size.setWidth(std::max(size.width(), width));
    size.setHeight(std::max(size.height(), metrics.height() + 4));
    return size;
}
