#include "controls/QKNSWindowAdditions.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QShortcut>
#include <QStyle>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <atomic>

namespace QKNSWindowAdditions {

namespace {

double measureTitlebarHeight()
{
    QWidget window(nullptr, Qt::Window | Qt::WindowTitleHint);
    window.setAttribute(Qt::WA_DontShowOnScreen, true);
    window.resize(100, 100);
    window.winId(); // a native window, never shown
    double height = 0;
    if (const QWindow* handle = window.windowHandle()) {
        // The frame above the content: unlike a title bar alone, frame height minus content height
        // would also count the lower border that Linux window managers draw.
        height = handle->frameMargins().top();
    }
    if (height <= 0)
        height = window.style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, &window);
    return height;
}

// The windows a shortcut owner lives in; a menu lives where its menu's action does.
void collectWindows(const QObject* owner, QList<const QWidget*>& windows, int depth = 0)
{
    if (!owner || depth > 16)
        return;
    if (const auto* shortcut = qobject_cast<const QShortcut*>(owner)) {
        if (const auto* widget = qobject_cast<const QWidget*>(shortcut->parent()))
            windows.append(widget->window());
        return;
    }
    const auto* action = qobject_cast<const QAction*>(owner);
    if (!action)
        return;
    for (const QObject* object : action->associatedObjects()) {
        if (const auto* menu = qobject_cast<const QMenu*>(object))
            collectWindows(menu->menuAction(), windows, depth + 1);
        else if (const auto* widget = qobject_cast<const QWidget*>(object))
            windows.append(widget->window());
    }
}

class KeyWindowShortcuts : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A refused shortcut is swallowed: its owner never sees the key.
        return event->type() == QEvent::Shortcut && !performKeyEquivalent(watched);
    }
};

QPointer<QObject>& installedFilter()
{
    static QPointer<QObject> filter;
    return filter;
}

void installReplacements()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || installedFilter())
        return;
    auto* filter = new KeyWindowShortcuts(app);
    app->installEventFilter(filter);
    installedFilter() = filter;
}

} // namespace

void load()
{
    if (QCoreApplication::instance()) {
        installReplacements();
        return;
    }
    static bool registered = false;
    if (!registered) {
        qAddPreRoutine(installReplacements);
        registered = true;
    }
}

double defaultTitlebarHeight()
{
    // Negative until measured; measuring makes a window, which only the main thread may.
    static std::atomic<double> measured{-1};
    const double kept = measured.load();
    if (kept >= 0)
        return kept;
    if (!qobject_cast<QApplication*>(qApp) || QThread::currentThread() != qApp->thread())
        return 0;
    measured.store(measureTitlebarHeight());
    return measured.load();
}

double backingScaleFactor(const QWidget* window)
{
    if (!window)
        return 1.0;
    return std::max(1.0, window->devicePixelRatioF());
}

bool performKeyEquivalent(const QObject* shortcutOwner)
{
    QList<const QWidget*> windows;
    collectWindows(shortcutOwner, windows);
    if (windows.isEmpty())
        return true;
    const QWidget* active = QApplication::activeWindow();
    return active && windows.contains(active);
}

} // namespace QKNSWindowAdditions
