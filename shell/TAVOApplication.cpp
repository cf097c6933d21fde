#include "shell/TAVOApplication.h"

#include "shell/QKAppleEventManager.h"
#include "shell/QKAppleEventManagerAdditions.h"
#include "foundation/QKClock.h"
#include "foundation/QKLog.h"
#include "shell/QKSoundPlay.h"
#include "platform/core/Bundle.h"
#include "platform/core/NotificationCenter.h"
#include "views/TAVOWindow.h"

#include <QDateTime>
#include <QMouseEvent>
#include <QUuid>
#include <QWidget>
#include <QWindow>
#include <cstdlib>

namespace {

// The widget that stands for a receiver of a window-system event: a window's widget, or the widget itself.
QWidget* widgetOfReceiver(QObject* receiver)
{
    if (receiver->isWidgetType())
        return static_cast<QWidget*>(receiver);
    if (receiver->isWindowType()) {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == receiver)
                return top;
    }
    return nullptr;
}

bool isUserInputEvent(const QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::Wheel:
        return true;
    case QEvent::MouseMove:
        // Dragged, not merely moved.
        return static_cast<const QMouseEvent*>(event)->buttons() != Qt::NoButton;
    default:
        return false;
    }
}

bool isLeftMouseDown(const QEvent* event)
{
    return (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
           && static_cast<const QMouseEvent*>(event)->button() == Qt::LeftButton;
}

} // namespace

TAVOApplication::TAVOApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(platform::Bundle::main().name());
    setApplicationVersion(platform::Bundle::main().shortVersion());
    // The installed desktop entry is named after the bundle identifier: the desktop finds the program's
    // icon and name for its windows through it.
    setDesktopFileName(platform::Bundle::main().bundleIdentifier());
    m_launchTime = QKClock::absolute().now();
    m_uniqueProcessIdentifier = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_requestUserAttentionType = NSInformationalRequest;
    // Every event the application receives, a quit request above all, passes the kit's event manager.
    QKAppleEventManagerAdditions::sharedAppleEventManager();
}

TAVOApplication::~TAVOApplication()
{
    QKSoundPlayRelease();
}

TAVOApplication* TAVOApplication::shared()
{
    return qobject_cast<TAVOApplication*>(QCoreApplication::instance());
}

QString TAVOApplication::diagnosticsStringForSupport()
{
    const platform::Bundle& bundle = platform::Bundle::main();
    return platform::stringWithFormat(QStringLiteral("Version:  %@ (%@)"), bundle.shortVersion(), bundle.bundleVersion());
}

void TAVOApplication::load()
{
    QKLog(QStringLiteral("%@"), diagnosticsStringForSupport());
    // Seconds of the platform's absolute time (from 2001-01-01), fraction dropped.
    srandom(unsigned(QDateTime::currentSecsSinceEpoch() - 978307200));
}

bool TAVOApplication::notify(QObject* receiver, QEvent* event)
{
    // Only events from the window system pass the dispatch below, each once: the window receives them
    // first and forwards them to its widgets from inside this call.
    if (!event->spontaneous() || !receiver
        || !(receiver->isWindowType() || (receiver->isWidgetType() && m_inputDepth == 0)))
        return QApplication::notify(receiver, event);
    if (!dispatchInput(receiver, event))
        return true;
    ++m_inputDepth;
    const bool handled = QApplication::notify(receiver, event);
    --m_inputDepth;
    return handled;
}

