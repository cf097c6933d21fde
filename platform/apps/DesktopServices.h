#pragma once
// The desktop services that free functions and shared objects call on: opening addresses, user
// notifications, the taskbar entry, speech and the MIME database's applications. Each is the desktop's own until a test hands in a fake of
// its interface (not owned; it must outlive its use, and reset() gives the desktop's back). Main thread only.
#include "platform/apps/DockTile.h"
#include "platform/apps/MimeApplications.h"
#include "platform/apps/SpeechSynthesizer.h"
#include "platform/apps/UserNotificationCenter.h"
#include "platform/apps/Workspace.h"

namespace platform {

struct DesktopServices {
    static DesktopServices& shared();
    // Puts every service back to the desktop's own.
    static void reset();

    Workspace* workspace = &Workspace::desktop();
    UserNotificationCenter* notifications = &UserNotificationCenter::desktop();
    LauncherEntry* launcherEntry = &LauncherEntry::bus();
    SpeechSynthesizerFactory* speech = &SpeechSynthesizerFactory::desktop();
    MimeApplications* mimeApplications = &MimeApplications::desktop();
};

} // namespace platform
