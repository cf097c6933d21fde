/*
 * Draws a pop-up button as a title and an arrow, and keeps its frame fitted to them. The title is
 * an engraved field without a parent: setTitle() measures it, and painting renders it into the
 * button's own painter. Pointer, focus, press and window events set flags and ask for a repaint.
 * currentDrawing() turns the flags into one of three looks, and the drawing methods load that
 * look's colours into the field just before rendering it.
 */
#include "controls/TAVOChiseledTextPopUpButton.h"

#include "foundation/QKGeometry.h"
#include "controls/QKKitImages.h"
#include "controls/TAVOChiseledTextField.h"
#include "controls/TAVONSViewAdditions.h"
#include "foundation/QKLog.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <cmath>
#include <optional>

namespace {

using TAVOChiseledText::Color;

// Indexes both the default table and the colours set at run time, so the table's rows must keep
// this order.
enum PillSlot { Body, Stroke, InteractiveBody, InteractiveStroke, PillSlotCount };

struct PillAsset {
    const char* name;
    double lightGrey, lightAlpha, darkGrey, darkAlpha;
};

// The asset colours of the pill, light and dark: dark enough under white text in both appearances.
constexpr PillAsset kPillAssets[PillSlotCount] = {
    {"chiseledPopUpBodyColor", 0.52, 0.85, 0.42, 0.9},
    {"chiseledPopUpStrokeColor", 0.40, 0.9, 0.56, 0.9},
    {"chiseledPopUpInteractiveBodyColor", 0.34, 0.9, 0.28, 0.95},
    {"chiseledPopUpInteractiveStrokeColor", 0.24, 0.95, 0.48, 0.95},
};

// Shared by every button; an empty slot means the default. Storing a colour repaints nothing, so
// it shows at a button's next drawing.
std::optional<QColor> g_pillColors[PillSlotCount];

// Worked out at each call, so a change of appearance needs no reset. Body, for instance, is grey
// 0.52 at alpha 0.85 in light and 0.42 at 0.9 in dark.
QColor pillDefault(PillSlot slot)
{
    const PillAsset& asset = kPillAssets[slot];
    const bool dark = TAVOChiseledText::isDark(nullptr);
    const double grey = dark ? asset.darkGrey : asset.lightGrey;
    return QColor::fromRgbF(float(grey), float(grey), float(grey), float(dark ? asset.darkAlpha : asset.lightAlpha));
}

void setPillColor(PillSlot slot, const QColor& color)
{
    // An invalid colour stands for the default, which follows the appearance when asked.
    if (color.isValid())
        g_pillColors[slot] = color;
    else
        g_pillColors[slot].reset();
}

QColor pillColor(PillSlot slot)
{
    return g_pillColors[slot] ? *g_pillColors[slot] : pillDefault(slot);
}

QFont defaultTitleFont()
{
    QFont font = QApplication::font();
    font.setPointSizeF(11);
    font.setBold(true);
    return font;
}

} // namespace

TAVOChiseledTextPopUpButton::TAVOChiseledTextPopUpButton(QWidget* parent)
    : TAVOPopUpButton(parent), m_titleField(std::make_unique<TAVOChiseledTextField>())
{
    setDimsInBackground(false);
    m_titleField->setGeometry(0, 0, 100, 20);
    m_titleField->setFont(defaultTitleFont());
    m_titleField->setAlignment(Qt::AlignCenter);
    m_titleField->setFocusPolicy(Qt::NoFocus);
    setActive(true);
    setFocusPolicy(Qt::StrongFocus);
    // Until a title comes, the face is as high as a title with its margins.
    m_titleField->adjustSize();
    // This has to precede setTitle(), which keeps the present height unless m_sizeHeightToFit is
    // set.
    resize(100, m_titleField->height() + 6);
    m_calculatedFrame = QRectF(rect());
    setTitle(QString());
    m_settingUp = false;
}

// Defined here because the header only forward-declares the field's class, and unique_ptr needs
// the full type to delete it.
TAVOChiseledTextPopUpButton::~TAVOChiseledTextPopUpButton() = default;

// --- Class colours ----------------------------------------------------------------------------------------

