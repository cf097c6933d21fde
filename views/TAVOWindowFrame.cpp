// Frame changes, centring, showing and the emulated sheets of TAVOWindow.
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow_p.h"

#include <QEventLoop>
#include <QGuiApplication>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QVariantAnimation>
#include <QWindow>

namespace {

// The layer between a window's content and its sheet: it takes every click on the content and draws
// what lies around the sheet.
class SheetLayer : public QWidget {
public:
    explicit SheetLayer(TAVOWindow* parent) : QWidget(parent), m_window(parent)
    {
        setAttribute(Qt::WA_NoMousePropagation);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const TAVOWindow* sheet = m_window->attachedSheet();
        TAVOWindow::drawSheetSurroundings(painter, rect(), sheet && sheet->isVisible() ? sheet->geometry() : QRect(), palette());
    }
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void mouseMoveEvent(QMouseEvent* event) override { event->accept(); }

private:
    TAVOWindow* m_window;
};

// Runs the animation to its end while events are handled; the window going away ends the wait.
void waitForAnimation(QVariantAnimation& animation, QObject* window)
{
    QEventLoop loop;
    QObject::connect(&animation, &QVariantAnimation::finished, &loop, &QEventLoop::quit);
    QObject::connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    animation.start();
    loop.exec();
}

} // namespace

void TAVOWindow::setFrame(const QRect& proposed, bool display)
{
    Q_UNUSED(display); // the window is always redisplayed
    QRect frame = proposed;
    if (m_delegate)
        if (const std::optional<QRect> answer = m_delegate->windowShouldChangeFrame(this, frame))
            frame = *answer;
    if (frame.size() != size())
        updateBackgroundColorForSize(frame.size());
    frame = m_isSheet ? constrainFrameToParentWindowLikeASheet(frame) : keptOnItsScreen(frame);
    setGeometry(frame);
    update();
    placeAttachedSheet();
    rememberPlaceAwaitingOwnFrame();
}

void TAVOWindow::setFrame(const QRect& proposed, bool display, bool animate)
{
    Q_UNUSED(display); // the window is always redisplayed
    const QRect frame = m_isSheet ? constrainFrameToParentWindowLikeASheet(proposed) : keptOnItsScreen(proposed);
    if (animate && isVisible() && frame != geometry()) {
        QPointer<TAVOWindow> guard(this);
        QVariantAnimation steps;
        steps.setStartValue(geometry());
        steps.setEndValue(frame);
        steps.setDuration(200);
        QObject::connect(&steps, &QVariantAnimation::valueChanged, this, [guard](const QVariant& value) {
            if (guard)
                guard->setGeometry(value.toRect());
        });
        waitForAnimation(steps, this);
        if (!guard)
            return;
    }
    if (frame.size() != size())
        updateBackgroundColorForSize(frame.size());
    setGeometry(frame);
    update();
    placeAttachedSheet();
    rememberPlaceAwaitingOwnFrame();
}

QRect TAVOWindow::keptOnScreen(const QRect& frame, const QMargins& decoration, const QRect& visible)
{
    QRect outer = frame.marginsAdded(decoration);
    if (outer.right() > visible.right())
        outer.moveRight(visible.right());
    if (outer.bottom() > visible.bottom())
        outer.moveBottom(visible.bottom());
    if (outer.left() < visible.left())
        outer.moveLeft(visible.left());
    if (outer.top() < visible.top())
        outer.moveTop(visible.top());
    return outer.marginsRemoved(decoration);
}

// Only a change of size is kept on the screen: a window the user put partly off it stays there
// (keepInsideScreen() brings a restored one in), but one that grows past an edge would hide its title
// bar or its buttons.
QRect TAVOWindow::keptOnItsScreen(const QRect& frame) const
{
    if (!isWindow() || frame.size() == size())
        return frame;
    return placedOnItsScreen(frame);
}

