#include "controls/QKPopoverButton.h"

#include "controls/QKKitImages.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScreen>

QKPopoverButton::QKPopoverButton(QWidget* parent) : TAVOButton(parent) {}

QKPopoverButton::~QKPopoverButton() = default;

QImage QKPopoverButton::popoverIndicatorImage()
{
    return QKKitImageNamed(QStringLiteral("popoverindicator"));
}

void QKPopoverButton::setPopover(QWidget* content)
{
    if (m_popover == content)
        return;
    if (m_popover)
        m_popover->hide();
    m_popover = content;
    if (content) {
        // A popup window of the button's: it closes by the platform's rules, on a click elsewhere or Escape.
        content->setParent(this, Qt::Popup);
        content->hide();
    }
}

void QKPopoverButton::showPopover()
{
    if (!m_popover)
        return;
    // Polished first, so that the size it is placed by is the size it shows with.
    m_popover->ensurePolished();
    m_popover->adjustSize();
    const QSize size = m_popover->size();
    const QPoint centre = mapToGlobal(QPoint(width() / 2, 0));
    QPoint origin(centre.x() - size.width() / 2, centre.y() - size.height());
    const QScreen* screen = this->screen();
    const QRect visible = screen ? screen->availableGeometry() : QRect();
    // The edge above the button is preferred; without room there, the one below.
    if (visible.isValid() && origin.y() < visible.top())
        origin.setY(mapToGlobal(QPoint(0, height())).y());
    if (visible.isValid())
        origin.setX(std::clamp(origin.x(), visible.left(), std::max(visible.left(), visible.right() - size.width())));
    // The content's own rectangle, whatever frame the window system puts around it.
    m_popover->setGeometry(QRect(origin, size));
    m_popover->show();
}

void QKPopoverButton::keyPressEvent(QKeyEvent* event)
{
    const QString characters = event->text();
    if (characters == QLatin1String(" ") || event->key() == Qt::Key_Down) {
        showPopover();
        return;
    }
    TAVOButton::keyPressEvent(event);
}

void QKPopoverButton::mousePressEvent(QMouseEvent* event)
{
    if (!isEnabled() || event->button() != Qt::LeftButton || !hitButton(event->position().toPoint()))
        return;
    // The press is the button's own: no tracking of the platform's, the release comes as its own event.
    m_mouseIsDown = true;
    setDown(true);
    if (!rect().contains(mapFromGlobal(QCursor::pos())) && !rect().contains(event->position().toPoint()))
        setImage(popoverIndicatorImage());
}

void QKPopoverButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!isEnabled() || !m_mouseIsDown)
        return;
    setDown(false);
    m_mouseIsDown = false;
    if (rect().contains(event->position().toPoint()))
        showPopover();
    else
        setImage(popoverIndicatorImage());
    TAVOButton::mouseReleaseEvent(event);
}
