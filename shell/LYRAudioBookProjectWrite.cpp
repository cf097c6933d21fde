// Saving a package. The project on disk is never left half-written: "Audiobook.plist" is written beside
// the old one and swapped in once complete, and a save to a new place builds the new package under a
// hidden name beside its destination and renames it into place only when everything is there.
#include "shell/LYRAudioBookProject.h"

#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/ItemLock.h"
#include "shell/LYRDocumentServices.h"
#include "shell/LYRPendingSavesJournal.h"
#include "shell/LYRProjectPackage.h"
#include "views/TAVOWindow.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {
using namespace TAVOFileManager_Category;

// Errors the caller presents itself: an empty domain, code 0, the text as description.
platform::Error returnedError(const QString& text)
{
    return platform::Error::make(QString(), 0, text);
}

// The free-space test keeps a tolerance of 20 MiB for what the volume frees while copying.
constexpr quint64 kFreeSpaceTolerance = 20971520;

// The package's subfolder, made when missing. A link in its place (some keep their audio on another
// disk and link "Files" to it) is kept as it is when it leads to a folder: saving writes nothing
// through it. One that leads nowhere, or an item that is not a folder, is refused with what to do.
bool makeSubfolder(const QString& package, const QString& name, const QString& notAFolderText, platform::Error* error)
{
    const QString folder = package + QLatin1Char('/') + name;
    const QFileInfo info(folder);
    if (info.isSymLink()) {
        if (info.isDir())
            return true;
        platform::setError(error, platform::Error::make(QString(), 0, notAFolderText,
            QStringLiteral("“%1” in the project package is a link to “%2”, which is not a folder that can be reached. "
                           "Connect the disk that holds that folder or put the folder back where the link points, or "
                           "replace the link with a folder of that name; then save again.")
                .arg(name, info.symLinkTarget())));
        return false;
    }
    if (info.exists()) {
        if (info.isDir())
            return true;
        platform::setError(error, platform::Error::make(QString(), 0, notAFolderText,
            QStringLiteral("“%1” in the project package is a file, not a folder. Move it out of the package, then save again.")
                .arg(name)));
        return false;
    }
    if (!QDir().mkpath(folder)) {
        const platform::Error failure = platform::Error::fromErrno(errno, folder);
        QKLog(QStringLiteral("%@"), failure.description());
        platform::setError(error, failure);
        return false;
    }
    return true;
}

// A copied package keeps its subfolder links leading where the original's led: a link whose relative
// target leads elsewhere from the copy's place is made absolute.
bool keepSubfolderLinks(const QString& original, const QString& copy, platform::Error* error)
{
    for (const QString& name : {LYRAudioBookProject::kFilesFolderName, LYRAudioBookProject::kImagesFolderName}) {
        const QString path = copy + QLatin1Char('/') + name;
        const QString target = QFileInfo(original + QLatin1Char('/') + name).symLinkTarget();
        if (!QFileInfo(path).isSymLink() || target.isEmpty() || QFileInfo(path).symLinkTarget() == target)
            continue;
        const QByteArray encoded = QFile::encodeName(path);
        if (::unlink(encoded.constData()) != 0 || ::symlink(QFile::encodeName(target).constData(), encoded.constData()) != 0) {
            platform::setError(error, platform::Error::fromErrno(errno, path));
            return false;
        }
    }
    return true;
}

// Gives the owner what is needed to change each item below the folder: read, write and search for a
// folder, read and write for a file. Links are left as they are, and not followed.
void openToOwner(const QString& folder)
{
    for (const QString& relative : platform::FileManager::subpathsOfDirectoryAtPath(folder).value_or(QStringList())) {
        const QByteArray item = QFile::encodeName(folder + QLatin1Char('/') + relative);
        struct stat st;
        if (::lstat(item.constData(), &st) != 0 || S_ISLNK(st.st_mode))
            continue;
        const mode_t wanted = S_ISDIR(st.st_mode) ? S_IRWXU : S_IRUSR | S_IWUSR;
        if ((st.st_mode & wanted) != wanted)
            ::chmod(item.constData(), (st.st_mode & 07777) | wanted);
    }
}

