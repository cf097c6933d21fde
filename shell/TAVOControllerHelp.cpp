// The Help menu: the maker's pages and support mail, the what's-new window, the update check and About,
// and a group of items for support cases that shows only while Alt (the Option key here) is held.
// Every address comes from the information property list, where whoever packages the program sets it;
// an item without its address is disabled.
#include "shell/TAVOControllerMenus_p.h"

#include "foundation/QKLog.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/TextEncoding.h"
#include "platform/core/UserDefaultKeys.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKShowInFolder.h"
#include "shell/QKUpdateCheck.h"
#include "shell/TAVOControllerFolders.h"
#include "shell/TAVOLaunchHooks.h"
#include "shell/TAVOLogCollection.h"
#include "views/TAVOWindow.h"
#include "shell/TAVOLogCollectionPanel.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QStandardPaths>
#include <QTimer>

namespace {

// Both strings here are keys in the user defaults. The group's check marks are read back under
// them each time it is shown, so a changed spelling would lose the stored choice.
const QString kID3v1StringEncoding = QStringLiteral("ID3v1StringEncoding");
const QString kPadPartNumbers = QStringLiteral("padPartNumbers");

// Only the three items that open a page have a key here; any other tag gives an empty string.
// helpMenuItemIsAvailable() and helpMenuItem() both go through this function, so the address that
// enables an item is the one it opens.
QString addressKey(qint64 tag)
{
    switch (tag) {
    case TAVOController::HelpSupportPage: return QStringLiteral("QKSupportPageURL");
    case TAVOController::HelpForum: return QStringLiteral("QKForumURL");
    case TAVOController::HelpVideoTutorials: return QStringLiteral("QKVideoTutorialsURL");
    default: return QString();
    }
}

// The value is trimmed, so an entry of nothing but spaces counts as no address and the mail item
// stays disabled.
QString supportMailAddress()
{
    return platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKSupportMailAddress")).toString().trimmed();
}

// Opens a folder in the desktop's file manager; for a file, the folder that holds it.
void showInFileManager(const QString& path)
{
    // The cast gives null when the active window is not a TAVOWindow or when there is none.
    QKShowInFolder(path, qobject_cast<TAVOWindow*>(QApplication::activeWindow()));
}

// The tag goes into the action's data, where checkTagged() and the menu handlers find it again.
QAction* addTagged(QMenu* menu, const QString& title, qint64 tag)
{
    QAction* item = menu->addAction(title);
    item->setData(tag);
    return item;
}

// Leaves one mark at most among items with distinct tags: the item whose data equals the tag is
// checked and the others are unchecked. An invalid tag clears every mark, as when nothing is
// stored for a setting. The test for valid data matters because empty data converts to 0, so a
// separator would otherwise match a tag of 0.
void checkTagged(QMenu* menu, const QVariant& tag)
{
    for (QAction* item : menu->actions())
        item->setChecked(tag.isValid() && item->data().isValid() && item->data().toLongLong() == tag.toLongLong());
}

// Alt is the key that shows the Help menu's hidden group. Qt's menus close when Alt is pressed in
// them; in the Help menu it shows or hides the group at once instead (the timer would within 0.1 s).
class HelpMenuKeys : public QObject {
public:
    explicit HelpMenuKeys(std::function<void()> populate) : m_populate(std::move(populate)) {}

protected:
    // The release is passed on but the press is swallowed, since the press is what would close the
    // menu. The group is updated on both, so it appears with the press and goes with the release.
    // Other keys and events pass through untouched.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
            return false;
        if (static_cast<QKeyEvent*>(event)->key() != Qt::Key_Alt)
            return false;
        m_populate();
        return event->type() == QEvent::KeyPress;
    }

private:
    std::function<void()> m_populate;
};

} // namespace

// The callback holds a bare pointer to this controller, so the returned object, which the caller
// owns, must not outlive it.
std::unique_ptr<QObject> TAVOController::makeHelpMenuKeys()
{
    return std::make_unique<HelpMenuKeys>([this] { populateHelpMenu(); });
}

// --- Addresses ---------------------------------------------------------------------------------------------

