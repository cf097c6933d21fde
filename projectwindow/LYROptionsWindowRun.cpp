/*
 * Blocks the caller in a nested event loop while the option window is up, and hands back the code
 * given to stop(). The event filter stays installed between runs but acts only while m_loop is
 * set.
 */
#include "projectwindow/LYROptionsWindowRun.h"

#include "views/TAVOWindow.h"

#include <QEvent>
#include <QEventLoop>
#include <QStyle>

LYROptionsWindowRun::LYROptionsWindowRun(TAVOWindow* window, QObject* parent) : QObject(parent), m_window(window)
{
    m_window->installEventFilter(this);
}

int LYROptionsWindowRun::run(QWidget* parent, QWidget* firstResponder)
{
    m_window->adjustSize();
    if (parent)
        m_window->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, m_window->size(), parent->window()->geometry()));
    else
        m_window->center();
    m_code = 0;
    QEventLoop loop;
    m_loop = &loop;
    m_window->makeKeyAndOrderFront();
    m_window->makeFirstResponder(firstResponder);
    loop.exec();
    // Cleared before the window is ordered out, so a close event arriving then can neither change
    // the code nor touch the finished loop.
    m_loop = nullptr;
    m_window->orderOut();
    return m_code;
}

void LYROptionsWindowRun::stop(int code)
{
    m_code = code;
    if (m_loop)
        m_loop->quit();
}

bool LYROptionsWindowRun::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && m_loop && event->type() == QEvent::Close)
        stop(0);
    return QObject::eventFilter(watched, event);
}