// Copies what the package holds into the staging folder, which carries the save's token already; the
// staging then takes the package's permissions and extended attributes. A package copied from a disc
// or a backup may forbid its owner to change it: the new one is theirs to change, folders and files.
// A token a kill left in the package is not carried over, nor are the notes of the copies with the
// project open.
bool copyPackageContents(const QString& original, const QString& staging, platform::Error* error)
{
    const std::optional<QStringList> names = platform::FileManager::contentsOfDirectoryAtPath(original, error);
    if (!names)
        return false;
    for (const QString& name : *names) {
        // The notes of the copies that have the project open stay with it, not with the copy made here.
        if (name == LYRProjectPackage::kSaveTokenName || name == LYRProjectCopyNote::kFolderName)
            continue;
        if (!moreCompatibleCopyItemAtPath(original + QLatin1Char('/') + name, staging + QLatin1Char('/') + name, error))
            return false;
    }
    openToOwner(staging);
    struct stat st;
    if (::stat(QFile::encodeName(original).constData(), &st) == 0)
        ::chmod(QFile::encodeName(staging).constData(), (st.st_mode & 07777) | S_IRWXU);
    copyExtendedAttributesFromItemAtURL(original, staging);
    return true;
}

// The save's wait for another copy of the program that holds the journal of saves under way: a
// progress window of its own once the wait has lasted a turn, its bar filling as the patience goes.
LYRPendingSavesJournal::Waiting savingWait(const QString& path, const QString& text)
{
    auto window = std::make_shared<std::unique_ptr<LYRProjectOpenProgress>>();
    LYRPendingSavesJournal::Waiting waiting;
    waiting.shown = [window, path, text](bool shown) {
        const auto& make = LYRDocumentServices::shared().makeSaveWaitProgress;
        if (shown && make && (*window = make())) {
            (*window)->open(QStringLiteral("%1 %2").arg(LYRAudioBookProject::tr("Saving"), QFileInfo(path).completeBaseName()));
            (*window)->setStep(text);
        } else if (!shown && *window) {
            (*window)->close();
            window->reset();
        }
    };
    waiting.turn = [window](double spent) {
        if (*window) {
            (*window)->setProgress(float(spent));
            (*window)->runModalTurn();
        }
        return true;
    };
    return waiting;
}
} // namespace


LYRSavePanelOptions LYRAudioBookProject::prepareSavePanel() const
{
    LYRSavePanelOptions options;
    options.directory = m_fileURL.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                            : QFileInfo(m_fileURL).absolutePath();
    if (options.directory.isEmpty())
        options.directory = QDir::homePath();
    options.name = m_audioBook ? m_audioBook->title() : QString();
    if (m_fileURL.isEmpty()) {
        options.newProject = true;
        options.prompt = tr("Create");
        options.nameLabel = QStringLiteral("%1:").arg(tr("Project"));
        options.title = tr("Create Project");
    }
    return options;
}

bool LYRAudioBookProject::panelValidateURL(const QString& path) const
{
    const QString existing = QFileInfo::exists(path) ? path : QFileInfo(path).absolutePath();
    if (fileSystemTypeOfItemAtPathIsAppleNative(existing))
        return true;
    const auto& warning = LYRDocumentServices::shared().saveLocationVolumeWarning;
    return !warning || warning(path);
}

bool LYRAudioBookProject::saveDocument()
{
    if (!m_fileURL.isEmpty())
        return saveToURL(m_fileURL, NSSaveOperation);
    return saveDocumentAs();
}

