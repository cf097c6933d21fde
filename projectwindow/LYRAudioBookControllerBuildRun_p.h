#pragma once
// One build of the project window: what its steps hand on to each other and what the window shows of
// it. The controller keeps the last one after it ends, for its parts and whether it was cancelled.
// Main thread only.
#include "foundation/QKErrorController.h"
#include "projectwindow/LYRAudioBookController.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

struct LYRAudioBookController::BuildRun {
    // --- What the window reads while the book writes ---
    // The book is writing; the progress callback answers NO once this is false.
    bool processing = false;
    // The user stopped the build (Cancel, a declined question, closing the window during it).
    bool userCanceled = false;
    // The fraction written, 0 to 1.
    double progressPercentage = 0;
    // The window's modal session while the book writes.
    TAVOModalSession* modalSession = nullptr;
    // The parts that reached the output folder.
    QStringList processedFilePaths;

    // --- What the steps hand on ---
    QElapsedTimer clock;
    QKErrorItemPtr invisibleScope;
    QString outputFolder;
    QString modeKey, pathKey, addFilesToKey, selectorName;
    QString tempFolder;
    qint64 count = 0;
    bool deliveryFailed = false;
    // A step ended the build early, and whether it was the user's doing.
    bool stopped = false;
    bool succeeded = false;
    bool coverWasEditable = false;

    // A step that ends the build early answers one of these: its errors are shown unless the user
    // chose the end.
    bool stop()
    {
        stopped = true;
        return false;
    }
    bool cancel()
    {
        userCanceled = true;
        return stop();
    }
};
