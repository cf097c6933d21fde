#include "controls/QKNSButtonCellAdditions.h"

#include "foundation/QKVersion.h"

#include <QAbstractButton>
#include <QApplication>
#include <QStyleOption>

namespace QKNSButtonCellAdditions {

QRectF QKfocusRingMaskBoundsForFrame(const QRectF& cellFrame, const QWidget*) { return cellFrame; }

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
    const auto* button = qobject_cast<const QAbstractButton*>(widget);
    const auto* ring = qstyleoption_cast<const QStyleOptionFocusRect*>(option);
    if (element == PE_FrameFocusRect && button && ring) {
        QStyleOptionFocusRect whole = *ring;
        whole.rect = QKfocusRingMaskBoundsForFrame(QRectF(button->rect()), button).toRect();
        QProxyStyle::drawPrimitive(element, &whole, painter, widget);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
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
