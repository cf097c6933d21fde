// What the application delegate does while the program starts: the menus adapted to the running
// system, the update check, then the launch window (unless a project opens), the what's-new window on
// the first run of a newer build, the launch count and the help offer.
#include "shell/TAVOControllerMenus_p.h"

#include "foundation/QKVersion.h"
#include "platform/core/Bundle.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "shell/QKAlert.h"
#include "shell/QKUpdateCheck.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOControllerFolders.h"
#include "shell/TAVODocumentController.h"
#include "shell/QKWhatsNewController.h"
#include "shell/TAVOLaunchHooks.h"
#include "views/TAVOOutlineView.h"

#include <QApplication>
#include <QLocale>
#include <QTimer>

namespace TAVOLaunchHooks {

std::function<void()>& showWhatsNew()
{
    static std::function<void()> hook = [] {
        if (QKWhatsNewController* whatsNew = QKWhatsNewController::sharedWhatsNewController())
            whatsNew->showWhatsNew();
    };
    return hook;
}

std::function<void()>& evaluateHelpOffer()
{
    static std::function<void()> hook = [] {
        if (TAVOController* controller = TAVOController::sharedController())
            controller->evaluateWhetherToShowHelpOfferAndRatingPlea();
    };
    return hook;
}

} // namespace TAVOLaunchHooks

namespace {
// The what's-new page tells what came after this build; runs of it or of older builds see it once.
constexpr qint64 kWhatsNewShownUpToBuild = 383;
// The help offer is weighed once the launch has settled.
constexpr int kHelpOfferDelayMs = 5000;
constexpr int kWhatsNewDelayMs = 100;
} // namespace

void TAVOController::awakeFromNib()
{
    if (sharedController() != this)
        return;
    makeMenus();
    if (platform::SystemVersion::isAtLeast(10, 15, 0) && m_menus->audioBook)
        m_menus->audioBook->setMusicApplicationName(musicApplicationName());
    // The check runs only against a feed that whoever packaged the program configured.
    const TAVOApplication* app = TAVOApplication::shared();
    const bool modalWindowUp = QApplication::activeModalWidget() || (app && app->currentModalSession());
    if (platform::UserDefaults::standard().boolForKey(QStringLiteral("checkForUpdates")) && !modalWindowUp
        && QKUpdateCheck::isConfigured()) {
        if (QKUpdateCheck* check = QKUpdateCheck::sharedUpdateCheck())
            check->checkForUpdatesInBackground();
    }
    TAVODocumentController::sharedDocumentController().registerObservers();
}

void TAVOController::applicationDidFinishLaunching(bool projectsToOpen)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    TAVODocumentController& documents = TAVODocumentController::sharedDocumentController();
    if (!projectsToOpen && !documents.reopening() && !documents.currentDocument())
        QTimer::singleShot(0, this, [this] {
            if (!TAVODocumentController::sharedDocumentController().currentDocument())
                launchWindow_Open();
        });
    TAVOOutlineView::setDefaultHighlightStyle(
        TAVOHighlightStyles::fromInt(quint32(defaults.integerForKey(QStringLiteral("listHighlightStyle")))));

    const qint64 highest = defaults.objectForKey(QStringLiteral("highestBundleVersion")).toString().toLongLong();
    if (highest <= kWhatsNewShownUpToBuild && QLocale().name().startsWith(QLatin1String("en_")) && TAVOLaunchHooks::showWhatsNew())
        QTimer::singleShot(kWhatsNewDelayMs, this, [] {
            if (const std::function<void()>& show = TAVOLaunchHooks::showWhatsNew())
                show();
        });
    const QString running = platform::Bundle::main().bundleVersion();
    if (running.toLongLong() > highest)
        defaults.setObject(QStringLiteral("highestBundleVersion"), running);

    QKAlert::setDefaultRequestUserAttentionType(NSInformationalRequest);
    if (LYRIsSandboxed() && !platform::SystemVersion::isAtLeast(10, 15, 0) && TAVOControllerFolders::iTunesVersion() <= 10) {
        QKAlert alert(QString(), tr("Lyrwell needs iTunes 11 or later."),
                      tr("Update your copy of iTunes, then try opening Lyrwell again."), QImage(), tr("Quit"));
        alert.runModal();
        terminate();
        return;
    }
    defaults.setInteger(QStringLiteral("useCount"), qint32(defaults.integerForKey(QStringLiteral("useCount")) + 1));
    QTimer::singleShot(kHelpOfferDelayMs, this, [] {
        if (const std::function<void()>& evaluate = TAVOLaunchHooks::evaluateHelpOffer())
            evaluate();
    });
    validateMenus();
}
