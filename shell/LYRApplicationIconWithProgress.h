#pragma once
// The application icon with a progress bar across its lower part, for the application's tile while long
// work runs (adding files, importing a CD, building a book).
#include <QImage>

// A new 128 x 128 point image at the highest backing scale of the screens: the application icon, a
// rounded track and, for fractions of at least 1/78, a blue fill of (fraction × 78) whole points.
// Main thread only; the application icon is copied on the first call and kept for the run.
QImage LYRApplicationIconWithProgress(float fraction);

// Shows the progress on the application's tile: the icon above as its window icon, and the taskbar
// entry's progress where the desktop shows one.
void LYRShowApplicationIconProgress(float fraction);
// Gives the tile back the application's own icon and hides the taskbar progress.
void LYRRestoreApplicationIcon();
