#pragma once
// Off-screen bitmaps sized in points at a backing scale, and focusing drawing on them. A bitmap is a
// QImage in premultiplied ARGB32 whose device pixel ratio is the scale; its device-independent size is
// its pixels over the scale, the size in points asked for less what truncating the pixels cut off.
#include <QImage>
#include <QSizeF>

namespace QKNSBitmapImageRepAdditions {

// A transparent bitmap of (size × scale) pixels, each dimension truncated. Scale 0 means the highest
// backing scale of all screens; any other scale below 1 counts as 1. Null when that gives no pixel
// (a zero, negative or not finite size) or the memory cannot be had.
QImage bitmapImageRepWithSize(const QSizeF& size, float scale);

// Saves the calling thread's graphics state and makes a context on `bitmap` current: user space in
// points, origin at the lower left, y upwards; `flipped` only marks the context. The bitmap must stay
// alive and untouched until the matching unlockFocus on the same thread.
void lockFocusFlipped(QImage& bitmap, bool flipped);
void lockFocus(QImage& bitmap);
// Restores the graphics state that the matching lockFocus saved; the bitmap then holds the drawing.
void unlockFocus(QImage& bitmap);

// Start-up (main thread, with the application object): starts following screen changes and measures
// the highest backing scale. The first scale-0 bitmap made on the main thread runs it too. Before it
// runs, or without screens, the highest scale is 1.
void load();
// Measures the highest backing scale of the screens again.
void applicationDidChangeScreenParameters();

} // namespace QKNSBitmapImageRepAdditions
