// Activation and dragging by the background of TAVOWindow.
#include "views/TAVOWindow_p.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWindow>

void TAVOWindow::setCanBecomeKeyWindow(bool can)
{
    m_canBecomeKeyWindow = can;
    setAttribute(Qt::WA_ShowWithoutActivating, !can);
    if (!isWindow() || bool(windowFlags() & Qt::WindowDoesNotAcceptFocus) == !can)
        return;
    // A shown window keeps its place: changing a window's flags hides it.
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowDoesNotAcceptFocus, !can);
    if (shown)
        show();
}

void TAVOWindow::mousePressEvent(QMouseEvent* event)
{
    // A press that no view took: the window may be dragged from here.
    if (isWindow() && windowType() != Qt::Popup && event->button() == Qt::LeftButton && isMovableByWindowBackground()) {
        m_private->backgroundDrag = std::make_pair(event->globalPosition().toPoint(), frameGeometry().topLeft());
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TAVOWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_private->backgroundDrag || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPoint offset = event->globalPosition().toPoint() - m_private->backgroundDrag->first;
    if (offset.manhattanLength() < QApplication::startDragDistance())
        return;
    // The window manager moves the window where it can; elsewhere the window follows the mouse itself.
    if (QWindow* handle = windowHandle(); handle && m_private->backgroundDrag->second == frameGeometry().topLeft()
                                          && handle->startSystemMove()) {
        m_private->backgroundDrag.reset();
        return;
    }
    move(m_private->backgroundDrag->second + offset);
}

void TAVOWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_private->backgroundDrag && event->button() == Qt::LeftButton) {
        m_private->backgroundDrag.reset();
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
