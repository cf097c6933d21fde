/*
 * Works out the colours of a selected row once and shares them with the views that paint one.
 * load() ties refreshColors() to three application notifications, and a refresh fills the shared
 * set from the house highlight colour or, when that is invalid, the palette's. The gradient is
 * emptied there and made on demand. The functions taking a view pick the active or inactive member
 * by focus, window and enabled state.
 */
#include "views/TAVONSTableViewSelectionColorAdditions.h"

#include "platform/core/ApplicationNotifications.h"
#include "platform/core/NotificationCenter.h"
#include "views/TAVOTableView.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace TAVONSTableViewSelectionColorAdditions {
namespace {

struct Colors {
    QColor active;
    QColor inactive;
    QColor activeOutline;
    QColor inactiveOutline;
    QGradientStops gradient;
    bool registered = false;
};

Colors& colors()
{
    // Made on the first call and kept until exit, so its address can also serve as the observer in
    // load().
    static Colors c;
    return c;
}

QColor outlineOf(const QColor& fill)
{
    const QColor hsv = fill.toHsv();
    // Greys have no hue and report -1, which is raised to 0 to stay in range. The value drops to
    // 80%: the light-mode grey of 0.65 gets an outline of about 0.52.
    return QColor::fromHsvF(std::max(0.0f, hsv.hsvHueF()), hsv.hsvSaturationF(),
                            std::clamp(hsv.valueF() * 0.8f, 0.0f, 1.0f), 1.0f);
}

} // namespace

void load()
{
    Colors& c = colors();
    if (c.registered)
        return;
    // Guards against adding the observers again when another view calls load().
    c.registered = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    for (const QString& name : {platform::NSApplicationDidFinishLaunchingNotification,
                                QStringLiteral("NSApplicationDidBecomeActiveNotification"),
                                QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange")})
        center.addObserver(&c, name, nullptr, [](const platform::Notification&) { refreshColors(); });
    // Registered when the first list is made, which is after the launch: the colours are made now.
    if (QCoreApplication::instance())
        refreshColors();
}

void refreshColors()
{
    Colors& c = colors();
    // selectionGradient() builds only when this is empty, so without the clearing the old colour's
    // stops would stay.
    c.gradient.clear();
    const QColor house = TAVOTableView::defaultHighlightColor();
    c.active = house.isValid() ? house : QApplication::palette().color(QPalette::Active, QPalette::Highlight);
    c.active = c.active.toRgb();
    const float grey = isDarkMode() ? 0.211911f : 0.65f;
    c.inactive = QColor::fromRgbF(grey, grey, grey, 1.0f);
    c.activeOutline = outlineOf(c.active);
    c.inactiveOutline = outlineOf(c.inactive);
}

QColor selectionActiveColor() { return colors().active; }
QColor selectionInactiveColor() { return colors().inactive; }
QColor selectionOutlineActiveColor() { return colors().activeOutline; }
QColor selectionOutlineInactiveColor() { return colors().inactiveOutline; }

QGradientStops selectionGradient()
{
    Colors& c = colors();
    if (c.gradient.isEmpty() && c.active.isValid()) {
        const QColor hsv = c.active.toHsv();
        const float h = std::max(0.0f, hsv.hsvHueF()), s = hsv.hsvSaturationF(), b = hsv.valueF(), a = hsv.alphaF();
        auto make = [&](float ds, float db) {
            return QColor::fromHsvF(h, std::clamp(s + ds, 0.0f, 1.0f), std::clamp(b + db, 0.0f, 1.0f), a);
        };
        // With saturation 0.8 and value 0.9, the top stop gets 0.5 and 1.0 (1.1 clamped) and the
        // bottom stop 0.75 and 0.85.
        c.gradient = {{0.0, make(-0.3f, 0.2f)}, {1.0, make(-0.05f, -0.05f)}};
    }
    return c.gradient;
}

bool selectionShouldDrawActive(const QWidget* view)
{
    if (!view || !view->isEnabled() || !view->window()->isActiveWindow())
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return focus && (focus == view || view->isAncestorOf(focus));
}

QColor selectionColor(const QWidget* view)
{
    return selectionShouldDrawActive(view) ? selectionActiveColor() : selectionInactiveColor();
}

QColor selectionOutlineColor(const QWidget* view)
{
    return selectionShouldDrawActive(view) ? selectionOutlineActiveColor() : selectionOutlineInactiveColor();
}

bool isDarkMode()
{
    return QApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace TAVONSTableViewSelectionColorAdditions
