/*
 * Paints a push button through a style option adjusted for border and pressed image, either
 * straight onto the widget or, when dimmed, through an off-screen image. event() prepares a form's
 * image at polish time, lets the delegate veto the shortcut and repaints on hover and window
 * activation. A toggle leads to reorderForState(), which restacks the button among its siblings;
 * mouseReleaseEvent() may then hand the focus to the widget that lay behind it.
 */
#include "controls/TAVOButton.h"

#include "controls/TAVONSViewAdditions.h"

#include <QKeyEvent>
#include <QPainter>
#include <QShortcutEvent>
#include <QStyleOptionButton>
#include <QStylePainter>

// The mouse decides only when the border-on-hover switch is on and full intensity is off. Full
// intensity is on by default, so the first switch alone changes nothing.
bool TAVOButtonCell::drawsBorder(bool mouseInside) const
{
    // At full intensity the face is drawn as if the border always showed.
    if (!m_showsBorderOnlyWhileMouseInside || m_drawsFullIntensity)
        return true;
    return mouseInside;
}

TAVOButton::TAVOButton(QWidget* parent) : QPushButton(parent)
{
    setUp();
}

TAVOButton::TAVOButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    setUp();
}

void TAVOButton::setUp()
{
    // Without this attribute Qt sends no HoverEnter and HoverLeave, on which event() relies for
    // repainting the border.
    setAttribute(Qt::WA_Hover);
    // Every state change, by click, key or code.
    connect(this, &QAbstractButton::toggled, this, &TAVOButton::reorderForState);
}

TAVOButton::~TAVOButton() = default;

void TAVOButton::setDimsInBackground(bool dims)
{
    m_dimsInBackground = dims;
    update();
}

bool TAVOButton::drawsDimmed() const
{
    // A disabled button is drawn greyed by the style already; one outside any window has no key state.
    const QWidget* top = window();
    // window() returns the widget itself when it has no parent window, hence the comparison with
    // this.
    return m_dimsInBackground && isEnabled() && top != this && !top->isActiveWindow();
}

void TAVOButton::setShowsBorderOnlyWhileMouseInside(bool shows)
{
    m_cell.setShowsBorderOnlyWhileMouseInside(shows);
    update();
}

void TAVOButton::setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside(bool draws)
{
    m_cell.setDrawsFullIntensityWhenShowsBorderOnlyWhileMouseInside(draws);
    update();
}

// --- Images -----------------------------------------------------------------------------------------------

QImage TAVOButton::darkenedImage(const QImage& image)
{
    if (image.isNull())
        return QImage();
    // The conversion yields a separate image in a format with alpha that QPainter can draw on; the
    // caller's image stays as it was.
    QImage darker = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&darker);
    // Source-atop keeps the image's own transparency: each visible pixel keeps 80 % of its colour.
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // Black at alpha 0.2 turns an opaque channel value of 200 into 160. The rect is in
    // device-independent units because the painter applies the image's pixel ratio.
    painter.fillRect(QRectF(QPointF(0, 0), darker.deviceIndependentSize()), QColor::fromRgbF(0, 0, 0, 0.2f));
    return darker;
}

void TAVOButton::setImage(const QImage& image)
{
    // Set even for a null image, so that a later polish does not derive images from the icon.
    m_imageTaken = true;
    m_image = image;
    m_alternateImage = darkenedImage(image);
    setIcon(image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)));
    if (!image.isNull())
        setIconSize(image.deviceIndependentSize().toSize());
}

void TAVOButton::takeImageFromForm()
{
    // A form's image-only button gets its pressed image once, unless it has one already.
    if (m_imageTaken)
        return;
    // Set before the checks below, so only the first polish counts, even if it finds nothing to
    // take.
    m_imageTaken = true;
    if (!text().isEmpty() || icon().isNull() || !m_alternateImage.isNull())
        return;
    m_image = icon().pixmap(iconSize()).toImage();
    m_alternateImage = darkenedImage(m_image);
}

