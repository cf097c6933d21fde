#pragma once
// One application-wide set of selection colours (active and inactive fill and outline) and one
// selection gradient, shared by every table and outline view. All are invalid until the first
// refresh, which follows the application's launch, its activation and every appearance change.
#include <QColor>
#include <QGradientStops>

class QWidget;

namespace TAVONSTableViewSelectionColorAdditions {

// Registers the refresh on the application's launch, activation and appearance notifications, and
// refreshes at once when the application object exists. Safe to call more than once; the views call it
// when they are made.
void load();
// Rebuilds the four colours; the gradient is rebuilt on its next use.
void refreshColors();

QColor selectionActiveColor();
QColor selectionInactiveColor();
QColor selectionOutlineActiveColor();
QColor selectionOutlineInactiveColor();
// The two stops of the active selection's fill, lighter at the top; empty before the first refresh.
QGradientStops selectionGradient();

// True only when the view (or an editor inside it) has the focus, its window is active and the view is
// enabled.
bool selectionShouldDrawActive(const QWidget* view);
QColor selectionColor(const QWidget* view);
QColor selectionOutlineColor(const QWidget* view);

// The palette decides dark mode: a dark window colour.
bool isDarkMode();

} // namespace TAVONSTableViewSelectionColorAdditions
