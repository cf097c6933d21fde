#pragma once
// Runs a window in a modal session of its own: every other window is kept from input while it lasts.
class QWidget;

#include <QtGlobal>

// Begins the session, turns it (a turn, then a slice of the run loop of a thirtieth of a second) until it
// is stopped, ends it and answers the code it was stopped with; a window that is closed or destroyed
// meanwhile ends the session with NSModalResponseAbort. Without the application object nothing
// runs and the answer is NSModalResponseAbort.
qint64 QKRunModalSessionForWindow(QWidget* window);
