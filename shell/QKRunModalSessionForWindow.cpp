#include "shell/QKRunModalSessionForWindow.h"

#include "shell/TAVOApplication.h"

#include <QWidget>

qint64 QKRunModalSessionForWindow(QWidget* window)
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return NSModalResponseAbort;
    TAVOModalSession* session = app->beginModalSessionForWindow(window);
    // A window closed or destroyed meanwhile ends its session, rather than leave everything blocked.
    qint64 code = app->runModalSessionUntilStopped(session, [session] { return session->window && session->window->isVisible(); });
    if (code == NSModalResponseContinue)
        code = NSModalResponseAbort;
    app->endModalSession(session);
    return code;
}
