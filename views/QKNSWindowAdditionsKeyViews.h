#pragma once
// The window additions' key-view loop, which Tab and Shift-Tab walk; it knows the window class, since
// an attached sheet is a loop of its own.
//
// The key-view loop of a window is its widgets in the order of Qt's focus chain, closed (the last
// widget's next key view is the first). A widget belongs to the loop of the nearest ancestor that is a
// window or an attached sheet, so the widgets of a sheet shown inside a window form a loop of their
// own and are no part of the window's.
class QWidget;

namespace QKNSWindowAdditions {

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

} // namespace QKNSWindowAdditions
