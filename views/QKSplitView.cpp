/*
 * Sorts mouse presses on the split view and its handles into window drags and divider drags. A
 * handle decides at the press, keeps that choice until the release, and tells the split view when
 * a divider press begins and ends. The split view joins this with splitterMoved to emit its start
 * and stop signals. Where the window system does not take the move over, the positions stored at
 * the press let later mouse moves shift the window until the release clears them.
 */
#include "views/QKSplitView.h"

#include "views/TAVOWindow.h"

#include <QMouseEvent>
#include <QPainter>
#include <QSplitterHandle>
#include <QWindow>
#include <cmath>

class QKSplitViewHandle : public QSplitterHandle {
public:
    QKSplitViewHandle(Qt::Orientation orientation, QKSplitView* parent) : QSplitterHandle(orientation, parent), m_view(parent) {}

protected:
    void paintEvent(QPaintEvent* event) override
    {
        // Reads the member, not dividerColor(): the getter falls back to a palette colour, so its
        // result would not tell whether a colour was set.
        if (!m_view->m_dividerColor.isValid()) {
            QSplitterHandle::paintEvent(event);
            return;
        }
        QPainter painter(this);
        painter.fillRect(rect(), m_view->m_dividerColor);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        // mapTo gives the split view's coordinates, which the test expects. beginWindowDrag comes
        // last because it can already start the move; when it refuses, the press goes on as a
        // divider drag.
        m_movesWindow = event->button() == Qt::LeftButton
                        && m_view->mouseDownCanMoveWindow(mapTo(m_view, event->position().toPoint()))
                        && m_view->beginWindowDrag(event);
        if (m_movesWindow)
            return;
        if (event->button() == Qt::LeftButton)
            m_view->dividerPressed();
        QSplitterHandle::mousePressEvent(event);
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (m_movesWindow)
            m_view->continueWindowDrag(event);
        else
            QSplitterHandle::mouseMoveEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (m_movesWindow) {
            // Clears the press position stored in the split view; otherwise the next mouse move
            // would still drag the window.
            m_view->mouseReleaseEvent(event);
            m_movesWindow = false;
            return;
        }
        // The base handler goes first: without opaque resizing Qt moves the divider only at the
        // release, and dividerMoved must see that move while the press still counts.
        QSplitterHandle::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton)
            m_view->dividerReleased();
    }

private:
    QKSplitView* m_view;
    bool m_movesWindow = false;
};

QKSplitView::QKSplitView(QWidget* parent) : QKSplitView(Qt::Horizontal, parent) {}

QKSplitView::QKSplitView(Qt::Orientation orientation, QWidget* parent) : QSplitter(orientation, parent)
{
    setHandleWidth(int(m_dividerThickness));
    connect(this, &QSplitter::splitterMoved, this, &QKSplitView::dividerMoved);
}

void QKSplitView::setDividerThickness(double thickness)
{
    m_dividerThickness = thickness;
    // A thickness of 6.5 gives a handle of 7 pixels and a negative one gives 0, while the getter
    // returns the value as it was set.
    setHandleWidth(std::max(0, int(std::lround(thickness))));
}

QColor QKSplitView::dividerColor() const
{
    return m_dividerColor.isValid() ? m_dividerColor : palette().color(QPalette::Mid);
}

void QKSplitView::setDividerColor(const QColor& color)
{
    m_dividerColor = color;
    for (int i = 0; i < count(); ++i)
        if (QSplitterHandle* h = handle(i))
            h->update();
}

QSplitterHandle* QKSplitView::createHandle()
{
    return new QKSplitViewHandle(orientation(), this);
}

std::optional<double> QKSplitView::splitPosition(double near) const
{
    std::optional<double> nearest;
    // Handle 0 stands before the first pane and is never shown.
    for (int i = 1; i < count(); ++i) {
        const QSplitterHandle* h = handle(i);
        if (!h || h->isHidden())
            continue;
        const QRectF g = h->geometry();
        // A handle at x = 100 with a width of 7 has its middle at 103.5. On equal distances the
        // earlier handle stays, as the comparison is strict.
        const double middle = orientation() == Qt::Horizontal ? g.left() + g.width() / 2 : g.top() + g.height() / 2;
        if (!nearest || std::abs(middle - near) < std::abs(*nearest - near))
            nearest = middle;
    }
    return nearest;
}

bool QKSplitView::mouseDownCanMoveWindow(const QPoint& position) const
{
    // Pixel centres: a press on pixel x lies at x + 0.5.
    const double along = (orientation() == Qt::Horizontal ? position.x() : position.y()) + 0.5;
    // With the middle at 103.5, pixels 101 to 105 (101.5 to 105.5) belong to the divider, and 100
    // or 106 moves the window.
    const std::optional<double> p = splitPosition(along);
    return !p || along > *p + 2 || along < *p - 2;
}

void QKSplitView::dividerPressed()
{
    m_mouseIsDown = true;
}

void QKSplitView::dividerMoved()
{
    // Only a press on the divider makes the move the user's; a resize of the window moves none.
    if (!m_mouseIsDown || m_userMovingDivider)
        return;
    // Set before the signal, so that further moves, even one caused by a slot, do not announce the
    // start again.
    m_userMovingDivider = true;
    emit splitViewWillStartMovingDivider(this);
}

void QKSplitView::dividerReleased()
{
    // Both flags are down before the signal goes out, so slots see the drag as finished. A press
    // that moved nothing emits nothing.
    m_mouseIsDown = false;
    if (!m_userMovingDivider)
        return;
    m_userMovingDivider = false;
    emit splitViewDidStopMovingDivider(this);
}

bool QKSplitView::windowCanMove() const
{
    // A sheet stays where its parent puts it; a full-screen or maximised window stays put.
    for (const QWidget* w = this; w; w = w->parentWidget())
        if (const auto* window = qobject_cast<const TAVOWindow*>(w); window && window->QKisSheet())
            return false;
    const QWidget* top = window();
    return top->isWindow() && !(top->windowState() & (Qt::WindowFullScreen | Qt::WindowMaximized));
}

bool QKSplitView::beginWindowDrag(QMouseEvent* event)
{
    if (!windowCanMove())
        return false;
    QWidget* top = window();
    // The window system moves the window where it can; elsewhere the drag moves it here.
    if (QWindow* handle = top->windowHandle(); handle && handle->startSystemMove())
        return true;
    // Reached only when the system did not take the move; otherwise m_dragPressGlobal stays empty
    // and continueWindowDrag does nothing.
    m_dragPressGlobal = event->globalPosition().toPoint();
    m_dragWindowOrigin = top->pos();
    return true;
}

void QKSplitView::continueWindowDrag(QMouseEvent* event)
{
    // Measured from the press, not from the last event: a window at (100, 50), pressed at (500,
    // 300) and dragged to (520, 290), goes to (120, 40).
    if (m_dragPressGlobal)
        window()->move(m_dragWindowOrigin + event->globalPosition().toPoint() - *m_dragPressGlobal);
}

void QKSplitView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && mouseDownCanMoveWindow(event->position().toPoint()) && beginWindowDrag(event)) {
        event->accept();
        return;
    }
    QSplitter::mousePressEvent(event);
}

void QKSplitView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragPressGlobal) {
        continueWindowDrag(event);
        event->accept();
        return;
    }
    QSplitter::mouseMoveEvent(event);
}

void QKSplitView::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_dragPressGlobal) {
        m_dragPressGlobal.reset();
        event->accept();
        return;
    }
    QSplitter::mouseReleaseEvent(event);
}