QUrl TAVOController::informationListAddress(const QString& key)
{
    QString address = platform::Bundle::main().objectForInfoDictionaryKey(key).toString().trimmed();
    if (address.isEmpty())
        return QUrl();
    if (!address.contains(QLatin1String("://")))
        address.prepend(QStringLiteral("https://"));
    const QUrl url(address, QUrl::StrictMode);
    // An address that does not parse or names no host comes back as an empty QUrl, the same answer
    // as for a missing entry, so callers need to test isEmpty() and nothing else.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QUrl TAVOController::helpAddress()
{
    return informationListAddress(QStringLiteral("QKHelpURL"));
}

void TAVOController::showHelp()
{
    const QUrl address = helpAddress();
    if (!address.isEmpty())
        platform::DesktopServices::shared().workspace->openURL(address);
}

// Asked twice for an item: by validateHelpGroup() to enable it, and by helpMenuItem() again before
// anything is carried out. A tag without a case of its own counts as available, which includes the
// submenus' tags.
bool TAVOController::helpMenuItemIsAvailable(qint64 tag)
{
    switch (tag) {
    case HelpSupportPage:
    case HelpForum:
    case HelpVideoTutorials: return !informationListAddress(addressKey(tag)).isEmpty();
    case HelpSupportMail: return !supportMailAddress().isEmpty();
    // The hook is a callable that may be unset. helpMenuItem() calls it without a further test and
    // relies on this answer.
    case HelpWhatsNew: return bool(TAVOLaunchHooks::showWhatsNew());
    // The hand-off opens the parts with the desktop's handler and waits for no launch, so there is no
    // delay for this item to set: it stays off rather than store a value nothing reads.
    case HelpBooksDelay: return false;
    default: return true;
    }
}

// --- The hidden group ----------------------------------------------------------------------------------------

bool TAVOController::helpMenuGroupShown() const
{
    // The group goes into the menu and comes out of it as a whole, so its first action answers for
    // the rest. Before the menus or the group are built the answer is false.
    return m_menus && !m_menus->helpGroup.isEmpty() && m_menus->help->actions().contains(m_menus->helpGroup.constFirst());
}

// Builds the group on the first call and keeps it in helpGroup from then on, whether or not it is
// in the menu. After that a call only compares the Alt key with what is shown: held and not shown
// adds the group, not held and shown removes it, and the other two cases change nothing. It can
// therefore be called as often as needed.
void TAVOController::populateHelpMenu()
{
    // This has to come first, because m_menus is dereferenced on the next line.
    makeMenus();
    Menus& menus = *m_menus;
    QMenu* help = menus.help.get();
    if (menus.helpGroup.isEmpty()) {
        // The action gets the Help menu as its parent but is not inserted yet; being a child does
        // not make it visible. The order of these calls is the order in which the items later
        // appear.
        const auto item = [this, help](const QString& title, qint64 tag) {
            QAction* made = new QAction(title, help);
            made->setData(tag);
            connect(made, &QAction::triggered, this, [this, made] { helpMenuItem(made); });
            m_menus->helpGroup.append(made);
            return made;
        };
        // What joins the group is the submenu's own action, tagged like a plain item, so showing,
        // hiding and validating treat both alike.
        const auto submenu = [this, help](const QString& title, qint64 tag) {
            auto* menu = new QMenu(title, help);
            menu->menuAction()->setData(tag);
            m_menus->helpGroup.append(menu->menuAction());
            return menu;
        };
        item(tr("Go to Lyrwell Folder"), HelpApplicationFolder);
        item(tr("Go to System Logs Folder"), HelpSystemLogsFolder);
        item(tr("Go to Crash Reports Folder"), HelpCrashReportsFolder);
        item(tr("Collect Recent Log Messages"), HelpCollectLogMessages);
        menus.loggingMode = submenu(tr("Logging Mode"), HelpLoggingMode);
        // The number beside each title is the mode itself: it is stored as the item's data and
        // loggingModeMenuItem() hands it to setLoggingMode().
        for (const auto& [title, mode] : {std::pair{tr("None"), 0}, {tr("Some"), 1}, {tr("All"), 2}}) {
            QAction* mode_ = addTagged(menus.loggingMode, title, mode);
            mode_->setCheckable(true);
            connect(mode_, &QAction::triggered, this, [this, mode_] { loggingModeMenuItem(mode_); });
        }
        checkTagged(menus.loggingMode, qint64(LYRLoggingMode.load()));
        auto* separator = new QAction(help);
        separator->setSeparator(true);
        menus.helpGroup.append(separator);

        menus.textEncoding = submenu(tr("MP3 ID3v1 Text Encoding"), HelpTextEncoding);
        // Skips a number the submenu already holds, so the encodings placed at the top are not
        // repeated in the long list below. If the default is UTF-8, for example, it is added
        // first, the loop over the three common ones adds the other two, and the sorted list then
        // passes over all three.
        const auto addEncoding = [this](quint32 number) {
            for (QAction* present : m_menus->textEncoding->actions())
                if (present->data().isValid() && present->data().toLongLong() == number)
                    return;
            QAction* encoding = addTagged(m_menus->textEncoding, platform::TextEncoding::localizedName(number), number);
            encoding->setCheckable(true);
            connect(encoding, &QAction::triggered, this, [this, encoding] {
                MP3ID3v1TextEncodingMenuItem(encoding);
                // Qt has already toggled the clicked item, so choosing the one that was checked
                // would leave no mark. Setting the marks again from the item's data puts it back.
                checkTagged(m_menus->textEncoding, encoding->data());
            });
        };
        addEncoding(platform::TextEncoding::defaultCStringEncoding());
        for (const quint32 number : {platform::TextEncoding::ISOLatin1, platform::TextEncoding::UTF16, platform::TextEncoding::UTF8})
            addEncoding(number);
        menus.textEncoding->addSeparator();
        QList<platform::TextEncodingInfo> others = platform::TextEncoding::availableEncodings();
        // Sorted by name under the rules of the user's locale, not by number, since the name is
        // what the user looks for.
        std::sort(others.begin(), others.end(), [](const platform::TextEncodingInfo& a, const platform::TextEncodingInfo& b) {
            return QString::localeAwareCompare(a.name, b.name) < 0;
        });
        for (const platform::TextEncodingInfo& info : std::as_const(others))
            addEncoding(info.number);

        menus.partNameStyle = submenu(tr("Per Chapter Part Name Style"), HelpPartNameStyle);
        for (const auto& [title, style] : {std::pair{tr("Title, Part #"), 0}, {tr("Chapter Name"), 1}}) {
            QAction* made = addTagged(menus.partNameStyle, title, style);
            made->setCheckable(true);
            connect(made, &QAction::triggered, this, [this, made] {
                perChapterPartNameStyleMenuItem(made);
                checkTagged(m_menus->partNameStyle, made->data());
            });
        }
        item(tr("Pad Part Numbers"), HelpPadPartNumbers)->setCheckable(true);
        item(tr("Set Delay After Launching %1...").arg(booksApplicationName()), HelpBooksDelay);
        // Kept out of helpGroup, so it has to be added and removed on its own beside the group.
        menus.helpGroupSeparator = new QAction(help);
        menus.helpGroupSeparator->setSeparator(true);
    }

    // Asks for the keys held at this moment. keyboardModifiers() would answer from the events
    // received so far, which can lag behind when the call comes from a timer or from within the
    // handling of the Alt key itself.
    const bool optionHeld = QGuiApplication::queryKeyboardModifiers() & Qt::AltModifier;
    const bool shown = helpMenuGroupShown();
    if (optionHeld && !shown) {
        help->addAction(menus.helpGroupSeparator);
        help->addActions(menus.helpGroup);
        const platform::UserDefaults& defaults = platform::UserDefaults::standard();
        // The marks are read from the defaults at each showing, so a value changed elsewhere in
        // the meantime is picked up.
        checkTagged(menus.textEncoding, defaults.objectForKey(kID3v1StringEncoding));
        checkTagged(menus.partNameStyle, defaults.objectForKey(platform::UserDefaultKeys::perChapterPartNameStyle));
        for (QAction* item : std::as_const(menus.helpGroup))
            if (item->data().toLongLong() == HelpPadPartNumbers)
                item->setChecked(defaults.boolForKey(kPadPartNumbers));
        validateHelpGroup(false);
    } else if (!optionHeld && shown) {
        // removeAction() takes an action out of the menu without deleting it, so the same objects
        // are ready for the next showing.
        help->removeAction(menus.helpGroupSeparator);
        for (QAction* item : std::as_const(menus.helpGroup))
            help->removeAction(item);
    }
}

// While blocked is true every item is off, whatever its address says. Separators are passed over
// because they carry no tag. Before the menus exist there is nothing to do.
void TAVOController::validateHelpGroup(bool blocked)
{
    if (!m_menus)
        return;
    for (QAction* item : std::as_const(m_menus->helpGroup))
        if (!item->isSeparator())
            item->setEnabled(!blocked && helpMenuItemIsAvailable(item->data().toLongLong()));
}

// --- Carrying out an item ---------------------------------------------------------------------------------

void TAVOController::helpMenuItem(QAction* sender)
{
    // Works for a direct call with the action and as a slot without one, where the signal's sender
    // is used. Availability is tested again, so a call that does not come through an enabled item
    // still does nothing when the address is missing.
    QAction* item = sender ? sender : qobject_cast<QAction*>(this->sender());
    if (!item || !helpMenuItemIsAvailable(item->data().toLongLong()))
        return;
    switch (item->data().toLongLong()) {
    case HelpSupportPage:
    case HelpForum:
    case HelpVideoTutorials:
        platform::DesktopServices::shared().workspace->openURL(informationListAddress(addressKey(item->data().toLongLong())));
        break;
    case HelpSupportMail:
        platform::DesktopServices::shared().workspace->openURL(QUrl(QStringLiteral("mailto:") + supportMailAddress()));
        break;
    case HelpWhatsNew:
        // The first pair of parentheses fetches the hook and the second runs it.
        TAVOLaunchHooks::showWhatsNew()();
        break;
    case HelpApplicationFolder: {
        // A controller without m_folders gives an empty path, and a folder that does not exist is
        // not opened; in both cases the item does nothing.
        const QString folder = m_folders ? m_folders->applicationSupportFolder() : QString();
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            showInFileManager(folder);
        break;
    }
    case HelpSystemLogsFolder:
        // The journal keeps its files here too, under "journal".
        if (QFileInfo(QStringLiteral("/var/log")).isDir())
            showInFileManager(QStringLiteral("/var/log"));
        break;
    case HelpCrashReportsFolder: {
        const TAVOLogCollection::CrashReports reports = TAVOLogCollection::crashReportsFolder();
        if (!reports.folder.isEmpty())
            showInFileManager(TAVOLogCollection::crashReportTarget(reports.folder, reports.prefix));
        break;
    }
    case HelpCollectLogMessages:
        // Queued, so this handler returns before the collecting starts and its modal panels open.
        QTimer::singleShot(0, this, &TAVOController::collectRecentLogMessages);
        break;
    case HelpPadPartNumbers: {
        platform::UserDefaults& defaults = platform::UserDefaults::standard();
        // The stored value decides, not the item's mark, which Qt has already toggled by now.
        // Setting the mark from the new value afterwards keeps the two in step.
        const bool padded = !defaults.boolForKey(kPadPartNumbers);
        defaults.setBool(kPadPartNumbers, padded);
        item->setChecked(padded);
        QKLog(QStringLiteral("%ld"), qint64(padded ? 1 : 0));
        break;
    }
    default:
        break;
    }
}

void TAVOController::loggingModeMenuItem(QAction* sender)
{
    QAction* item = sender ? sender : qobject_cast<QAction*>(this->sender());
    if (!item)
        return;
    // The mode takes effect first and the mark follows, so the submenu shows the mode just set.
    LYRLogging::setLoggingMode(item->data().toLongLong());
    if (m_menus && m_menus->loggingMode)
        checkTagged(m_menus->loggingMode, item->data());
}

void TAVOController::checkForUpdates()
{
    // Without an update source the check says so in its window.
    if (QKUpdateCheck* check = QKUpdateCheck::sharedUpdateCheck())
        check->checkForUpdates();
}

// --- Collecting recent log messages ---------------------------------------------------------------------

void TAVOController::collectRecentLogMessages()
{
    // What nothing holds ends here, without a panel; so does a cancelled panel. The user sees what the
    // archive will hold before choosing where it goes. Only an archive that is wholly written is shown.
    const QList<TAVOLogCollection::Log> logs = TAVOLogCollection::recentLogMessages(QDateTime::currentDateTime().addDays(-1));
    if (logs.isEmpty())
        return;
    {
        // The list gathered above is used both here and for the archive, so what the user agreed
        // to is what gets written, without messages that arrive meanwhile. The inner scope
        // destroys this panel before the save panel opens.
        TAVOLogCollectionPanel contents(logs, QApplication::activeWindow());
        if (contents.exec() != QDialog::Accepted)
            return;
    }
    QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // The desktop folder may be unset or may not exist; the panel then starts in the home folder.
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir())
        desktop = QDir::homePath();
    QFileDialog panel(QApplication::activeWindow(), tr("Where would you like to save your logs?"), desktop);
    panel.setObjectName(QStringLiteral("saveLogsPanel"));
    panel.setAcceptMode(QFileDialog::AcceptSave);
    panel.setOption(QFileDialog::DontUseNativeDialog);
    panel.setLabelText(QFileDialog::Accept, tr("Save"));
    panel.setNameFilter(tr("Zip Archives (*.zip)"));
    // A name typed without an extension gets one: "logs" becomes "logs.zip".
    panel.setDefaultSuffix(QStringLiteral("zip"));
    panel.selectFile(QStringLiteral("Lyrwell.zip"));
    if (panel.exec() != QDialog::Accepted || panel.selectedFiles().isEmpty())
        return;
    const QString path = panel.selectedFiles().constFirst();
    platform::Error error;
    // On failure the reason goes to the log and the method ends, so the file manager is not opened
    // on a file that is missing or incomplete.
    if (!TAVOLogCollection::writeArchive(path, logs, &error)) {
        QKLog(QStringLiteral("%@"), error.description());
        return;
    }
    showInFileManager(path);
}
