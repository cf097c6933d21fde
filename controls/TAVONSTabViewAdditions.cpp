#include "controls/TAVONSTabViewAdditions.h"

#include <QTabWidget>
#include <cmath>

namespace TAVONSTabViewAdditions {

QWidget* tabViewItemWithIdentifier(const QTabWidget* tabView, const QString& identifier)
{
    for (int i = 0; tabView && i < tabView->count(); ++i)
        if (tabView->widget(i)->objectName() == identifier)
            return tabView->widget(i);
    return nullptr;
}

namespace {

// The controls of the selected page and the rectangle they span; false without any.
bool contentOf(QTabWidget* tabView, QList<QWidget*>* controls, QRectF* extent)
{
    QWidget* page = tabView->currentWidget();
    if (!page)
        return false;
    *controls = page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    if (controls->isEmpty())
        return false;
    // Held in single precision, as the extent has always been measured.
    float top = float(controls->first()->y()), bottom = top, left = float(controls->first()->x()), right = left;
    for (const QWidget* control : std::as_const(*controls)) {
        top = std::min(top, float(control->y()));
        bottom = std::max(bottom, float(control->y() + control->height()));
        left = std::min(left, float(control->x()));
        right = std::max(right, float(control->x() + control->width()));
    }
    *extent = QRectF(QPointF(left, top), QPointF(right, bottom));
    return true;
}

// Grows the window (and the tab view with it) by the difference, keeping the window's top edge and,
// when asked, its horizontal centre.
void growWindow(QTabWidget* tabView, int dw, int dh, bool keepCentre)
{
    QWidget* top = tabView->window();
    if (top == tabView)
        return;
    // A tab view that no layout stretches follows the window by hand.
    if (!top->layout() && tabView->parentWidget() == top)
        tabView->resize(tabView->width() + dw, tabView->height() + dh);
    QRect frame = top->geometry();
    frame.setHeight(frame.height() + dh);
    frame.setWidth(frame.width() + dw);
    if (keepCentre)
        frame.moveLeft(frame.left() - dw / 2);
    top->setGeometry(frame);
}

} // namespace

void resizeToFitContent(QTabWidget* tabView)
{
    QList<QWidget*> controls;
    QRectF extent;
    if (!tabView || !contentOf(tabView, &controls, &extent))
        return;
    const int height = tabView->height();
    // The tab bar and frame around the page.
    const float chrome = float(height - tabView->currentWidget()->height());
    const float needed = float(extent.height()) + chrome;
    // 15 points above the highest control once the page is the extent plus 35 high: 20 below the lowest.
    const float shift = 15.0f - float(extent.top());
    for (QWidget* control : std::as_const(controls))
        control->move(control->x(), int(std::lround(control->y() + shift)));
    growWindow(tabView, 0, int(std::lround(needed + 35.0f - float(height))), false);
}

void resizeToFitContentXY(QTabWidget* tabView)
{
    QList<QWidget*> controls;
    QRectF extent;
    if (!tabView || !contentOf(tabView, &controls, &extent))
        return;
    QWidget* page = tabView->currentWidget();
    const QSize chrome = tabView->size() - page->size();
    const double neededWidth = extent.width() + chrome.width();
    const double neededHeight = extent.height() + chrome.height();
    // 20 from the left; 18 from the bottom once the page is the extent plus 34 high: 16 from the top.
    const QPointF shift(20.0 - extent.left(), 16.0 - extent.top());
    for (QWidget* control : std::as_const(controls))
        control->move(int(std::lround(control->x() + shift.x())), int(std::lround(control->y() + shift.y())));
    growWindow(tabView, int(std::lround(neededWidth + 40 - tabView->width())), int(std::lround(neededHeight + 34 - tabView->height())),
               true);
}

} // namespace TAVONSTabViewAdditions
