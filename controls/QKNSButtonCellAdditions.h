#pragma once
// Every button's keyboard-focus ring follows the whole button rather than the style's own shape (for
// check boxes and radio buttons, only their label). Buttons here: push buttons, check boxes, radio
// buttons and pop-up buttons (combo boxes that cannot be typed in). The edges of text fields, check
// boxes and radio buttons stand out from the window in every palette.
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
    // A button's ring is drawn here, round the button's whole frame, with a line two pixels thick that
    // stands 3:1 against the window and the button's face: the base styles ask themselves, not this
    // proxy, for the ring's rectangle.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget) const override;

private:
    // The ring of a focused button cell, drawn after its bevel.
    void drawRingOver(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    void drawRing(const QStyleOption* option, QPainter* painter, const QWidget* widget) const;
    // Over Fusion: the edges of text fields, check boxes and radio buttons, again where it drew them.
    void drawEdgeOver(PrimitiveElement element, const QStyleOption& option, QPainter* painter) const;
};

} // namespace QKNSButtonCellAdditions
