// The update check's four windows and their buttons.
#include "shell/QKUpdateCheck.h"

#include "platform/apps/DockTile.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "views/TAVOWindow.h"

#include "ui_UpdateCheck.h"

#include <QCloseEvent>
#include <QLayout>
#include <QShortcut>
#include <QVBoxLayout>

namespace {

// The stored dictionary maps a version text to the list of its skipped build texts, the same shape
// as Installation::skippedVersions.
const QString kSkippedVersionsKey = QStringLiteral("updateCheckSkippedVersions");

// A window of its own for one page of the form.
std::unique_ptr<TAVOWindow> windowForPage(QWidget* page)
{
    // CustomizeWindowHint switches off the default title bar controls, so the window gets just the
    // title and close button asked for.
    auto window = std::make_unique<TAVOWindow>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                            | Qt::WindowCloseButtonHint);
    window->setWindowTitle(page->windowTitle());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    // addWidget() makes the page a child of the new window, which owns it from here on. An
    // embedded page no longer shows its own title, hence the copy above.
    layout->addWidget(page);
    return window;
}

// Return and Enter press the default button, Escape the cancelling one, as in any dialog.
void bindKeys(TAVOWindow* window, QPushButton* defaultButton, QPushButton* cancelButton)
{
    defaultButton->setDefault(true);
    // The window's own keys too, for when the shortcuts do not reach it (the window is not active).
    TAVOWindow::setCancelButton(cancelButton);
    // A shortcut can fire whatever the button's state, so the state is checked here;
    // animateClick() then leads to the same clicked() slot as the mouse.
    auto press = [](QPushButton* button) {
        if (button->isEnabled() && button->isVisible())
            button->animateClick();
    };
    // Return and the keypad's Enter are separate keys to Qt. The window owns the shortcuts.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)})
        QObject::connect(new QShortcut(key, window), &QShortcut::activated, defaultButton, [=] { press(defaultButton); });
    QObject::connect(new QShortcut(QKeySequence(Qt::Key_Escape), window), &QShortcut::activated, cancelButton,
                     [=] { press(cancelButton); });
}

} // namespace

// Moves the form's four pages into windows of their own. It must run before the methods below that
// open or close windows, since those use m_ui and the window pointers without a test. Within it,
// setupUi() comes first because it creates the pages, and connectActions() last because it binds
// keys to the finished windows.
void QKUpdateCheck::load()
{
    m_form = std::make_unique<QWidget>();
    m_ui = std::make_unique<Ui::UpdateCheck>();
    m_ui->setupUi(m_form.get());
    m_updateCheckWindow = windowForPage(m_ui->updateCheckWindow);
    m_updateWindow = windowForPage(m_ui->updateWindow);
    m_noUpdatesWindow = windowForPage(m_ui->noUpdatesWindow);
    m_errorWindow = windowForPage(m_ui->errorWindow);
    // Kept before openErrorWindow() can overwrite the field, as the form's text is the fallback
    // for a failure without a reason.
    m_errorAdvice = m_ui->errorMessageField->text();

    const QPixmap icon = QPixmap::fromImage(platform::DockTile::applicationIconImage());
    for (QLabel* view : {m_ui->updateCheckIconView, m_ui->updateIconView, m_ui->noUpdatesIconView, m_ui->errorIconView})
        view->setPixmap(icon);
    for (TAVOWindow* window : {m_updateCheckWindow.get(), m_updateWindow.get(), m_noUpdatesWindow.get(), m_errorWindow.get()})
        window->installEventFilter(this);
    connectActions();
}

