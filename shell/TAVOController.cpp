#include "shell/TAVOController.h"
#include "shell/TAVOControllerMenus_p.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "foundation/QKLog.h"
#include "platform/apps/BooksApplication.h"
#include "platform/apps/DesktopApplications.h"
#include "platform/core/Error.h"
#include "platform/core/FileManager.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/PropertyList.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRProjectPackage.h"
#include "shell/QKAlert.h"
#include "shell/QKConfirmPathAccessPanel.h"
#include "shell/TAVOAboutWindow.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOControllerFolders.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOWindow.h"

#include "ui_MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>

namespace {

TAVOController* g_shared = nullptr;

// The type of the product's playlist, whose handler stands in for the music application.
const QString kPlaylistType = QStringLiteral("audio/x-mpegurl");

QString nameOrFallback(const QString& name, const QString& fallback)
{
    return name.isEmpty() ? fallback : name;
}

} // namespace

TAVOController::TAVOController(QObject* parent)
    : QObject(parent)
{
    if (!g_shared)
        g_shared = this;
    m_folders = std::make_shared<TAVOControllerFolders>();
    TAVOControllerFolders::Hooks hooks;
    hooks.confirmAccessToPath = [](const QString& path, const QString& message) {
        return QKConfirmSandboxAccessToPath(path, message);
    };
    hooks.runAlert = [](const QString& statement, const QString& message) {
        QKAlert(QString(), statement, message, QImage(), QStringLiteral("OK")).runModal();
    };
    hooks.musicApplicationName = [] { return TAVOController::musicApplicationName(); };
    m_folders->setHooks(std::move(hooks));
    LYRMusicApplicationNameProvider() = [] { return TAVOController::musicApplicationName(); };
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TAVOController::applicationWillTerminate);
    // The menu bar of every main window belongs to the one shared delegate.
    if (g_shared == this && qobject_cast<QApplication*>(QCoreApplication::instance()))
        makeMenus();
}

TAVOController::~TAVOController()
{
    if (g_shared == this)
        g_shared = nullptr;
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    if (m_menus && m_menus->audioBook)
        m_menus->audioBook->resign();
    delete m_launchWindow.data();
    delete m_confirmCloseWindow.data();
    delete m_confirmCloseImportingWindow.data();
}

TAVOController* TAVOController::sharedController() { return g_shared; }

void TAVOController::applicationWillFinishLaunching()
{
    // Saves to a new place that a crash or kill interrupted, wherever they were going.
    LYRProjectPackage::recoverPendingSaves();
    if (m_folders)
        m_folders->removeLeftoverBuildFolders();
}

// --- Names ---------------------------------------------------------------------------------------------

TAVOController::ApplicationNames TAVOController::applicationNamesNow()
{
    const bool music = platform::SystemVersion::isAtLeast(10, 15, 0);
    ApplicationNames n;
    const QString player = platform::DesktopApplications::defaultApplicationNameForType(kPlaylistType);
    n.musicApplicationName = music ? nameOrFallback(player, QStringLiteral("Music")) : QStringLiteral("iTunes");
    n.musicApplicationIdentifier = music ? QStringLiteral("com.apple.Music") : QStringLiteral("com.apple.iTunes");
    n.musicMediaFolderBookmarkPreferenceName =
        music ? QStringLiteral("musicMediaFolderBookmark") : QStringLiteral("iTunesMediaFolderBookmark");
    n.addMusicToMusicPreferenceName = music ? QStringLiteral("addMusicToMusic") : QStringLiteral("addToiTunes");
    // The player the parts are handed to; without one, texts speak of the user's audiobook player.
    n.booksApplicationName = nameOrFallback(platform::BooksApplication::applicationName(), tr("your audiobook player"));
    return n;
}

const TAVOController::ApplicationNames& TAVOController::names()
{
    // Thread-safe one-time initialisation.
    static const ApplicationNames kept = applicationNamesNow();
    return kept;
}

QString TAVOController::musicApplicationName() { return names().musicApplicationName; }
QString TAVOController::musicApplicationIdentifier() { return names().musicApplicationIdentifier; }
QString TAVOController::musicMediaFolderBookmarkPreferenceName() { return names().musicMediaFolderBookmarkPreferenceName; }
QString TAVOController::addMusicToMusicPreferenceName() { return names().addMusicToMusicPreferenceName; }
QString TAVOController::booksApplicationName() { return names().booksApplicationName; }

// --- Menu actions and termination -----------------------------------------------------------------------

void TAVOController::about()
{
    TAVOAboutWindow::sharedAboutWindow()->Show();
}

void TAVOController::storeTag(const QString& key, QAction* sender)
{
    QAction* action = sender ? sender : qobject_cast<QAction*>(this->sender());
    if (!action)
        return;
    platform::UserDefaults::standard().setInteger(key, qint32(action->data().toLongLong()));
}

void TAVOController::MP3ID3v1TextEncodingMenuItem(QAction* sender)
{
    storeTag(QStringLiteral("ID3v1StringEncoding"), sender);
}

void TAVOController::perChapterPartNameStyleMenuItem(QAction* sender)
{
    storeTag(platform::UserDefaultKeys::perChapterPartNameStyle, sender);
}

void TAVOController::terminate()
{
    // Open projects close first (edits committed, unsaved changes asked about); one that refuses, by a
    // Cancel or a running build, keeps the application running.
    TAVODocumentController& documents = TAVODocumentController::sharedDocumentController();
    if (!documents.closeAllDocuments()) {
        // A run asked whether to stop (or was stopped) and closes its project once it has ended: the
        // quit follows that close. A Cancel keeps both the run and the application going.
        const auto open = documents.documents();
        const bool running = std::any_of(open.begin(), open.end(), [](const auto& document) {
            return !document->isClosed() && document->windowController() && document->windowController()->isRunning();
        });
        if (running)
            documents.quitAfterClose();
        return;
    }
    if (!applicationShouldTerminate())
        return;
    if (TAVOApplication* app = TAVOApplication::shared())
        app->terminate(this);
    else
        QCoreApplication::quit();
}

void TAVOController::applicationWillTerminate()
{
    platform::UserDefaults::standard().synchronize();
}

// --- The older way of opening a package ------------------------------------------------------------------

std::shared_ptr<LYRAudioBook> TAVOController::openProjectAtPath(const QString& path)
{
    if (path.isEmpty())
        return nullptr;
    const QString plistPath = QDir(path).filePath(QStringLiteral("Audiobook.plist"));
    if (!QFileInfo::exists(plistPath))
        return nullptr;
    // The same renaming as the document's open, which survives a crash at any step; only "mov" is kept.
    LYRProjectPackage::recoverInterruptedOperations(path);
    QVariantMap plist = platform::PropertyList::readFile(plistPath).toMap();
    LYRProjectPackage::renameLegacyFiles(plist, path, {QStringLiteral("mov")});
    return LYRAudioBook::initWithDictionary(platform::PropertyList::readFile(plistPath), path);
}
