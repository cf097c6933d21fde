#pragma once
// Additions to tab views (QTabWidget): finding a page by identifier (its object name), and fitting the
// window to the selected page's controls, which the auto-sizing tab views do on every selection.
#include <QString>

class QTabWidget;
class QWidget;

namespace TAVONSTabViewAdditions {

// The page whose identifier (object name) is `identifier`; null when none has it.
QWidget* tabViewItemWithIdentifier(const QTabWidget* tabView, const QString& identifier);

// Fits the window's height to the selected page's controls (child widgets placed by position): they
// are moved so that the highest starts 15 points below the page's top, and the window grows or shrinks,
// keeping its top edge, until the page is their extent plus 35 points high (20 below the lowest). A page
// without controls changes nothing; without a window only the controls move.
void resizeToFitContent(QTabWidget* tabView);
// The same in both directions: controls 20 points from the left and 18 from the bottom; the window
// grows by the extent plus 40 in width and 34 in height (less the page's size), keeping its top edge and
// its horizontal centre.
void resizeToFitContentXY(QTabWidget* tabView);

} // namespace TAVONSTabViewAdditions
