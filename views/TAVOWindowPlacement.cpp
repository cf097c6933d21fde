// Where a TAVOWindow stands on its screen: frames fitted into the screen's free area, the decoration
// the window manager draws, and the frame the program's own changes start from.
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

QRect TAVOWindow::fittedOnScreen(const QRect& frame, const QMargins& decoration, const QRect& visible)
{
    QRect outer = frame.marginsAdded(decoration);
    outer.setWidth(std::min(outer.width(), visible.width()));
    outer.setHeight(std::min(outer.height(), visible.height()));
    return keptOnScreen(outer.marginsRemoved(decoration), decoration, visible);
}

QMargins TAVOWindow::decorationMargins() const
{
    if (windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QWindow* handle = windowHandle(); handle && !handle->frameMargins().isNull())
        return handle->frameMargins();
    for (const QWidget* other : QApplication::topLevelWidgets()) {
        if (other == this || !other->isVisible() || (other->windowFlags() & Qt::FramelessWindowHint) ||
            other->windowType() == Qt::Popup || other->windowType() == Qt::ToolTip)
            continue;
        if (const QWindow* handle = other->windowHandle(); handle && !handle->frameMargins().isNull())
            return handle->frameMargins();
    }
    return {};
}

namespace {

// The screen a frame stands on: the one under its centre, else under its top left, else the window's.
const QScreen* screenOf(const QRect& frame, const QWidget* window)
{
    if (const QScreen* s = QGuiApplication::screenAt(frame.center()))
        return s;
    if (const QScreen* s = QGuiApplication::screenAt(frame.topLeft()))
        return s;
    return window->screen();
}

} // namespace

QSize TAVOWindow::largestContentSizeOnScreen() const
{
    const QScreen* s = screenOf(geometry(), this);
    if (!s)
        return QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    const QMargins decoration = decorationMargins();
    const QSize free = s->availableGeometry().size();
    return QSize(std::max(1, free.width() - decoration.left() - decoration.right()),
                 std::max(1, free.height() - decoration.top() - decoration.bottom()));
}

void TAVOWindow::keepInsideScreen()
{
    if (!isWindow() || m_isSheet)
        return;
    if (!isVisible())
        m_keepInsideWhenShown = true;
    const QScreen* s = screenOf(geometry(), this);
    if (!s)
        return;
    const bool placed = m_placedFrame && geometry() == m_placedShownFrame;
    const QRect fitted = fittedOnScreen(geometry(), decorationMargins(), s->availableGeometry());
    if (minimumWidth() > fitted.width() || minimumHeight() > fitted.height())
        setMinimumSize(minimumSize().boundedTo(fitted.size()));
    if (fitted != geometry())
        setFrame(fitted, false);
    // The frame asked for stays what the next change starts from.
    if (placed)
        m_placedShownFrame = geometry();
}

QRect TAVOWindow::placedFrame() const
{
    return m_placedFrame && geometry() == m_placedShownFrame ? *m_placedFrame : geometry();
}

void TAVOWindow::setPlacedFrame(const QRect& frame)
{
    const QScreen* s = screenOf(frame, this);
    setFrame(s ? fittedOnScreen(frame, decorationMargins(), s->availableGeometry()) : frame, false);
    m_placedFrame = frame;
    m_placedShownFrame = geometry();
}

bool TAVOWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The first exposure after showing: the window manager has put its decoration round the window.
    if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        if (m_keepInsideWhenShown) {
            m_keepInsideWhenShown = false;
            QMetaObject::invokeMethod(this, [this] { keepInsideScreen(); }, Qt::QueuedConnection);
        }
    }
    return QWidget::eventFilter(watched, event);
}
