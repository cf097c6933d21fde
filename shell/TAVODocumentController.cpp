/*
 * Keeps the list of open projects and runs New, Open, Save As, the move to a native file system
 * and the recent list. New and Open ask an open project to close and stop there; documentDidClose
 * calls them again later, and with nothing open they go on to their panel. A project made or read
 * joins m_documents, is noted as recent and then displayed, and documentWillClose takes it out, so
 * that list tells the other methods whether a project is open.
 */
#include "shell/TAVODocumentController.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOFocusReturn.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {
QString documentsFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return folder.isEmpty() ? QDir::homePath() : folder;
}
} // namespace

TAVODocumentController& TAVODocumentController::sharedDocumentController()
{
    static TAVODocumentController* shared = new TAVODocumentController();
    return *shared;
}

TAVODocumentController::TAVODocumentController()
{
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVODocumentWillCloseNotification, nullptr, [this](const platform::Notification& n) { documentWillClose(n); });
}

TAVODocumentController::~TAVODocumentController()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

std::shared_ptr<LYRAudioBookProject> TAVODocumentController::currentDocument() const
{
    return m_documents.isEmpty() ? nullptr : m_documents.constFirst();
}

// Finds the project by the sender's address. The list's shared pointer is dropped here, so code
// that uses the project during its close must hold one of its own, as
// closeCurrentDocumentDeferring does.
void TAVODocumentController::documentWillClose(const platform::Notification& notification)
{
    // A closing project no longer counts as open, so what follows its close finds nothing open.
    m_documents.removeIf([&](const std::shared_ptr<LYRAudioBookProject>& d) { return d.get() == notification.sender; });
}

void TAVODocumentController::displayDocument(const std::shared_ptr<LYRAudioBookProject>& document)
{
    document->makeWindowControllers();
    if (!document->windowController())
        return;
    TAVOWindow* window = document->windowController()->window();
    document->windowController()->synchronizeWindowTitleWithDocumentName();
    window->show();
    window->makeKeyAndOrderFront();
}

bool TAVODocumentController::saveDocumentAs(const std::shared_ptr<LYRAudioBookProject>& document)
{
    LYRProjectWindowController* controller = document ? document->windowController() : nullptr;
    // Made before the save panel opens and kept until the method returns, so it covers the failed
    // return as well as the good one.
    const TAVOFocusReturn focusReturn(controller && controller->isWindowLoaded() ? controller->window() : nullptr);
    if (!document || !document->saveDocumentAs())
        return false;
    noteNewRecentDocumentURL(document->fileURL());
    if (controller && controller->isWindowLoaded())
        controller->synchronizeWindowTitleWithDocumentName();
    return true;
}

QVariantMap TAVODocumentController::deferredAction(int action, const QVariant& object)
{
    QVariantMap info{{TAVODocumentDeferredActionName, action}};
    if (object.isValid())
        info.insert(TAVODocumentDeferredActionObject, object);
    return info;
}

// True tells the caller to stop, since a project was open; it doesn't say that the close went
// through. When the pending edit can't be committed the answer is still true, but no close is
// asked for and no action is stored.
bool TAVODocumentController::closeCurrentDocumentDeferring(int action)
{
    std::shared_ptr<LYRAudioBookProject> document = currentDocument();
    if (!document)
        return false;
    if (document->commitPendingEdit()) {
        document->performClose();
        // Stored after the close was asked for: the close check clears the action first.
        LYRAudioBookProject::setDeferredActionInfo(deferredAction(action));
    }
    return true;
}

// With a project open this only asks for the close, and documentDidClose calls it again
// afterwards. A cancelled save panel yields null, so the last test finds nothing open and posts
// the notification that brings the launch window back.
void TAVODocumentController::newDocument()
{
    if (closeCurrentDocumentDeferring(NewProject))
        return;
    LYRDocumentServices::shared().launchWindowClose();
    if (std::shared_ptr<LYRAudioBookProject> made = makeUntitledDocumentOfType()) {
        m_documents.append(made);
        noteNewRecentDocumentURL(made->fileURL());
        displayDocument(made);
    }
    if (!currentDocument())
        platform::NotificationCenter::defaultCenter().post(TAVODocumentNewCanceledNotification);
}

