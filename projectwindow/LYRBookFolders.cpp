// The folders the project window writes into, the output-location settings and the folder question.
#include "projectwindow/LYRBookFolders.h"

#include "audiobook/LYRAudioBook.h"
#include "foundation/LYROutputFamily.h"
#include "foundation/LYROutputLocationMode.h"
#include "foundation/QKLog.h"
#include "platform/core/Bundle.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRDontAskAccessoryView.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QUrl>

namespace {

// The delegate's folders; a private instance (which asks nothing) when the delegate has none.
std::shared_ptr<TAVOControllerFolders> controllerFolders()
{
    if (TAVOController* controller = TAVOController::sharedController())
        if (std::shared_ptr<TAVOControllerFolders> folders = controller->folders())
            return folders;
    static const auto fallback = std::make_shared<TAVOControllerFolders>();
    return fallback;
}

enum class FolderState { Ready, NotCreated, NotWritable };

// A folder made when nothing is at the path. Something other than a folder there cannot be written into,
// so it counts as a folder that could not be made.
FolderState constructFolder(const QString& path, bool withIntermediates, bool logCreationError, bool isPrivate = false)
{
    if (path.isEmpty())
        return FolderState::NotCreated;
    bool isDirectory = false;
    if (!platform::FileManager::fileExistsAtPath(path, &isDirectory)) {
        platform::Error error;
        if (!(isPrivate ? platform::FileManager::createPrivateDirectoryAtPath(path, &error)
                        : platform::FileManager::createDirectoryAtPath(path, withIntermediates, {}, &error))) {
            if (logCreationError)
                QKLog(QStringLiteral("%@"), error.localizedDescription());
            return FolderState::NotCreated;
        }
        isDirectory = true;
    }
    if (!isDirectory)
        return FolderState::NotCreated;
    return platform::FileManager::isWritableFileAtPath(path) ? FolderState::Ready : FolderState::NotWritable;
}

// A sound setting: -30 the user's own file (under the key with "Path" appended), `bundledMode` the
// bundle's sound, anything else no sound.
QString soundPath(const QString& modeKey, qint64 bundledMode, const QString& bundledSound)
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const qint64 mode = defaults.integerForKey(modeKey);
    if (mode == -30)
        return defaults.stringForKey(modeKey + QStringLiteral("Path"));
    if (mode == bundledMode)
        return platform::Bundle::main().pathForResource(bundledSound, QStringLiteral("wav"));
    return QString();
}

// What the marker file says; its content is never read.
const QByteArray kMarkerFileContent = QByteArrayLiteral("Keeps this folder from removal");

} // namespace

LYRBookFolders::LYRBookFolders(std::function<LYRAudioBookProject*()> document, std::function<const LYRAudioBook*()> book,
                               std::function<QWidget*()> window)
    : m_document(std::move(document)), m_book(std::move(book)), m_window(std::move(window))
{
}

QString LYRBookFolders::importedFilesFolder() const
{
    const LYRAudioBookProject* document = m_document();
    if (!document || document->fileURL().isEmpty())
        return QString();
    return QDir(document->fileURL()).filePath(QStringLiteral("Files"));
}

int LYRBookFolders::constructNecessaryFileStructure()
{
    switch (constructFolder(importedFilesFolder(), false, false)) {
    case FolderState::NotCreated: return UnableToCreateFilesFolder;
    case FolderState::NotWritable: return FilesFolderNotWritable;
    case FolderState::Ready: break;
    }

    const std::shared_ptr<TAVOControllerFolders> folders = controllerFolders();
    // The support folder's parent is the user's data folder, which a fresh account may not have yet. It
    // holds the journal of saves under way and the log, which name the user's projects: others keep out.
    switch (constructFolder(folders->applicationSupportFolder(), true, true, true)) {
    case FolderState::NotCreated: return UnableToCreateApplicationSupportFolder;
    case FolderState::NotWritable: return ApplicationSupportFolderNotWritable;
    case FolderState::Ready: break;
    }
    switch (constructFolder(folders->tempFolder(), true, false)) {
    case FolderState::NotCreated: return UnableToCreateTempFolder;
    case FolderState::NotWritable: return TempFolderNotWritable;
    case FolderState::Ready: break;
    }

    const LYROutputLocationMode mode = LYROutputLocationModeFromStored(
        platform::UserDefaults::standard().integerForKey(constructSaveToFamily().saveToLocation));
    if (mode != LYROutputLocationMode::MediaFolder)
        return FileStructureReady;

    const QString mediaFolder = folders->locateMusicMediaFolder();
    if (mediaFolder.isEmpty())
        return UnableToLocateMusicMediaFolder;
    const QString productFolder = QDir(mediaFolder).filePath(kMediaFolderProductFolderName);
    bool isDirectory = false;
    if (!platform::FileManager::fileExistsAtPath(productFolder, &isDirectory)) {
        QKLog(QStringLiteral("Creating Lyrwell folder at %@"), productFolder);
        platform::Error error;
        if (!platform::FileManager::createDirectoryAtPath(productFolder, true, {}, &error)) {
            QKLog(QStringLiteral("%@"), error.localizedDescription());
            return UnableToCreateMusicLyrwellFolder;
        }
    } else if (!isDirectory) {
        // A file of that name: the build could not put its parts there.
        return UnableToCreateMusicLyrwellFolder;
    }
    // Without it the folder could be left empty and removed; a failed write changes nothing here.
    platform::FileManager::writeData(kMarkerFileContent, QDir(productFolder).filePath(kMarkerFileName), true);
    return FileStructureReady;
}

