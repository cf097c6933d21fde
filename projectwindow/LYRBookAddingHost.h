#pragma once
// What the adding of files asks of its window: what each add run asks, and the guard of the window's
// runs, which an add run joins. Main thread only.
#include "projectwindow/LYRAddFilesRunHost.h"

class LYRRunGuard;

class LYRBookAddingHost : public LYRAddFilesRunHost {
public:
    virtual LYRRunGuard& addingRuns() const = 0;
};