// To be run once per form: connecting again would make one click run its slot twice. Each window
// passes one button as both the default and the cancelling one, so Return, Enter and Escape do the
// same thing there.
void QKUpdateCheck::connectActions()
{
    connect(m_ui->updateCheckCancelButton, &QPushButton::clicked, this, &QKUpdateCheck::cancelUpdateCheckButton);
    connect(m_ui->updateMoreInfoButton, &QPushButton::clicked, this, &QKUpdateCheck::updateWindowMoreInfoButton);
    connect(m_ui->updateOKButton, &QPushButton::clicked, this, &QKUpdateCheck::updateWindowOKButton);
    connect(m_ui->updateSkipButton, &QPushButton::clicked, this, &QKUpdateCheck::updateWindowSkipButton);
    connect(m_ui->noUpdatesOKButton, &QPushButton::clicked, this, &QKUpdateCheck::noUpdatesWindowOKButton);
    connect(m_ui->errorMoreInfoButton, &QPushButton::clicked, this, &QKUpdateCheck::errorWindowMoreInfoButton);
    connect(m_ui->errorOKButton, &QPushButton::clicked, this, &QKUpdateCheck::errorWindowOKButton);
    bindKeys(m_updateCheckWindow.get(), m_ui->updateCheckCancelButton, m_ui->updateCheckCancelButton);
    bindKeys(m_updateWindow.get(), m_ui->updateOKButton, m_ui->updateOKButton);
    bindKeys(m_noUpdatesWindow.get(), m_ui->noUpdatesOKButton, m_ui->noUpdatesOKButton);
    bindKeys(m_errorWindow.get(), m_ui->errorOKButton, m_ui->errorOKButton);
}

// Installed by load() on the four windows. A close event is spontaneous when it comes from the
// window system; one caused by the program's own close() is not, and runs no button action.
bool QKUpdateCheck::eventFilter(QObject* watched, QEvent* event)
{
    // The title bar's close button counts as the window's OK (Cancel for the checking window).
    if (event->type() == QEvent::Close && static_cast<QCloseEvent*>(event)->spontaneous()) {
        if (watched == m_updateCheckWindow.get())
            cancelUpdateCheckButton();
        else if (watched == m_updateWindow.get())
            updateWindowOKButton();
        else if (watched == m_noUpdatesWindow.get())
            noUpdatesWindowOKButton();
        else if (watched == m_errorWindow.get())
            errorWindowOKButton();
    }
    // The base filter returns false, so the window still handles the close event itself after the
    // action has run.
    return QObject::eventFilter(watched, event);
}

void QKUpdateCheck::showWindow(TAVOWindow* window)
{
    // Wrapped texts need the height for the width the window gets, or their last lines are cut off.
    QLayout* layout = window->layout();
    // Texts may have changed since the last showing, so the layout is brought up to date before
    // its sizes are asked for.
    layout->activate();
    QSize size = window->sizeHint().expandedTo(window->minimumSizeHint());
    // The height is worked out for the width chosen above: if the hint is 400 by 120 but the texts
    // wrapped at 400 need 160, the window becomes 400 by 160.
    if (layout->hasHeightForWidth())
        size.setHeight(std::max(size.height(), layout->totalHeightForWidth(size.width())));
    // Replacing the minimum on each showing lets a window that was tall for a long text shrink
    // again for a short one; the resize alone would stop at the old minimum.
    window->setMinimumSize(size);
    window->resize(size);
    window->center();
    window->makeKeyAndOrderFront();
}

void QKUpdateCheck::openUpdateCheckWindow()
{
    showWindow(m_updateCheckWindow.get());
}

// All four windows are dismissed through here and kept for the next showing. This also clears the
// user-initiated flag, so a caller that still needs it must read it before closing a window.
void QKUpdateCheck::orderOutWindow(TAVOWindow* window)
{
    window->orderOut();
    m_userInitiatedUpdateCheckInProgress = false;
}

void QKUpdateCheck::closeUpdateCheckWindow()
{
    orderOutWindow(m_updateCheckWindow.get());
}

void QKUpdateCheck::cancelUpdateCheckButton()
{
    // The download goes on; its result window still appears.
    closeUpdateCheckWindow();
}

