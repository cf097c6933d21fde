#pragma once
// The alert a test answers, wherever it shows.
#include "shell/QKAlert.h"

#include <QApplication>
#include <QWidget>

// The visible alert's window (an attached sheet or a window of its own), or null.
inline QKAlertWindow* visibleAlert()
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* alert = qobject_cast<QKAlertWindow*>(top); alert && alert->isVisible())
            return alert;
        for (QKAlertWindow* alert : top->findChildren<QKAlertWindow*>())
            if (alert->isVisible())
                return alert;
    }
    return nullptr;
}
