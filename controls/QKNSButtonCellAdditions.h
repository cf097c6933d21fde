#pragma once
// Every button's keyboard-focus ring follows the whole button rather than the style's own shape (for
// check boxes and radio buttons, only their label).
#include <QProxyStyle>
#include <QRectF>

class QWidget;

namespace QKNSButtonCellAdditions {

// The focus-ring bounds of a button cell: the cell frame, unchanged, whatever the control view.
QRectF QKfocusRingMaskBoundsForFrame(const QRectF& cellFrame, const QWidget* controlView);

// Start-up: installs the focus-ring style over the application's style (on every system the program
// runs on). Call once after the application object exists; a second call changes nothing.
void load();

// The proxy style that load() installs; public so that a window with its own style can use it too.
class FocusRingStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    QRect subElementRect(SubElement element, const QStyleOption* option, const QWidget* widget) const override;
    // A ring drawn for a button goes round the button's whole frame: the base styles ask themselves,
    // not this proxy, for the ring's rectangle, so the rectangle is mended where the ring is drawn.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
};

} // namespace QKNSButtonCellAdditions
