#include "controls/QKNSButtonCellAdditions.h"

#include "foundation/QKVersion.h"
#include "foundation/TAVONSColorAdditions.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QPainter>
#include <QStyleOption>

namespace QKNSButtonCellAdditions {

QRectF QKfocusRingMaskBoundsForFrame(const QRectF& cellFrame, const QWidget*) { return cellFrame; }

namespace {

// Push buttons, check boxes, radio buttons and pop-up buttons (combo boxes that cannot be typed in).
bool isButtonCell(const QWidget* widget)
{
    if (qobject_cast<const QAbstractButton*>(widget))
        return true;
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && !combo->isEditable();
}

bool isFusion(const QStyle* style)
{
    return style && style->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) == 0;
}

// The edge of a field, a check box or a radio button against the window: the base style's grey, or its
// highlight where the control shows the focus, each moved as little as makes it stand out 3:1.
QColor edgeColor(const QPalette& palette, bool focused)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor base = focused ? palette.color(QPalette::Highlight).darker(125) : window.darker(140);
    return TAVONSColorAdditions::colorWithContrast(base, window, 3.0);
}

} // namespace

QRect FocusRingStyle::subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const
{
    switch (element) {
    case SE_PushButtonFocusRect:
    case SE_CheckBoxFocusRect:
    case SE_RadioButtonFocusRect:
        if (option)
            return QKfocusRingMaskBoundsForFrame(QRectF(option->rect), widget).toRect();
        break;
    default:
        break;
    }
    return QProxyStyle::subElementRect(element, option, widget);
}

void FocusRingStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                   const QWidget* widget) const
{
    if (element == PE_FrameFocusRect && isButtonCell(widget) && qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
        drawRing(option, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
    if (option && isFusion(baseStyle()))
        drawEdgeOver(element, *option, painter);
}

void FocusRingStyle::drawRing(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    // As the base styles do, a ring only once the keyboard has moved the focus.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    const QRectF frame = QKfocusRingMaskBoundsForFrame(QRectF(widget->rect()), widget);
    const QColor highlight = option->palette.color(QPalette::Highlight);
    // The base styles' ring line all but vanishes in some palettes; this one stands out 3:1 from the
    // window and from the button's face, and is two pixels thick: one is lost against a button's own
    // edge, and a focused button would look like any other.
    using TAVONSColorAdditions::colorWithContrast;
    const QColor line = colorWithContrast(colorWithContrast(highlight, option->palette.color(QPalette::Window), 3.0),
                                          option->palette.color(QPalette::Button), 3.0);
    QColor fill = highlight;
    fill.setAlpha(30);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(line, 2));
    painter->setBrush(fill);
    painter->drawRoundedRect(frame.adjusted(1, 1, -1, -1), 2, 2);
    painter->restore();
}

// Fusion draws these edges in the window colour made a little darker, which a dark palette's window
// all but swallows: they are drawn again, on the same lines, in a colour that stands out 3:1.
void FocusRingStyle::drawEdgeOver(PrimitiveElement element, const QStyleOption& option, QPainter* painter) const
{
    const bool keyboardFocus = (option.state & State_HasFocus) && (option.state & State_KeyboardFocusChange);
    QRectF rect = QRectF(option.rect).translated(0.5, 0.5).adjusted(0, 0, -1, -1);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setBrush(Qt::NoBrush);
    switch (element) {
    case PE_FrameLineEdit:
        painter->setPen(edgeColor(option.palette, (option.state & State_HasFocus) != 0));
        painter->drawRoundedRect(rect, 2, 2);
        break;
    case PE_IndicatorCheckBox:
        painter->setPen(edgeColor(option.palette, keyboardFocus));
        painter->drawRect(rect);
        break;
    case PE_IndicatorRadioButton: {
        const qreal radius = (option.rect.width() + (option.rect.width() + 1) % 2) / 2.0 - 1;
        // A little wider than one pixel: anti-aliased, a round line of one pixel nowhere shows its colour whole.
        painter->setPen(QPen(edgeColor(option.palette, keyboardFocus), 1.5));
        painter->drawEllipse(QPointF(option.rect.center()) + QPointF(1, 1), radius, radius);
        break;
    }
    default:
        break;
    }
    painter->restore();
}

void FocusRingStyle::drawRingOver(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (!isButtonCell(widget) || !(option->state & State_HasFocus))
        return;
    drawRing(option, painter, widget);
}

// Some base styles show the focus of push and pop-up buttons only in their bevel, faintly in dark
// palettes: the ring goes round them too.
void FocusRingStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                 const QWidget* widget) const
{
    QProxyStyle::drawControl(element, option, painter, widget);
    if (element == CE_PushButton)
        drawRingOver(option, painter, widget);
}

void FocusRingStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                                        const QWidget* widget) const
{
    QProxyStyle::drawComplexControl(control, option, painter, widget);
    if (control == CC_ComboBox)
        drawRingOver(option, painter, widget);
}

void load()
{
    if (QKSystemVersionBCD() < 0x10A0 || !qApp)
        return;
    if (dynamic_cast<FocusRingStyle*>(QApplication::style()))
        return;
    // The proxy wraps the current style; the application takes ownership of it.
    QApplication::setStyle(new FocusRingStyle(QApplication::style()->name()));
}

} // namespace QKNSButtonCellAdditions