void TAVODocumentController::openDocument()
{
    if (closeCurrentDocumentDeferring(ShowOpenPanel))
        return;
    LYRDocumentServices::shared().launchWindowClose();
    const QString path = runModalOpenPanel();
    if (!path.isEmpty())
        openDocumentWithContentsOfURL(path, true);
}

QString TAVODocumentController::runModalOpenPanel()
{
    const QString path = LYRDocumentServices::shared().runOpenPanel(documentsFolder());
    if (path.isEmpty())
        platform::NotificationCenter::defaultCenter().post(TAVODocumentOpenCanceledNotification);
    else
        m_openingViaOpenDocument = true;
    return path;
}

// A project counts as made only when the save gave it a file URL. The error is set before the save
// is tried, so success is told by the returned pointer.
std::shared_ptr<LYRAudioBookProject> TAVODocumentController::makeUntitledDocumentOfType(platform::Error* error)
{
    platform::setError(error, platform::Error::userCancelled());
    auto document = std::make_shared<LYRAudioBookProject>();
    document->saveDocument();
    return document->fileURL().isEmpty() ? nullptr : document;
}

// Settles where the package lies before reading it: first a possible move, then the search among
// open projects, then the read. A path that doesn't exist skips the volume check.
std::shared_ptr<LYRAudioBookProject> TAVODocumentController::openDocumentWithContentsOfURL(const QString& url, bool display,
                                                                                           platform::Error* error)
{
    QString path = QFileInfo(url).absoluteFilePath();
    if (m_openingViaOpenDocument) {
        QKLog(QStringLiteral("Opening %@ via Open dialog"), path);
        m_openingViaOpenDocument = false;
    }
    if (QFileInfo::exists(path) && !TAVOFileManager_Category::fileSystemTypeOfItemAtPathIsAppleNative(path)) {
        QKErrorController::removeAllErrors();
        QKErrorScope scope(QStringLiteral("movingProject"));
        const auto& warning = LYRDocumentServices::shared().documentVolumeWarning;
        // A true answer, or no warning set, opens the package where it lies. A false one asks for
        // a move: a new path ends the loop, a cancelled folder panel gives neither path nor error
        // and shows the warning again, and a failure ends the open.
        while (warning && !warning(path)) {
            // A failed move is reported whoever asked for the open, so it never leads back to the warning.
            platform::Error moveError;
            const QString moved = moveDocumentToAppleNativeFilesystem(path, &moveError);
            if (!moved.isEmpty()) {
                path = moved;
                break;
            }
            if (!moveError.isNull()) {
                platform::setError(error, moveError);
                scope.close();
                QKErrorController::displayErrorsForParentWindow(nullptr);
                return nullptr;
            }
        }
    }
    // Compared with the path after a possible move. A project already open is handed back as it
    // is, not read a second time nor displayed, whatever display says.
    for (const std::shared_ptr<LYRAudioBookProject>& open : std::as_const(m_documents)) {
        if (open->fileURL() == path)
            return open;
    }
    auto document = std::make_shared<LYRAudioBookProject>();
    // Read before it joins the list, so a package that can't be read never counts as open. The
    // notification sends the user back to the launch window.
    if (!document->readFromURL(path, error)) {
        platform::NotificationCenter::defaultCenter().post(TAVODocumentOpenCanceledNotification);
        return nullptr;
    }
    document->setFileURL(path);
    m_documents.append(document);
    noteNewRecentDocumentURL(path);
    if (display)
        displayDocument(document);
    return document;
}

