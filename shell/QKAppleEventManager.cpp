#include "shell/QKAppleEventManager.h"
#include "shell/QKAppleEventManagerAdditions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

QKAppleEventManager::QKAppleEventManager() = default;

void QKAppleEventManager::setDocumentWindowsProvider(DocumentWindowsProvider provider)
{
    m_documentWindows = std::move(provider);
}

bool QKAppleEventManager::dispatchRawAppleEvent(QObject* receiver, QEvent* event)
{
    Q_UNUSED(receiver);
    if (event && event->type() == QEvent::Quit && m_documentWindows) {
        // Guarded pointers: committing an edit may close a window of another document.
        QList<QPointer<QWidget>> windows;
        for (QWidget* w : m_documentWindows())
            windows.append(w);
        for (const QPointer<QWidget>& w : std::as_const(windows))
            endEditingInWindow(w);
    }
    return false;
}

void QKAppleEventManager::endEditingInWindow(QWidget* window)
{
    if (!window)
        return;
    QWidget* top = window->window();
    QWidget* focus = top->focusWidget();
    if (!focus || focus == top)
        return;
    // Moving the focus to the window sends the focus-out that makes line edits and item editors commit.
    // A window that is not active has already committed on deactivation; it only forgets its focus child.
    top->setFocus(Qt::OtherFocusReason);
}

bool QKAppleEventManager::eventFilter(QObject* watched, QEvent* event)
{
    if (dispatchRawAppleEvent(watched, event))
        return true;
    return QObject::eventFilter(watched, event);
}

namespace QKAppleEventManagerAdditions {

QKAppleEventManager* sharedAppleEventManager()
{
    // Never destroyed: it lives as long as the process, after the application object too.
    static QKAppleEventManager* const manager = new QKAppleEventManager;
    static QCoreApplication* installedOn = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (app && app != installedOn) {
        app->installEventFilter(manager);
        installedOn = app;
    }
    return manager;
}

} // namespace QKAppleEventManagerAdditions
