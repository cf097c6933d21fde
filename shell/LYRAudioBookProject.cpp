/*
 * Runs a project document's life around its loading and saving: where the package is, whether it
 * has changes, its window controller, its build folders and its close. Changes pass through
 * updateChangeCount(), which also keeps the disk state and this copy's note in the package up to
 * date. A close first asks canCloseDocument(), then close() cleans the package, withdraws the
 * note, lets the window controller go and announces the end over the following event loop turn.
 */
#include "shell/LYRAudioBookProject.h"

#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "shell/LYRDocumentServices.h"
#include "views/TAVOFocusReturn.h"
#include "views/TAVOWindow.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QTimer>
#include <QUrl>

namespace {
// One slot for the whole application, not one for each document: a new action replaces the last,
// and std::nullopt empties it.
std::optional<QVariantMap>& storedDeferredAction()
{
    static std::optional<QVariantMap> action;
    return action;
}
} // namespace

LYRAudioBookProject::LYRAudioBookProject() : m_audioBook(std::make_shared<LYRAudioBook>())
{
    const QVariant genre = platform::UserDefaults::standard().objectForKey(QStringLiteral("genre"));
    if (genre.isValid())
        m_audioBook->setGenre(genre.toString());
    // Copies on other machines tell that this one still runs by the note's time.
    m_noteRenewal.setInterval(LYRProjectCopyNote::kRenewalIntervalMilliseconds);
    // Only connected here; noteKnownFiles() starts the timer once there is a package to hold the
    // note.
    connect(&m_noteRenewal, &QTimer::timeout, this, [this] { m_copyNote.renew(); });
}

