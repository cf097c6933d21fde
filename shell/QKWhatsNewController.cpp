#include "shell/QKWhatsNewController.h"

#include "foundation/QKLog.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "shell/QKDialogKeys.h"
#include "views/TAVOWindow.h"

#include "ui_WhatsNew.h"

#include <QVBoxLayout>

QKWhatsNewController* QKWhatsNewController::sharedWhatsNewController()
{
    // Kept for the whole run, even when its window could not be made.
    static QKWhatsNewController* shared = new QKWhatsNewController;
    return shared;
}

QKWhatsNewController::QKWhatsNewController()
{
    m_window = std::make_unique<TAVOWindow>(nullptr, Qt::Window);
    m_ui = std::make_unique<Ui::WhatsNew>();
    m_ui->setupUi(m_window.get());
    m_window->setBackgroundMode(TAVOWindow::NoBackground);
    awakeFromNib();
}

QKWhatsNewController::~QKWhatsNewController() = default;

QUrl QKWhatsNewController::indexPageURL()
{
    return QUrl(QStringLiteral("qrc:/whatsnew/index.html"));
}

void QKWhatsNewController::awakeFromNib()
{
    m_webView = new ResourcePageView(m_window.get());
    m_webView->setObjectName(QStringLiteral("webView"));
    m_webView->setFrameShape(QFrame::NoFrame);
    m_webView->setDelegate(this);
    m_webView->setRootFolder(QUrl(QStringLiteral("qrc:/whatsnew/")));
    m_ui->contentView->addWidget(m_webView);
    // Escape puts the window away, as it does a dialog, and so do the Close keys (Ctrl+W among them),
    // as in the About and Credits windows.
    QKBindCloseKeys(m_window.get());
}

void QKWhatsNewController::showWhatsNew()
{
    m_window->setWindowTitle(platform::stringWithFormat(
        platform::Bundle::main().localizedString(QStringLiteral("What's New in %@"), QString(), QStringLiteral("QuorilKit")),
        platform::Bundle::main().name()));
    m_window->centerForReal();
    m_webView->loadPage(indexPageURL());
    m_window->makeKeyAndOrderFront();
    m_webView->setFocus(Qt::OtherFocusReason);
}

bool QKWhatsNewController::resourcePageViewShouldNavigate(ResourcePageView*, const QUrl& url)
{
    if (url.scheme().contains(QLatin1String("http"), Qt::CaseInsensitive)) {
        // Only the two web schemes go to the browser; other look-alikes are simply not followed.
        if (ResourcePageView::isWebAddress(url))
            platform::DesktopServices::shared().workspace->openURL(url);
        return false;
    }
    return true;
}

void QKWhatsNewController::resourcePageViewDidFailNavigation(ResourcePageView*, const QUrl&, const QString& error)
{
    QKLog(QStringLiteral("%@:  %@"), QStringLiteral("QKWhatsNewController::resourcePageViewDidFailNavigation"), error);
}