void TAVODocumentController::reopenDocumentForURL2(const QString& url, const QString& contentsURL, bool display,
                                                   const ReopenCompletionHandler& completionHandler)
{
    m_reopening = true;
    const QString path = QFileInfo(url).absoluteFilePath();
    std::shared_ptr<LYRAudioBookProject> document;
    bool alreadyOpen = false;
    platform::Error error;
    // openDocumentWithContentsOfURL would find an open project too, but its answer doesn't tell an
    // old one from one just read, which the handler has to hear.
    for (const std::shared_ptr<LYRAudioBookProject>& open : std::as_const(m_documents)) {
        if (open->fileURL() == path) {
            document = open;
            alreadyOpen = true;
        }
    }
    if (!document) {
        const QString contents = contentsURL.isEmpty() ? path : QFileInfo(contentsURL).absoluteFilePath();
        if (contents != path && !TAVOFileManager_Category::fileReferencedAtPath(contents, path)) {
            error = platform::Error::make(
                platform::NSCocoaErrorDomain, platform::NSFileReadUnknownError,
                tr("\"%1\" couldn’t be reopened from another place: a project is read only from its own package.")
                    .arg(QFileInfo(path).fileName()));
        } else {
            document = openDocumentWithContentsOfURL(path, display, &error);
        }
    } else if (display) {
        displayDocument(document);
    }
    if (completionHandler)
        completionHandler(document, alreadyOpen, document ? platform::Error() : error);
}

void TAVODocumentController::deferredSaveDocument(const std::shared_ptr<LYRAudioBookProject>& document)
{
    if (!document)
        return;
    document->saveDocument();
    if (document->fileURL().isEmpty()) {
        document->close();
        return;
    }
    if (LYRProjectWindowController* controller = document->windowController())
        controller->window()->makeKeyAndOrderFront();
}

void TAVODocumentController::documentShouldClose(LYRAudioBookProject*, bool shouldClose, QVariantMap* contextInfo) const
{
    if (contextInfo && contextInfo->contains(QStringLiteral("TAVODocumentControllerCalling")))
        contextInfo->insert(QStringLiteral("shouldClose"), shouldClose);
}

// With no move under way each folder is allowed. While /Volumes/Stick/Novel is being moved,
// /Volumes/Stick is refused, because the destination there would be the package itself.
bool TAVODocumentController::panelShouldEnableURL(const QString& folder) const
{
    if (m_movingDocumentURL.isEmpty())
        return true;
    return !TAVOFileManager_Category::fileReferencedAtPath(folder, QFileInfo(m_movingDocumentURL).absolutePath());
}

