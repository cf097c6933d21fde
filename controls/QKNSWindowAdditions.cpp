#include "controls/QKNSWindowAdditions.h"

#include <QApplication>
#include <QStyle>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <optional>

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

} // namespace

double defaultTitlebarHeight()
{
    // Main thread only, so a plain static is enough.
    static std::optional<double> measured;
    if (!qobject_cast<QApplication*>(qApp) || QThread::currentThread() != qApp->thread())
        return 0;
    if (!measured)
        measured = measureTitlebarHeight();
    return *measured;
}

} // namespace QKNSWindowAdditions
