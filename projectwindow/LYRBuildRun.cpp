// The Build command: from the first check to the last clean-up, synchronously on the main thread. The
// book writes its parts as hidden files into a temporary folder on the output volume; only parts that
// are whole are moved out, each to a name that nothing in the output folder has yet.
#include "projectwindow/LYRBuildRun.h"

#include "audiobook/LYRAudioBook.h"
#include "foundation/LYROutputLocationMode.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKKitText.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryCopies.h"
#include "platform/apps/BooksApplication.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/Volumes.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "projectwindow/LYRBuildRunHost.h"
#include "projectwindow/LYRFileStructureResult.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <optional>

#include <sys/stat.h>

namespace {

using namespace TAVOFileManager_Category;

// The build's texts are the project window's.
QString tr(const char* text)
{
    return QCoreApplication::translate("LYRAudioBookController", text);
}

std::shared_ptr<TAVOControllerFolders> controllerFolders()
{
    if (TAVOController* delegate = TAVOController::sharedController(); delegate && delegate->folders())
        return delegate->folders();
    static const auto standalone = std::make_shared<TAVOControllerFolders>();
    return standalone;
}

QString labelled(const QString& label, const QString& value)
{
    return QStringLiteral("%1:  %2").arg(label, value);
}

// What the free-space check needs of a folder's file system.
struct VolumeFacts {
    std::optional<QString> identifier;
    quint64 freeBytes = 0;
};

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
    if (readIdentifier)
        facts.identifier = statistics->mountPoint + u'\n' + statistics->device;
    facts.freeBytes = statistics->availableBytes;
    return facts;
}

