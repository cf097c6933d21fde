/*
 * Draws a drawer's frame from cached state: the edge setter picks the rounded corners, and one
 * refresh method picks the colours from the palette and the key state. Construction, palette
 * changes, showing and the activation of either window lead to that refresh, which schedules a
 * repaint; painting only reads the stored values. The parent window is a different widget, so its
 * activation is seen through an event filter that moves along when the parent window is replaced.
 */
#include "views/QKDrawerFrameView.h"

#include "controls/QKNSBezierPathAdditions.h"
#include "platform/system/SystemVersion.h"
#include "views/QKAutoresizing.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// White 0.333, the system's dark grey.
QColor darkGrey()
{
    return QColor::fromRgbF(1.0f / 3, 1.0f / 3, 1.0f / 3);
}

QColor white(float level)
{
    return QColor::fromRgbF(level, level, level, 1.0f);
}

bool paletteIsDark(const QWidget* view)
{
    // Lightness runs from 0 to 255, so the test splits it in the middle: a window colour of grey
    // 50 counts as dark, one of grey 236 as light.
    return view->palette().color(QPalette::Window).lightness() < 128;
}

} // namespace

QKDrawerFrameView::QKDrawerFrameView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QKAutoresizing::fillParent(this);
    m_cornerRadius = platform::SystemVersion::isAtLeast(10, 16, 0) ? 11 : 4;
    // The corner mask starts empty; going through the setter fills it in to match the default
    // edge.
    setEdge(2);
    viewDidChangeEffectiveAppearance();
}

QKDrawerFrameView::~QKDrawerFrameView()
{
    // The QPointer is null if the window was destroyed first, so the filter is removed only from a
    // living window.
    if (m_drawerParentWindow)
        m_drawerParentWindow->removeEventFilter(this);
}

void QKDrawerFrameView::setEdge(quint64 edge)
{
    m_edge = edge;
    switch (edge) {
    case 0:
        m_maskedCorners = LowerLeftCorner | UpperLeftCorner;
        break;
    case 1:
        m_maskedCorners = LowerLeftCorner | LowerRightCorner;
        break;
    case 2:
        m_maskedCorners = LowerRightCorner | UpperRightCorner;
        break;
    case 3:
        m_maskedCorners = UpperLeftCorner | UpperRightCorner;
        break;
    default:
        // The corners stay as they were, so there is nothing to repaint.
        return;
    }
    update();
}

void QKDrawerFrameView::setDrawerParentWindow(QWidget* window)
{
    // The old window must lose the filter before the pointer is overwritten, or its events would
    // go on arriving here.
    if (m_drawerParentWindow)
        m_drawerParentWindow->removeEventFilter(this);
    m_drawerParentWindow = window;
    if (window)
        window->installEventFilter(this);
    viewDidChangeEffectiveAppearance();
}

QColor QKDrawerFrameView::backgroundColorFor(bool dark, bool key)
{
    if (dark)
        return white(key ? 0.1f : 0.15f);
    return white(key ? 0.8f : 0.9f);
}

QColor QKDrawerFrameView::borderColorFor(bool dark, bool key)
{
    // In the dark the border ignores the key state; only the fill changes with it.
    if (dark)
        return darkGrey();
    return white(key ? 0.85f : 0.95f);
}

bool QKDrawerFrameView::isKey() const
{
    // A drawer is active together with its parent window.
    return window()->isActiveWindow() || (m_drawerParentWindow && m_drawerParentWindow->isActiveWindow());
}

void QKDrawerFrameView::viewDidChangeEffectiveAppearance()
{
    const bool dark = paletteIsDark(this);
    const bool key = isKey();
    m_backgroundColor = backgroundColorFor(dark, key);
    m_borderColor = borderColorFor(dark, key);
    update();
}

QPainterPath QKDrawerFrameView::framePath() const
{
    // The rounding style names sides with y upwards from the rectangle's top(): the view's top on screen
    // is its minimum y.
    qint32 style = 0;
    // Each side is named when at least one corner on it is rounded. Edge 2 gives MaxXSide,
    // MinYSide and MaxYSide; the missing MinXSide tells the left corners apart.
    if (m_maskedCorners & (LowerLeftCorner | UpperLeftCorner))
        style |= QKNSBezierPathAdditions::MinXSide;
    if (m_maskedCorners & (LowerRightCorner | UpperRightCorner))
        style |= QKNSBezierPathAdditions::MaxXSide;
    if (m_maskedCorners & (UpperLeftCorner | UpperRightCorner))
        style |= QKNSBezierPathAdditions::MinYSide;
    if (m_maskedCorners & (LowerLeftCorner | LowerRightCorner))
        style |= QKNSBezierPathAdditions::MaxYSide;
    // The inset is half of a 0.5 wide pen, so such a stroke stays inside the view: at a width of
    // 200 the path runs from 0.25 to 199.75 and the stroke covers 0 to 200.
    const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    if (platform::SystemVersion::isAtLeast(10, 16, 0))
        return QKNSBezierPathAdditions::bezierPathWithSquircle(bounds, m_cornerRadius, style);
    return QKNSBezierPathAdditions::bezierPathWithRoundedRect(bounds, float(m_cornerRadius), style);
}

void QKDrawerFrameView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath path = framePath();
    painter.fillPath(path, m_backgroundColor);
    // Half a point wide; at least one device pixel, so that it shows on a screen of scale 1.
    painter.setPen(QPen(m_borderColor, std::max(0.5, 1.0 / devicePixelRatioF())));
    painter.drawPath(path);
}

void QKDrawerFrameView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange)
        viewDidChangeEffectiveAppearance();
    QWidget::changeEvent(event);
}

bool QKDrawerFrameView::event(QEvent* event)
{
    switch (event->type()) {
    // A window's activation reaches its child views as these two.
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
    case QEvent::ApplicationPaletteChange:
    case QEvent::Show:
        // Showing counts too, because the view may by then sit in another window than when the
        // colours were last taken.
        viewDidChangeEffectiveAppearance();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool QKDrawerFrameView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_drawerParentWindow
        && (event->type() == QEvent::WindowActivate || event->type() == QEvent::WindowDeactivate))
        viewDidChangeEffectiveAppearance();
    return QWidget::eventFilter(watched, event);
}
