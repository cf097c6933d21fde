#pragma once
// What the two engraved label classes share: their five colours, the recolouring of a styled text and
// the drawing of the engraved shadow. A QTextDocument stands for the attributed string.
#include <QColor>
#include <QSizeF>
#include <QString>
#include <QEvent>
#include <QTextFormat>
#include <QWidget>
#include <functional>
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

// Observes the sheet notification of the label's window; null when the label has no window yet or lies
// in a popover (such labels always look active).
const QWidget* observeWindowOfLabel(QWidget* label, const void* owner, std::function<void()> deactivate);
void stopObserving(const void* owner);

// What the two label classes share, once per class (CRTP): the class colours, the instance colours that
// each label copies at creation, and following the key state of the label's window. Label provides
// activate(), deactivate() and colorsDidChange().
template <class Label>
class ChiseledLabel {
public:
    static QColor activeColorOfClass() { return classColors().get(Active).resolved(nullptr); }
    static void setActiveColorOfClass(const QColor& c) { classColors().set(Active, c); }
    static QColor shadowActiveColorOfClass() { return classColors().get(ShadowActive).resolved(nullptr); }
    static void setShadowActiveColorOfClass(const QColor& c) { classColors().set(ShadowActive, c); }
    static QColor inactiveColorOfClass() { return classColors().get(Inactive).resolved(nullptr); }
    static void setInactiveColorOfClass(const QColor& c) { classColors().set(Inactive, c); }
    static QColor shadowInactiveColorOfClass() { return classColors().get(ShadowInactive).resolved(nullptr); }
    static void setShadowInactiveColorOfClass(const QColor& c) { classColors().set(ShadowInactive, c); }
    static QColor disabledColorOfClass() { return classColors().get(Disabled).resolved(nullptr); }
    static void setDisabledColorOfClass(const QColor& c) { classColors().set(Disabled, c); }
    static void initColorsOfClass() { classColors().reset(); }

    // Instance colours; an invalid colour takes the class's current colour of that name.
    QColor activeColor() const { return color(Active); }
    void setActiveColor(const QColor& c) { setColor(Active, c); }
    QColor shadowActiveColor() const { return color(ShadowActive); }
    void setShadowActiveColor(const QColor& c) { setColor(ShadowActive, c); }
    QColor inactiveColor() const { return color(Inactive); }
    void setInactiveColor(const QColor& c) { setColor(Inactive, c); }
    QColor shadowInactiveColor() const { return color(ShadowInactive); }
    void setShadowInactiveColor(const QColor& c) { setColor(ShadowInactive, c); }
    QColor disabledColor() const { return color(Disabled); }
    void setDisabledColor(const QColor& c) { setColor(Disabled, c); }

    bool isActive() const { return m_isActive; }
    static bool accessibilityIsIgnored() { return true; }

protected:
    ChiseledLabel()
    {
        for (int i = 0; i < SlotCount; ++i)
            m_colors[i] = classColors().get(Slot(i));
    }
    ~ChiseledLabel() { stopObserving(this); }

    // Re-registers the observations for the label's current window and takes its key state.
    void viewDidMoveToWindow()
    {
        Label* label = self();
        m_observedWindow = observeWindowOfLabel(label, this, [label] { label->deactivate(); });
        if (m_observedWindow && !m_observedWindow->isActiveWindow())
            label->deactivate();
        else
            label->activate();
    }
    // The window events of the label's event(): moves between windows and key-state changes.
    void followWindowEvent(QEvent* e)
    {
        switch (e->type()) {
        case QEvent::ParentChange:
            viewDidMoveToWindow();
            break;
        case QEvent::Show:
            if (self()->window() != m_observedWindow)
                viewDidMoveToWindow();
            break;
        case QEvent::WindowActivate:
            if (m_observedWindow)
                self()->activate();
            break;
        case QEvent::WindowDeactivate:
            if (m_observedWindow)
                self()->deactivate();
            break;
        default:
            break;
        }
    }
    QColor color(Slot slot) const { return m_colors[slot].resolved(static_cast<const Label*>(this)); }
    void setColor(Slot slot, const QColor& c)
    {
        m_colors[slot] = c.isValid() ? Color{c, {}} : classColors().get(slot);
        self()->colorsDidChange();
    }

    bool m_isActive = true;

private:
    Label* self() { return static_cast<Label*>(this); }
    static ClassColors& classColors()
    {
        static ClassColors colors;
        return colors;
    }
    Color m_colors[SlotCount];
    const QWidget* m_observedWindow = nullptr;
};

} // namespace TAVOChiseledText
