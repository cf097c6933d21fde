#pragma once
// What the two engraved label classes share: their five colours, the recolouring of a styled text and
// the drawing of the engraved shadow. A QTextDocument stands for the attributed string.
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QTextFormat>
#include <optional>

class QPainter;
class QTextDocument;
class QWidget;

namespace TAVOChiseledText {

// Character-format properties that carry the engraved shadow of a run (a QTextCharFormat has none).
inline constexpr int ShadowColorProperty = QTextFormat::UserProperty + 101;
inline constexpr int ShadowOffsetProperty = QTextFormat::UserProperty + 102;
inline constexpr int ShadowBlurRadiusProperty = QTextFormat::UserProperty + 103;

enum Slot { Active, ShadowActive, Inactive, ShadowInactive, Disabled, SlotCount };

// A colour of a label: a fixed colour, or an asset colour looked up by name for the widget's light or
// dark appearance whenever it is used, so that a palette change needs no new colours.
struct Color {
    QColor fixed;
    QString assetName;
    QColor resolved(const QWidget* widget) const;
};

// The asset colour of that name for a dark or light appearance; invalid for an unknown name.
QColor assetColorNamed(const QString& name, bool dark);
// The default of a slot: its asset colour.
Color defaultColor(Slot slot);
// A colour given by a caller; an invalid colour ("nil") gives the slot's default.
Color colorOrDefault(const QColor& color, Slot slot);
// Whether the widget's palette is a dark one (the window colour's lightness decides).
bool isDark(const QWidget* widget);

struct Shadow {
    QColor color;
    QSizeF offset; // points, y upwards: (0, -1) falls one point below the text
    float blurRadius = 0;
};

// Recolours `text` in place: every run loses its shadow and, when `shadow` is given, gets it; every
// stretch outside a link takes `textColor`, links keep their own colour.
void recolor(QTextDocument& text, const QColor& textColor, const std::optional<Shadow>& shadow);

// Draws the shadows that the runs of `text` carry, then the text, at `origin` (top left of the
// document's layout). Font smoothing is off, as engraved text has always been drawn.
void drawEngraved(QPainter& painter, const QTextDocument& text, const QPointF& origin);

// Class-wide storage of one label class's five colours, made on first use.
class ClassColors {
public:
    Color get(Slot slot);
    void set(Slot slot, const QColor& color); // invalid: the default
    void reset();                             // all five back to their defaults
private:
    std::optional<Color> m_colors[SlotCount];
};

// True when the class name of the widget's window contains "popover" in any mix of cases.
bool isInPopoverWindow(const QWidget* widget);

} // namespace TAVOChiseledText