LYRAudioBookProject::~LYRAudioBookProject()
{
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

void LYRAudioBookProject::setFileURL(const QString& path)
{
    m_fileURL = path;
    // Reaches the chapters of the book held now. setAudioBook() does not pass the path on to a
    // book that comes later.
    if (m_audioBook) {
        for (const LYRAudioBookChapterPtr& chapter : m_audioBook->allChapters())
            chapter->setResourcePath(path);
    }
}

QString LYRAudioBookProject::displayName() const
{
    if (m_fileURL.isEmpty())
        return tr("Untitled");
    QFileInfo info(m_fileURL);
    // Only the last suffix goes, so "Vol.1.lyrproj" shows as "Vol.1"; a name with another suffix
    // is shown whole.
    return info.suffix().compare(kPackageExtension, Qt::CaseInsensitive) == 0 ? info.completeBaseName() : info.fileName();
}

void LYRAudioBookProject::updateChangeCount(bool changeDone)
{
    // A change may have put new audio or images in the package: what the book names now is this
    // copy's own, to clean up at close should the book stop naming it.
    if (changeDone && !m_fileURL.isEmpty()) {
        // The note is placed again only when the disk state's generation has moved on from the one
        // noteKnownFiles() last recorded.
        m_diskState.learn(m_fileURL, namedPaths());
        if (m_diskState.generation() != m_notedGeneration)
            noteKnownFiles();
    }
    const bool wasEdited = isDocumentEdited();
    m_changeCount = changeDone ? m_changeCount + 1 : 0;
    // Only a step between unchanged and changed goes further: three changes and a save count 0, 1,
    // 2, 3, 0 and post twice. The title is marked only if it holds "[*]", the placeholder Qt needs
    // to show the mark.
    if (wasEdited == isDocumentEdited())
        return;
    // The window's title shows the changed mark while there are unsaved changes.
    if (m_windowController && m_windowController->isWindowLoaded()
        && m_windowController->window()->windowTitle().contains(QLatin1String("[*]")))
        m_windowController->window()->setWindowModified(isDocumentEdited());
    platform::NotificationCenter::defaultCenter().post(LYRAudioBookProjectEditedDidChangeNotification, this);
}

QString LYRAudioBookProject::filesFolderPath() const
{
    return m_fileURL.isEmpty() ? QString() : m_fileURL + QLatin1Char('/') + kFilesFolderName;
}

QString LYRAudioBookProject::imagesFolderPath() const
{
    return m_fileURL.isEmpty() ? QString() : m_fileURL + QLatin1Char('/') + kImagesFolderName;
}

void LYRAudioBookProject::setAudioBook(const std::shared_ptr<LYRAudioBook>& book)
{
    m_audioBook = book;
    // Taken before the controller gets the book, so whatever the controller does with it finds a
    // snapshot that matches.
    takeSnapshot();
    if (m_windowController)
        m_windowController->setAudioBook(book);
}

void LYRAudioBookProject::noteKnownFiles()
{
    // After the close has begun nothing may be noted, or a late change would put back the note
    // that close() removes and start its renewal again.
    if (m_fileURL.isEmpty() || m_closed)
        return;
    // What the lists it read named but its book names no more is its own to clean up too: once saved
    // away, only the note tells it as this copy's should the copy end before its close.
    const QString prefix = QDir::cleanPath(m_fileURL) + QLatin1Char('/');
    // Collects, relative to the package, the files that were in a list read and that the book
    // still names: "/b/A.lyrproj/Files/x.mp4" becomes "Files/x.mp4". These are left out of the
    // note, while a listed file the book has dropped stays in. The prefix's closing slash keeps a
    // neighbour such as "/b/A.lyrproj2" from matching.
    QSet<QString> stillListed;
    for (const QString& path : namedPaths())
        if (path.startsWith(prefix) && m_listedFiles.contains(path.mid(prefix.size())))
            stillListed.insert(path.mid(prefix.size()));
    m_copyNote.place(m_fileURL, m_diskState.knownFiles() - stillListed);
    m_notedGeneration = m_diskState.generation();
    if (!m_noteRenewal.isActive())
        m_noteRenewal.start();
}

void LYRAudioBookProject::noteOpenedPackage()
{
    // The note goes in first: the question below is about this placing, and the clean-up then runs
    // with the note already tried.
    noteKnownFiles();
    if (m_copyNote.isKeptOutByAnotherUsersFolder())
        QKErrorController::addErrorNamed(QStringLiteral("projectOpenNoteKeptOut"),
                                         QStringLiteral("%1:  %2").arg(tr("Folder"), QFileInfo(m_copyNote.notePath()).absolutePath()));
    removeWhatEndedCopiesLeft();
}

void LYRAudioBookProject::takeSnapshot()
{
    // Copies the lists, not the chapters and files in them: adding to or removing from the book
    // later leaves the snapshot's lists as they are.
    m_savedAudioBookFiles = m_audioBook ? m_audioBook->allFiles() : QList<LYRAudioBookFilePtr>();
    m_savedAudioBookChapters = m_audioBook ? m_audioBook->chapters() : QList<LYRAudioBookChapterPtr>();
}

// --- Build temporary folders --------------------------------------------------------------------------

bool LYRAudioBookProject::createTempFolderAtPath(const QString& path)
{
    using namespace TAVOFileManager_Category;
    QKErrorScope scope(QStringLiteral("constructingTempFileStructure"));
    bool ok = true;
    // The checks look two levels up because mkpath() may have to make the parent too: for
    // "/out/Book/.Lyrwell-Temp-1" it is "/out" that must exist.
    const QString grandParent = QFileInfo(QFileInfo(path).absolutePath()).absolutePath();
    const QString folderDetails = QStringLiteral("%1:  %2").arg(tr("Folder"), grandParent);
    if (!isDirectoryAtPath(grandParent)) {
        QKErrorController::addErrorNamed(QStringLiteral("fileIsNotAFolder"), folderDetails);
        ok = false;
    } else if (!isAccessibleFileAtPath(grandParent, 2)) {
        QKErrorController::addErrorNamed(QStringLiteral("saveToLocationNotWritable"), folderDetails);
        ok = false;
    } else if (!QFileInfo::exists(path) && !QDir().mkpath(path)) {
        // errno is read straight after the failed mkpath(), before building the message can
        // overwrite it.
        const platform::Error failure = platform::Error::fromErrno(errno, path);
        QKErrorController::addErrorNamed(QStringLiteral("unableToCreateTempFolder"),
                                         QStringLiteral("%1:  %2\n\n%3").arg(tr("Folder"), path,
                                             failure.localizedDescription() + QLatin1Char(' ') + failure.localizedFailureReason()));
        ok = false;
    }
    // A folder that already existed is listed as well, so removeTempFolders() deletes it with its
    // contents if its name has the prefix.
    if (ok)
        addTempFolder(path);
    return ok;
}

void LYRAudioBookProject::addTempFolder(const QString& path)
{
    if (path.isEmpty() || m_tempFolders.contains(path))
        return;
    m_tempFolders.append(path);
}

void LYRAudioBookProject::removeTempFolders()
{
    // The list is kept, so a second call meets folders already gone. Paths must be listed without
    // a closing slash: QFileInfo gives those an empty file name, and they would be skipped.
    for (const QString& folder : std::as_const(m_tempFolders)) {
        const QFileInfo info(folder);
        // Only the build's own folders: a path that merely names a folder is never deleted.
        if (!info.fileName().startsWith(kTempFolderPrefix) || info.isSymLink())
            continue;
        QDir(folder).removeRecursively();
    }
}

// --- Window controller --------------------------------------------------------------------------------

void LYRAudioBookProject::makeWindowControllers()
{
    if (m_windowController)
        return;
    const auto& make = LYRProjectWindowFactory::registered().makeController;
    if (!make)
        return;
    m_windowController = make(windowNibName());
    m_windowController->setDocument(this);
}

void LYRAudioBookProject::windowControllerDidLoadNib(LYRProjectWindowController* controller)
{
    controller->setShouldCloseDocument(true);
    controller->setAudioBook(m_audioBook);
}

void LYRAudioBookProject::removeWindowController()
{
    postDocumentWillCloseNotification();
    if (!m_windowController)
        return;
    // The member is emptied before the controller hears of it, so isProcessing() and
    // commitPendingEdit() already act as for a document without a window. From here on
    // deleteWhenUnwound() is responsible for the object.
    LYRProjectWindowController* controller = m_windowController.release();
    controller->setDocument(nullptr);
    controller->deleteWhenUnwound();
}

bool LYRAudioBookProject::commitPendingEdit()
{
    if (!m_windowController || !m_windowController->isWindowLoaded())
        return true;
    TAVOWindow* window = m_windowController->window();
    // The edit ends; the keyboard stays where the user had it.
    const TAVOFocusReturn focusReturn(window, TAVOFocusReturn::Activation::Keep);
    return window->makeFirstResponder(window);
}

bool LYRAudioBookProject::isProcessing() const
{
    return m_windowController && m_windowController->isProcessing();
}

// --- Closing ------------------------------------------------------------------------------------------

bool LYRAudioBookProject::canCloseDocument()
{
    setDeferredActionInfo(std::nullopt);
    // Comes before the check for changes, so that text still being typed in a field counts as a
    // change and is asked about.
    if (!commitPendingEdit())
        return false;
    if (isProcessing()) {
        if (auto& confirm = LYRDocumentServices::shared().confirmCloseOpen)
            confirm(this);
        return false;
    }
    // Files being added or a CD being imported: the run stops first, the close follows once it has ended.
    if (m_windowController && m_windowController->closeWaitsForRun())
        return false;
    if (!isDocumentEdited())
        return true;
    // 0 saves, and the close goes on only if that save succeeds; 1 closes without saving; any
    // other answer keeps the project open.
    const int answer = LYRDocumentServices::shared().askToSaveChanges(this);
    if (answer == 0)
        return saveDocument();
    return answer == 1;
}

bool LYRAudioBookProject::performClose()
{
    if (m_closed || !canCloseDocument())
        return false;
    close();
    return true;
}

void LYRAudioBookProject::close()
{
    if (m_closed)
        return;
    // Set before anything else, so that a close() called again from the window's removal or by an
    // observer returns at once.
    m_closed = true;
    // Must come before the note is removed, since files about to be deleted are first claimed in
    // it.
    cleanUpOrphanedProjectFiles();
    // The project is no longer open here: no file of the package is this copy's any more.
    m_noteRenewal.stop();
    m_copyNote.remove();
    removeTempFolders();
    // The close is announced again on the next turn, then the did-close follows; the document lives
    // until both are out (the timers belong to the application, so the document may go with them).
    std::shared_ptr<LYRAudioBookProject> self = weak_from_this().lock();
    // The captured pointer keeps a shared document alive until both timers have run. A document
    // not held by a shared_ptr gives null here; its timers then hang on the document itself and
    // are dropped if it is destroyed first.
    QObject* context = self ? static_cast<QObject*>(QCoreApplication::instance()) : this;
    // Observers hear the will-close twice, at once from removeWindowController() and again from
    // this timer, so their handling has to bear the repeat.
    QTimer::singleShot(0, context, [this, self] { postDocumentWillCloseNotification(); });
    removeWindowController();
    QTimer::singleShot(0, context, [this, self] { postDocumentDidCloseNotification(); });
}

void LYRAudioBookProject::postDocumentWillCloseNotification()
{
    platform::NotificationCenter::defaultCenter().post(TAVODocumentWillCloseNotification, this);
}

void LYRAudioBookProject::postDocumentDidCloseNotification()
{
    platform::NotificationCenter::defaultCenter().post(TAVODocumentDidCloseNotification, this);
}

void LYRAudioBookProject::showInFinder()
{
    if (!m_fileURL.isEmpty())
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(m_fileURL).absolutePath()));
}

bool LYRAudioBookProject::validateUserInterfaceItem(UserInterfaceItem item) const
{
    switch (item) {
    case RevertItem:
    case SaveItem:
        return isDocumentEdited() && !isProcessing();
    case CloseItem:
        return !isProcessing();
    case OtherItem:
        break;
    }
    return true;
}

void LYRAudioBookProject::addErrorWithMessage(const QString& name, const QString& message, const QString& details)
{
    // Starts from the registered error, so its other values survive; an unknown name starts from
    // an empty map. Null details, the default, keep the registered ones, while an empty but
    // non-null string replaces them.
    QVariantMap values = QKErrorController::errorNamed(name).value_or(QVariantMap());
    values.insert(QStringLiteral("name"), name);
    values.insert(QStringLiteral("message"), message);
    if (!details.isNull())
        values.insert(QStringLiteral("details"), details);
    QKErrorController::addErrors({QKErrorItem::make(values)});
}

std::optional<QVariantMap> LYRAudioBookProject::deferredActionInfo()
{
    return storedDeferredAction();
}

void LYRAudioBookProject::setDeferredActionInfo(const std::optional<QVariantMap>& info)
{
    storedDeferredAction() = info;
}