// An empty answer without an error means the folder panel was cancelled; with one, a rename or the
// move failed, and the details are already in QKErrorController for the caller to show.
// m_movingDocumentURL limits the panel meanwhile, so a new return must clear it as the present
// ones do.
QString TAVODocumentController::moveDocumentToAppleNativeFilesystem(const QString& path, platform::Error* error)
{
    using namespace TAVOFileManager_Category;
    LYRDocumentServices& services = LYRDocumentServices::shared();
    m_movingDocumentURL = path;
    platform::resetError(error);
    const auto enabled = [this](const QString& folder) { return panelShouldEnableURL(folder); };
    const QString name = QFileInfo(path).fileName();
    QString folder = services.runMovePanel(documentsFolder(), enabled);
    QString destination;
    QString aside;
    // -1 means no clash so far, 0 Replace, 1 Keep Both Files. Any other answer sends the user back
    // to the folder panel.
    int choice = -1;
    while (!folder.isEmpty()) {
        if (!isAccessibleFileAtPath(folder, 2)) {
            services.runAlert(tr("\"%1\" couldn’t be moved because you don’t have permission to access \"%2\".")
                                  .arg(name, QFileInfo(folder).fileName()),
                              tr("To view or change permissions, select \"%1\" in the Finder with a single click, go to the File "
                                 "menu at the top of your screen, above all open windows, and click the Get Info menu item.")
                                  .arg(QFileInfo(folder).fileName()),
                              {tr("OK")});
            folder = services.runMovePanel(documentsFolder(), enabled);
            continue;
        }
        destination = folder + QLatin1Char('/') + name;
        // exists follows links, so a link whose target is gone reads as absent; the second test
        // finds it, and the name counts as taken.
        if (!QFileInfo::exists(destination) && !QFileInfo(destination).isSymLink())
            break;
        choice = services.runAlert(
            tr("An item named \"%1\" already exists in this location.  Do you want to replace it with this document?").arg(name),
            QString(), {tr("Replace"), tr("Keep Both Files"), tr("Cancel")});
        if (choice != 0 && choice != 1) {
            folder = services.runMovePanel(documentsFolder(), enabled);
            continue;
        }
        // Replace and Keep Both Files both rename the old item first, since the move needs the
        // name free. An old Novel gets the unique path and the project becomes Novel; the two
        // answers differ only in the delete at the end.
        aside = QKUniquePathForPath(destination, true);
        if (!QDir().rename(destination, aside)) {
            const platform::Error failure = platform::Error::fromErrno(errno, destination);
            QKLog(QStringLiteral("%@"), failure.description());
            QKErrorController::addErrorNamed(QStringLiteral("unableToMoveFile"),
                                             QKErrorController::detailsForCopyItemAt(destination, aside, &failure));
            platform::setError(error, failure);
            m_movingDocumentURL.clear();
            return QString();
        }
        break;
    }
    if (folder.isEmpty()) {
        m_movingDocumentURL.clear();
        return QString();
    }
    platform::Error failure;
    if (!moreCompatibleMoveItemAtPath(path, destination, &failure)) {
        QKLog(QStringLiteral("%@"), failure.description());
        QKErrorController::addErrorNamed(QStringLiteral("unableToCopyFile"),
                                         QKErrorController::detailsForCopyItemAt(path, destination, &failure));
        platform::setError(error, failure);
        m_movingDocumentURL.clear();
        return QString();
    }
    // Only now, with the project in place, is the replaced item deleted, so a failed move can't
    // cost its contents. Failing to delete it is logged and doesn't change the answer.
    if (choice == 0) {
        const QFileInfo setAside(aside);
        // A link to a folder is removed as a link: removeRecursively would go into its target and
        // empty that.
        const bool removed = setAside.isDir() && !setAside.isSymLink() ? QDir(aside).removeRecursively() : QFile::remove(aside);
        if (!removed)
            QKLog(QStringLiteral("Couldn't remove existing item at %@ with error:  %@\n\nReturning success because %@ was moved to %@."),
                  aside, platform::Error::fromErrno(errno, aside).description(), path, destination);
    }
    m_movingDocumentURL.clear();
    return destination;
}

namespace {
const QString kRecentDocumentsKey = QStringLiteral("recentProjectPaths");
constexpr int kRecentDocumentsLimit = 10;
} // namespace

// Packages are folders, so plain files and missing paths are left out. The stored list stays as it
// is: a project on an unplugged drive shows up again with the drive.
QStringList TAVODocumentController::recentDocumentURLs() const
{
    QStringList paths = platform::UserDefaults::standard().stringArrayForKey(kRecentDocumentsKey);
    paths.removeIf([](const QString& path) { return !QFileInfo(path).isDir(); });
    return paths;
}

// Works on the stored list, so paths out of reach for now aren't lost. Taking the path out before
// putting it first avoids doubles: with ten stored, a new one makes eleven and the last is cut,
// while a known one moves to the front and the count stays ten.
void TAVODocumentController::noteNewRecentDocumentURL(const QString& path)
{
    if (path.isEmpty())
        return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList paths = platform::UserDefaults::standard().stringArrayForKey(kRecentDocumentsKey);
    paths.removeAll(absolute);
    paths.prepend(absolute);
    QVariantList kept;
    for (const QString& recent : paths.mid(0, kRecentDocumentsLimit))
        kept.append(recent);
    platform::UserDefaults::standard().setObject(kRecentDocumentsKey, kept);
}

void TAVODocumentController::clearRecentDocuments()
{
    platform::UserDefaults::standard().removeObject(kRecentDocumentsKey);
}

bool TAVODocumentController::closeAllDocuments()
{
    // Walks a copy, because a close makes documentWillClose remove entries from m_documents. The
    // first refusal ends the loop; projects closed before it stay closed.
    for (const std::shared_ptr<LYRAudioBookProject>& document : QList(m_documents)) {
        if (!document->commitPendingEdit() || !document->performClose())
            return false;
    }
    return true;
}
