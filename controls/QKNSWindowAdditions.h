#pragma once
// Additions for every window of the program: the key-view loop that Tab and Shift-Tab walk, shortcuts
// that act only in the active window, the height of a title bar and a window's backing scale.
//
// The key-view loop of a window is its widgets in the order of Qt's focus chain, closed (the last
// widget's next key view is the first). A widget belongs to the loop of the nearest ancestor that is a
// window or an attached sheet, so the widgets of a sheet shown inside a window form a loop of their
// own and are no part of the window's.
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

// --- Key-view loop -----------------------------------------------------------------------------------
// The window (or attached sheet) whose key-view loop holds the widget: the widget itself when it is one.
QWidget* keyViewLoopOwner(const QWidget* widget);
// The next and previous widget of the view in its window's loop; null when the loop holds no other.
QWidget* nextKeyView(QWidget* window, QWidget* view);
QWidget* previousKeyView(QWidget* window, QWidget* view);
// Where the focus goes when Tab is pressed with no view focused: the view set for the window while it
// is still in the window's loop, else the first view of the loop that can take the focus (null: none).
QWidget* initialFirstResponder(QWidget* window);
void setInitialFirstResponder(QWidget* window, QWidget* view);
// A view can take the focus from the keyboard: it belongs to the window's loop, is not hidden (nor an
// ancestor up to the window), is enabled and takes focus by Tab.
bool canTakeKeyFocus(QWidget* window, const QWidget* view);
// The next (previous) view that can take the focus after (before) the responder, or null. A responder
// that is not a view of the window (null, the window itself) starts from the initial first responder.
// Each view of the loop is visited at most once. Going backwards, a scroll area's viewport is passed
// over for the view before the scroll area.
QWidget* keyViewFollowingView(QWidget* window, QWidget* responder);
QWidget* keyViewPrecedingView(QWidget* window, QWidget* responder);
// Focus the following (preceding) view of the responder; nothing when there is none. True when a view
// was focused.
bool selectKeyViewFollowingView(QWidget* window, QWidget* responder);
bool selectKeyViewPrecedingView(QWidget* window, QWidget* responder);
// Tab and Shift-Tab: the same from the window's focus widget.
bool selectNextKeyView(QWidget* window);
bool selectPreviousKeyView(QWidget* window);

// --- Shortcuts ---------------------------------------------------------------------------------------
// Whether a shortcut of this owner (a QShortcut or a QAction) may act now: only when one of the windows
// it lives in is the active window, whatever its shortcut context says. An owner in no window (an action
// added to no widget) is the application's own and may act.
bool performKeyEquivalent(const QObject* shortcutOwner);

} // namespace QKNSWindowAdditions