QColor TAVOChiseledTextPopUpButton::activeColor() { return TAVOChiseledTextField::activeColorOfClass(); }
QColor TAVOChiseledTextPopUpButton::shadowActiveColor() { return TAVOChiseledTextField::shadowActiveColorOfClass(); }
QColor TAVOChiseledTextPopUpButton::inactiveColor() { return TAVOChiseledTextField::inactiveColorOfClass(); }
QColor TAVOChiseledTextPopUpButton::shadowInactiveColor() { return TAVOChiseledTextField::shadowInactiveColorOfClass(); }
QColor TAVOChiseledTextPopUpButton::disabledColor() { return TAVOChiseledTextField::disabledColorOfClass(); }
QColor TAVOChiseledTextPopUpButton::highlightColor() { return QColor::fromRgbF(1, 1, 1, 1); }
QColor TAVOChiseledTextPopUpButton::shadowHighlightColor() { return QColor::fromRgbF(0.1f, 0.1f, 0.1f, 1); }
void TAVOChiseledTextPopUpButton::setBodyColor(const QColor& color) { setPillColor(Body, color); }
QColor TAVOChiseledTextPopUpButton::bodyColor() { return pillColor(Body); }
void TAVOChiseledTextPopUpButton::setStrokeColor(const QColor& color) { setPillColor(Stroke, color); }
QColor TAVOChiseledTextPopUpButton::strokeColor() { return pillColor(Stroke); }
void TAVOChiseledTextPopUpButton::setInteractiveBodyColor(const QColor& color) { setPillColor(InteractiveBody, color); }
QColor TAVOChiseledTextPopUpButton::interactiveBodyColor() { return pillColor(InteractiveBody); }
void TAVOChiseledTextPopUpButton::setInteractiveStrokeColor(const QColor& color) { setPillColor(InteractiveStroke, color); }
QColor TAVOChiseledTextPopUpButton::interactiveStrokeColor() { return pillColor(InteractiveStroke); }

// --- Title and size -----------------------------------------------------------------------------------------

QImage TAVOChiseledTextPopUpButton::arrowImage()
{
    return QKKitImageNamed(QStringLiteral("chiseledPopUpDownArrow"));
}

void TAVOChiseledTextPopUpButton::setTitle(const QString& title)
{
    if (!m_titleField)
        return;
    const QRect old = geometry();
    m_titleField->setStringValue(title);
    m_titleField->adjustSize();
    const double height = m_sizeHeightToFit ? m_titleField->height() + 6 : old.height();
    // Title and arrow have a margin of half the height less 2 on both sides, hence the height and
    // the -4. A title 60 wide, a height of 22 and an arrow 9 wide give 60 + 22 + 9 - 4 = 87, which
    // leaves 9 on the left and 9 on the right.
    const double width = m_titleField->width() + height + arrowImage().deviceIndependentSize().width() - 4;
    // Starts from the old left edge, which the anchor may then move: going from 100 to 87 wide at
    // x 100 gives x = 100 + 100 - 87 = 113, and the right edge stays at 200.
    QRect frame(old.x(), old.y(), int(std::lround(width)), int(std::lround(height)));
    // Anchor bit 0: the right edge stays where it was.
    if (m_frameAnchorMask & 1)
        frame.moveLeft(old.x() + old.width() - frame.width());
    m_calculatedFrame = QRectF(0, 0, frame.width(), frame.height());
    setGeometry(frame);
    updateGeometry();
    update();
    if (QWidget* superview = parentWidget())
        superview->update(old);
    // Accessibility reads the title as the button's name and value.
    setText(title);
}

QString TAVOChiseledTextPopUpButton::title() const
{
    return m_titleField ? m_titleField->text() : QString();
}

void TAVOChiseledTextPopUpButton::setFont(const QFont& font)
{
    if (m_titleField) {
        m_titleField->setFont(font);
        // Setting the same title again redoes the layout, since the new font changes the title's
        // size.
        setTitle(title());
    }
    TAVOPopUpButton::setFont(font);
}

QSize TAVOChiseledTextPopUpButton::sizeHint() const
{
    return m_calculatedFrame.size().toSize();
}

QSize TAVOChiseledTextPopUpButton::minimumSizeHint() const
{
    return sizeHint();
}

// --- State --------------------------------------------------------------------------------------------------

void TAVOChiseledTextPopUpButton::setEnabled(bool enabled)
{
    // QWidget::setEnabled() isn't virtual, so a call through a QWidget pointer misses this method
    // and arrives in changeEvent() instead. The field is switched too, because it picks the
    // disabled text colour by its own enabled state.
    m_titleField->setEnabled(enabled);
    m_enabled = enabled;
    // A disabled button never takes the focus.
    setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
    if (!enabled) {
        m_isFirstResponder = false;
        if (hasFocus())
            clearFocus();
    }
    update();
}

void TAVOChiseledTextPopUpButton::activate()
{
    setActive(true);
    m_titleField->activate();
    update();
}

void TAVOChiseledTextPopUpButton::deactivate()
{
    setActive(false);
    m_titleField->deactivate();
    update();
}

// A button that is its own window doesn't count as key, so it shows no hover or pressed look even
// though event() makes it active.
bool TAVOChiseledTextPopUpButton::windowIsKey() const
{
    const QWidget* top = window();
    return top != this && top->isActiveWindow();
}

