#pragma once
// Progress hooks of the long composition and asset operations (transcode, flattening, export). The
// operations run on the caller's thread and call the hook on that thread; the callers use it to show
// progress and pump their modal sessions. Answer true to go on, false to cancel.
#include "platform/core/Error.h"

#include <QtGlobal>

class LYRComposition;
class LYRAsset;

class LYRCompositionDelegate {
public:
    virtual ~LYRCompositionDelegate() = default;
    // `status`: the writer's status during a transcode (0 unknown, 1 writing, 2 completed, 3 failed,
    // 4 cancelled), the export's during a flattening or export (0 unknown, 1 waiting, 2 exporting,
    // 3 completed, 4 failed, 5 cancelled). `percent`: the fraction done, 0 to 1.
    // The default stands for a delegate without the hook: the operation goes on.
    virtual bool compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status, float percent)
    {
        Q_UNUSED(composition);
        Q_UNUSED(status);
        Q_UNUSED(percent);
        return true;
    }
    // A source was damaged where it was read; the operation goes on with what could be read (lost audio
    // plays as silence, a file cut short ends early). `warning` names the file, the time and what
    // happened; it is also recorded in the thread's error controller.
    virtual void compositionDidReadPastDamage(LYRComposition* composition, const platform::Error& warning)
    {
        Q_UNUSED(composition);
        Q_UNUSED(warning);
    }
};

// The same hook for the flatten and export operations of LYRAsset.
class LYRMovieDelegate {
public:
    virtual ~LYRMovieDelegate() = default;
    virtual bool movieShouldContinueOperationWithStatus(LYRAsset* asset, qint64 status, float percent)
    {
        Q_UNUSED(asset);
        Q_UNUSED(status);
        Q_UNUSED(percent);
        return true;
    }
};
