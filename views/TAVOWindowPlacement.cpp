// Where a TAVOWindow stands on its screen: frames fitted into the screen's free area, the decoration
// the window manager draws, and the frame the program's own changes start from.
#include "views/TAVOWindow_p.h"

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

QMargins TAVOWindow::ownDecoration() const
{
    const QWindow* handle = windowHandle();
    return handle ? handle->frameMargins() : QMargins();
}

QMargins TAVOWindow::decorationMargins() const
{
    if (windowFlags() & Qt::FramelessWindowHint)
        return {};
    if (const QMargins own = ownDecoration(); !own.isNull())
        return own;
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
        m_private->keepInsideWhenShown = true;
    const QScreen* s = screenOf(geometry(), this);
    if (!s)
        return;
    const bool placed = m_private->placedFrame && geometry() == m_private->placedShownFrame;
    const QRect fitted = fittedOnScreen(geometry(), decorationMargins(), s->availableGeometry());
    if (minimumWidth() > fitted.width() || minimumHeight() > fitted.height())
        setMinimumSize(minimumSize().boundedTo(fitted.size()));
    if (fitted != geometry())
        setFrame(fitted, false);
    // The frame asked for stays what the next change starts from.
    if (placed)
        m_private->placedShownFrame = geometry();
    // Fitted without the window's own frame: it is fitted again once that is known.
    const bool framed = !(windowFlags() & Qt::FramelessWindowHint);
    if (isVisible() && framed && ownDecoration().isNull()) {
        m_private->awaitingOwnFrame = geometry();
        windowHandle()->installEventFilter(this);
    } else {
        m_private->awaitingOwnFrame.reset();
        if (!m_private->keepInsideWhenShown)
            stopWatchingWindowSystem();
    }
}

void TAVOWindow::checkForOwnFrame()
{
    const QMargins frame = ownDecoration();
    if (!m_private->awaitingOwnFrame || frame.isNull())
        return;
    // A window manager that frames a mapped window pushes it down and right by at most the frame's edges
    // (and a point of rounding); a window that moved any other way was moved by the user, and stays.
    const QPoint pushed = geometry().topLeft() - m_private->awaitingOwnFrame->topLeft();
    m_private->awaitingOwnFrame.reset();
    if (pushed.x() >= 0 && pushed.y() >= 0 && pushed.x() <= frame.left() + 1 && pushed.y() <= frame.top() + 1)
        keepInsideScreen();
    else
        stopWatchingWindowSystem();
}

void TAVOWindow::rememberPlaceAwaitingOwnFrame()
{
    if (m_private->awaitingOwnFrame)
        m_private->awaitingOwnFrame = geometry();
}

void TAVOWindow::stopWatchingWindowSystem()
{
    if (QWindow* handle = windowHandle())
        handle->removeEventFilter(this);
}

QRect TAVOWindow::placedFrame() const
{
    return m_private->placedFrame && geometry() == m_private->placedShownFrame ? *m_private->placedFrame : geometry();
}

void TAVOWindow::setPlacedFrame(const QRect& frame)
{
    const QScreen* s = screenOf(frame, this);
    setFrame(s ? fittedOnScreen(frame, decorationMargins(), s->availableGeometry()) : frame, false);
    m_private->placedFrame = frame;
    m_private->placedShownFrame = geometry();
}

bool TAVOWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != windowHandle())
        return QWidget::eventFilter(watched, event);
    const QEvent::Type type = event->type();
    // The checks run once the window has taken in what the window system reported.
    if (type == QEvent::Expose && windowHandle()->isExposed() && m_private->keepInsideWhenShown) {
        // The first exposure after showing: most window managers have put their frame round the window.
        m_private->keepInsideWhenShown = false;
        QMetaObject::invokeMethod(this, [this] { keepInsideScreen(); }, Qt::QueuedConnection);
    } else if (m_private->awaitingOwnFrame && (type == QEvent::Expose || type == QEvent::Move || type == QEvent::Resize)) {
        QMetaObject::invokeMethod(this, [this] { checkForOwnFrame(); }, Qt::QueuedConnection);
    }
    return QWidget::eventFilter(watched, event);
}
