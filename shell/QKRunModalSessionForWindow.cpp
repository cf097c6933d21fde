#include "shell/QKRunModalSessionForWindow.h"

#include "platform/core/RunLoop.h"
#include "shell/TAVOApplication.h"

#include <QWidget>

qint64 QKRunModalSessionForWindow(QWidget* window)
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return NSModalResponseAbort;
    TAVOModalSession* session = app->beginModalSessionForWindow(window);
    qint64 code = NSModalResponseContinue;
    while ((code = app->runModalSession(session)) == NSModalResponseContinue) {
        // A window closed or destroyed meanwhile ends its session, rather than leave everything blocked.
        if (!session->window || !session->window->isVisible()) {
            code = NSModalResponseAbort;
            break;
        }
        platform::RunLoop::runFor(0.0333);
    }
    app->endModalSession(session);
    return code;
}
