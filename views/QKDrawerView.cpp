/*
 * Ties a drawer's content to its parent window. Notifications about the input block and a change
 * of parent window both lead to one method that compares the parent's sheet with the overlay and
 * adds or deletes the overlay. Keys travel the other way, as copies sent to the parent window,
 * while an event filter on that window triggers redisplay when its activation changes.
 */
#include "views/QKDrawerView.h"

#include "platform/core/NotificationCenter.h"
#include "views/QKAutoresizing.h"
#include "views/QKDrawerOverlayView.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QKeyEvent>
#include <QTimer>

QKDrawerView::QKDrawerView(QWidget* parent) : QWidget(parent)
{
    // A sheet begins and ends on its parent with the block that keeps input from the parent's content.
    m_sheetObservation = platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOInputBlockerDidChangeNotification, nullptr, [this](const platform::Notification&) {
            // The parent lets go of its sheet only after the block has gone: look once it has.
            QTimer::singleShot(0, this, &QKDrawerView::followParentSheet);
        });
}

QKDrawerView::~QKDrawerView()
{
    // The observer's callback captures this view, so it must not outlive it.
    platform::NotificationCenter::defaultCenter().removeObservation(m_sheetObservation);
    if (m_drawerParentWindow)
        m_drawerParentWindow->removeEventFilter(this);
}

void QKDrawerView::setDrawerParentWindow(QWidget* window)
{
    if (m_drawerParentWindow)
        m_drawerParentWindow->removeEventFilter(this);
    m_drawerParentWindow = window;
    if (window)
        window->installEventFilter(this);
    // The new parent may already show a sheet, or the old one's overlay may no longer apply.
    followParentSheet();
}

TAVOWindow* QKDrawerView::attachedSheet() const
{
    // The cast gives null for a missing parent and for one that is not a TAVOWindow; both count as
    // having no sheet.
    const auto* window = qobject_cast<const TAVOWindow*>(m_drawerParentWindow.data());
    return window ? window->attachedSheet() : nullptr;
}

void QKDrawerView::setLayersNeedDisplay()
{
    update();
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        child->update();
}

void QKDrawerView::toggleFullScreen()
{
    // The exclusive or flips the full screen bit alone, so a maximized window is still maximized
    // after entering and leaving.
    if (m_drawerParentWindow)
        m_drawerParentWindow->setWindowState(m_drawerParentWindow->windowState() ^ Qt::WindowFullScreen);
}

void QKDrawerView::windowWillBeginSheet()
{
    auto* overlay = new QKDrawerOverlayView(this);
    m_sheetOverlayView = overlay;
    QKAutoresizing::fillParent(overlay);
    // Stacks the overlay above the existing content; a child created after its parent was shown
    // also stays hidden until shown itself.
    overlay->raise();
    overlay->show();
    setLayersNeedDisplay();
}

void QKDrawerView::windowDidEndSheet()
{
    // Deleting clears the QPointer, which lets the next sheet get a new overlay.
    delete m_sheetOverlayView;
}

void QKDrawerView::followParentSheet()
{
    // Acts only when sheet and overlay disagree, so repeated calls neither stack overlays nor
    // delete twice.
    const bool sheet = attachedSheet() != nullptr;
    if (sheet && !m_sheetOverlayView)
        windowWillBeginSheet();
    else if (!sheet && m_sheetOverlayView)
        windowDidEndSheet();
}

bool QKDrawerView::sendToParentWindow(QKeyEvent* event)
{
    QWidget* parent = m_drawerParentWindow;
    if (!parent)
        return false;
    // A copy keeps the parent's handling from altering the accepted state of the event still being
    // delivered here.
    QKeyEvent copy(event->type(), event->key(), event->modifiers(), event->nativeScanCode(), event->nativeVirtualKey(),
                   event->nativeModifiers(), event->text(), event->isAutoRepeat(), quint16(event->count()));
    // Events start out accepted; without this reset, a key that nobody took could be reported as
    // handled.
    copy.setAccepted(false);
    QCoreApplication::sendEvent(parent, &copy);
    return copy.isAccepted();
}

void QKDrawerView::keyPressEvent(QKeyEvent* event)
{
    if (sendToParentWindow(event))
        event->accept();
    else
        QWidget::keyPressEvent(event);
}

bool QKDrawerView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_drawerParentWindow) {
        switch (event->type()) {
        case QEvent::WindowActivate:
        case QEvent::WindowDeactivate:
            setLayersNeedDisplay();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
