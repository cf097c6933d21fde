/*
 * Paints a table in layers: house background, row views or selection panels, then Qt's cells, then
 * the drop indicator. The inset grid lies on a child widget of the viewport, since anything
 * painted on the viewport itself would be covered by the cell widgets. An event filter on the
 * viewport keeps that overlay on top and at full size.
 */
#include "views/TAVOViewBasedTableView.h"

#include "views/QKTableRowView.h"
#include "views/TAVOTableDrawing.h"

#include <QChildEvent>
#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>

TAVOViewBasedTableView::TAVOViewBasedTableView(QWidget* parent) : TAVOTableView(parent)
{
    viewport()->installEventFilter(this);
    // A mask change during the base constructor cannot reach this class's override, so the mask is
    // read once here.
    syncGridView();
}

void TAVOViewBasedTableView::syncGridView()
{
    if (insetGridStyleMask() == 0) {
        // The QPointer turns null by itself, so gridView() then reports no overlay.
        delete m_gridView;
        return;
    }
    if (!m_gridView)
        m_gridView = new TAVOTableViewGridView(viewport());
    m_gridView->setGeometry(viewport()->rect());
    m_gridView->raise();
    // A child created after its parent was shown stays hidden until it is shown explicitly.
    m_gridView->show();
    m_gridView->update();
}

bool TAVOViewBasedTableView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == viewport() && m_gridView) {
        // A cell widget added later would otherwise lie above the grid.
        if (event->type() == QEvent::ChildAdded && static_cast<QChildEvent*>(event)->child() != m_gridView)
            m_gridView->raise();
        else if (event->type() == QEvent::Resize)
            m_gridView->setGeometry(viewport()->rect());
    }
    return TAVOTableView::eventFilter(watched, event);
}

void TAVOViewBasedTableView::paintEvent(QPaintEvent* event)
{
    const QRect clip = event->rect();
    {
        // This painter lives in its own block because it must end before QTableView opens another
        // on the same viewport.
        QPainter painter(viewport());
        const int rows = numberOfRows();
        const QRect bounds(-horizontalOffset(), -verticalOffset(), std::max(viewport()->width(), horizontalHeader()->length()),
                           std::max(viewport()->height(), rows > 0 ? rectOfRow(rows - 1).bottom() + 1 : 0));
        if (TAVOCanDrawRect(bounds, clip)) {
            const QRect background = TAVODrawRowBackgrounds(this, painter, clip);
            if (insetGridStyleMask() != 0)
                TAVODrawGridBeyondRows(this, painter, background);
        }
        for (int row : rowsInRect(clip)) {
            if (QKTableRowView* rowView = rowViewAtRow(row)) {
                rowView->display(painter);
            } else if (selectionMode() != NoSelection && isRowSelected(row)) {
                QStyleOptionViewItem option;
                // The qualified call takes Qt's own option, passing over any override.
                QTableView::initViewItemOption(&option);
                option.rect = rectOfRow(row);
                option.state |= QStyle::State_Selected;
                // Qt's common style fills the whole rect with the highlight only if this flag and
                // State_Selected are both set.
                option.showDecorationSelected = true;
                QWidget::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &option, &painter, this);
            }
        }
    }
    // TAVOTableView's paintEvent is skipped on purpose; the cells go over the layers painted
    // above.
    QTableView::paintEvent(event);
    QPainter painter(viewport());
    drawDropIndicator(painter);
}

TAVOTableViewGridView::TAVOTableViewGridView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
}

void TAVOTableViewGridView::paintEvent(QPaintEvent* event)
{
    // The direct parent is the viewport, so the table is found one step further up.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* table = qobject_cast<TAVOTableView*>(w)) {
            if (table->insetGridStyleMask() == 0)
                return;
            QPainter painter(this);
            TAVODrawTableGrid(table, painter, event->rect());
            return;
        }
    }
}
