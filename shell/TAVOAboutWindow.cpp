/*
 * Builds the About and credits windows from one form on first need and then reuses them for the
 * whole run. Show(), setDataFieldStringValue() and creditsButton() each call load() first, so they
 * work in any order. load() splits the form into two windows, connects the buttons and ends with
 * awakeFromNib(), which fills in the name, icon and version and fixes the size. An event filter on
 * the About window hides the credits along with it and undoes maximising.
 */
#include "shell/TAVOAboutWindow.h"

#include "platform/apps/DockTile.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "shell/QKDialogKeys.h"
#include "shell/QKReadableLinks.h"
#include "shell/TAVOController.h"
#include "views/TAVOWindow.h"

#include "ui_About.h"

#include <QTimer>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace {
// Whether the credits window was centred once in this run.
bool g_creditsCentred = false;
} // namespace

TAVOAboutWindow* TAVOAboutWindow::sharedAboutWindow()
{
    static TAVOAboutWindow* shared = new TAVOAboutWindow;
    return shared;
}

TAVOAboutWindow::TAVOAboutWindow()
{
    m_loaded = false;
}

TAVOAboutWindow::~TAVOAboutWindow() = default;

QLabel* TAVOAboutWindow::dataField() const { return m_ui ? m_ui->dataField : nullptr; }
QLabel* TAVOAboutWindow::versionField() const { return m_ui ? m_ui->versionField : nullptr; }
QPushButton* TAVOAboutWindow::visitButton() const { return m_ui ? m_ui->visitButton : nullptr; }
QPushButton* TAVOAboutWindow::creditsButtonView() const { return m_ui ? m_ui->creditsButton : nullptr; }

QUrl TAVOAboutWindow::visitURL()
{
    QUrl url = TAVOController::informationListAddress(QStringLiteral("QKMakerWebAddress"));
    if (url.isEmpty())
        return url;
    // An address with a host alone gets the path "/", so that the query follows a slash.
    if (url.path().isEmpty())
        url.setPath(QStringLiteral("/"));
    // Starts from the query already there, so existing items are kept: "a=1" becomes
    // "a=1&referrer=lyrwell".
    QUrlQuery query(url);
    query.addQueryItem(QStringLiteral("referrer"), QStringLiteral("lyrwell"));
    url.setQuery(query);
    return url;
}

void TAVOAboutWindow::load()
{
    // A second run would replace both windows and lose the text and state they hold.
    if (m_loaded)
        return;
    m_aboutWindow = std::make_unique<TAVOWindow>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                              | Qt::WindowCloseButtonHint);
    m_ui = std::make_unique<Ui::About>();
    m_ui->setupUi(m_aboutWindow.get());

    // The credits stand in the form below the About window's views; they get a window of their own.
    m_creditsWindow = std::make_unique<TAVOWindow>(nullptr, Qt::Window | Qt::CustomizeWindowHint
                                                                | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    m_creditsWindow->setWindowTitle(m_ui->creditsView->windowTitle());
    auto* creditsLayout = new QVBoxLayout(m_creditsWindow.get());
    creditsLayout->setContentsMargins(0, 0, 0, 0);
    // Moves the view out of the About window into this one. It has to happen before awakeFromNib()
    // takes the About window's size hint, or the credits would count towards it.
    creditsLayout->addWidget(m_ui->creditsView);
    QKKeepLinksReadable(m_ui->creditsText);
    m_creditsWindow->resize(420, 360);

    connect(m_ui->visitButton, &QPushButton::clicked, this, &TAVOAboutWindow::aboutWindow_VisitQuoril);
    connect(m_ui->creditsButton, &QPushButton::clicked, this, &TAVOAboutWindow::creditsButton);
    // Both windows close as any panel does: Escape and the Close keys (Ctrl+W among them).
    for (TAVOWindow* window : {m_aboutWindow.get(), m_creditsWindow.get()}) {
        QKBindCloseKeys(window);
        // About is reached during a build or an add too: its windows take input beside the run.
        window->setWorksWhenModal(true);
    }
    m_aboutWindow->installEventFilter(this);
    m_loaded = true;
    awakeFromNib();
}

