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
    if (element != PE_FrameFocusRect || !isButtonCell(widget) || !qstyleoption_cast<const QStyleOptionFocusRect*>(option)) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // As the base styles do, a ring only once the keyboard has moved the focus.
    if (!(option->state & State_KeyboardFocusChange))
        return;
    const QRectF frame = QKfocusRingMaskBoundsForFrame(QRectF(widget->rect()), widget);
    const QColor highlight = option->palette.color(QPalette::Highlight);
    // The base styles' ring line all but vanishes in some palettes; this one stands out from the
    // window as any frame line must.
    const QColor line = TAVONSColorAdditions::colorWithContrast(highlight, option->palette.color(QPalette::Window), 3.0);
    QColor fill = highlight;
    fill.setAlpha(30);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(QPen(line, 1));
    painter->setBrush(fill);
    painter->drawRoundedRect(frame.adjusted(0.5, 0.5, -0.5, -0.5), 2, 2);
    painter->restore();
}

void FocusRingStyle::drawRingOver(const QStyleOption* option, QPainter* painter, const QWidget* widget) const
{
    if (!isButtonCell(widget) || !(option->state & State_HasFocus))
        return;
    QStyleOptionFocusRect ring;
    ring.QStyleOption::operator=(*option);
    drawPrimitive(PE_FrameFocusRect, &ring, painter, widget);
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