bool LYRAudioBookProject::saveDocumentAs()
{
    m_savingNewDocument = true;
    const LYRSavePanelOptions options = prepareSavePanel();
    QString path;
    do {
        path = LYRDocumentServices::shared().runSavePanel(options);
        if (path.isEmpty()) {
            m_savingNewDocument = false;
            return false;
        }
        if (QFileInfo(path).suffix().compare(kPackageExtension, Qt::CaseInsensitive) != 0)
            path += QLatin1Char('.') + kPackageExtension;
    } while (!panelValidateURL(path));
    return saveToURL(path, m_fileURL.isEmpty() ? NSSaveOperation : NSSaveAsOperation);
}

bool LYRAudioBookProject::saveToURL(const QString& path, SaveOperation operation, platform::Error* error)
{
    // A save waiting for another copy of the program runs the event loop: a save that comes meanwhile
    // (the autosave's timer) does not start inside it.
    if (m_saving || !commitPendingEdit()) {
        platform::setError(error, platform::Error::userCancelled());
        return false;
    }
    const QScopedValueRollback saving(m_saving, true);
    const QString finalPath = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (!mayOverwriteChangedPackage(finalPath, error))
        return false;
    setSavingPath(finalPath);
    const QString previousTitle = m_audioBook->title();
    if (m_savingNewDocument) {
        m_audioBook->setTitle(QFileInfo(finalPath).completeBaseName());
        m_savingNewDocument = false;
    }
    const QString original = m_fileURL.isEmpty() || !QFileInfo::exists(m_fileURL) ? QString() : m_fileURL;
    const bool samePackage = !original.isEmpty()
        && (QFileInfo(original).absoluteFilePath() == finalPath || fileReferencedAtPath(finalPath, original));
    if (!writeToURL(finalPath, operation, original, error)) {
        if (m_fileURL.isEmpty())
            m_audioBook->setTitle(previousTitle);
        return false;
    }
    if (operation != NSSaveToOperation) {
        setFileURL(finalPath);
        updateChangeCount(false);
        m_diskState = LYRProjectDiskState::ofPackage(finalPath, m_diskState, samePackage, namedPaths());
        noteKnownFiles();
    }
    return true;
}

bool LYRAudioBookProject::writePackage(const QString& package, platform::Error* error)
{
    const QFileInfo info(package);
    if (info.exists() || info.isSymLink()) {
        if (!info.isDir() || info.isSymLink()) {
            // Never written through a link: what it leads to may be anyone's folder.
            const QString reason = info.isSymLink()
                ? tr("“%1” is a link to “%2”, not the project package folder itself, and a project is never saved through "
                     "a link. Open the project where the link leads and save it there, or choose Save As… to save it as "
                     "a folder of its own.").arg(info.fileName(), info.symLinkTarget())
                : tr("“%1” is a file, not a project package folder. Move it away, or choose Save As… to save the project "
                     "under another name.").arg(info.fileName());
            platform::setError(error, platform::Error::make(QString(), 0, QStringLiteral("Unable to create project package folder."), reason));
            return false;
        }
        if (!isAccessibleFileAtPath(package, 2)) {
            if (const QString volume = readOnlyVolumeOfItemAtPath(package); !volume.isEmpty())
                addErrorWithMessage(QStringLiteral("projectFileNotWritable"),
                    tr("“%1” lies on “%2”, a volume that can only be read, so nothing can be saved there. Choose Save As… "
                       "to save the project on a disk that can be written, or make the volume writable, then save again.")
                        .arg(info.fileName(), volume));
            else
                QKErrorController::addErrorNamed(QStringLiteral("projectFileNotWritable"));
            return false;
        }
        if (!isAccessibleFileAtPath(package, 4)) {
            QKErrorController::addErrorNamed(QStringLiteral("projectFileNotReadable"));
            return false;
        }
        if (platform::isItemLocked(package)) {
            QKErrorController::addErrorNamed(QStringLiteral("projectFileLocked"));
            return false;
        }
    } else if (!QDir().mkpath(package)) {
        const platform::Error failure = platform::Error::fromErrno(errno, package);
        QKLog(QStringLiteral("%@"), failure.description());
        platform::setError(error, failure);
        return false;
    }
    if (!makeSubfolder(package, kFilesFolderName, QStringLiteral("Unable to create the Imported project package subfolder."), error)
        || !makeSubfolder(package, kImagesFolderName, QStringLiteral("Unable to create the Images project package subfolder."), error))
        return false;
    // Written to a file beside the old one and renamed over it only once wholly on disk; never through
    // a link that leads out of the package.
    platform::Error writeError;
    if (!platform::PropertyList::writeFile(package + QLatin1Char('/') + kPropertyListName, m_audioBook->asDictionary(),
                                           platform::PropertyList::Format::XML, &writeError, package)) {
        platform::setError(error, writeError.isNull() ? returnedError(QStringLiteral("Unable to save Audiobook.plist in the project package."))
                                                      : writeError);
        return false;
    }
    return true;
}

