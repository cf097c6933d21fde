#pragma once
// A desktop opener that records the files it is asked to open and accepts or refuses them all.
#include "platform/apps/DesktopOpener.h"

#include <QStringList>

class RecordingOpener final : public platform::DesktopOpener {
public:
    bool openFile(const QString& path) override
    {
        opened.append(path);
        return accepts;
    }
    QStringList opened;
    bool accepts = true;
};