void TAVOAboutWindow::awakeFromNib()
{
    QFont name = m_ui->nameField->font();
    // Scales the form's own font, 10 points to 16 for example. This must run only once, since a
    // second run would enlarge the result again.
    name.setPointSizeF(name.pointSizeF() * 1.6);
    name.setBold(true);
    m_ui->nameField->setFont(name);
    const QImage icon = platform::DockTile::applicationIconImage();
    if (!icon.isNull())
        m_ui->iconView->setPixmap(QPixmap::fromImage(icon));
    // An empty field is hidden before the size is taken below, so that it leaves no gap.
    m_ui->dataField->setVisible(!m_ui->dataField->text().isEmpty());
    m_ui->visitButton->setFocusPolicy(Qt::NoFocus);
    const platform::Bundle& bundle = platform::Bundle::main();
    // The label's text from the form becomes the first part: "Version" with 2.1 and 345 gives
    // "Version 2.1 (345)". A second run would append the numbers again.
    m_ui->versionField->setText(platform::stringWithFormat(QStringLiteral("%@ %@ (%@)"), m_ui->versionField->text(),
                                                           bundle.shortVersion(), bundle.bundleVersion()));
    // At least 340 wide, with the height as hinted: a hint of 300 by 200 gives 340 by 200, while
    // one 400 wide stays as it is.
    m_aboutWindow->setFixedSize(m_aboutWindow->sizeHint().expandedTo(QSize(340, 0)));
    m_aboutWindow->center();
}

void TAVOAboutWindow::Show()
{
    load();
    // The maker's site is a packager's setting: without it there is nothing to visit.
    m_ui->visitButton->setVisible(!visitURL().isEmpty());
    m_aboutWindow->center();
    m_aboutWindow->makeKeyAndOrderFront();
}

void TAVOAboutWindow::aboutWindow_VisitQuoril()
{
    // Checked again because this slot is public and can be called while the button is hidden.
    if (const QUrl url = visitURL(); !url.isEmpty())
        platform::DesktopServices::shared().workspace->openURL(url);
}

void TAVOAboutWindow::setDataFieldStringValue(const QString& value)
{
    load();
    m_ui->dataField->setText(value);
    m_ui->dataField->setVisible(!value.isEmpty());
    // The size is fixed, so it must be worked out anew whenever the field's text or visibility
    // changes.
    m_aboutWindow->setFixedSize(m_aboutWindow->sizeHint().expandedTo(QSize(340, 0)));
}

void TAVOAboutWindow::creditsButton()
{
    load();
    // The flag is never reset, so later calls leave the window where the user moved it.
    if (!g_creditsCentred) {
        m_creditsWindow->center();
        g_creditsCentred = true;
    }
    // A credits window that is already visible is left alone, not raised.
    if (!m_creditsWindow->isVisible())
        m_creditsWindow->makeKeyAndOrderFront();
}

bool TAVOAboutWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_aboutWindow.get() && event->type() == QEvent::Close)
        windowWillClose();
    // The window has one size: a window manager's maximise (a double click on the title bar) is undone.
    if (watched == m_aboutWindow.get() && event->type() == QEvent::WindowStateChange && m_aboutWindow->isMaximized())
        QTimer::singleShot(0, m_aboutWindow.get(), [window = m_aboutWindow.get()] {
            // Runs from the event loop, once the state change has been handled, and is dropped if
            // the window is destroyed before then. Only these two bits are cleared, so a minimised
            // state survives.
            window->setWindowState(window->windowState() & ~(Qt::WindowMaximized | Qt::WindowFullScreen));
        });
    // The filter only observes: the base class returns false, so the close or state change goes on
    // to the window.
    return QObject::eventFilter(watched, event);
}

void TAVOAboutWindow::windowWillClose()
{
    if (m_creditsWindow && m_creditsWindow->isVisible())
        m_creditsWindow->orderOut();
}
