/*
 * Puts up warnings about the volumes documents are stored on, and a separate recommendation to
 * upgrade certain systems. The volume's kind, a string from QKVolumeWarningKindOfItemAtPath(),
 * drives both document warnings: it selects the message and is also the defaults key under which
 * runWarning() keeps its count. The two public warning functions differ in texts and buttons and
 * pass on runWarning()'s answer, true meaning to go on with the location. They do not test whether
 * a volume deserves a warning, so that is for the caller to settle.
 */
#include "shell/QKVolumeWarnings.h"
#include "shell/TAVOController.h"

#include "foundation/QKNSAttributedStringAdditions.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMouseEvent>
#include <QTextDocument>
#include <QTextEdit>

namespace {

// The English text is itself the lookup key, so rewording a literal in this code parts it from its
// entry in the QuorilKit table. Texts with places to fill are looked up first and filled
// afterwards, as a filled text would match no key.
QString kitText(const QString& english)
{
    return platform::Bundle::main().localizedString(english, QString(), QStringLiteral("QuorilKit"));
}

const char* const kLocalMessage =
    "The volume \"<strong>%@</strong>\" is formatted for a filesystem besides <strong>APFS</strong> or <strong>Mac OS "
    "Extended</strong>.  macOS provides basic support for other filesystem formats but <strong>doesn't guarantee data "
    "integrity or Finder compatibility</strong>.  While we've worked around the issues we know lead to data loss, there "
    "could be others hiding out there - and future versions of macOS may bring new surprises.  <strong>We strongly "
    "recommend</strong> saving or moving to a volume formatted for <strong>APFS</strong> or <strong>Mac OS "
    "Extended</strong>, if at all possible.";
// The first place takes the volume's name, the second the description of its file system;
// warningMessage() supplies them in that order. The other two messages have the first place alone.
const char* const kSMBMessage =
    "The volume \"<strong>%@</strong>\" is shared with <strong>%@</strong>, a flavor of the <strong>SMB</strong> "
    "protocol macOS supports with <strong>no guarantee of data integrity or Finder compatibility</strong>.  While we've "
    "worked around <strong>some</strong> of the issues we know of, others remain and may appear at random.  There could "
    "be others hiding out there - and future versions of macOS may bring new surprises.  <strong>We strongly "
    "recommend</strong> saving or moving to a volume shared through <strong>SMB (OS X)</strong>, <strong>SMB "
    "(NTFS)</strong>, or <strong>AFP</strong>, or working from an <strong>APFS</strong> or <strong>Mac OS "
    "Extended</strong> volume, if at all possible.</strong>";
const char* const kSharingMessage =
    "The volume \"<strong>%@</strong>\" is shared with a protocol besides <strong>SMB</strong> or "
    "<strong>AFP</strong>.  macOS provides basic support for other sharing protocols but <strong>doesn't guarantee data "
    "integrity or Finder compatibility</strong>.  While we've worked around the issues we know lead to data loss, there "
    "could be others hiding out there - and future versions of macOS may bring new surprises.  <strong>We strongly "
    "recommend</strong> saving or moving to a volume shared through <strong>SMB (OS X)</strong>, <strong>SMB "
    "(NTFS)</strong>, or <strong>AFP</strong>, or working from an <strong>APFS</strong> or <strong>Mac OS "
    "Extended</strong> volume, if at all possible.</strong>";

// The type names of SMB mounts: smbfs on macOS, cifs and smb3 on Linux. Case matters in the
// comparison.
bool isSMB(const QString& type)
{
    return type == QLatin1String("smbfs") || type == QLatin1String("cifs") || type == QLatin1String("smb3");
}

// A volume at /Volumes/Backup is named Backup. The root directory has no last path component, so
// the path itself is shown for it.
QString volumeDisplayName(const QString& path)
{
    const QString root = TAVOFileManager_Category::volumeOfItemAtPath(path);
    const QString name = QFileInfo(root).fileName();
    return name.isEmpty() ? QDir::toNativeSeparators(root) : name;
}

// The project suffix is hidden whatever its case, and other suffixes stay: notes.txt is kept
// whole. completeBaseName() cuts at the last dot, so Song.v2.lyrproj gives Song.v2.
QString documentDisplayName(const QString& path)
{
    const QFileInfo info(path);
    return info.suffix().compare(QLatin1String("lyrproj"), Qt::CaseInsensitive) == 0 ? info.completeBaseName()
                                                                                      : info.fileName();
}

QString warningMessage(const QString& kind, const QString& path)
{
    QString message;
    if (kind == QKRecommendedAppleFilesystemsKey)
        message = platform::stringWithFormat(kitText(QString::fromUtf8(kLocalMessage)), volumeDisplayName(path));
    else if (kind == QKRecommendedAppleSMBFlavorsKey)
        message = platform::stringWithFormat(kitText(QString::fromUtf8(kSMBMessage)), volumeDisplayName(path),
                                             TAVOFileManager_Category::fileSystemFormatDescriptionOfItemAtPath(path));
    else
        message = platform::stringWithFormat(kitText(QString::fromUtf8(kSharingMessage)), volumeDisplayName(path));
    // The page is a packager's setting; without it the message stands alone.
    const QUrl link = TAVOController::informationListAddress(QStringLiteral("QKWhereToStoreDataURL"));
    if (link.isEmpty())
        return message;
    // The address is escaped because it stands inside a quoted attribute, where a quotation mark
    // would end it early.
    return message + QStringLiteral("<br><br><strong><a href=\"") + link.toString().toHtmlEscaped() + QStringLiteral("\">")
           + kitText(QStringLiteral("Learn more about where to store your data")) + QStringLiteral("</a></strong>");
}

// Clicks on a link of the alert's message open it in the browser.
class LinkOpener : public QObject {
public:
    explicit LinkOpener(QTextEdit* view) : QObject(view), m_view(view) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::MouseButtonRelease)
            return false;
        // The filter sits on the viewport, which receives the mouse events, so the position is
        // already in the coordinates anchorAt() expects.
        const QString href = m_view->anchorAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        if (href.isEmpty())
            return false;
        platform::DesktopServices::shared().workspace->openURL(QUrl(href));
        return true;
    }

