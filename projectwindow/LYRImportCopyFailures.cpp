/*
 * Turns a failure to put a copy into the Files folder into a recorded error with a fitting text.
 * filesFolderTakesCopies() works before any copy is written, from the code of the folder check and
 * the place of the folder. The two record functions work after a failed write: both ask
 * whatHappened(), and differ when it finds nothing, where one gives a general text of its own and
 * the other leaves the wording to the error's name.
 */
#include "projectwindow/LYRImportCopyFailures.h"

#include "foundation/QKErrorController.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/FileManager.h"
#include "platform/system/Volumes.h"
#include "projectwindow/LYRFileStructureResult.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <cerrno>
#include <optional>

namespace {

// A title and message that go together, in place of the general ones of the error's name.
struct Said {
    QString title;
    QString message;
};

// Free functions have no QObject class to supply a translation context, so the strings are looked
// up under "LYRImport" here.
QString tr(const char* text)
{
    return QCoreApplication::translate("LYRImport", text);
}

Said readOnly(const QString& volume)
{
    return {tr("The project's audio folder cannot be written to"),
            tr("The project lies on “%1”, a volume that can only be read, so no audio can be added to it. Choose "
               "Save As… to save the project on a disk that can be written, or make the volume writable, then add "
               "the file again.")
                .arg(volume)};
}

// What the volume of the Files folder and the system's reason tell of a write there that failed; none
// when they tell nothing.
std::optional<Said> whatHappened(const platform::Error& error, const QString& destination)
{
    // The volume is asked through the folder, as the destination itself may not exist after a
    // failed write.
    const QString folder = QFileInfo(destination).absolutePath();
    const std::optional<platform::FileSystemStatistics> volume = platform::Volumes::statisticsOfPath(folder);
    const QString disk = TAVOFileManager_Category::volumeNameOfItemAtPath(folder);
    // Tested first because a volume that can only be read may also report no free bytes, and
    // advice to make room on it would not help.
    if (error.hasSystemError(EROFS) || (volume && volume->isReadOnly))
        return readOnly(disk);
    // A total of 0 is taken as a file system that states no count: total 0 with 0 available gives
    // false, total 1000 with 0 available gives true. This comes before the test for space because
    // running out of file entries can also fail with ENOSPC, while bytes are still free.
    const bool noMoreFiles = volume && volume->totalFiles > 0 && volume->availableFiles == 0;
    if (noMoreFiles)
        return Said{tr("The project's disk is full"),
                    tr("The disk “%1” can hold no more files, though it may still have room: every file it can hold is "
                       "there. Delete files you no longer need from it, then add the file again.")
                        .arg(disk)};
    // The free bytes are looked at besides the error, so that a full disk can be told even when
    // the error carries no reason, as with the blank one that copyWhole() passes.
    if (error.isOutOfSpace() || (volume && volume->availableBytes == 0))
        return Said{tr("The project's disk is full"),
                    tr("The disk “%1” is full, so the copy of the file could not be put in the project. Make room on "
                       "the disk, then add the file again.")
                        .arg(disk)};
    if (error.hasSystemError(EEXIST))
        return Said{tr("Unable to add the file"),
                    tr("Another program put a file named “%1” in the project's audio folder while the file was being "
                       "added, so its copy could not take that name. Add the file again: its copy then gets a name of its "
                       "own.")
                        .arg(QFileInfo(destination).fileName())};
    if (error.hasSystemError(EACCES) || error.hasSystemError(EPERM))
        return Said{tr("The project's audio folder cannot be written to"),
                    tr("You do not have permission to change the folder that holds the project's audio.")};
    return std::nullopt;
}

// With nothing said, only the name and details are recorded.
void record(const QString& details, const std::optional<Said>& said)
{
    if (said)
        QKErrorController::addErrorNamed(QStringLiteral("unableToLoadMovie"), details, said->title, said->message);
    else
        QKErrorController::addErrorNamed(QStringLiteral("unableToLoadMovie"), details);
}

QString folderDetail(const QString& folder)
{
    return QStringLiteral("%1:  %2").arg(tr("Folder"), folder);
}

} // namespace

namespace LYRImportCopyFailures {

// Of the check's codes only the two for the Files folder refuse here. Another one, such as
// UnableToCreateTempFolder, goes on to the package test and can still end in true.
bool filesFolderTakesCopies(int structure, const QString& filesFolder, const QString& package)
{
    if (structure == UnableToCreateFilesFolder || structure == FilesFolderNotWritable) {
        const QString name = structure == UnableToCreateFilesFolder ? QStringLiteral("unableToCreateFilesFolder")
                                                                    : QStringLiteral("filesFolderNotWritable");
        // A folder that cannot be made or written on a volume that can only be read is no matter of permission.
        if (const QString volume = TAVOFileManager_Category::readOnlyVolumeOfItemAtPath(filesFolder); !volume.isEmpty()) {
            const Said said = readOnly(volume);
            QKErrorController::addErrorNamed(name, folderDetail(filesFolder), said.title, said.message);
        } else {
            QKErrorController::addErrorNamed(name, folderDetail(filesFolder));
        }
        return false;
    }
    // The project's audio is kept inside its package: a copy written through a link out of it would be
    // refused as the project's file once written.
    if (!platform::FileManager::isInsideFolder(filesFolder, package)) {
        QKErrorController::addErrorNamed(
            QStringLiteral("filesFolderNotWritable"),
            folderDetail(filesFolder),
            tr("The project's audio folder lies outside the project"),
            tr("The project's “Files” folder is a link to “%1”, outside the project package, and a project keeps its "
               "audio inside its package. Put the folder the link leads to in the link's place, then add the file again.")
                .arg(QFileInfo(filesFolder).symLinkTarget()));
        return false;
    }
    return true;
}

void recordCopyNotWritten(const QString& details, const platform::Error& error, const QString& destination)
{
    const std::optional<Said> said = whatHappened(error, destination);
    record(details, said ? said
                         : Said{tr("Unable to add the file"),
                                tr("Its copy could not be written into the folder that holds the project's audio, for the "
                                   "reason the details give.")});
}

void recordExportFailed(const QString& details, const platform::Error& error, const QString& destination)
{
    // No general text is added when whatHappened() finds nothing: the fault may lie in the source,
    // so the folder must not be blamed.
    record(details, whatHappened(error, destination));
}

} // namespace LYRImportCopyFailures