// --- Drawing ----------------------------------------------------------------------------------------------

void TAVOButton::drawButton(QPainter& painter)
{
    QStyleOptionButton option;
    initStyleOption(&option);
    if (!m_cell.drawsBorder(underMouse()))
        option.features |= QStyleOptionButton::Flat;
    // Only this drawing's option gets the darkened icon; the button's own icon() is untouched.
    if (isDown() && !m_alternateImage.isNull())
        option.icon = QIcon(QPixmap::fromImage(m_alternateImage));
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
}

void TAVOButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (!drawsDimmed()) {
        drawButton(painter);
        return;
    }
    // The whole face at once at 70 %, so that text over the bezel is not dimmed twice.
    const qreal ratio = devicePixelRatioF();
    // The image is allocated in device pixels: a 100 x 30 button at ratio 2 gets 200 x 60. Setting
    // the ratio next lets drawButton() keep using widget coordinates.
    QImage face(size() * ratio, QImage::Format_ARGB32_Premultiplied);
    face.setDevicePixelRatio(ratio);
    face.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the face is drawn onto the widget.
        QPainter offscreen(&face);
        drawButton(offscreen);
    }
    painter.setOpacity(kBackgroundOpacity);
    painter.drawImage(QPointF(0, 0), face);
}

bool TAVOButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Polish:
        takeImageFromForm();
        break;
    case QEvent::Shortcut: {
        const auto* shortcut = static_cast<QShortcutEvent*>(event);
        // Only the first combination of the shortcut's sequence is shown to the delegate.
        const QKeyCombination combination = shortcut->key()[0];
        QKeyEvent key(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
        // Returning true here consumes the shortcut without reaching QPushButton, so no click
        // follows.
        if (m_delegate && !m_delegate->buttonShouldPerformKeyEquivalent(this, &key))
            return true;
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
        if (m_cell.showsBorderOnlyWhileMouseInside())
            update();
        break;
    case QEvent::WindowActivate:
    case QEvent::WindowDeactivate:
        // The window's key state decides the dimming.
        update();
        break;
    default:
        break;
    }
    return QPushButton::event(event);
}

bool TAVOButton::performKeyEquivalent(QKeyEvent* event)
{
    if (!event || event->type() == QEvent::KeyRelease)
        return false;
    // The delegate is asked before the key is compared, so it also hears of keys that are not this
    // button's shortcut.
    if (m_delegate && !m_delegate->buttonShouldPerformKeyEquivalent(this, event))
        return false;
    // The event yields a one-combination sequence, so a shortcut of several successive
    // combinations never matches here.
    if (!isEnabled() || shortcut().isEmpty() || QKeySequence(event->keyCombination()) != shortcut())
        return false;
    // The button goes down now and is released by a timer, so true is returned before the click
    // has happened.
    animateClick();
    return true;
}

// --- State and stacking -----------------------------------------------------------------------------------

void TAVOButton::reorderForState()
{
    if (!m_movesToBackWhenOn || !parentWidget())
        return;
    if (isChecked())
        lower();
    else
        raise();
}

void TAVOButton::mouseReleaseEvent(QMouseEvent* event)
{
    QWidget* superview = parentWidget();
    const QPoint point = superview ? mapToParent(event->position().toPoint()) : QPoint();
    // The view the click would have reached had the button not been there.
    QWidget* behind = m_movesToBackWhenOn && superview ? TAVONSViewAdditions::nextViewAtPoint(this, point) : nullptr;
    // The base class toggles the button here, which can lower it through reorderForState(). The
    // widget behind therefore has to be found before this call, while the stacking is still the
    // one the user clicked on.
    QPushButton::mouseReleaseEvent(event);
    if (m_movesToBackWhenOn && isChecked() && behind && behind->focusPolicy() != Qt::NoFocus)
        behind->setFocus(Qt::MouseFocusReason);
}
