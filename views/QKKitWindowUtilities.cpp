/*
 * Places windows and rectangles by comparing them with the geometry of the connected screens, and
 * logs the focus chain by walking up parent widgets. Both placement functions leave the clamping
 * itself to QKConstrainRectToRect.
 */
#include "views/QKKitWindowUtilities.h"

#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void QKConstrainWindowToScreen(QWidget* window)
{
    if (!window)
        return;
    const QRect frame = window->frameGeometry();
    for (QScreen* screen : QGuiApplication::screens()) {
        // Searches by full geometry: if the available area starts at y 25, a frame at y 10 still
        // finds its screen and can be moved down. A top left corner on no screen leaves the window
        // where it is.
        if (!screen->geometry().contains(frame.topLeft()))
            continue;
        const QRectF constrained = QKConstrainRectToRect(QRectF(frame), QRectF(screen->availableGeometry()));
        window->move(constrained.topLeft().toPoint());
        window->update();
        return;
    }
}

QRectF QKRectOnVisibleScreen(QWidget* window, const QRectF& rect)
{
    QScreen* own = window ? window->screen() : nullptr;
    if (own && QRectF(own->availableGeometry()).contains(rect))
        return rect;
    QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (QScreen* screen : QGuiApplication::screens()) {
        const QRectF common = QRectF(screen->availableGeometry()).intersected(rect);
        // An overlap of 100 by 300 gives 30000 and loses to 300 by 300 with 90000. Equal areas
        // keep the earlier screen, and an area of 0 never wins, which leads to the primary screen.
        const qint64 area = qint64(common.width() * common.height());
        if (area > bestArea) {
            best = screen;
            bestArea = area;
        }
    }
    if (!best)
        best = QGuiApplication::primaryScreen();
    return best ? QKConstrainRectToRect(rect, QRectF(best->availableGeometry())) : rect;
}

void QKLogResponderChain()
{
    QWidget* window = QApplication::activeWindow();
    QWidget* responder = window ? window->focusWidget() : nullptr;
    if (!responder)
        responder = window;
    int indent = 0;
    // A window's parent widget is followed as well, so the chain can run on from a dialog into its
    // owner.
    for (; responder; responder = responder->parentWidget(), indent += 4) {
        const QString description = QStringLiteral("<%1: %2>")
                                        .arg(QString::fromLatin1(responder->metaObject()->className()),
                                             QString::asprintf("%p", static_cast<const void*>(responder)));
        const QString title = responder->isWindow() ? responder->windowTitle() : QString();
        if (!title.isEmpty())
            QKLog(QStringLiteral("%@%@ (%@)"), QString(indent, u' '), description, title);
        else
            QKLog(QStringLiteral("%@%@"), QString(indent, u' '), description);
    }
}
