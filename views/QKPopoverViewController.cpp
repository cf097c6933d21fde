/*
 * An event filter on the view turns each of its Show events into a fresh copy of the colour to the
 * frame, so a view moved to another parent while hidden is matched again.
 */
#include "views/QKPopoverViewController.h"

#include "platform/system/SystemVersion.h"

#include <QEvent>
#include <QWidget>

QKPopoverViewController::QKPopoverViewController(QObject* parent) : QObject(parent) {}

void QKPopoverViewController::setView(QWidget* view)
{
    if (m_view)
        m_view->removeEventFilter(this);
    m_view = view;
    if (view)
        view->installEventFilter(this);
}

void QKPopoverViewController::viewWillAppear()
{
    // The QPointer is null once the view is destroyed, so nothing is done then.
    if (!m_view || !platform::SystemVersion::isAtLeast(10, 14, 0))
        return;
    QWidget* frame = m_view->isWindow() ? m_view.data() : m_view->parentWidget();
    if (!frame)
        return;
    QPalette palette = frame->palette();
    palette.setColor(QPalette::Window, m_view->palette().color(QPalette::Window));
    frame->setPalette(palette);
    frame->setAutoFillBackground(true);
}

bool QKPopoverViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view && event->type() == QEvent::Show)
        viewWillAppear();
    return QObject::eventFilter(watched, event);
}
