/*
 * Builds an alert window from the Ui::Alert form and keeps its parts sized to their contents. Both
 * constructors go through construct(), which measures the form's spacings while its geometry is
 * untouched and then calls the same setters that callers may use later. The form's own button is
 * never shown: it is the template from which setButtonTitles() makes the real ones, in a row from
 * right to left. The statement, message and button setters size or place their own widgets, and
 * changes to the buttons or the check box's visibility are followed by layoutSubviews() where the
 * row or the column as a whole is affected.
 */
#include "shell/QKAlert.h"

#include "platform/core/Bundle.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKAlertButton.h"
#include "shell/QKWarningSymbol.h"
#include "views/TAVOTextAttachmentCell.h"

#include "ui_Alert.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QIcon>
#include <QPainter>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <cmath>

namespace {

// Copied into an alert at the end of construct(), so a new default reaches only alerts made
// afterwards.
quint64 gDefaultRequestUserAttentionType = 0;

QString kitText(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english), QString(), QStringLiteral("QuorilMacKit"));
}

// The caution icon at the size, with the application's icon over its lower-right quarter, drawn for
// the pixel ratio of the screen it shows on.
QImage cautionIconWithApplicationBadge(QSize size, qreal devicePixelRatio)
{
    // The image is made in device pixels and then marked with the ratio, before the painter
    // begins, so drawing is in logical units. A size of 64 by 64 at ratio 2 gives 128 by 128
    // pixels, with the badge drawn from (32, 32), 32 wide and high.
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QKPaintWarningSymbol(painter, QRectF(QPointF(0, 0), size));
    const QIcon application = QApplication::windowIcon();
    if (!application.isNull())
        application.paint(&painter, QRect(size.width() / 2, size.height() / 2, size.width() / 2, size.height() / 2));
    return image;
}

