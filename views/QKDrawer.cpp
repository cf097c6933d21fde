/*
 * Places a frameless tool window against one edge of a parent window. The setters, open() and the
 * parent's events, received through an event filter, all lead to attach(), which positions the
 * panel and shows it if the drawer is open and the parent visible.
 */
#include "views/QKDrawer.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

QKDrawer::QKDrawer(QWidget* parentWindow, Edge edge) : QObject(parentWindow), m_parentWindow(parentWindow), m_edge(edge)
{
    m_panel = new QWidget(parentWindow, Qt::Tool | Qt::FramelessWindowHint);
    m_panel->setAttribute(Qt::WA_TranslucentBackground);
    // Opening a drawer leaves the keyboard with the window the user works in.
    m_panel->setAttribute(Qt::WA_ShowWithoutActivating);
    m_panel->setObjectName(QStringLiteral("QKDrawerPanel"));
    auto* layout = new QVBoxLayout(m_panel);
    layout->setContentsMargins(0, 0, 0, 0);
    if (parentWindow)
        parentWindow->installEventFilter(this);
}

QKDrawer::~QKDrawer()
{
    if (m_parentWindow)
        m_parentWindow->removeEventFilter(this);
    // The panel is also a child of the parent window, so it may already be gone; the guarded
    // pointer is then null and the delete does nothing.
    delete m_panel;
}

void QKDrawer::setContentView(QWidget* view)
{
    if (view == m_contentView || !m_panel)
        return;
    // The earlier view is destroyed here, so the return above for the same view also keeps it from
    // being deleted and then used.
    delete m_contentView;
    m_contentView = view;
    if (view)
        m_panel->layout()->addWidget(view);
}

void QKDrawer::setEdge(Edge edge)
{
    m_edge = edge;
    attach();
}

void QKDrawer::setContentSize(QSize size)
{
    m_contentSize = size;
    attach();
}

QRect QKDrawer::attachedFrame() const
{
    if (!m_parentWindow)
        return {};
    // Outside the window manager's frame, along the parent's content.
    const QRect frame = m_parentWindow->frameGeometry();
    // For a parent whose frame spans x 100 to 899, a right drawer starts at 900 and a left one 200
    // wide at -100.
    const QRect content = m_parentWindow->geometry();
    const int w = m_contentSize.width();
    const int h = m_contentSize.height();
    switch (m_edge) {
    case LeftEdge:
        return QRect(frame.left() - w, content.top(), w, content.height());
    case RightEdge:
        return QRect(frame.right() + 1, content.top(), w, content.height());
    case TopEdge:
        return QRect(content.left(), frame.top() - h, content.width(), h);
    case BottomEdge:
    default:
        return QRect(content.left(), frame.bottom() + 1, content.width(), h);
    }
}

void QKDrawer::open()
{
    m_open = true;
    attach();
}

void QKDrawer::close()
{
    m_open = false;
    if (m_panel)
        m_panel->hide();
}

void QKDrawer::toggle()
{
    if (m_open)
        close();
    else
        open();
}

void QKDrawer::attach()
{
    // While closed, the setters only store their values; opening applies them.
    if (!m_open || !m_panel || !m_parentWindow)
        return;
    m_panel->setGeometry(attachedFrame());
    // A drawer opens only beside a window that is on screen; it comes with the parent's next showing.
    if (m_parentWindow->isVisible() && !m_panel->isVisible())
        m_panel->show();
}

bool QKDrawer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_parentWindow) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
            attach();
            break;
        case QEvent::Hide:
            // Hidden with the parent; it comes back when the parent does.
            if (m_panel)
                m_panel->hide();
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}