void TAVOChiseledTextPopUpButton::changeEvent(QEvent* event)
{
    switch (event->type()) {
    case QEvent::EnabledChange:
        // Disabled as a widget (from a form): the widget stays live and the button's own state goes off,
        // so that clicks still reach the view beneath.
        if (testAttribute(Qt::WA_ForceDisabled) && !m_settingUp) {
            // This sends a second EnabledChange from within the first. WA_ForceDisabled is cleared
            // by then, so the nested call skips this branch. Disabling an ancestor doesn't set the
            // attribute, so that case passes through to the base class.
            QWidget::setEnabled(true);
            setEnabled(false);
        }
        break;
    default:
        break;
    }
    TAVOPopUpButton::changeEvent(event);
}

bool TAVOChiseledTextPopUpButton::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::HoverEnter:
        mouseEntered();
        break;
    case QEvent::HoverLeave:
        mouseExited();
        break;
    case QEvent::WindowActivate:
        activate();
        break;
    case QEvent::WindowDeactivate:
        deactivate();
        break;
    case QEvent::Show:
    case QEvent::ParentChange:
        // A button in no window looks active; in a window it follows the window's key state.
        if (window() == this || window()->isActiveWindow())
            activate();
        else
            deactivate();
        break;
    default:
        break;
    }
    return TAVOPopUpButton::event(event);
}

// Ignored while focused, since the focus already shows the pill. During a press the flag changes
// without a repaint; mousePressEvent() repaints once the menu has closed.
void TAVOChiseledTextPopUpButton::mouseEntered()
{
    if (!windowIsKey() || !m_enabled || m_isFirstResponder)
        return;
    m_mouseIsOver = true;
    if (!m_mouseIsDown)
        update();
}

void TAVOChiseledTextPopUpButton::mouseExited()
{
    if (!isActive() || !m_enabled || m_isFirstResponder)
        return;
    m_mouseIsOver = false;
    if (!m_mouseIsDown)
        update();
}

void TAVOChiseledTextPopUpButton::focusInEvent(QFocusEvent* event)
{
    // Disabled, it never holds the focus, whoever gives it.
    if (!m_enabled) {
        clearFocus();
        return;
    }
    TAVOPopUpButton::focusInEvent(event);
    m_isFirstResponder = true;
    update();
}

void TAVOChiseledTextPopUpButton::focusOutEvent(QFocusEvent* event)
{
    TAVOPopUpButton::focusOutEvent(event);
    m_isFirstResponder = false;
    update();
}

void TAVOChiseledTextPopUpButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled) {
        // The click belongs to the view beneath the button.
        const QPoint inSuperview = mapToParent(event->position().toPoint());
        if (QWidget* behind = TAVONSViewAdditions::nextViewAtPoint(this, inSuperview)) {
            // The point goes by way of the parent: a press at (5, 5) in a button at (50, 10) is
            // (55, 15) there. sendEvent() returns after delivery, so the event can live on the
            // stack.
            const QPointF local = behind->mapFrom(parentWidget(), QPointF(inSuperview));
            QMouseEvent forwarded(event->type(), local, event->globalPosition(), event->button(), event->buttons(),
                                  event->modifiers());
            QCoreApplication::sendEvent(behind, &forwarded);
        }
        return;
    }
    // A menu action may delete the button before the base class returns. The guard is then null,
    // and touching a member would use freed memory.
    QPointer<TAVOChiseledTextPopUpButton> guard(this);
    m_mouseIsDown = true;
    update();
    TAVOPopUpButton::mousePressEvent(event); // returns when the menu has closed
    if (!guard)
        return;
    m_mouseIsDown = false;
    // The pointer may have moved while the menu was open, so its place is read again.
    m_mouseIsOver = rect().contains(mapFromGlobal(QCursor::pos()));
    update();
}

void TAVOChiseledTextPopUpButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_enabled)
        return;
    m_mouseIsDown = false;
    TAVOPopUpButton::mouseReleaseEvent(event);
}

// --- Drawing ------------------------------------------------------------------------------------------------

TAVOChiseledTextPopUpButton::Drawing TAVOChiseledTextPopUpButton::currentDrawing() const
{
    const bool key = windowIsKey();
    if (!isActive() || !key)
        return Drawing::Idle;
    // A press with the pointer elsewhere falls through this test: to MouseOver if the button has
    // the focus, else to Idle.
    if (m_mouseIsOver && m_mouseIsDown)
        return Drawing::MouseDown;
    // Keyboard focus looks like the pointer being over it.
    if ((m_mouseIsOver && !m_mouseIsDown) || (!m_mouseIsOver && m_isFirstResponder))
        return Drawing::MouseOver;
    return Drawing::Idle;
}