// A letter that a shown button has as its key equivalent presses it, where the button's shortcut did
// not take the key (a sheet in a window that is not active): the key reaches the window unhandled.
class LetterKeyEquivalents : public QObject {
public:
    // The window is the filter's parent and deletes it, which is why construct() keeps no pointer
    // to it.
    explicit LetterKeyEquivalents(QWidget* window) : QObject(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Return and Escape are left to other handling, and keys with Control, Alt or Meta are
        // commands, not letters. Shift is let through, but the text is compared exactly: Shift+D
        // gives "D", which does not match a key equivalent of "d".
        if (text.isEmpty() || text == QLatin1String("\r") || text == QLatin1String("\033")
            || (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        // The first match among the window's buttons wins. Hidden and disabled buttons are passed
        // over, so a button emptied by setTitleForButton() no longer answers its letter.
        for (QKAlertButton* button : static_cast<QWidget*>(watched)->findChildren<QKAlertButton*>())
            if (button->isVisible() && button->isEnabled() && button->keyEquivalent() == text) {
                // The click follows after a short pressed state, so the button's handler runs
                // after this filter has returned and the key has been consumed.
                button->animateClick();
                return true;
            }
        return false;
    }
};

} // namespace

// The defaults agree to everything and do nothing, so a delegate overrides only the calls it
// needs.
bool QKAlertDelegate::alertShouldContinueRunning(QKAlert*) { return true; }
bool QKAlertDelegate::alertShouldStopWithCode(QKAlert*, qint64) { return true; }
void QKAlertDelegate::alertDidStopWithCode(QKAlert*, qint64) {}

// The customize hint drops the default decorations and the title hint brings back the title bar
// alone, so no close button is asked for.
QKAlertWindow::QKAlertWindow(QWidget* parent)
    : TAVOWindow(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
}

void QKAlertWindow::closeEvent(QCloseEvent* event)
{
    // Only a button ends an alert.
    event->ignore();
}

QKAlert::QKAlert(const QString& title, const QString& statement, const QString& message, const QImage& icon,
                 const QStringList& buttonTitles)
{
    construct(title, statement, message, icon, buttonTitles);
}

QKAlert::QKAlert(const QString& title, const QString& statement, const QString& message, const QImage& icon,
                 const QString& button1Title, const QString& button2Title, const QString& button3Title)
{
    QStringList titles;
    // A null title means no button, while an empty one that is not null is kept. "Save", null,
    // "Cancel" gives two buttons, with "Cancel" at index 1. Three nulls give an empty list, which
    // setButtonTitles() turns into a single OK.
    for (const QString& t : {button1Title, button2Title, button3Title})
        if (!t.isNull())
            titles.append(t);
    construct(title, statement, message, icon, titles);
}

QKAlert::~QKAlert() = default;

std::unique_ptr<QKAlert> QKAlert::alertWithTitle(const QString& title, const QString& statement, const QString& message,
                                                 const QImage& icon, const QStringList& buttonTitles)
{
    return std::make_unique<QKAlert>(title, statement, message, icon, buttonTitles);
}

void QKAlert::construct(const QString& title, const QString& statement, const QString& message, const QImage& icon,
                        const QStringList& buttonTitles)
{
    m_window = std::make_unique<QKAlertWindow>();
    m_ui = std::make_unique<Ui::Alert>();
    m_ui->setupUi(m_window.get());
    new LetterKeyEquivalents(m_window.get());
    applyClassOptions();

    // The form's spacings.
    const QRect content = m_window->rect();
    // Read before any setter below runs, because those resize the fields and the distances of the
    // form would be lost. A statement at y 20 with height 17 and a message at y 45 give a spacing
    // of 45 - 37 = 8.
    const QRect statementFrame = m_ui->statementField->geometry();
    const QRect messageFrame = m_ui->messageView->geometry();
    const QRect buttonFrame = m_ui->button->geometry();
    m_spacings.defaultWindowWidth = content.width();
    m_spacings.topWindowEdgeToStatement = statementFrame.y();
    m_spacings.statementToMessage = messageFrame.y() - (statementFrame.y() + statementFrame.height());
    m_spacings.messageToButtons = buttonFrame.y() - (messageFrame.y() + messageFrame.height());
    m_spacings.buttonsToSideWindowEdge = content.width() - (buttonFrame.x() + buttonFrame.width());
    m_spacings.buttonsToBottomWindowEdge = content.height() - (buttonFrame.y() + buttonFrame.height());
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1. With a content
    // height of 150 and a box at y 110 with height 18, bottom() is 127 and the spacing 150 - 127 -
    // 1 = 22.
    m_checkBoxBottomSpacing = content.height() - m_ui->dontShowThisAgainButton->geometry().bottom() - 1;
    m_labelBottomSpacing = content.height() - m_ui->dontShowThisAgainButtonLabel->geometry().bottom() - 1;

    // The message is a borderless text without margins that never scrolls, on the window's background.
    QTextEdit* messageView = m_ui->messageView;
    messageView->document()->setDocumentMargin(0);
    messageView->viewport()->setAutoFillBackground(false);
    messageView->setAutoFillBackground(false);
    // A minimum height of 1 lets applyMessageHeight() shrink the view to a short or empty message.
    messageView->setMinimumSize(messageView->width(), 1);

    m_window->setBackgroundMode(useFullContentView() ? TAVOWindow::NoBackground : TAVOWindow::AlertBackground);
    setTitle(title);
    // The template stays in the form for its position, font and icon settings, but is hidden,
    // disabled and kept out of the focus order so that it cannot be pressed.
    m_ui->button->setFlat(true);
    m_ui->button->hide();
    m_ui->button->setEnabled(false);
    m_ui->button->setFocusPolicy(Qt::NoFocus);
    // Set before setStatement() below, which measures the label's height with this font.
    m_ui->statementField->setFont(statementFont());
    m_ui->dontShowThisAgainButton->hide();
    m_ui->dontShowThisAgainButtonLabel->hide();
    // Clicks on the label reach the check box under it.
    m_ui->dontShowThisAgainButtonLabel->setAttribute(Qt::WA_TransparentForMouseEvents);

    setButtonTitles(buttonTitles);
    setStatement(statement);
    setMessage(message);
    setIcon(icon);
    setDontShowThisAgainMessage(kitText("Don't show this again"));
    m_requestUserAttentionType = gDefaultRequestUserAttentionType;
}

// --- Class-wide values -----------------------------------------------------------------------------------

QFont QKAlert::statementFont()
{
    QFont font = QApplication::font();
    // The family is the application's, but the size is in pixels, so it does not follow the
    // application font's point size.
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QFont QKAlert::messageFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    return font;
}

QString QKAlert::dontShowAlertKey(const QString& identifier)
{
    // The identifier becomes part of the stored key: "overwrite" gives "dontShowAlert.overwrite".
    // Changing this pattern would lose the choices that users have already stored.
    return platform::stringWithFormat(QStringLiteral("dontShowAlert.%@"), identifier);
}

bool QKAlert::canShowAlertForIdentifier(const QString& identifier)
{
    // The stored flag says "do not show", so it is turned round here.
    return !platform::UserDefaults::standard().boolForKey(dontShowAlertKey(identifier));
}

void QKAlert::setDefaultRequestUserAttentionType(quint64 type) { gDefaultRequestUserAttentionType = type; }
quint64 QKAlert::defaultRequestUserAttentionType() { return gDefaultRequestUserAttentionType; }

// --- Contents ----------------------------------------------------------------------------------------------

QKAlertButton* QKAlert::buttonAtIndex(qint64 index) const
{
    // A negative or too large index gives null, which setTitleForButton() relies on. Index 0 is
    // the first title, the rightmost button.
    return index >= 0 && index < m_buttons.size() ? m_buttons.at(index) : nullptr;
}

QLabel* QKAlert::iconView() const { return m_ui->iconView; }
QLabel* QKAlert::statementField() const { return m_ui->statementField; }
QTextEdit* QKAlert::messageView() const { return m_ui->messageView; }
QCheckBox* QKAlert::dontShowThisAgainButton() const { return m_ui->dontShowThisAgainButton; }
QLabel* QKAlert::dontShowThisAgainButtonLabel() const { return m_ui->dontShowThisAgainButtonLabel; }

void QKAlert::setIcon(const QImage& icon)
{
    // A null icon stands for the caution icon. m_icon keeps the picture at its full size for
    // icon(); only the label's pixmap is made smaller below.
    m_icon = icon.isNull() ? cautionIconWithApplicationBadge(m_ui->iconView->size(), m_ui->iconView->devicePixelRatioF()) : icon;
    QPixmap pixmap = QPixmap::fromImage(m_icon);
    // A larger picture (an application icon) is shown whole, made smaller to fit the icon's place.
    const QSize place = m_ui->iconView->size();
    const qreal ratio = m_ui->iconView->devicePixelRatioF();
    // Sizes are compared in logical units but scaling is done in device pixels. For a place of 64
    // by 64 at ratio 2, a picture of 256 by 256 at ratio 1 is scaled to 128 by 128 and marked with
    // ratio 2, so it shows at 64 by 64. Smaller pictures are not enlarged.
    if (!pixmap.isNull() && !place.isEmpty()
        && (pixmap.deviceIndependentSize().width() > place.width() || pixmap.deviceIndependentSize().height() > place.height())) {
        pixmap = pixmap.scaled(place * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        pixmap.setDevicePixelRatio(ratio);
    }
    m_ui->iconView->setPixmap(pixmap);
}

QImage QKAlert::icon() const { return m_icon; }

void QKAlert::setTitle(const QString& title)
{
    m_window->setWindowTitle(title.isNull() ? QString(QStringLiteral("")) : title);
}

QString QKAlert::title() const { return m_window->windowTitle(); }

void QKAlert::setStatement(const QString& statement)
{
    QLabel* field = m_ui->statementField;
    field->setText(statement.isNull() ? QString(QStringLiteral("")) : statement);
    // The width stays and the height follows the wrapped text, up to 1000: a text that needs 1400
    // gets 1000.
    field->resize(field->width(), qMin(1000, field->heightForWidth(field->width())));
}

QString QKAlert::statement() const { return m_ui->statementField->text(); }

void QKAlert::setMessage(const QString& message)
{
    QTextEdit* view = m_ui->messageView;
    // The height of 100 is provisional; applyMessageHeight() replaces it once the text is in.
    view->resize(view->width(), 100);
    view->document()->clear();
    view->document()->setDefaultFont(messageFont());
    view->setCurrentFont(messageFont());
    view->setPlainText(message.isNull() ? QString(QStringLiteral("")) : message);
    applyMessageHeight();
}

void QKAlert::setMessage(const QTextDocument& message)
{
    QTextEdit* view = m_ui->messageView;
    view->resize(view->width(), 100);
    view->document()->clear();
    // Text in the fragment that names no font of its own takes the document's default, so the
    // source's default is carried over to keep it looking and measuring the same.
    view->document()->setDefaultFont(message.defaultFont());
    // Done before the fragment comes in, so the registration is in place when applyMessageHeight()
    // lays the document out.
    TAVOTextAttachmentCell::registerWithDocument(view->document());
    QTextCursor cursor(view->document());
    // The fragment is a copy, so the caller's document is left unchanged and may go away
    // afterwards.
    cursor.insertFragment(QTextDocumentFragment(&message));
    applyMessageHeight();
}

void QKAlert::applyMessageHeight()
{
    QTextEdit* view = m_ui->messageView;
    QTextDocument* document = view->document();
    // The text wraps at the viewport's width, so this must be set before the height is asked for.
    document->setTextWidth(view->viewport()->width());
    // Rounded up, since a height of 28.2 cut to 28 could clip the last line; an empty document
    // still gets at least 1 below.
    const int height = int(std::ceil(document->size().height()));
    view->resize(view->width(), qMax(1, height));
}

// A message set from a rich document comes back as plain text, without its formatting.
QString QKAlert::message() const { return m_ui->messageView->toPlainText(); }

void QKAlert::setButtonTitles(const QStringList& givenTitles)
{
    // The earlier buttons are deleted at once, so pointers taken from buttonAtIndex() before this
    // call must not be used after it.
    while (!m_buttons.isEmpty())
        delete m_buttons.takeLast();
    const QStringList titles = givenTitles.isEmpty() ? QStringList{kitText("OK")} : givenTitles;
    QKAlertButton* templateButton = m_ui->button;
    // The row grows leftwards from the template's right edge. With that edge at 400 and buttons 80
    // and 100 wide, the first stands at x 320 and the second at x 220.
    int right = templateButton->x() + templateButton->width();
    const int bottom = templateButton->y() + templateButton->height();
    for (qint64 i = 0; i < titles.size(); ++i) {
        auto* button = new QKAlertButton(m_window.get());
        // The template's settings.
        button->setFont(templateButton->font());
        button->setSizePolicy(templateButton->sizePolicy());
        button->setIcon(templateButton->icon());
        button->setIconSize(templateButton->iconSize());
        button->setAutoDefault(false);
        button->setFlat(false);
        button->setEnabled(true);
        button->setFocusPolicy(Qt::StrongFocus);
        // The tag is the title's index in the list, the same number that buttonAtIndex() takes.
        button->setProperty("tag", i);
        QObject::connect(button, &QPushButton::clicked, button, [this, button] { buttonPressed(button); });
        m_buttons.append(button);
        button->setText(titles.at(i));
        button->sizeToFit();
        // Adds 14 to the fitted width and never goes below the template's height: a fitted 66 by
        // 24 with a template 32 high becomes 80 by 32.
        button->resize(button->width() + 14, qMax(button->height(), templateButton->height()));
        button->setAlert(this);
        button->move(right - button->width(), bottom - button->height());
        button->show();
        right = button->x();
    }
    layoutSubviews();
    // The last button is the leftmost. There is at least one, since an empty list was replaced by
    // OK above.
    const int left = m_buttons.last()->x();
    const int messageLeft = m_ui->messageView->x();
    if (left < messageLeft) {
        // The window widens by what the row reaches past the message's left edge: a last button at
        // x 40 and a message at x 104 add 64.
        QRect frame = m_window->frame();
        frame.setWidth(frame.width() + (messageLeft - left));
        m_window->setFrame(frame, false);
    }
}

void QKAlert::setTitleForButton(const QString& title, qint64 index)
{
    QKAlertButton* button = buttonAtIndex(index);
    if (!button)
        return;
    // The right and bottom edges are noted before the text changes the size, so the button grows
    // or shrinks to the left.
    const int right = button->x() + button->width();
    const int bottom = button->y() + button->height();
    // An empty title hides and disables the button but leaves it in m_buttons, so the indexes of
    // the others do not shift.
    button->setEnabled(!title.isEmpty());
    button->setVisible(!title.isEmpty());
    button->setText(title);
    button->sizeToFit();
    button->move(right - button->width(), bottom - button->height());
    // Goes upwards because a button is placed against its right neighbour, which must have moved
    // already. If button 0 goes from x 320 to 300, a button 1 that is 100 wide moves from 220 to
    // 200.
    for (qint64 i = index + 1; i < m_buttons.size(); ++i) {
        QKAlertButton* next = m_buttons.at(i);
        next->move(m_buttons.at(i - 1)->x() - next->width(), next->y());
    }
}

void QKAlert::setDontShowThisAgainMessage(const QString& message)
{
    QLabel* label = m_ui->dontShowThisAgainButtonLabel;
    label->setText(message);
    label->adjustSize();
    QCheckBox* box = m_ui->dontShowThisAgainButton;
    // The label lets clicks through, so the box is stretched under it to its right end. With the
    // box at x 20 and a label at x 40 that is 150 wide, the box becomes 170 wide. The label must
    // have its new size first.
    box->resize(label->x() + label->width() - box->x(), box->height());
}

void QKAlert::showDontShowThisAgainButton()
{
    // Box and label are separate widgets and must be shown and hidden together; layoutSubviews()
    // comes after, so that it works from the new visibility.
    m_ui->dontShowThisAgainButton->show();
    m_ui->dontShowThisAgainButtonLabel->show();
    layoutSubviews();
}

void QKAlert::hideDontShowThisAgainButton()
{
    m_ui->dontShowThisAgainButton->hide();
    m_ui->dontShowThisAgainButtonLabel->hide();
    layoutSubviews();
}