QRect TAVOWindow::placedOnItsScreen(const QRect& frame) const
{
    const QScreen* s = QGuiApplication::screenAt(geometry().center());
    if (!s)
        s = screen();
    if (!s)
        return frame;
    const QWindow* handle = windowHandle();
    return keptOnScreen(frame, handle ? handle->frameMargins() : QMargins(), s->availableGeometry());
}

bool TAVOWindow::restoreSavedOrigin(const QPoint& origin)
{
    if (!QGuiApplication::screenAt(origin))
        return false;
    setFrame(QRect(origin, size()), false);
    return true;
}

void TAVOWindow::center()
{
    QScreen* s = screen();
    if (!s)
        return;
    const QRect available = s->availableGeometry();
    QRect frame = geometry();
    frame.moveCenter(available.center());
    setFrame(frame, false);
}

void TAVOWindow::centerForReal()
{
    center();
    QScreen* s = screen();
    if (!s)
        return;
    const QRect frame = centeredForRealFrame(geometry(), s->geometry(), s->availableGeometry());
    if (frame != geometry())
        setFrame(frame, false);
}

QRect TAVOWindow::centeredForRealFrame(const QRect& centered, const QRect& screen, const QRect& visible)
{
    // A panel at the side takes d of the width; with room to spare, centre on the whole width.
    const int d = screen.width() - visible.width();
    if (d == 0 || visible.width() < 2 * d + centered.width())
        return centered;
    QRect frame = centered;
    frame.moveLeft(int((screen.width() - frame.width()) * 0.5 + screen.x()));
    return frame;
}

void TAVOWindow::makeKeyAndOrderFront()
{
    show();
    raise();
    if (m_canBecomeKeyWindow)
        activateWindow();
}

void TAVOWindow::orderOut()
{
    hide();
}

namespace {

// Steps the window's opacity from 0 to 1 over the duration, handling events meanwhile.
void runOpacityRamp(QWidget* window, int milliseconds)
{
    QPointer<QWidget> guard(window);
    QVariantAnimation ramp;
    ramp.setStartValue(0.0);
    ramp.setEndValue(1.0);
    ramp.setDuration(milliseconds);
    QObject::connect(&ramp, &QVariantAnimation::valueChanged, window, [guard](const QVariant& value) {
        if (guard)
            guard->setWindowOpacity(value.toDouble());
    });
    waitForAnimation(ramp, window);
    if (guard)
        guard->setWindowOpacity(1.0);
}

} // namespace

void TAVOWindow::fadeMakeKeyAndOrderFront(QWidget* window)
{
    window->setWindowOpacity(0.0);
    window->show();
    window->raise();
    if (const auto* own = qobject_cast<TAVOWindow*>(window); !own || own->canBecomeKeyWindow())
        window->activateWindow();
    runOpacityRamp(window, 70);
}

void TAVOWindow::fadeOrderOut(QWidget* window)
{
    window->setWindowOpacity(0.0);
    window->hide();
    runOpacityRamp(window, 100);
}

QList<TAVOWindow*> TAVOWindow::sheets() const
{
    if (m_attachedSheet)
        return {m_attachedSheet.data()};
    return {};
}

TAVOWindow* TAVOWindow::sheetParent() const
{
    if (!m_isSheet || isWindow())
        return nullptr;
    return qobject_cast<TAVOWindow*>(parentWidget());
}

QRect TAVOWindow::constrainFrameToParentWindowLikeASheet(const QRect& frame) const
{
    const QWidget* parent = isWindow() ? nullptr : parentWidget();
    if (!parent)
        return frame;
    // Inside the parent the title bar lies above the content: the sheet's top is the content's top.
    return QRect(QPoint(int((parent->width() - frame.width()) * 0.5), sheetTopIn(parent)), frame.size());
}

int TAVOWindow::sheetTopIn(const QWidget* window)
{
    const QLayout* layout = window ? window->layout() : nullptr;
    const QWidget* bar = layout ? layout->menuBar() : nullptr;
    return bar && bar->isVisible() ? bar->geometry().bottom() + 1 : 0;
}

