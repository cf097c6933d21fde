// The help offer: a one-time alert, a few days after the first launch, to a user who has built at least
// once, pointing to the Help menu and to the maker's support address.
#include "shell/TAVOController.h"

#include "platform/apps/DockTile.h"
#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKAlert.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOControllerFolders.h"
#include "shell/TAVODocumentController.h"
#include "views/TAVOTextAttachmentCell.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

namespace {

constexpr int kRetryMilliseconds = 10000;
// In seconds, to match secsTo(): 5 * 24 * 60 * 60 = 432000.
constexpr qint64 kFiveDays = 432000;

// The English text is itself the key for the lookup in the bundle, so rewording it here also
// changes the key.
QString text(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english));
}

// The interface texts exist in English only, so the English localisation is always the one in use.
bool englishLocalizationInUse()
{
    return true;
}

// An empty result leaves out both the closing sentence with the link and the alert's second
// button.
QString supportMailAddress()
{
    return platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKSupportMailAddress")).toString();
}

// The help offer's text: the invitation, the picture of the Help menu, three of its items and the
// support address as a link.
void buildHelpOfferMessage(QTextDocument& document)
{
    const QString name = platform::Bundle::main().name();
    document.setDefaultFont(QKAlert::messageFont());
    QTextCursor cursor(&document);
    QTextCharFormat plain;
    // The bold and link formats below start as copies of this one, so the whole message shares the
    // alert's font.
    plain.setFont(QKAlert::messageFont());
    cursor.insertText(platform::stringWithFormat(
                          text("We hope you're enjoying %@!  While you learn your way around, check out the Help menu in "
                               "the menu bar of the %@ window for helpful options like these:"),
                          name, name)
                          + QStringLiteral("\n\n"),
                      plain);

    // The picture gets a centred paragraph of its own. The left-aligned one after it is needed
    // because later line breaks take over the format of the paragraph they are inserted in, and
    // the list would be centred too.
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);
    cursor.insertBlock(centred, plain);
    TAVOTextAttachmentCell(TAVOController::helpMenuImage()).insertAtCursor(cursor);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    cursor.insertBlock(left, plain);

    QTextCharFormat bold = plain;
    QFont boldFont = plain.font();
    boldFont.setBold(true);
    bold.setFont(boldFont);
    // Each pair is a bold title and its plain explanation. The titles are the same three that
    // helpMenuImage() draws, so a change here belongs there as well.
    const QList<QPair<QString, QString>> lines{
        {platform::stringWithFormat(text("%@ Help"), name), text("follow easy steps for common tasks")},
        {text("Forum"), platform::stringWithFormat(text("share ideas with the %@ community"), name)},
        {text("Support Page"), text("get answers to frequently-asked questions")},
    };
    const QString address = supportMailAddress();
    for (int i = 0; i < lines.size(); ++i) {
        cursor.insertText(platform::stringWithFormat(QStringLiteral("\u2022  %@:  "), lines.at(i).first), bold);
        const bool last = i + 1 == lines.size();
        // The first two lines end in one line break. The third ends in two when the address
        // sentence follows, which leaves a blank line between, and in none when the text stops
        // there.
        cursor.insertText(lines.at(i).second + (!last ? QStringLiteral("\n") : address.isEmpty() ? QString() : QStringLiteral("\n\n")),
                          plain);
    }
    // A build that names no support address offers no message to nobody.
    if (address.isEmpty())
        return;
    cursor.insertText(text("If you have a question or an idea, we would love to hear from you at "), plain);
    QTextCharFormat link = plain;
    link.setAnchor(true);
    // The "mailto:" prefix is what MailLinkOpener looks for; without it the link would not react
    // to a click.
    link.setAnchorHref(QStringLiteral("mailto:") + address);
    link.setForeground(QApplication::palette().color(QPalette::Link));
    link.setFontUnderline(true);
    cursor.insertText(address, link);
    cursor.insertText(QStringLiteral("."), plain);
}

// Opens the "mailto:" links of a read-only text view on a click; the view itself follows no links.
class MailLinkOpener : public QObject {
public:
    explicit MailLinkOpener(QTextEdit* view) : m_view(view)
    {
        // Mouse events of a text view arrive at its viewport, so the filter sits there. Tracking
        // makes moves arrive with no button pressed, which the change of cursor over the link
        // depends on.
        view->viewport()->installEventFilter(this);
        view->viewport()->setMouseTracking(true);
    }
    ~MailLinkOpener() override
    {
        // The view is held by a QPointer, which turns null if the view is destroyed first.
        if (m_view)
            m_view->viewport()->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (!m_view || (event->type() != QEvent::MouseButtonRelease && event->type() != QEvent::MouseMove))
            return false;
        // The event's position is relative to the viewport, which is also what anchorAt() expects.
        // Away from a link it returns an empty string, and the arrow cursor comes back.
        const QString href = m_view->anchorAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        const bool mail = href.startsWith(QLatin1String("mailto:"));
        m_view->viewport()->setCursor(mail ? Qt::PointingHandCursor : Qt::ArrowCursor);
        if (mail && event->type() == QEvent::MouseButtonRelease) {
            platform::DesktopServices::shared().workspace->openURL(QUrl(href));
            // A click on the link ends here. Anything else goes on to the view, so selecting text
            // still works.
            return true;
        }
        return false;
    }

private:
    QPointer<QTextEdit> m_view;
};

} // namespace

