#pragma once
// TAVOWindow's private part: the state that only the window's own sources read, so that what it keeps
// can change without changing the window's interface. Included by views/TAVOWindow*.cpp only.
#include "views/TAVOWindow.h"

#include <QMetaObject>
#include <QPointer>
#include <QRect>
#include <optional>
#include <utility>

struct TAVOWindowPrivate {
    // Where a drag by the background began (global position and the window's origin then).
    std::optional<std::pair<QPoint, QPoint>> backgroundDrag;
    bool backgroundPainted = false;
    QPointer<QWidget> sheetLayer;
    quint64 sheetBlock = 0;
    quint64 appearanceObservation = 0;
    // The frame last asked for with setPlacedFrame() and the frame it was shown at.
    std::optional<QRect> placedFrame;
    QRect placedShownFrame;
    // keepInsideScreen() runs again at the first exposure after showing.
    bool keepInsideWhenShown = false;
    // Where keepInsideScreen() left the window while its own frame was not known yet.
    std::optional<QRect> awaitingOwnFrame;

    // The view that had the keyboard when the attached sheet came; it gets it back when the sheet goes.
    QPointer<QWidget> focusBeforeSheet;
    // The view the window's menu bar took the keyboard from (Alt, a menu left by Escape): the bar holds it
    // only on loan, and a sheet that comes meanwhile gives it back to that view.
    QPointer<QWidget> focusLentToMenuBar;
    QMetaObject::Connection focusWatch;
};
