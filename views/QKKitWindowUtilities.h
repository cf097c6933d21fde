#pragma once
// The kit's utilities that need windows: keeping a window or a rectangle on a visible screen, and logging
// the chain of widgets that holds the keyboard focus.
#include <QRectF>

class QWidget;

// Moves the window so that its frame lies inside the available area of the screen holding its top left.
void QKConstrainWindowToScreen(QWidget* window);
// The rectangle as it is when the window's own screen shows it whole; else moved onto the screen that
// shows most of it (the primary screen when none does).
QRectF QKRectOnVisibleScreen(QWidget* window, const QRectF& rect);
// The focus widget's chain of parents in the active window, one log line per step.
void QKLogResponderChain();