QPointF TAVOChiseledTextPopUpButton::titleOrigin() const
{
    // Measured y upwards from the face's bottom, as the face was designed; turned to y-down here.
    const double h = m_calculatedFrame.height();
    const double fieldHeight = m_titleField->height();
    const double x = std::trunc(h * 0.5) - 2;
    // Rounding up from the bottom shifts an uneven title upwards: a height of 22 and a field of 17
    // give ceil(2.5) = 3, so y = 22 - 3 - 17 = 2.
    const double yUp = std::ceil((h - fieldHeight) * 0.5);
    return QPointF(x, h - yUp - fieldHeight);
}

QRectF TAVOChiseledTextPopUpButton::arrowRect() const
{
    const QSizeF size = arrowImage().deviceIndependentSize();
    const double x = titleOrigin().x() + m_titleField->width();
    // The -1 puts the arrow one point below the centre: 6 high in a height of 22, it gets yUp = 8
    // - 1 = 7 and y = 22 - 7 - 6 = 9 instead of 8.
    const double yUp = std::ceil((height() - size.height()) * 0.5) - 1;
    return QRectF(QPointF(x, height() - yUp - size.height()), size);
}

void TAVOChiseledTextPopUpButton::drawButton(QPainter& painter)
{
    switch (currentDrawing()) {
    case Drawing::Idle: drawIdle(painter); break;
    case Drawing::MouseOver: drawMouseOver(painter, false); break;
    case Drawing::MouseDown: drawMouseOver(painter, true); break;
    }
    // The focus ring follows the pill.
    if (isActive() && m_enabled && m_isFirstResponder && windowIsKey()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.8f);
        painter.setPen(QPen(ring, 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by half the pen's width of 2, so the ring's outer edge meets the frame and isn't
        // cut off.
        const QRectF r = m_calculatedFrame.adjusted(1, 1, -1, -1);
        painter.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.restore();
    }
}

void TAVOChiseledTextPopUpButton::drawTitle(QPainter& painter)
{
    painter.save();
    painter.translate(titleOrigin());
    // DrawChildren alone leaves out the field's window background, so a pill drawn before stays
    // visible around the glyphs.
    m_titleField->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    painter.restore();
}

void TAVOChiseledTextPopUpButton::drawPill(QPainter& painter, const QColor& body, const QColor& stroke)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Inset by half the outline's width, which keeps the whole stroke inside the frame. A radius
    // of half the height makes the ends round.
    const QRectF pill = m_calculatedFrame.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = m_calculatedFrame.height() / 2;
    QPainterPath path;
    path.addRoundedRect(pill, radius, radius);
    painter.fillPath(path, body);
    painter.setPen(QPen(stroke, 1));
    painter.drawPath(path);
    painter.restore();
}

// drawMouseOver() leaves the highlight colours in the field, so the active branch puts the class
// colours back. The field's own activate() or deactivate() is called, not the button's, which
// would ask for another paint from within this one.
void TAVOChiseledTextPopUpButton::drawIdle(QPainter& painter)
{
    if (isActive()) {
        m_titleField->setActiveColor(activeColor());
        m_titleField->setShadowActiveColor(shadowActiveColor());
        m_titleField->activate();
    } else {
        m_titleField->setInactiveColor(inactiveColor());
        m_titleField->setShadowInactiveColor(shadowInactiveColor());
        m_titleField->deactivate();
    }
    drawTitle(painter);
    const QImage arrow = arrowImage();
    const QRectF place = arrowRect();
    // The shadow copy goes first, one point lower, so that the arrow covers it. Both colours
    // depend on the field's state set above.
    painter.drawImage(place.translated(0, 1), QKImageTintedWithColor(arrow, m_titleField->currentShadowColor()));
    painter.drawImage(place, QKImageTintedWithColor(arrow, m_titleField->currentTextColor()));
}

// The pill has to be drawn before the title and arrow that lie on it. Loading just the active
// colours is enough, since currentDrawing() picks this look only for an active button. The arrow
// gets its shadow in the pressed look alone.
void TAVOChiseledTextPopUpButton::drawMouseOver(QPainter& painter, bool pressed)
{
    if (pressed)
        drawPill(painter, interactiveBodyColor(), interactiveStrokeColor());
    else
        drawPill(painter, bodyColor(), strokeColor());
    m_titleField->setActiveColor(highlightColor());
    m_titleField->setShadowActiveColor(shadowHighlightColor());
    m_titleField->activate();
    drawTitle(painter);
    const QImage arrow = arrowImage();
    const QRectF place = arrowRect();
    if (pressed) {
        const QColor shadow = m_titleField->currentShadowColor();
        painter.drawImage(place.translated(0, 1), QKColorizedImage(arrow, shadow));
        QKLog(QStringLiteral("currentShadowColor:  %@"), shadow.name(QColor::HexArgb));
    }
    painter.drawImage(place, QKColorizedImage(arrow, m_titleField->currentTextColor()));
}