private:
    QTextEdit* m_view;
};

bool runWarning(const QString& path, const QString& statement, const QString& firstButton, const QString& secondButton)
{
    const QString kind = QKVolumeWarningKindOfItemAtPath(path);
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    // Each kind has its own number: the showings so far, or -1 once the user asked not to see it
    // again, which counts as going on. Silencing the SMB warning leaves the other kinds active.
    const qint64 count = defaults.integerForKey(kind);
    if (count < 0)
        return true;

    QKAlert alert(QString(), statement, QString(), QImage(), QStringList{firstButton, secondButton});
    const QString html = QStringLiteral("<body>") + warningMessage(kind, path) + QStringLiteral("</body>");
    alert.setMessage(*QKNSAttributedStringAdditions::attributedStringWithHTMLString(html, QKAlert::messageFont().pixelSize()));
    alert.messageView()->viewport()->installEventFilter(new LinkOpener(alert.messageView()));
    alert.messageView()->viewport()->setCursor(Qt::ArrowCursor);
    // Return picks the first button, the cautious choice in both callers.
    alert.buttonAtIndex(0)->setKeyEquivalent(QStringLiteral("\r"));
    alert.dontShowThisAgainButton()->setChecked(false);
    alert.showDontShowThisAgainButton();
    const qint64 result = alert.runModal();
    // Stored whichever button was pressed: a count of 3 becomes 4, or -1 with the box ticked, even
    // if the user turned back.
    defaults.setInteger(kind, alert.dontShowThisAgainButton()->isChecked() ? -1 : count + 1);
    return result != 0;
}

} // namespace

// Sorts a volume by how it is reached, not by whether it is suitable: a local APFS volume gets the
// same kind as a local volume of another format. Locality is asked first, so the file system type
// matters just for remote ones.
QString QKVolumeWarningKindOfItemAtPath(const QString& path)
{
    if (TAVOFileManager_Category::volumeOfItemAtPathIsLocal(path))
        return QKRecommendedAppleFilesystemsKey;
    if (isSMB(TAVOFileManager_Category::fileSystemTypeOfItemAtPath(path)))
        return QKRecommendedAppleSMBFlavorsKey;
    return QKRecommendedAppleFilesharingKey;
}

// True stands for Open Anyway, false for Move Document; the moving itself is left to the caller.
bool QKWarnAboutDocumentVolume(const QString& documentPath)
{
    return runWarning(documentPath,
                      platform::stringWithFormat(kitText(QStringLiteral("We strongly recommend moving \"%@\" to a different location.")),
                                                 documentDisplayName(documentPath)),
                      kitText(QStringLiteral("Move Document")), kitText(QStringLiteral("Open Anyway")));
}

bool QKWarnAboutSaveLocationVolume(const QString& locationPath)
{
    return runWarning(locationPath, kitText(QStringLiteral("We strongly recommend selecting a different location.")),
                      kitText(QStringLiteral("Go Back")), kitText(QStringLiteral("Continue")));
}

void QKRecommendSystemUpgradeForSandboxedFeatures()
{
    const quint16 version = QKSystemVersionBCD();
    // The version is packed in hexadecimal digits, so 0x1070 to 0x1072 is 10.7.0 to 10.7.2, the
    // releases just before the 10.7.3 named in the message. Other systems leave without touching
    // the count.
    if (version < 0x1070 || version > 0x1072)
        return;
    const QString key = QStringLiteral("recommendedOSXUpgradeForSandboxedFeatures");
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    const bool absent = !defaults.hasStoredValue(key);
    const qint64 count = defaults.integerForKey(key);
    // Shown on the first call and on every tenth after it: the first stores 1, the next nine find
    // 1 to 9 and stay silent, the eleventh finds 10 and shows it again.
    if (absent || count % 10 == 0) {
        const QString name = platform::Bundle::main().name();
        QKAlert alert(QString(),
                      platform::stringWithFormat(kitText(QStringLiteral("We recommend OS X 10.7.3 or later for the best experience with %@.")), name),
                      platform::stringWithFormat(kitText(QStringLiteral("Some features in %@ are easier to use with later versions of OS X.  Make sure you're up to date by going to the Apple menu and clicking the Software Update... item.")), name),
                      QImage(platform::Bundle::main().pathForResource(QStringLiteral("alert_icon"), QStringLiteral("png"))),
                      QStringList{kitText(QStringLiteral("OK"))});
        alert.runModal();
    }
    // Silent calls must count too; inside the block above the count would stay at 1 and the alert
    // would not return.
    defaults.setInteger(key, absent ? 1 : count + 1);
}