void QKUpdateCheck::openUpdateWindow()
{
    const platform::Bundle& bundle = platform::Bundle::main();
    const QKUpdateItem item = m_updateItem.value_or(QKUpdateItem());
    m_ui->updateStatementField->setText(platform::stringWithFormat(QStringLiteral("A new version of %@ is available!"), bundle.name()));
    // The offered version and build come first, the installed ones second, as in: App 2.1 (105) is
    // now available.  You have version 2.0 (98).
    m_ui->updateMessageField->setText(platform::stringWithFormat(
        QStringLiteral("%@ %@ (%@) is now available.  You have version %@ (%@)."), bundle.name(),
        item.value(QStringLiteral("version")), item.value(QStringLiteral("bundleVersion")), bundle.shortVersion(),
        bundle.bundleVersion()));
    m_ui->updateMessageWebView->setHtml(item.value(QStringLiteral("message")));
    const bool hasMoreInfo = !m_moreInfoURL.isEmpty();
    m_ui->updateMoreInfoButton->setEnabled(hasMoreInfo);
    m_updateWindow->setWindowTitle(hasMoreInfo ? QStringLiteral("An update is available!") : QString());
    showWindow(m_updateWindow.get());
}

void QKUpdateCheck::closeUpdateWindow()
{
    orderOutWindow(m_updateWindow.get());
}

void QKUpdateCheck::updateWindowOKButton()
{
    closeUpdateWindow();
}

void QKUpdateCheck::updateWindowMoreInfoButton()
{
    if (!m_moreInfoURL.isEmpty())
        platform::DesktopServices::shared().workspace->openURL(m_moreInfoURL);
    closeUpdateWindow();
}

// The window closes first, so that it goes away on every path, also when there is no item or the
// build is already recorded.
void QKUpdateCheck::updateWindowSkipButton()
{
    closeUpdateWindow();
    if (!m_updateItem)
        return;
    const QString version = m_updateItem->value(QStringLiteral("version"));
    const QString build = m_updateItem->value(QStringLiteral("bundleVersion"));
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    QVariantMap skipped = defaults.dictionaryForKey(kSkippedVersionsKey);
    QVariantList builds = skipped.value(version).toList();
    if (builds.contains(QVariant(build)))
        return;
    // Both containers are copies, so the list goes back into the dictionary and the dictionary
    // into the defaults, or the skip would be lost. With 105 stored under 2.1, skipping 107 leaves
    // both there.
    builds.append(build);
    skipped.insert(version, builds);
    defaults.setObject(kSkippedVersionsKey, skipped);
}

void QKUpdateCheck::openNoUpdatesWindow()
{
    const platform::Bundle& bundle = platform::Bundle::main();
    m_ui->noUpdatesStatementField->setText(
        platform::stringWithFormat(QStringLiteral("You already have the newest version of %@."), bundle.name()));
    m_ui->noUpdatesMessageField->setText(platform::stringWithFormat(QStringLiteral("%@ %@ (%@) is the newest version available."),
                                                                    bundle.name(), bundle.shortVersion(), bundle.bundleVersion()));
    showWindow(m_noUpdatesWindow.get());
}

void QKUpdateCheck::noUpdatesWindowOKButton()
{
    orderOutWindow(m_noUpdatesWindow.get());
}

void QKUpdateCheck::openErrorWindow(const QString& reason)
{
    // The headline is the same for every failure, no update source included; the text under it says
    // which failure it was.
    m_ui->errorStatementField->setText(platform::stringWithFormat(
        QStringLiteral("%@ can't access the latest update information right now."), platform::Bundle::main().name()));
    m_ui->errorMessageField->setText(reason.isEmpty() ? m_errorAdvice : reason);
    // Without a page about the program More Info has nowhere to go: it is not offered.
    const bool hasMoreInfo = !moreInfoFallbackURL().isEmpty();
    m_ui->errorMoreInfoButton->setEnabled(hasMoreInfo);
    m_ui->errorMoreInfoButton->setVisible(hasMoreInfo);
    showWindow(m_errorWindow.get());
}

void QKUpdateCheck::errorWindowOKButton()
{
    orderOutWindow(m_errorWindow.get());
}

// Takes its address from moreInfoFallbackURL(), the call that also decides whether
// openErrorWindow() offers the button, and not from m_moreInfoURL, which the update window opens.
void QKUpdateCheck::errorWindowMoreInfoButton()
{
    errorWindowOKButton();
    const QUrl url = moreInfoFallbackURL();
    if (!url.isEmpty())
        platform::DesktopServices::shared().workspace->openURL(url);
}
