// The Build command: from the first check to the last clean-up, synchronously on the main thread. The
// book writes its parts as hidden files into a temporary folder on the output volume; only parts that
// are whole are moved out, each to a name that nothing in the output folder has yet.
#include "audiobook/LYRAudioBook.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKKitText.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/apps/BooksApplication.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/Volumes.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookControllerBuildRun_p.h"
#include "projectwindow/LYRAudioBookImageView.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <optional>

#include <sys/stat.h>

namespace {

using namespace TAVOFileManager_Category;

// Takes the shared controller's folders, or else one instance that later calls get again, so the
// steps of a build work on the same object even when no shared controller exists.
std::shared_ptr<TAVOControllerFolders> controllerFolders()
{
    if (TAVOController* delegate = TAVOController::sharedController(); delegate && delegate->folders())
        return delegate->folders();
    static const auto standalone = std::make_shared<TAVOControllerFolders>();
    return standalone;
}

// Both values go into one arg call, which fills the two places in a single pass: a folder name
// that itself contains "%2" is shown as it is.
QString labelled(const QString& label, const QString& value)
{
    return QStringLiteral("%1:  %2").arg(label, value);
}

// What the free-space check needs of a folder's file system.
struct VolumeFacts {
    // Left empty when the statistics could not be read. spaceIsEnough then treats the two folders
    // as lying on different volumes.
    std::optional<QString> identifier;
    // Stays 0 when the statistics could not be read, so a build that needs even one byte counts as
    // short of space there.
    quint64 freeBytes = 0;
};

// readIdentifier also controls the log line. The caller passes false for its second folder once
// the first has no identifier, as there is then nothing to compare with.
VolumeFacts volumeFacts(const QString& folder, const char* failureFormat, bool readIdentifier)
{
    VolumeFacts facts;
    int errorNumber = 0;
    const std::optional<platform::FileSystemStatistics> statistics = platform::Volumes::statisticsOfPath(folder, &errorNumber);
    if (!statistics) {
        if (readIdentifier)
            QKLog(QString::fromLatin1(failureFormat), folder,
                  errorNumber ? platform::Error::fromErrno(errorNumber, folder).localizedDescription() : QString());
        return facts;
    }
    // Mount point and device must both agree for two folders to count as one volume; the line
    // break keeps the two values apart in the joined string.
    if (readIdentifier)
        facts.identifier = statistics->mountPoint + u'\n' + statistics->device;
    facts.freeBytes = statistics->availableBytes;
    return facts;
}

// The build's own folder: hidden, named so that a later build sweeps it should this process die first.
std::optional<QString> makeBuildFolder(const QString& inFolder)
{
    // Creates missing parents too, and succeeds when the folder is there already. The mkdir below
    // creates a single level and would fail without its parent.
    if (!QDir().mkpath(inFolder))
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = platform::appendingPathComponent(inFolder, QKUniqueHiddenName(QStringLiteral("Lyrwell-Temp")));
        // mkdir fails on a path that exists, so success means this build made the folder itself
        // and finishBuild deletes nothing that was there before. Mode 0700 keeps other users out.
        if (::mkdir(platform::fileSystemRepresentation(path).constData(), 0700) == 0)
            return path;
        // Just a name already taken is worth another attempt. A read-only or full volume would
        // fail the same way each time, so it ends the loop at once.
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// Builds the visible file name of one part: a part named "Part 1/2: Dawn" with the extension m4b
// becomes "Part 1-2- Dawn.m4b". A slash left in the part's name would be read as a folder
// boundary.
QString partFileName(const QVariantMap& part, const QString& fallback, const QString& extension)
{
    QString name = part.value(QStringLiteral("name")).toString();
    name.replace(u':', u'-').replace(u'/', u'-');
    // A part without a name would become a hidden file that nobody finds.
    if (name.isEmpty())
        name = fallback;
    return QStringLiteral("%1.%2").arg(name, extension);
}

// Audiobook has no case of its own: it takes m4b from the default, as would a format added later
// without a case here.
QString extensionForFormat(LYRAudioBook::AudioFormat format)
{
    switch (format) {
    case LYRAudioBook::AudioFormat::MusicFile: return QStringLiteral("m4a");
    case LYRAudioBook::AudioFormat::Movie: return QStringLiteral("mov");
    default: return QStringLiteral("m4b");
    }
}

// The panel that asks for a new output folder when the old one has gone; empty when not confirmed.
QString askForReplacementFolder(QWidget* parent, const QString& vanished)
{
    QFileDialog panel(parent);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    // The panel has no message line of its own: its title carries the message.
    panel.setWindowTitle(QStringLiteral("%1.  %2.").arg(LYRAudioBookController::tr("%1 isn't available").arg(QFileInfo(vanished).fileName()),
                                                        LYRAudioBookController::tr("Choose an Output Location")));
    panel.setLabelText(QFileDialog::Accept, LYRAudioBookController::tr("Choose"));
    // An empty result covers both a cancelled panel and a confirmed one without a selection;
    // partsAreMoved then reports the failed move instead of trying again.
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().constFirst();
}

} // namespace

// Runs the steps as one && chain: the first that returns false keeps the later ones from running,
// and finishBuild cleans up either way. The order matters, as each step uses what earlier ones
// left in the run: the output folder decides where the temporary folder goes, and the space check
// needs both.
bool LYRAudioBookController::window_Process()
{
    // These checks come before anything is changed, so a refusal needs no clean-up. buildCanStart
    // must be first, because the other two use the pointers it tests.
    if (!buildCanStart() || !pendingEditIsCommitted() || !buildPageIsShown())
        return false;
    // Lives until the function returns, so finishBuild and its error display still run inside it.
    const RunScope scope(*this, RunKind::Build);
    // A new object for each build, so no flag, path or count of the previous build carries over.
    // It stays in m_build after the return, until the next build replaces it.
    m_build = std::make_unique<BuildRun>();
    BuildRun& run = *m_build;
    beginBuild(run);
    run.succeeded = booksIsReady(run) && foldersAreReady(run) && outputFolderIsChosen(run) && outputFolderIsWritable(run)
        && tempFolderIsMade(run) && spaceIsEnough(run) && projectIsStillOpen(run) && partsAreWritten(run)
        && partsAreMoved(run) && partsAreHandedOff(run);
    return finishBuild(run);
}

bool LYRAudioBookController::buildCanStart() const
{
    return m_ui && m_window && m_audioBook && !isRunning();
}

// On the Chapters page the outline takes the focus first, then the window itself on any page.
// Either one refusing returns false, so the book is not built while an edit is still open.
bool LYRAudioBookController::pendingEditIsCommitted()
{
    // A field that refuses its edit keeps the build from starting.
    if (window_Navigation_CurrentView == ChaptersPage && !m_window->makeFirstResponder(m_ui->window_AudioBook_Outline))
        return false;
    return m_window->makeFirstResponder(m_window);
}

bool LYRAudioBookController::buildPageIsShown()
{
    // The Build page shows what happens; a page that cannot be left (a Cover page without a title)
    // keeps the build from starting, as its progress and Cancel button would not show.
    LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
    // Finds the Build page by the value stored with the tab, not by its position, so reordering
    // the tabs does not break this.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabData(i).toLongLong() == BuildPage)
            pages->setCurrentIndex(i);
    window_Navigation_Segmented();
    // Judges by the page that is really current after the switch, since selecting the segment
    // alone does not prove that the old page let go.
    return window_Navigation_CurrentView == BuildPage;
}

// Sets up what finishBuild takes back: the cover's editable state, the error scope and the clock.
// A step that needs undoing belongs in both methods.
void LYRAudioBookController::beginBuild(BuildRun& run)
{
    // Remembered rather than assumed to be true, so that finishBuild does not make a cover
    // editable that was locked before the build.
    run.coverWasEditable = m_ui->window_Build_AudioBook_Image_View->isEditable();
    m_ui->window_Build_AudioBook_Image_View->setEditable(false);
    QKLog(QStringLiteral("Began building %@"), m_document ? m_document->fileURL() : QString());
    run.clock.start();
    // Errors left from earlier work would otherwise make finishBuild's hasActualErrors test show
    // them after a build that went well.
    QKErrorController::removeAllErrors();
    // The value returned here is what finishBuild passes to endErrorScope, so it has to stay in
    // the run until then.
    run.invisibleScope = QKErrorController::beginInvisibleErrorScope();
    QKErrorController::beginErrorScope(QStringLiteral("buildingAudiobook"));
}

// Passes at once for other formats, for systems before 10.15 and when the application has been
// opened before. Otherwise the build ends with either button: the first one launches the
// application, and the user starts the build again afterwards.
bool LYRAudioBookController::booksIsReady(BuildRun& run)
{
    // An audiobook application that has never run may still have questions for the user.
    if (m_audioBook->audioFormat() != LYRAudioBook::AudioFormat::Audiobook || !QKVersionIsAtLeast(QKOperatingSystemVersion(), QKMakeVersion(10, 15, 0))
        || booksHasBeenOpened())
        return true;
    const QString books = TAVOController::booksApplicationName();
    const std::unique_ptr<QKAlert> alert = QKAlert::alertWithTitle(
        QString(), tr("Please open %1 before your first build.").arg(books),
        tr("If you haven't opened %1 yet, you may need to answer a question or two before you can add new audiobooks.").arg(books),
        QImage(), {tr("Go to %1").arg(books), tr("Cancel")});
    alert->buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\r"));
    alert->buttonAtIndex(1)->setKeyEquivalent(QStringLiteral("\033"));
    if (alert->runModal() == 0)
        platform::BooksApplication().launch();
    return run.cancel();
}

bool LYRAudioBookController::foldersAreReady(BuildRun& run)
{
    // Each failed check has its error, with the folder it concerns where known.
    const int structure = constructNecessaryFileStructure();
    // The remaining codes each name one failed check. The table below turns the code into an error
    // name and the path to show with it.
    if (structure == FileStructureReady)
        return true;
    const std::shared_ptr<TAVOControllerFolders> folders = controllerFolders();
    const QString support = labelled(tr("File"), folders->applicationSupportFolder());
    const QString temp = labelled(tr("File"), folders->tempFolder());
    const QString files = labelled(tr("Folder"), importedFilesFolder());
    const struct {
        int code;
        QString name, details;
    } failures[] = {
        {UnableToCreateApplicationSupportFolder, QStringLiteral("unableToCreateApplicationSupportFolder"), support},
        {UnableToCreateTempFolder, QStringLiteral("unableToCreateTempFolder"), temp},
        {ApplicationSupportFolderNotWritable, QStringLiteral("applicationSupportFolderNotWritable"), support},
        {TempFolderNotWritable, QStringLiteral("tempFolderNotWritable"), temp},
        {UnableToLocateMusicMediaFolder, QStringLiteral("unableToLocateMusicMediaFolder"), QString()},
        {UnableToCreateMusicLyrwellFolder, QStringLiteral("unableToCreateMusicLyrwellFolder"), QString()},
        {MusicLyrwellFolderNotWritable, QStringLiteral("musicLyrwellFolderNotWritable"), QString()},
        {UnableToCreateFilesFolder, QStringLiteral("unableToCreateFilesFolder"), files},
        {FilesFolderNotWritable, QStringLiteral("filesFolderNotWritable"), files},
    };
    // A code without a row stops the build but adds no error here, so a new result of
    // constructNecessaryFileStructure needs its row in the table.
    for (const auto& failure : failures)
        if (failure.code == structure)
            QKErrorController::addErrorNamed(failure.name, failure.details);
    return run.stop();
}

// Settles the folder from the stored mode and remembers a folder the user picks. It does not yet
// prove that the folder can be used; outputFolderIsWritable does that next.
bool LYRAudioBookController::outputFolderIsChosen(BuildRun& run)
{
    // Which user defaults apply to this book on this system.
    const QVariantMap settings = constructSaveToSettings();
    // The key names depend on the book, so they are kept in the run: partsAreHandedOff reads the
    // add-files setting and the selector name long after this step.
    run.modeKey = settings.value(kSaveToLocation).toString();
    run.pathKey = settings.value(kSaveToLocationPath).toString();
    run.addFilesToKey = settings.value(kAddFilesTo).toString();
    run.selectorName = settings.value(kAddFilesToSelectorName).toString();
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const LYROutputLocationMode mode = LYROutputLocationModeFromStored(defaults.integerForKey(run.modeKey));

    if (mode == LYROutputLocationMode::MediaFolder) {
        const QString media = controllerFolders()->locateMusicMediaFolder();
        if (!media.isEmpty()) {
            run.outputFolder = platform::appendingPathComponent(media, kMediaFolderProductFolderName);
        } else {
            // Without a media folder the user may pick another. Declining is reported as an error
            // here, while in the other two modes it counts as a cancellation.
            const QString chosen = askUserForOutputLocation();
            if (chosen.isEmpty()) {
                QKErrorController::addErrorNamed(QStringLiteral("unableToLocateMusicMediaFolder"));
                return run.stop();
            }
            // The path is stored but not the mode, so the next build looks for the media folder
            // first again.
            defaults.setObject(run.pathKey, chosen);
            run.outputFolder = chosen;
        }
    } else if (mode == LYROutputLocationMode::FixedFolder) {
        run.outputFolder = defaults.stringForKey(run.pathKey);
        // A path that was never stored and a folder that has since gone, for example on an
        // unmounted disk, both lead to the question.
        if (run.outputFolder.isEmpty() || !platform::FileManager::itemExistsAtPath(run.outputFolder)) {
            run.outputFolder = askUserForOutputLocation();
            if (run.outputFolder.isEmpty())
                return run.cancel();
        }
        defaults.setObject(run.pathKey, run.outputFolder);
    } else {
        // Any other stored mode asks, as the ask-each-time mode does.
        run.outputFolder = askUserForOutputLocation();
        if (run.outputFolder.isEmpty())
            return run.cancel();
        defaults.setObject(run.pathKey, run.outputFolder);
    }
    // Drops a trailing slash and resolves "." and "..", so "/Books/../Audio/" becomes "/Audio"
    // before later steps join file names to it.
    run.outputFolder = QDir::cleanPath(run.outputFolder);
    return true;
}

bool LYRAudioBookController::outputFolderIsWritable(BuildRun& run)
{
    // Both tests are needed: an ordinary file can be writable too, but no part can be moved into
    // it.
    if (platform::FileManager::isWritableFileAtPath(run.outputFolder) && isDirectoryAtPath(run.outputFolder))
        return true;
    QKErrorController::addErrorNamed(QStringLiteral("saveToLocationNotWritable"), labelled(tr("Folder"), run.outputFolder));
    return run.stop();
}

bool LYRAudioBookController::tempFolderIsMade(BuildRun& run)
{
    // The temporary folder lies on the output volume, so that finished parts are only renamed into
    // place; a network volume gets it on the local data volume instead.
    const QString tempBase = volumeOfItemAtPathIsLocal(run.outputFolder) ? run.outputFolder : QKCompanySupportFolder();
    // On a local volume this creates the temporary folder inside the output folder, which is why
    // that folder's write check has to come before this step.
    const std::optional<QString> temp = makeBuildFolder(tempBase);
    if (!temp) {
        QKErrorController::addErrorNamed(QStringLiteral("unableToCreateTempFolder"));
        return run.stop();
    }
    run.tempFolder = *temp;
    // finishBuild deletes the folder that tempFolderPath names, not the one in the run. Setting it
    // as soon as the folder exists lets a stop in any later step still remove it.
    setTempFolderPath(*temp);
    const std::shared_ptr<TAVOControllerFolders> folders = controllerFolders();
    // Recorded before the sweep below, because on a local volume the new folder lies in the very
    // folder that is swept.
    folders->recordBuildFolder(*temp);
    folders->removeStaleTempFoldersAtPath(run.outputFolder);
    return true;
}

bool LYRAudioBookController::spaceIsEnough(BuildRun& run)
{
    // Against the book's own estimate, before any audio is written.
    const VolumeFacts tempVolume = volumeFacts(run.tempFolder, "Can't get temporary folder volume for %@:  %@", true);
    const VolumeFacts outputVolume = volumeFacts(run.outputFolder, "Can't get destination folder volume for %@:  %@",
                                                 tempVolume.identifier.has_value());
    const quint64 needed = m_audioBook->recommendedBuildSpace();
    // Returns true when space is short, and then adds the error. Both amounts are logged in either
    // case, and free space exactly equal to the need is enough.
    auto spaceShort = [&](const QString& folder, quint64 free, const char* logFormat) {
        QKLog(QString::fromLatin1(logFormat), QKStringFromByteCount(free), QKStringFromByteCount(needed));
        if (free >= needed)
            return false;
        QKErrorController::addErrorNamed(QStringLiteral("notEnoughDiskSpace"),
                                         QStringLiteral("%1\n%2\n%3").arg(labelled(tr("Disk"), volumeOfItemAtPath(folder)),
                                                                          labelled(tr("Recommended Space"), QKStringFromByteCount(needed)),
                                                                          labelled(tr("Available Space"), QKStringFromByteCount(free))));
        return true;
    };
    // The output volume is tested in any case, as the finished parts end up there.
    if (spaceShort(run.outputFolder, outputVolume.freeBytes, "Free space on save location volume:  %@.  Recommended space:  %@."))
        return run.stop();
    // The second test is skipped just when both identifiers are known and equal, because finished
    // parts are then renamed and need no second copy. With 2 GB needed and a network output
    // folder, 2 GB must be free on the network volume and again on the local one; an unknown
    // identifier is treated the same way.
    if (!(tempVolume.identifier && outputVolume.identifier && *tempVolume.identifier == *outputVolume.identifier)
        && spaceShort(run.tempFolder, tempVolume.freeBytes, "Free space on temporary volume:  %@.  Recommended space:  %@."))
        return run.stop();
    return true;
}

// Placed directly before the writing because the earlier steps may open alerts and panels, and
// those run the event loop in which a project can be closed.
bool LYRAudioBookController::projectIsStillOpen(BuildRun& run)
{
    // The project closed while a question was up: nothing is written for it.
    return !m_deleteAfterRun || run.cancel();
}

bool LYRAudioBookController::partsAreWritten(BuildRun& run)
{
    if (m_document)
        m_document->addTempFolder(run.tempFolder);
    // Must be set before writeToFolder: audiobookShouldContinueWithPhase answers false, and so
    // ends the writing, while the build is not marked as processing.
    run.processing = true;
    run.userCanceled = false;
    run.progressPercentage = 0;
    // Resets the bar and the application icon. If the last build ended at 1.0, the new 0 is below
    // that remembered fraction, so the icon is redrawn at once instead of waiting for a 2% step.
    window_Build_UpdateProgressPercentage();
    m_ui->window_Build_Title_Field->setText(QStringLiteral("%1 \"%2\"").arg(tr("Building"), m_audioBook->title()));
    m_ui->window_Build_Step_Field->setText(QString());
    window_Build_Confirm_Exit();
    // Opens the modal session and blocks input outside the Process view. Each way out of the build
    // after this line therefore has to pass through window_Build_Process_Exit once.
    window_Build_Process_Enter();
    // Does not return until the book has finished or given up. The result is the number of parts,
    // which partsAreMoved uses as its loop bound; zero or less means there is nothing to move.
    run.count = m_audioBook->writeToFolder(run.tempFolder);
    if (run.count > 0)
        return true;
    // Failed or cancelled: the book has recorded why.
    if (!run.userCanceled)
        window_Build_Process_Exit();
    window_Build_Confirm_Enter();
    return run.stop();
}

// Returns true even when the hand-off fails, since the parts are already in the output folder. The
// failure is kept in deliveryFailed, and finishBuild then leaves out the completion sheet.
bool LYRAudioBookController::partsAreHandedOff(BuildRun& run)
{
    // Where the desktop has no audiobook player, no hand-off is tried: the parts stay in the output
    // folder, and the completion says where.
    const bool noPlayer = run.selectorName == QLatin1String("addFilesToBooks:")
                          && !platform::BooksApplication::isInstalledForFiles(run.processedFilePaths);
    if (noPlayer && platform::UserDefaults::standard().boolForKey(run.addFilesToKey))
        QKLog(QStringLiteral("No application on this desktop opens the audiobook's parts; they stay in %@."), run.outputFolder);
    // The && order matters: addFilesWithSelectorName has effects outside the build, so it is
    // called last, when the user wants the hand-off and a player exists.
    if (platform::UserDefaults::standard().boolForKey(run.addFilesToKey) && !noPlayer
        && !addFilesWithSelectorName(run.selectorName, run.processedFilePaths))
        run.deliveryFailed = true;
    window_Build_Process_Exit();
    window_Build_Confirm_Enter();
    return true;
}

bool LYRAudioBookController::partsAreMoved(BuildRun& run)
{
    // Only whole parts are moved out, each to a name that nothing in the output folder has yet.
    const QString extension = extensionForFormat(m_audioBook->audioFormat());
    const QVariantList parts = m_audioBook->processDictionary().value(QStringLiteral("parts")).toList();
    for (qint64 i = 0; i < run.count; ++i) {
        // Counts from 0, so the first part is the file ".part0" in the temporary folder; i also
        // picks the matching entry in the parts list.
        const QString source = QStringLiteral("%1%2").arg(platform::appendingPathComponent(run.tempFolder, QStringLiteral(".part"))).arg(i);
        // An index beyond the parts list gives an empty map and so an empty name, and the part is
        // then named after the book's title.
        const QString fileName = partFileName(parts.value(i).toMap(), m_audioBook->title(), extension);
        // Goes round again just when the user has chosen a replacement folder. Success leaves by
        // break, and any other failure returns. The destination is worked out anew each time, as
        // the names taken differ from folder to folder.
        for (;;) {
            const QString destination = QKUniquePathForPath(platform::appendingPathComponent(run.outputFolder, fileName), true);
            platform::Error error;
            // Never over an existing file: the move refuses a destination that has appeared meanwhile.
            if (!destination.isEmpty() && moreCompatibleMoveItemAtPath(source, destination, &error)) {
                run.processedFilePaths.append(destination);
                break;
            }
            if (!error.isNull())
                QKLog(QStringLiteral("%@"), error.description());
            // A new folder is asked for just when the old one has gone, say because its disk was
            // unplugged. If the folder is still there, the failure has another cause and is
            // reported.
            if (!isDirectoryAtPath(run.outputFolder)) {
                const QString chosen = askForReplacementFolder(m_window, run.outputFolder);
                if (!chosen.isEmpty() && QDir::cleanPath(chosen) != QStringLiteral("/")) {
                    // Holds for the remaining parts too. Parts moved earlier stay where they are,
                    // so processedFilePaths may name files in two folders after this.
                    run.outputFolder = QDir::cleanPath(chosen);
                    continue;
                }
            }
            QKErrorController::addErrorNamed(
                QStringLiteral("unableToMoveOutput"),
                QStringLiteral("%1\n%2\n\n%3").arg(labelled(tr("Temporary File"), source), labelled(tr("Destination"), destination),
                                                   error.isNull() ? QString() : QKNSErrorAdditions::localizedDescriptionAndFailureReason(error)));
            window_Build_Process_Exit();
            window_Build_Confirm_Enter();
            // Parts moved so far stay in the output folder. Those not yet moved are deleted along
            // with the temporary folder in finishBuild.
            return run.stop();
        }
    }
    return true;
}

bool LYRAudioBookController::finishBuild(BuildRun& run)
{
    // Every path that started a build ends here.
    QKErrorController::endErrorScope(run.invisibleScope);
    // An error display tied to a hidden or closed window would not be seen, so it gets no parent
    // in that case.
    QWidget* parent = m_window && m_window->isVisible() ? m_window.data() : nullptr;
    // A user's own cancellation needs no explanation, but errors recorded along the way are shown
    // even then, and also after a successful build.
    if ((run.stopped && !run.userCanceled) || QKErrorController::hasActualErrors())
        QKErrorController::displayErrorsForParentWindow(parent);

    run.processing = false;
    const QString temp = tempFolderPath();
    // Removed after failures and cancellations as well as after success, when the parts have
    // already been moved out of it.
    if (!temp.isEmpty() && platform::FileManager::itemExistsAtPath(temp))
        QKTemporaryFilePath::removeItemAtPath(temp);
    setTempFolderPath(QString());
    LYRRestoreApplicationIcon();

    // Both flags are needed: a Cancel that came too late to stop any step leaves a finished build,
    // which is logged as ended.
    if (run.stopped && run.userCanceled) {
        QKLog(QStringLiteral("Build canceled"));
    } else {
        if (TAVOApplication* application = TAVOApplication::shared())
            application->requestUserAttention(NSInformationalRequest);
        QKLog(QStringLiteral("Ended building"));
        // The clock counts milliseconds: 90500 becomes 90.5 seconds. Time spent in questions to
        // the user is included, as it started in beginBuild.
        QKLog(QStringLiteral("Total build time:  %@"), QKFormatTimeHMS(double(run.clock.elapsed()) / 1000.0));
    }
    // Tested again although buildCanStart did so, because events handled during the build may have
    // closed the project's window.
    if (m_ui)
        m_ui->window_Build_AudioBook_Image_View->setEditable(run.coverWasEditable);

    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (run.succeeded && !run.deliveryFailed && !defaults.boolForKey(QStringLiteral("T")) && m_window && m_window->isVisible()) {
        window_Build_Complete();
        // Counts builds whose completion was shown, not each successful one: a failed hand-off or
        // a hidden window leaves the number unchanged.
        defaults.setInteger(QStringLiteral("buildCount"), defaults.integerForKey(QStringLiteral("buildCount")) + 1);
    }
    return run.succeeded;
}
