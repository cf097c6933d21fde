#pragma once
// What the build of an audiobook reports to while it runs: the project window answers whether to go on.
#include <QString>

class LYRAudioBook;

class LYRAudioBookDelegate {
public:
    virtual ~LYRAudioBookDelegate() = default;

    // Phase 27 while part files are written, 21 while they are joined; `percent` is the overall fraction
    // of the build from 0 to 0.98. Answers true to go on, false to stop the build. The build sends it
    // without asking, so a delegate that does not care goes on.
    virtual bool audiobookShouldContinueWithPhase(LYRAudioBook* audiobook, qint64 phase,
                                                  const QString& phaseDescription, double percent)
    {
        (void)audiobook;
        (void)phase;
        (void)phaseDescription;
        (void)percent;
        return true;
    }
};
