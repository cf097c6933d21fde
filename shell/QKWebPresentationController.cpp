/*
 * Presents one page at a time in a single reused panel, or passes the address on to the workspace
 * and leaves the panel alone. The static entry points go through the shared instance, which is
 * created on first use. Closing the panel empties its page view by way of an event filter, while
 * the panel itself stays for the next presentation.
 */
#include "shell/QKWebPresentationController.h"

#include "platform/apps/DesktopServices.h"
#include "views/TAVOWindow.h"

#include "ui_WebPresentation.h"

#include <QEvent>
#include <QShortcut>

QKWebPresentationController* QKWebPresentationController::sharedWebPresentationController()
{
    static QKWebPresentationController* shared = new QKWebPresentationController;
    return shared;
}

QKWebPresentationController::QKWebPresentationController()
{
    m_window = std::make_unique<TAVOWindow>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                         | Qt::WindowCloseButtonHint);
    m_ui = std::make_unique<Ui::WebPresentation>();
    m_ui->setupUi(m_window.get());
    m_window->setBackgroundMode(TAVOWindow::NoBackground);
    m_window->installEventFilter(this);
    // Escape goes through close(), so it raises the same Close event that eventFilter() watches
    // for.
    new QShortcut(QKeySequence(Qt::Key_Escape), m_window.get(), m_window.get(), &QWidget::close);
}

QKWebPresentationController::~QKWebPresentationController() = default;

TAVOWindow* QKWebPresentationController::sharedWindow()
{
    return sharedWebPresentationController()->window();
}

void QKWebPresentationController::presentURLWithWindowSize(const QString& url, const QSize& size, const QString& title)
{
    sharedWebPresentationController()->presentURL(url, size, title);
}

ResourcePageView* QKWebPresentationController::webView() const
{
    return m_ui->webView;
}

void QKWebPresentationController::presentURL(const QString& address, const QSize& size, const QString& title)
{
    const QUrl url(address);
    if (ResourcePageView::isWebAddress(url)) {
        platform::DesktopServices::shared().workspace->openURL(url);
        return;
    }
    m_window->setFixedSize(size);
    m_window->setWindowTitle(title);
    m_window->centerForReal();
    ResourcePageView* view = m_ui->webView;
    // Emptied first, so that a page loadPage() refuses leaves a blank view and not the previous
    // page.
    view->clearPage();
    // The root must be set before loadPage(), which checks against it. Resolving "." drops the
    // file name: "qrc:/help/start.html" gives "qrc:/help/".
    view->setRootFolder(url.resolved(QUrl(QStringLiteral("."))));
    view->loadPage(url);
    m_window->makeKeyAndOrderFront();
}

void QKWebPresentationController::windowWillClose()
{
    m_ui->webView->clearPage();
}

bool QKWebPresentationController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window.get() && event->type() == QEvent::Close)
        windowWillClose();
    return QObject::eventFilter(watched, event);
}
