#pragma once
// Window measurements.

namespace QKNSWindowAdditions {

// The height of a standard title bar, in points: the frame above the content of a titled window with a
// 100 × 100 content area, measured once per process on the main thread. Where the window system tells
// no frame before a window is shown, the style's title-bar height stands in. 0, and nothing kept, when
// called off the main thread or before the application object exists.
double defaultTitlebarHeight();

} // namespace QKNSWindowAdditions