bool LYRAudioBookProject::mayCarryOverToNewPlace(const QString& path, const QString& original, platform::Error* error)
{
    const QString parent = QFileInfo(path).absolutePath();
    if (const QString volume = readOnlyVolumeOfItemAtPath(parent); !volume.isEmpty()) {
        addErrorWithMessage(QStringLiteral("saveFolderNotWritable"),
            tr("The folder “%1” lies on “%2”, a volume that can only be read, so nothing can be saved there. Choose a "
               "folder on a disk that can be written, or make the volume writable, then save again.")
                .arg(QFileInfo(parent).fileName().isEmpty() ? parent : QFileInfo(parent).fileName(), volume),
            QStringLiteral("%1:  %2").arg(tr("Folder"), parent));
        return false;
    }
    if (!original.isEmpty()) {
        if (!isAccessibleFileAtPath(parent, 2)) {
            QKErrorController::addErrorNamed(QStringLiteral("saveFolderNotWritable"),
                                             QStringLiteral("%1:  %2").arg(tr("Folder"), parent));
            return false;
        }
        if (!isAccessibleFileAtPath(parent, 4)) {
            platform::setError(error, returnedError(QStringLiteral("Selected folder is not readable.")));
            return false;
        }
        const QStorageInfo volume(parent);
        if (directorySizeAtPath(original) > quint64(std::max<qint64>(volume.bytesAvailable(), 0)) + kFreeSpaceTolerance) {
            QKErrorController::addErrorNamed(QStringLiteral("notEnoughDiskSpace"));
            return false;
        }
    }
    if (platform::isItemLocked(path)) {
        QKErrorController::addErrorNamed(QStringLiteral("projectFileLocked"));
        return false;
    }
    return true;
}