LYROutputFamily LYRBookFolders::constructSaveToFamily()
{
    const LYRAudioBook* book = m_book();
    // A window without a book yet writes where audiobooks go.
    m_saveToFamily = LYROutputFamilyForFormat(book ? book->audioFormat() : LYRAudioFormat::Audiobook);
    return *m_saveToFamily;
}

QVariantMap LYRBookFolders::constructSaveToSettings()
{
    constructSaveToFamily();
    return saveToSettings();
}

QVariantMap LYRBookFolders::saveToSettings() const
{
    if (!m_saveToFamily)
        return {};
    return {{kSaveToLocation, m_saveToFamily->saveToLocation},
            {kSaveToLocationPath, m_saveToFamily->saveToLocationPath},
            {kSaveToLocationBookmark, m_saveToFamily->saveToLocationBookmark},
            {kAddFilesTo, m_saveToFamily->addFilesTo},
            {kAddFilesToSelectorName, m_saveToFamily->addFilesToSelectorName}};
}

QString LYRBookFolders::askUserForOutputLocation(const QString& initialFolderPath)
{
    if (!m_saveToFamily)
        constructSaveToFamily();
    const LYROutputFamily& family = *m_saveToFamily;
    QWidget* parent = m_outputLocationParentWindow ? m_outputLocationParentWindow : m_window();
    QFileDialog panel(parent);
    // The platform's own dialog takes no accessory.
    panel.setOption(QFileDialog::DontUseNativeDialog, true);
    panel.setFileMode(QFileDialog::Directory);
    panel.setOption(QFileDialog::ShowDirsOnly, true);
    panel.setOption(QFileDialog::ReadOnly, false);
    // Without a folder of the caller's, the question opens where the last build of this kind went.
    QString startFolder = initialFolderPath;
    if (startFolder.isEmpty())
        startFolder = platform::UserDefaults::standard().stringForKey(family.saveToLocationPath);
    if (!startFolder.isEmpty() && QFileInfo(startFolder).isDir())
        panel.setDirectoryUrl(QUrl::fromLocalFile(startFolder));
    panel.setLabelText(QFileDialog::Accept, QCoreApplication::translate("LYRAudioBookController", "Choose"));
    panel.setWindowTitle(QCoreApplication::translate("LYRAudioBookController", "Choose an Output Location"));
    panel.setObjectName(QStringLiteral("outputLocationPanel"));

    LYRDontAskAccessoryView* accessory = LYRDontAskAccessoryView::dontAskAccessoryView();
    if (accessory) {
        accessory->setDontAskAgain(false);
        if (auto* grid = qobject_cast<QGridLayout*>(panel.layout()))
            grid->addWidget(accessory, grid->rowCount(), 0, 1, grid->columnCount());
        else
            accessory->setParent(&panel);
    }

    if (panel.exec() != QDialog::Accepted || panel.selectedUrls().isEmpty())
        return QString();
    const QString path = panel.selectedUrls().first().toLocalFile();
    if (path.isEmpty())
        return QString();

    if (accessory && accessory->dontAskAgain()) {
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        defaults.setInteger(family.saveToLocation,
                            LYROutputLocationModeStored(LYROutputLocationMode::FixedFolder));
        defaults.setObject(family.saveToLocationPath, path);
        // Nothing here is confined to a container, so no bookmark is needed to reach the folder again.
        defaults.removeObject(family.saveToLocationBookmark);
    }
    return path;
}

QString LYRBookFolders::processCompleteSoundPath() const
{
    return soundPath(QStringLiteral("processCompleteSound"), -20, QStringLiteral("lyrwell"));
}

QString LYRBookFolders::actionCompleteSoundPath() const
{
    return soundPath(QStringLiteral("actionCompleteSound"), -21, QStringLiteral("actioncomplete"));
}