void TAVOWindow::drawSheetSurroundings(QPainter& painter, const QRect& content, const QRect& sheet, const QPalette& palette)
{
    QColor shade = palette.color(QPalette::Shadow);
    shade.setAlpha(48);
    painter.fillRect(content, shade);
    if (sheet.isEmpty())
        return;
    constexpr int kShadow = 10;
    for (int i = kShadow; i >= 1; --i) {
        QColor ring = palette.color(QPalette::Shadow);
        ring.setAlpha(60 * (kShadow - i + 1) / (kShadow * kShadow));
        painter.fillRect(sheet.adjusted(-i, 0, i, i), ring);
    }
    painter.setPen(palette.color(QPalette::Dark));
    painter.drawRect(sheet.adjusted(-1, -1, 0, 0));
}

QSize TAVOWindow::sheetRoom() const
{
    const QSize largest = isWindow() ? maximumSize().boundedTo(largestContentSizeOnScreen()).expandedTo(size()) : size();
    return QSize(largest.width(), std::max(0, largest.height() - sheetTopIn(this)));
}

void TAVOWindow::prepareForSheetness()
{
    if (m_isSheet)
        return;
    const QSize content = size();
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    resize(content);
    setWindowOpacity(1.0);
    hide();
    m_isSheet = true;
}

void TAVOWindow::QKsetAttachedSheet(TAVOWindow* sheet)
{
    if (sheet && !m_attachedSheet)
        rememberFocusBeforeSheet(sheet);
    if (m_attachedSheet && m_attachedSheet != sheet) {
        TAVOWindow* old = m_attachedSheet;
        const QSize oldSize = old->size();
        // This window remembers its focus child even when inactive; a sheet that leaves must take that
        // memory with it, or deleting the sheet later leaves the window pointing at freed memory.
        if (QWidget* focus = focusWidget(); focus && (focus == old || old->isAncestorOf(focus)))
            focus->clearFocus();
        old->hide();
        old->setParent(nullptr, Qt::Window | Qt::FramelessWindowHint);
        old->resize(oldSize);
    }
    if (!sheet) {
        forgetAttachedSheet();
        restoreFocusAfterSheet();
        return;
    }
    if (m_private->sheetBlock) {
        TAVOInputBlocker::unblock(m_private->sheetBlock);
        m_private->sheetBlock = 0;
    }
    if (!m_private->sheetLayer)
        m_private->sheetLayer = new SheetLayer(this);
    m_private->sheetLayer->setGeometry(rect());
    m_private->sheetLayer->show();
    m_private->sheetLayer->raise();
    if (sheet->parentWidget() != this) {
        const QSize sheetSize = sheet->size();
        // A window once shown keeps its native window through a change of flags (as becoming a sheet
        // makes): inside this window the sheet must have none, or what it paints of its own is flushed to
        // that hidden window and its margins show this window's old pixels.
        if (sheet->isWindow() && sheet->windowHandle())
            sheet->destroy();
        sheet->setParent(this, Qt::Widget);
        sheet->resize(sheetSize);
    }
    m_attachedSheet = sheet;
    m_private->sheetBlock = TAVOInputBlocker::block(this, sheet);
    placeAttachedSheet();
    sheet->show();
    sheet->raise();
}

void TAVOWindow::forgetAttachedSheet()
{
    if (m_private->sheetBlock) {
        TAVOInputBlocker::unblock(m_private->sheetBlock);
        m_private->sheetBlock = 0;
    }
    m_attachedSheet = nullptr;
    delete m_private->sheetLayer;
}

void TAVOWindow::placeAttachedSheet()
{
    if (m_private->sheetLayer) {
        m_private->sheetLayer->setGeometry(rect());
        m_private->sheetLayer->update();
    }
    if (m_attachedSheet)
        m_attachedSheet->setFrame(m_attachedSheet->constrainFrameToParentWindowLikeASheet(m_attachedSheet->geometry()),
                                  false);
}