bool LYRAudioBookProject::carryOverToNewPlace(const QString& path, const QString& original, platform::Error* error)
{
    if (!mayCarryOverToNewPlace(path, original, error))
        return false;
    // One wait in all for another copy of the program at the journal, however often the save needs it.
    const LYRPendingSavesJournal::Patience patience(savingWait(path, journalWaitingText()));
    // Noted first, so that a kill at any step below is settled by the next launch, whatever it opens;
    // the note goes once nothing of this save is left under a hidden name.
    LYRProjectPackage::PendingSave save = LYRProjectPackage::notePendingSave(path);
    const auto settled = qScopeGuard([&save] {
        if (!LYRProjectPackage::hasHiddenSaveItems(save))
            LYRProjectPackage::clearPendingSave(save);
    });
    // An earlier save to this place that a crash interrupted is settled first, so that its hidden
    // names are free and nothing of it is lost.
    if (!LYRProjectPackage::settleEarlierSaves(save, error))
        return false;
    platform::FaultInjection::reach("carryOverToNewPlace: copy");
    if (!LYRProjectPackage::makeStaging(save, error))
        return false;
    const QString staging = LYRProjectPackage::stagingPath(path);
    if (!original.isEmpty()) {
        platform::Error copyError;
        if (!copyPackageContents(original, staging, &copyError)) {
            QKLog(QStringLiteral("%@"), copyError.description());
            QKErrorController::addErrorNamed(
                QStringLiteral("unableToWriteProjectFile"),
                QStringLiteral("%1\n%2:  %3\n%4:  %5\n\n%6")
                    .arg(tr("Unable to copy existing project files"), tr("Source"), original, tr("Destination"), path,
                         (copyError.localizedDescription() + QLatin1Char(' ') + copyError.localizedFailureReason()).trimmed()));
            platform::FileManager::removeItemAtPath(staging);
            return false;
        }
    }
    if ((!original.isEmpty() && !keepSubfolderLinks(original, staging, error)) || !writePackage(staging, error)) {
        platform::FileManager::removeItemAtPath(staging);
        return false;
    }
    // An item already at the destination (the user agreed to replace it) goes only once the new
    // package is in its place; a crash on the way is completed by the next open.
    platform::Error placeError;
    if (!LYRProjectPackage::putStagedPackageInPlace(save, &placeError)) {
        platform::setError(error, placeError);
        platform::FileManager::removeItemAtPath(staging);
        return false;
    }
    return true;
}

bool LYRAudioBookProject::writeToURL(const QString& path, SaveOperation operation, const QString& original,
                                     platform::Error* error)
{
    Q_UNUSED(operation);
    platform::setError(error, platform::Error::userCancelled());
    QKErrorController::removeAllErrors();
    QKErrorScope scope(QStringLiteral("savingProject"));
    const bool samePlace = !original.isEmpty()
        && (QFileInfo(original).absoluteFilePath() == path || fileReferencedAtPath(path, original));
    platform::Error returned;
    const bool ok = samePlace ? writePackage(path, &returned) : carryOverToNewPlace(path, original, &returned);
    // Errors the program presents itself (there is no platform sheet to show them) join the report.
    if (!ok && !returned.isNull() && !returned.isUserCancelled())
        QKErrorController::addErrorWithTitle(tr("The project could not be saved."),
                                             QKNSErrorAdditions::localizedDescriptionAndFailureReason(returned),
                                             QImage(), true);
    if (!ok && !returned.isNull())
        platform::setError(error, returned);
    bool told = false;
    if (ok) {
        updateRecentAuthorsAndGenres();
        platform::UserDefaults::standard().setObject(QStringLiteral("genre"), m_audioBook->genre());
        takeSnapshot();
        platform::resetError(error);
        // The changes are kept, but a list naming files that are not there is no plain success.
        told = reportMissingNamedFiles(path);
    }
    scope.close();
    if (!ok || told) {
        QWidget* window = m_windowController && m_windowController->isWindowLoaded() ? m_windowController->window() : nullptr;
        if (QKErrorController::hasActualErrors())
            QKErrorController::displayErrorsForParentWindow(window);
    }
    return ok;
}

QStringList LYRAudioBookProject::updatedRecentList(const QStringList& list, const QString& text)
{
    for (const QString& entry : list) {
        if (entry.compare(text, Qt::CaseInsensitive) == 0)
            return list;
    }
    QStringList updated = list;
    if (updated.size() >= 10)
        updated.removeLast();
    updated.prepend(text);
    return updated;
}

void LYRAudioBookProject::updateRecentAuthorsAndGenres()
{
    auto& defaults = platform::UserDefaults::standard();
    const std::pair<QString, QString> lists[] = {{QStringLiteral("authors"), m_audioBook->author()},
                                                 {QStringLiteral("genres"), m_audioBook->genre()}};
    for (const auto& [key, text] : lists)
        defaults.setObject(key, updatedRecentList(defaults.objectForKey(key).toStringList(), text));
}
