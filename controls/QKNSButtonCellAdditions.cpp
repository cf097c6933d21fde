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