// Builds the picture from two parts: a strip of menu bar with the highlighted Help title, and
// below it a grab of a menu that is never shown on screen.
QImage TAVOController::helpMenuImage()
{
    // Drawn from a real menu in the current style and palette, so the picture looks like what the user finds.
    const QString name = platform::Bundle::main().name();
    QMenu menu;
    menu.addAction(platform::stringWithFormat(text("%@ Help"), name));
    menu.addAction(text("Forum"));
    menu.addAction(text("Support Page"));
    // The menu has not been shown, so it is given its style and its fitting size here before it is
    // grabbed.
    menu.ensurePolished();
    menu.adjustSize();
    const QPixmap items = menu.grab();

    const QString title = text("Help");
    const QFontMetrics metrics(QApplication::font("QMenuBar"));
    const int barHeight = metrics.height() + 8;
    const int titleWidth = metrics.horizontalAdvance(title) + 20;
    const qreal ratio = items.devicePixelRatio();
    // Sizes are in logical units, while the grab is measured in device pixels. With a ratio of 2,
    // a grab of 300 by 160, a bar height of 24 and a title width of 50, the size is max(150, 58) =
    // 150 by 24 + 80 = 104, and the image gets 300 by 208 pixels. The extra 8 is the title's
    // distance from the left edge.
    const QSize size(std::max(int(items.width() / ratio), titleWidth + 8), barHeight + int(items.height() / ratio));
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that all drawing below can use logical coordinates.
    image.setDevicePixelRatio(ratio);
    // A new QImage holds undefined pixels, and the parts covered by neither the bar nor the menu
    // would show them.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    const QPalette palette = QApplication::palette();
    painter.fillRect(QRect(0, 0, size.width(), barHeight), palette.color(QPalette::Window));
    const QRect titleRect(8, 0, titleWidth, barHeight);
    painter.fillRect(titleRect, palette.color(QPalette::Highlight));
    painter.setPen(palette.color(QPalette::HighlightedText));
    painter.setFont(QApplication::font("QMenuBar"));
    painter.drawText(titleRect, Qt::AlignCenter, title);
    painter.drawPixmap(QPoint(0, barHeight), items);
    painter.end();
    return image;
}

void TAVOController::evaluateWhetherToShowHelpOfferAndRatingPlea()
{
    if (shouldShowHelpOffer())
        showHelpOffer();
}

// Needs an offer not yet shown, a useCount of at least 5, a buildCount of at least 1 and an
// application support folder at least five days old. If that folder does not exist there is no age
// to test and the counts alone decide.
bool TAVOController::shouldShowHelpOffer() const
{
    const platform::UserDefaults& defaults = platform::UserDefaults::standard();
    if (!englishLocalizationInUse() || defaults.boolForKey(QStringLiteral("showedHelpOffer"))
        || defaults.integerForKey(QStringLiteral("useCount")) < 5 || defaults.integerForKey(QStringLiteral("buildCount")) < 1)
        return false;
    const QFileInfo folder(TAVOControllerFolders().applicationSupportFolder());
    if (!folder.exists())
        return true;
    // A file system that keeps no creation time answers the last change instead: never earlier than the truth.
    QDateTime created = folder.birthTime();
    if (!created.isValid())
        created = folder.lastModified();
    // The limit itself counts: at 431999 seconds the answer is still no, at 432000 it is yes.
    return created.secsTo(QDateTime::currentDateTime()) >= kFiveDays;
}

// Shows the alert, or puts itself off by ten seconds for as long as the user is occupied. A retry
// comes straight back here and does not ask shouldShowHelpOffer() again.
void TAVOController::showHelpOffer()
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return;
    const std::shared_ptr<LYRAudioBookProject> document = TAVODocumentController::sharedDocumentController().currentDocument();
    const bool projectShowsSheet =
        document && document->windowController() && document->windowController()->window()
        && document->windowController()->window()->attachedSheet();
    // A modal session, a modal Qt widget or an event within the last second counts as busy. With
    // the last event 0.4 seconds ago the offer waits; from 1.0 second on it may appear.
    const bool busy = app->currentModalSession() || QApplication::activeModalWidget()
                      || m_helpOfferClock->now() - app->lastEventTimestamp() < 1.0;
    if (projectShowsSheet || busy) {
        QTimer::singleShot(kRetryMilliseconds, this, &TAVOController::showHelpOffer);
        return;
    }

    const bool mail = !supportMailAddress().isEmpty();
    // The second button gets a title only when there is an address to write to. OK is button 0 and
    // the message button is 1, the number tested after the run.
    QKAlert alert(QString(), text("Good help isn't so hard to come by."), QString(), QImage(), text("OK"),
                  mail ? text("Send us a message...") : QString());
    QTextDocument message;
    buildHelpOfferMessage(message);
    alert.setMessage(message);
    alert.setIcon(platform::DockTile::applicationIconImage());
    // The support address in the text opens a message, as the second button does.
    MailLinkOpener opener(alert.messageView());
    const qint64 pressed = alert.runModal();
    if (mail && pressed == 1)
        platform::DesktopServices::shared().workspace->openURL(QUrl(QStringLiteral("mailto:") + supportMailAddress()));
    // Recorded once the alert has been answered, whichever button was pressed. If the program ends
    // while the alert is open, the offer stays due.
    platform::UserDefaults::standard().setBool(QStringLiteral("showedHelpOffer"), true);
}
