// The application delegate's part of the one-project rule: packages opened from outside, the launch
// window after a close, and the confirm-close sheet's OK.
#include "shell/TAVODocumentController.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "platform/core/FileNameBytes.h"
#include "platform/core/NotificationCenter.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QTimer>
#include <QWidget>

namespace {
// Compares absolute paths as text, links unresolved: /Books/Novel and /books/novel are the same
// here.
bool samePathIgnoringCase(const QString& a, const QString& b)
{
    return QFileInfo(a).absoluteFilePath().compare(QFileInfo(b).absoluteFilePath(), Qt::CaseInsensitive) == 0;
}

// One error per path that is not text, in the open's scope, shown at once.
void refuseNamesNotText(const QList<QByteArray>& paths)
{
    QKErrorController::removeAllErrors();
    QKErrorScope scope(QStringLiteral("openingProject"));
    for (const QByteArray& path : paths)
        QKErrorController::addErrorNamed(QStringLiteral("projectPathIsNotText"),
                                         QStringLiteral("%1:  %2").arg(QCoreApplication::translate("LYRImport", "File"),
                                                                       platform::FileNameBytes::escaped(path)));
    scope.close();
    QKErrorController::displayErrorsForParentWindow(nullptr);
}

// The window of the innermost modal session (a sheet such as the preferences is one), else Qt's modal widget.
QWidget* currentModalWindow()
{
    if (TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
        return app->currentModalSession()->window;
    return QApplication::activeModalWidget();
}
} // namespace

void TAVODocumentController::registerObservers()
{
    // A second set of observers would handle each close twice: the first call takes the deferred
    // action, the second finds none and opens the launch window.
    if (m_observing)
        return;
    m_observing = true;
    auto& center = platform::NotificationCenter::defaultCenter();
    center.addObserver(this, TAVODocumentDidCloseNotification, nullptr,
                       [this](const platform::Notification& n) { documentDidClose(n); });
    const auto showLaunchWindow = [](const platform::Notification&) { LYRDocumentServices::shared().launchWindowOpen(); };
    center.addObserver(this, TAVODocumentOpenCanceledNotification, nullptr, showLaunchWindow);
    center.addObserver(this, TAVODocumentNewCanceledNotification, nullptr, showLaunchWindow);
}

bool TAVODocumentController::modalWindowIsUp() const
{
    TAVOApplication* app = TAVOApplication::shared();
    return QApplication::activeModalWidget() || (app && app->currentModalSession());
}

// The session is stopped before its window is closed. The one stopped is the application's current
// session, whatever its window, so the caller has to look first at what is modal.
void TAVODocumentController::closeLaunchWindowStoppingModal()
{
    QWidget* launch = LYRDocumentServices::shared().launchWindow();
    if (!launch || !launch->isVisible())
        return;
    if (TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
        app->stopModalWithCode(NSModalResponseStop);
    LYRDocumentServices::shared().launchWindowClose();
}

// Opens in the same call, unlike applicationOpenFiles, which waits for the close when a project is
// open. False also covers a path that is already the open project, an edit that can't be
// committed, an import the user keeps running and an open preferences sheet.
bool TAVODocumentController::applicationOpenFile(const QString& path)
{
    QKLog(QStringLiteral("Opening %@ from outside the application or File > Open Recent"), path);
    LYRDocumentServices& services = LYRDocumentServices::shared();
    if (std::shared_ptr<LYRAudioBookProject> document = currentDocument()) {
        if (samePathIgnoringCase(document->fileURL(), path) || !document->commitPendingEdit())
            return false;
        if (services.importCDIsRunning() && services.confirmCloseImporting() == 0)
            return false;
        document->performClose();
        // Stored without a path: a documentDidClose that finds it opens nothing and shows no
        // launch window, while the path is opened by the last line.
        LYRAudioBookProject::setDeferredActionInfo(deferredAction(OpenOneFile));
    } else {
        QWidget* modal = currentModalWindow();
        QWidget* preferences = services.preferencesSheet();
        if (modal && preferences && modal == preferences)
            return false;
        closeLaunchWindowStoppingModal();
    }
    return openDocumentWithContentsOfURL(path, true) != nullptr;
}

void TAVODocumentController::applicationOpenFiles(const QStringList& paths)
{
    if (paths.isEmpty())
        return;
    QKLog(QStringLiteral("Opening %@ from outside the application or File > Open Recent"), paths.constFirst());
    LYRDocumentServices& services = LYRDocumentServices::shared();
    std::shared_ptr<LYRAudioBookProject> document = currentDocument();
    if (!document) {
        QWidget* launch = services.launchWindow();
        QWidget* modal = currentModalWindow();
        // The launch window may be modal and is closed next; behind any other modal window the
        // request is dropped.
        if (modal && modal != launch)
            return;
        closeLaunchWindowStoppingModal();
        // Stops at the first that opens, to keep to one project. Of three paths with the first
        // unreadable, the second opens and the third isn't tried.
        for (const QString& path : paths) {
            if (openDocumentWithContentsOfURL(path, true))
                break;
        }
        return;
    }
    // One path naming the open project drops the whole request, the others included, and nothing
    // is closed.
    for (const QString& path : paths) {
        if (samePathIgnoringCase(document->fileURL(), path))
            return;
    }
    if (!document->commitPendingEdit())
        return;
    if (!services.importCDIsRunning()) {
        document->performClose();
        LYRAudioBookProject::setDeferredActionInfo(deferredAction(OpenSeveralFiles, paths));
        return;
    }
    if (services.confirmCloseImporting() == 0)
        return;
    QTimer::singleShot(0, this, [this, paths] { deferredCloseAndOpenFilesWhileImporting(paths); });
}

void TAVODocumentController::applicationOpenPaths(const QList<QByteArray>& paths)
{
    QStringList texts;
    QList<QByteArray> refused;
    for (const QByteArray& path : paths) {
        if (platform::FileNameBytes::isText(path))
            texts.append(QFile::decodeName(path));
        else
            refused.append(path);
    }
    // Shown before the others are opened, because an open that meets a file system that isn't
    // native starts by removing all errors.
    if (!refused.isEmpty()) {
        QKLog(QStringLiteral("Not opening %@ from outside the application: its path is not text"),
              platform::FileNameBytes::escaped(refused.constFirst()));
        refuseNamesNotText(refused);
    }
    if (!texts.isEmpty())
        applicationOpenFiles(texts);
    else if (!refused.isEmpty() && !currentDocument())
        platform::NotificationCenter::defaultCenter().post(TAVODocumentOpenCanceledNotification);
}

// Comes back through the event loop until no modal window is up, then goes through
// applicationOpenFiles from the start. That looks at the open project anew: with the import over
// it closes the project and stores the paths, with one still running it asks again. The timer's
// context is this, so a controller that is gone isn't called.
void TAVODocumentController::deferredCloseAndOpenFilesWhileImporting(const QStringList& paths)
{
    if (!modalWindowIsUp()) {
        applicationOpenFiles(paths);
        return;
    }
    QTimer::singleShot(0, this, [this, paths] { deferredCloseAndOpenFilesWhileImporting(paths); });
}

// Relies on documentWillClose having taken the project out of the list, so newDocument and
// openDocument find nothing open and go on instead of asking for another close.
void TAVODocumentController::documentDidClose(const platform::Notification&)
{
    const std::optional<QVariantMap> info = LYRAudioBookProject::deferredActionInfo();
    if (!info) {
        LYRDocumentServices::shared().launchWindowOpen();
        return;
    }
    // Cleared before it is carried out: left in place, it would be run again at the next close,
    // and clearing it later could wipe an action stored meanwhile.
    LYRAudioBookProject::setDeferredActionInfo(std::nullopt);
    const QVariant object = info->value(TAVODocumentDeferredActionObject);
    switch (info->value(TAVODocumentDeferredActionName).toInt()) {
    case OpenOneFile:
        // applicationOpenFile stores this action without an object, which fails the test, so its
        // path isn't opened from here as well.
        if (object.typeId() == QMetaType::QString)
            openDocumentWithContentsOfURL(object.toString(), true);
        break;
    case ShowOpenPanel:
        openDocument();
        break;
    case NewProject:
        newDocument();
        break;
    case OpenSeveralFiles:
        for (const QString& path : object.toStringList()) {
            if (openDocumentWithContentsOfURL(path, true))
                break;
        }
        break;
    case Quit:
        // The project closed at the end of the run that Quit had to stop first.
        if (TAVOController* controller = TAVOController::sharedController())
            QTimer::singleShot(0, controller, &TAVOController::terminate);
        break;
    default:
        break;
    }
}

// Only stores the request and closes nothing. documentDidClose reads it and calls terminate on a
// later turn of the event loop.
void TAVODocumentController::quitAfterClose()
{
    LYRAudioBookProject::setDeferredActionInfo(deferredAction(Quit));
}

void TAVODocumentController::confirmClose_OK_Button()
{
    // Read before performClose, whose close check clears the action, and put back after it. A
    // waiting Quit thus survives; with nothing kept, the close ends at the launch window.
    const std::optional<QVariantMap> kept = LYRAudioBookProject::deferredActionInfo();
    std::shared_ptr<LYRAudioBookProject> document = currentDocument();
    if (!document)
        return;
    if (LYRProjectWindowController* controller = document->windowController())
        controller->window_Build_Process_Cancel();
    document->performClose();
    if (kept)
        LYRAudioBookProject::setDeferredActionInfo(kept);
}