// The build's own folder: hidden, named so that a later build sweeps it should this process die first.
std::optional<QString> makeBuildFolder(const QString& inFolder)
{
    if (!QDir().mkpath(inFolder))
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString path = platform::appendingPathComponent(inFolder, QKUniqueHiddenName(QStringLiteral("Lyrwell-Temp")));
        if (::mkdir(platform::fileSystemRepresentation(path).constData(), 0700) == 0)
            return path;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

// A part's name as a file name: no folder separator, nothing that shows it otherwise than it is, and
// not hidden (the part keeps its name as it stands inside the file).
QString fileNameOfPartName(QString name)
{
    name.replace(u':', u'-').replace(u'/', u'-');
    return QKVisibleFileName(QKFileNameWithoutDeceptiveCharacters(name));
}

QString partFileName(const QVariantMap& part, const QString& fallback, const QString& extension)
{
    QString name = fileNameOfPartName(part.value(QStringLiteral("name")).toString());
    // A part without a name would become a hidden file that nobody finds.
    if (name.isEmpty())
        name = fileNameOfPartName(fallback);
    return QStringLiteral("%1.%2").arg(name, extension);
}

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
    panel.setWindowTitle(QStringLiteral("%1.  %2.").arg(tr("%1 isn't available").arg(QFileInfo(vanished).fileName()),
                                                        tr("Choose an Output Location")));
    panel.setLabelText(QFileDialog::Accept, tr("Choose"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return QString();
    return panel.selectedFiles().constFirst();
}

} // namespace

bool LYRBuildRun::run()
{
    beginBuild();
    m_succeeded = booksIsReady() && foldersAreReady() && outputFolderIsChosen() && outputFolderIsWritable() && tempFolderIsMade()
        && spaceIsEnough() && projectIsStillOpen() && partsAreWritten() && partsAreMoved() && partsAreHandedOff();
    return finishBuild();
}

LYRAudioBook& LYRBuildRun::book() const
{
    return *m_host.buildBook();
}

void LYRBuildRun::beginBuild()
{
    QKLog(QStringLiteral("Began building %@"), m_host.buildDocument() ? m_host.buildDocument()->fileURL() : QString());
    m_clock.start();
    QKErrorController::removeAllErrors();
    m_errors.emplace(QStringLiteral("buildingAudiobook"));
}

bool LYRBuildRun::booksIsReady()
{
    // An audiobook application that has never run may still have questions for the user.
    if (book().audioFormat() != LYRAudioBook::AudioFormat::Audiobook || !LYRSystemHasSeparateMusicAndBooks()
        || m_host.buildDelivery().booksHasBeenOpened())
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
    return stopByUser();
}

bool LYRBuildRun::foldersAreReady()
{
    // Each failed check has its error, with the folder it concerns where known.
    const int structure = m_host.buildFolders().constructNecessaryFileStructure();
    if (structure == FileStructureReady)
        return true;
    const std::shared_ptr<TAVOControllerFolders> folders = controllerFolders();
    const QString support = labelled(tr("File"), folders->applicationSupportFolder());
    const QString temp = labelled(tr("File"), folders->tempFolder());
    const QString files = labelled(tr("Folder"), m_host.buildFolders().importedFilesFolder());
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
    for (const auto& failure : failures)
        if (failure.code == structure)
            QKErrorController::addErrorNamed(failure.name, failure.details);
    return stop();
}

bool LYRBuildRun::outputFolderIsChosen()
{
    // Which user defaults apply to this book on this system.
    m_family = m_host.buildFolders().constructSaveToFamily();
    const QString& pathKey = m_family.saveToLocationPath;
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const LYROutputLocationMode mode = LYROutputLocationModeFromStored(defaults.integerForKey(m_family.saveToLocation));

    if (mode == LYROutputLocationMode::MediaFolder) {
        const QString media = controllerFolders()->locateMusicMediaFolder();
        if (!media.isEmpty()) {
            m_outputFolder = platform::appendingPathComponent(media, LYRBookFolders::kMediaFolderProductFolderName);
        } else {
            const QString chosen = m_host.buildFolders().askUserForOutputLocation();
            if (chosen.isEmpty()) {
                QKErrorController::addErrorNamed(QStringLiteral("unableToLocateMusicMediaFolder"));
                return stop();
            }
            defaults.setObject(pathKey, chosen);
            m_outputFolder = chosen;
        }
    } else if (mode == LYROutputLocationMode::FixedFolder) {
        m_outputFolder = defaults.stringForKey(pathKey);
        if (m_outputFolder.isEmpty() || !platform::FileManager::itemExistsAtPath(m_outputFolder)) {
            m_outputFolder = m_host.buildFolders().askUserForOutputLocation();
            if (m_outputFolder.isEmpty())
                return stopByUser();
        }
        defaults.setObject(pathKey, m_outputFolder);
    } else {
        // Any other stored mode asks, as the ask-each-time mode does.
        m_outputFolder = m_host.buildFolders().askUserForOutputLocation();
        if (m_outputFolder.isEmpty())
            return stopByUser();
        defaults.setObject(pathKey, m_outputFolder);
    }
    m_outputFolder = QDir::cleanPath(m_outputFolder);
    return true;
}

bool LYRBuildRun::outputFolderIsWritable()
{
    if (platform::FileManager::isWritableFileAtPath(m_outputFolder) && isDirectoryAtPath(m_outputFolder))
        return true;
    QKErrorController::addErrorNamed(QStringLiteral("saveToLocationNotWritable"), labelled(tr("Folder"), m_outputFolder));
    return stop();
}

bool LYRBuildRun::tempFolderIsMade()
{
    // The temporary folder lies on the output volume, so that finished parts are only renamed into
    // place; a network volume gets it on the local data volume instead.
    const QString tempBase = volumeOfItemAtPathIsLocal(m_outputFolder) ? m_outputFolder : QKCompanySupportFolder();
    const std::optional<QString> temp = makeBuildFolder(tempBase);
    if (!temp) {
        QKErrorController::addErrorNamed(QStringLiteral("unableToCreateTempFolder"));
        return stop();
    }
    m_tempFolder = *temp;
    m_host.buildFolders().setTempFolderPath(*temp);
    const std::shared_ptr<TAVOControllerFolders> folders = controllerFolders();
    folders->recordBuildFolder(*temp);
    folders->removeStaleTempFoldersAtPath(m_outputFolder);
    return true;
}

bool LYRBuildRun::spaceIsEnough()
{
    // Against the book's own estimate, before any audio is written.
    const VolumeFacts tempVolume = volumeFacts(m_tempFolder, "Can't get temporary folder volume for %@:  %@", true);
    const VolumeFacts outputVolume = volumeFacts(m_outputFolder, "Can't get destination folder volume for %@:  %@",
                                                 tempVolume.identifier.has_value());
    const quint64 needed = book().recommendedBuildSpace();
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
    if (spaceShort(m_outputFolder, outputVolume.freeBytes, "Free space on save location volume:  %@.  Recommended space:  %@."))
        return stop();
    if (!(tempVolume.identifier && outputVolume.identifier && *tempVolume.identifier == *outputVolume.identifier)
        && spaceShort(m_tempFolder, tempVolume.freeBytes, "Free space on temporary volume:  %@.  Recommended space:  %@."))
        return stop();
    return true;
}

bool LYRBuildRun::projectIsStillOpen()
{
    // The project closed while a question was up: nothing is written for it.
    return !m_host.buildProjectHasClosed() || stopByUser();
}

bool LYRBuildRun::partsAreWritten()
{
    if (LYRAudioBookProject* document = m_host.buildDocument())
        document->addTempFolder(m_tempFolder);
    m_processing = true;
    m_userCanceled = false;
    m_progressPercentage = 0;
    m_writingBegan = true;
    m_host.buildWritingBegins(book().title());
    m_count = book().writeToFolder(m_tempFolder);
    if (m_count > 0)
        return true;
    // A plan without parts is no failure of the book's, which writes nothing for it; the build fails.
    const QVariantMap& plan = book().runningProcessDictionary();
    if (!m_userCanceled && !QKErrorController::hasActualErrors() && plan.value(QStringLiteral("parts")).toList().isEmpty()) {
        const qint32 style = book().partsStyle();
        QKErrorController::addErrorNamed(
            QStringLiteral("audiobookHasNoParts"),
            LYRAudioBook::isOfferedPartsStyle(style)
                ? tr("The chapters hold no audio to build.")
                : tr("The book is to be cut into parts in a way this program does not offer (parts style %1). Choose "
                     "how it is cut in Build Options.")
                      .arg(style));
    }
    return stop();
}

bool LYRBuildRun::partsAreHandedOff()
{
    // The book is built by now: what goes wrong in the hand-off is its own report, not the build's.
    m_errors.reset();
    // Where the desktop has no audiobook player, no hand-off is tried: the parts stay in the output
    // folder, and the completion says where.
    const bool noPlayer = m_family.kind == LYROutputFamily::Audiobooks
                          && !platform::BooksApplication::isInstalledForFiles(m_processedFilePaths);
    if (noPlayer && platform::UserDefaults::standard().boolForKey(m_family.addFilesTo))
        QKLog(QStringLiteral("No application on this desktop opens the audiobook's parts; they stay in %@."), m_outputFolder);
    if (platform::UserDefaults::standard().boolForKey(m_family.addFilesTo) && !noPlayer
        && !m_host.buildDelivery().addFilesWithSelectorName(m_family.addFilesToSelectorName, m_processedFilePaths))
        m_deliveryFailed = true;
    return true;
}

bool LYRBuildRun::partsAreMoved()
{
    // Only whole parts are moved out, each to a name that nothing in the output folder has yet.
    const QString extension = extensionForFormat(book().audioFormat());
    const QVariantList parts = book().processDictionary().value(QStringLiteral("parts")).toList();
    for (qint64 i = 0; i < m_count; ++i) {
        const QString source = QStringLiteral("%1%2").arg(platform::appendingPathComponent(m_tempFolder, QStringLiteral(".part"))).arg(i);
        const QString fileName = partFileName(parts.value(i).toMap(), book().title(), extension);
        for (;;) {
            const QString destination = QKUniquePathForPath(platform::appendingPathComponent(m_outputFolder, fileName), true);
            platform::Error error;
            // Never over an existing file: the move refuses a destination that has appeared meanwhile.
            if (!destination.isEmpty() && moreCompatibleMoveItemAtPath(source, destination, &error)) {
                m_processedFilePaths.append(destination);
                break;
            }
            if (!error.isNull())
                QKLog(QStringLiteral("%@"), error.description());
            if (!isDirectoryAtPath(m_outputFolder)) {
                const QString chosen = askForReplacementFolder(m_host.buildParentWindow(), m_outputFolder);
                if (!chosen.isEmpty() && QDir::cleanPath(chosen) != QStringLiteral("/")) {
                    m_outputFolder = QDir::cleanPath(chosen);
                    continue;
                }
            }
            QKErrorController::addErrorNamed(
                QStringLiteral("unableToMoveOutput"),
                QStringLiteral("%1\n%2\n\n%3").arg(labelled(tr("Temporary File"), source), labelled(tr("Destination"), destination),
                                                   error.isNull() ? QString() : QKNSErrorAdditions::localizedDescriptionAndFailureReason(error)));
            return stop();
        }
    }
    return true;
}

bool LYRBuildRun::finishBuild()
{
    // Every path that started a build ends here.
    m_host.buildEnded(m_writingBegan);
    // A build that failed says so, also where the step that stopped it had nothing to record.
    if (m_stopped && !m_userCanceled && !QKErrorController::hasActualErrors())
        QKErrorController::addErrorNamed(QStringLiteral("unableToBuildAudiobook"));
    m_errors.reset();
    QWidget* window = m_host.buildParentWindow();
    QWidget* parent = window && window->isVisible() ? window : nullptr;
    if ((m_stopped && !m_userCanceled) || QKErrorController::hasActualErrors())
        QKErrorController::displayErrorsForParentWindow(parent);

    m_processing = false;
    const QString temp = m_host.buildFolders().tempFolderPath();
    if (!temp.isEmpty() && platform::FileManager::itemExistsAtPath(temp))
        QKTemporaryFilePath::removeItemAtPath(temp);
    m_host.buildFolders().setTempFolderPath(QString());
    LYRRestoreApplicationIcon();

    if (m_stopped && m_userCanceled) {
        QKLog(QStringLiteral("Build canceled"));
    } else {
        if (TAVOApplication* application = TAVOApplication::shared())
            application->requestUserAttention(NSInformationalRequest);
        QKLog(QStringLiteral("Ended building"));
        QKLog(QStringLiteral("Total build time:  %@"), QKFormatTimeHMS(double(m_clock.elapsed()) / 1000.0));
    }

    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // A good build ends in its completion even when the hand-off failed; only a build whose parts were
    // handed over counts.
    if (m_succeeded && !defaults.boolForKey(QStringLiteral("T"))) {
        if (QWidget* shown = m_host.buildParentWindow(); shown && shown->isVisible()) {
            m_host.buildComplete();
            if (!m_deliveryFailed)
                defaults.setInteger(QStringLiteral("buildCount"), defaults.integerForKey(QStringLiteral("buildCount")) + 1);
        }
    }
    return m_succeeded;
}