bool TAVOApplication::dispatchInput(QObject* receiver, QEvent* event)
{
    const bool leftDown = isLeftMouseDown(event);
    if (leftDown) {
        platform::NotificationCenter::defaultCenter().post(TAVOApplicationMouseDownNotification, this);
        QWidget* widget = widgetOfReceiver(receiver);
        auto* window = widget ? qobject_cast<TAVOWindow*>(widget->window()) : nullptr;
        TAVOWindow* sheet = window ? window->attachedSheet() : nullptr;
        if (sheet && usesCustomSheets()) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || !sheet->isAncestorOf(focus)) {
                window->activateWindow();
                sheet->setFocus(Qt::MouseFocusReason);
                sheet->raise();
            }
        }
    }
    if ((leftDown || event->type() == QEvent::Enter) && !m_sheets.isEmpty()) {
        // The top 12 points of a sheet that slid in by hand take no clicks and no enters. A leave from
        // there goes on as it is, not moved out of the band first: a leave carries no position here, and
        // each view the pointer leaves gets its hover leave at (-1, -1), outside every view, so none of
        // them can take the pointer for still inside.
        QWidget* widget = widgetOfReceiver(receiver);
        const auto* mouse = event->type() == QEvent::Enter ? nullptr : static_cast<const QMouseEvent*>(event);
        const QPointF position =
            mouse ? mouse->position() : static_cast<const QEnterEvent*>(event)->position();
        for (const QPointer<TAVOWindow>& sheet : std::as_const(m_sheets)) {
            if (!sheet || !widget || !(sheet == widget || sheet->isAncestorOf(widget) || widget->isAncestorOf(sheet)))
                continue;
            const QPoint inSheet = sheet->mapFromGlobal(widget->mapToGlobal(position.toPoint()));
            if (sheet->rect().contains(inSheet) && inSheet.y() <= 12)
                return false;
        }
    }
    if (isUserInputEvent(event))
        platform::NotificationCenter::defaultCenter().post(TAVOApplicationUserInputNotification, this);
    m_lastEventTimestamp = QKClock::absolute().now();
    return true;
}

void TAVOApplication::terminate(QObject* sender)
{
    Q_UNUSED(sender);
    const QList<QWidget*> documentWindows = QKAppleEventManagerAdditions::sharedAppleEventManager()->documentWindows();
    if (!documentWindows.isEmpty())
        QKAppleEventManager::endEditingInWindow(documentWindows.first());
    platform::NotificationCenter::defaultCenter().post(QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate,
                                                       this);
    QCoreApplication::quit();
}

qint64 TAVOApplication::requestUserAttention(quint64 requestType)
{
    static const char* const function = "-[TAVOApplication requestUserAttention:]";
    const quint64 inForce = m_requestUserAttentionType;
    std::optional<quint64> type;
    if (requestType == TAVOUserAttentionInformational)
        type = NSInformationalRequest;
    else if (requestType == TAVOUserAttentionCritical)
        type = NSCriticalRequest;
    else if (inForce == TAVOUserAttentionAsRequested)
        type = requestType == TAVOUserAttentionNone ? std::nullopt : std::optional<quint64>(requestType);
    else if (inForce == TAVOUserAttentionNone)
        type = std::nullopt;
    else if (inForce == TAVOUserAttentionInformational || inForce == NSInformationalRequest)
        type = NSInformationalRequest;
    else if (inForce == TAVOUserAttentionCritical || inForce == NSCriticalRequest)
        type = NSCriticalRequest;
    else
        type = requestType;
    if (!type) {
        QKLog(QStringLiteral("%s:  returning without requesting user attention"), function);
        return 0;
    }
    QKLog(QStringLiteral("%s:  theRequestType:  %llu"), function, *type);
    // Critical requests last until the user comes; informational ones mark the window briefly.
    QWidget* window = activeWindow();
    if (!window)
        for (QWidget* top : topLevelWidgets())
            if (top->isVisible()) {
                window = top;
                break;
            }
    if (window)
        QApplication::alert(window, *type == NSCriticalRequest ? 0 : 2000);
    return m_nextAttentionRequest++;
}

bool TAVOApplication::event(QEvent* event)
{
    const bool handled = QApplication::event(event);
    if (event->type() == QEvent::ApplicationPaletteChange)
        platform::NotificationCenter::defaultCenter().post(TAVOApplicationEffectiveAppearanceDidChange, this);
    return handled;
}
