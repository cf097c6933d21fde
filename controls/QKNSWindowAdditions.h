#pragma once
// Additions for every window of the program: shortcuts that act only in the active window, the height
// of a title bar and a window's backing scale. The key-view loop that Tab and Shift-Tab walk is in
// views/QKNSWindowAdditionsKeyViews.h.
class QObject;
class QWidget;

namespace QKNSWindowAdditions {

// Installs the shortcut rule below for the whole application: at once when the application object
// exists, else as it is created. Idempotent.
void load();

// The height of a standard title bar, in points: the frame above the content of a titled window with a
// 100 × 100 content area, measured once per process on the main thread. Where the window system tells
// no frame before a window is shown, the style's title-bar height stands in. Any thread gets the kept
// value once it has been measured; before that, off the main thread or before the application object
// exists, 0 and nothing is kept.
double defaultTitlebarHeight();

// The window's device pixel ratio, at least 1.0; 1.0 without a window.
double backingScaleFactor(const QWidget* window);

// --- Shortcuts ---------------------------------------------------------------------------------------
// Whether a shortcut of this owner (a QShortcut or a QAction) may act now: only when one of the windows
// it lives in is the active window, whatever its shortcut context says. An owner in no window (an action
// added to no widget) is the application's own and may act.
bool performKeyEquivalent(const QObject* shortcutOwner);

} // namespace QKNSWindowAdditions
