#include "shell/QKErrorWindow.h"

#include "platform/apps/DesktopServices.h"
#include "platform/core/Bundle.h"
#include "shell/QKWarningSymbol.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QKeyEvent>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <QThread>
#include <cmath>

namespace {

// Sizes in points (pixels here), y downwards from the top of the content.
constexpr int kContentWidth = 475;
constexpr int kTop = 20;
constexpr int kIconX = 24;
constexpr int kIconSide = 64;
// The texts, the report's border and the Send button share one left edge, and the report and OK one
// right edge: Qt's views and buttons draw to their edges, with no inset to allow for.
constexpr int kTextX = 106;
constexpr int kTextWidth = 345;
constexpr int kReportX = kTextX;
constexpr int kReportWidth = kTextWidth;
constexpr int kRightMargin = kContentWidth - kTextX - kTextWidth;
constexpr int kReportMaxHeight = 480;
// A heading or master message longer than this scrolls instead of pushing the report off the screen.
constexpr int kHeadingMaxHeight = 120;
constexpr int kMessageMaxHeight = 240;
constexpr int kBottom = 12;
constexpr int kButtonsGap = 6;
// The room the icon needs above the buttons, however short the texts.
constexpr int kIconRoom = 90;
// What a window too small for the texts keeps of each, scrolling the rest: a few lines of the report,
// two of the message, one of the heading.
constexpr int kReportLeastHeight = 60;
constexpr int kMessageLeastHeight = 32;
constexpr int kHeadingLeastHeight = 18;
// The title bar and a margin that a centred window leaves of its screen.
constexpr int kScreenTitleBarAndMargin = 80;

int screenRoom()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().height() - kScreenTitleBarAndMargin : 100000;
}

QFont headingFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setBold(true);
    return font;
}

QFont messageFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

// Measured on a document of its own: a text view lays its document out at its viewport's width, which a
// window not yet shown does not have.
int documentHeight(QTextDocument* document, int width)
{
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document->setDefaultTextOption(option);
    document->setTextWidth(width);
    return int(std::ceil(document->size().height()));
}

int plainTextHeight(const QString& text, const QFont& font, int width)
{
    QTextDocument measure;
    measure.setDocumentMargin(0);
    measure.setDefaultFont(font);
    measure.setPlainText(text);
    return documentHeight(&measure, width);
}

// The window closes only like OK: by the window manager's close, or by Return or Enter that no view
// of the window took.
class CloseAsOK : public QObject {
public:
    CloseAsOK(QKErrorWindow* owner) : QObject(owner), m_owner(owner) {}
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Close) {
            event->ignore();
            m_owner->errorWindow_OK_Button();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_owner->okButton()->animateClick();
                return true;
            }
        }
        return false;
    }

private:
    QKErrorWindow* m_owner;
};

// The engine draws the default error icon at the screen's pixel ratio; the warning symbol in it is
// drawn large enough for any ratio, so that it is only ever made smaller.
void installWarningSymbol()
{
    QKErrorController::setWarningSymbolSource([] { return QKWarningSymbolImage(256); });
}

} // namespace

void QKErrorWindow::load()
{
    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    installWarningSymbol();
}

QKErrorWindow::QKErrorWindow(QKErrorController::Instance& controller)
    : m_controller(controller)
    , m_window(std::make_unique<TAVOWindow>(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint))
{
    installWarningSymbol(); // also for windows shown before start-up installed it (tests)
    m_window->setWindowTitle(QString());
    m_window->installEventFilter(new CloseAsOK(this));

    auto* icon = new QLabel(m_window.get());
    icon->setObjectName(QStringLiteral("errorIcon"));
    icon->setGeometry(kIconX, kTop, kIconSide, kIconSide);
    icon->setScaledContents(true);
    icon->setPixmap(QPixmap::fromImage(controller.errorIcon()));

    const QList<QKErrorItemPtr> errors = controller.errors();
    const bool singleError = !controller.masterError() && errors.size() == 1 && !errors.first()->isScope();
    makeButtons();
    if (singleError) {
        buildSingleErrorForm(errors.first());
    } else {
        buildFullForm();
    }
    layOut(screenRoom());
}

QKErrorWindow::~QKErrorWindow() = default;

QTextEdit* QKErrorWindow::makeTextView(const QString& text, const QFont& font, int maxHeight)
{
    auto* view = new QTextEdit(m_window.get());
    view->setReadOnly(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setAutoFillBackground(false);
    view->viewport()->setAutoFillBackground(false);
    view->setFocusPolicy(Qt::NoFocus);
    view->setTextInteractionFlags(Qt::NoTextInteraction);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long words (paths) break anywhere rather than run under the edge.
    view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    view->document()->setDocumentMargin(0);
    view->document()->setDefaultFont(font);
    view->setPlainText(text);
    const int height = plainTextHeight(text, font, kTextWidth);
    m_heights.insert(view, {height, std::max(std::min(height, maxHeight), 1)});
    view->setGeometry(kTextX, kTop, kTextWidth, m_heights.value(view).wanted);
    return view;
}

void QKErrorWindow::makeButtons()
{
    m_ok = new QPushButton(platform::Bundle::main().localizedString(QStringLiteral("OK")), m_window.get());
    // Without a report address there is nowhere to send the report: no button offers it.
    const QString sendTitle = QKErrorController::sendReportButtonTitle();
    if (!sendTitle.isEmpty())
        m_send = new QPushButton(sendTitle, m_window.get());
    for (QPushButton* button : {m_ok, m_send}) {
        if (!button)
            continue;
        button->setAutoDefault(false);
        button->resize(button->sizeHint().width() + 12, button->sizeHint().height());
    }
    m_ok->setDefault(true);
    // Escape dismisses the window as OK does: it has nothing else to cancel.
    TAVOWindow::setCancelButton(m_ok);
    connect(m_ok, &QPushButton::clicked, this, &QKErrorWindow::errorWindow_OK_Button);
    if (m_send)
        connect(m_send, &QPushButton::clicked, this, &QKErrorWindow::errorWindow_Send_Button);
}

void QKErrorWindow::buildFullForm()
{
    const std::optional<QVariantMap> master = m_controller.masterError();
    const QVariantMap heading = master ? *master
                                       : m_controller.errorNamed(QStringLiteral("defaultMaster"))
                                             .value_or(QKErrorController::defaultMasterError());
    m_heading = makeTextView(heading.value(QStringLiteral("title")).toString(), headingFont(), kHeadingMaxHeight);
    const QString message = heading.value(QStringLiteral("message")).toString();
    if (!message.isEmpty())
        m_message = makeTextView(message, messageFont(), kMessageMaxHeight);

    m_report = new QTextEdit(m_window.get());
    m_report->setObjectName(QStringLiteral("reportView"));
    m_report->setReadOnly(true);
    m_report->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_report->setFrameShape(QFrame::StyledPanel);
    m_report->setFrameShadow(QFrame::Sunken);
    m_report->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_report->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_report->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    std::unique_ptr<QTextDocument> report = m_controller.errorsAsAttributedString();
    // The report's pictures stand in the text as object characters; the mail carries the words only.
    m_reportText = report->toPlainText().remove(QChar::ObjectReplacementCharacter);
    // Room for a scroller is kept: this platform's scrollers take space beside the text.
    const int scroller = m_report->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_report);
    const int frame = m_report->frameWidth();
    const int textHeight = std::min(documentHeight(report.get(), kReportWidth - 2 * frame - scroller), kReportMaxHeight);
    report->setParent(m_report);
    m_report->setDocument(report.release());
    m_heights.insert(m_report, {textHeight + 2 * frame, textHeight + 2 * frame});
    m_report->setGeometry(kReportX, kTop, kReportWidth, textHeight + 2 * frame);
}

void QKErrorWindow::buildSingleErrorForm(const QKErrorItemPtr& error)
{
    m_heading = makeTextView(error->title(), headingFont(), kHeadingMaxHeight);
    QString text = error->message();
    if (!error->details().isEmpty()) {
        if (!text.isEmpty())
            text += QStringLiteral("\n\n");
        text += error->details();
    }
    if (!text.isEmpty())
        m_message = makeTextView(text, messageFont(), kReportMaxHeight);
}

int QKErrorWindow::contentHeight() const
{
    const int buttonHeight = std::max(m_ok->height(), m_send ? m_send->height() : 0);
    int y = kTop + m_heading->height();
    if (m_message)
        y += 8 + m_message->height();
    if (m_report)
        y += 12 + m_report->height();
    return std::max(y + kButtonsGap, kIconRoom) + buttonHeight + kBottom;
}

void QKErrorWindow::fitIntoHeight(int height)
{
    layOut(height);
}

void QKErrorWindow::layOut(int maxHeight)
{
    for (auto it = m_heights.cbegin(); it != m_heights.cend(); ++it)
        it.key()->resize(it.key()->width(), it.value().wanted);
    // Over-long texts give up height, the report first, so that the whole window, its buttons above all,
    // stays on the screen or inside the window it is a sheet of.
    int excess = contentHeight() - maxHeight;
    const std::pair<QTextEdit*, int> givers[] = {
        {m_report, kReportLeastHeight}, {m_message, kMessageLeastHeight}, {m_heading, kHeadingLeastHeight}};
    for (const auto& [view, least] : givers) {
        if (!view || excess <= 0)
            continue;
        const int give = std::min(excess, view->height() - least);
        if (give <= 0)
            continue;
        view->resize(view->width(), view->height() - give);
        excess -= give;
    }
    // Text that does not fit is reached by scrolling; the report always can.
    for (QTextEdit* text : {m_heading, m_message})
        if (text)
            text->setVerticalScrollBarPolicy(text->height() < m_heights.value(text).text ? Qt::ScrollBarAsNeeded
                                                                                         : Qt::ScrollBarAlwaysOff);

    int y = kTop;
    m_heading->move(kTextX, y);
    y += m_heading->height();
    if (m_message) {
        m_message->move(kTextX, y + 8);
        y += 8 + m_message->height();
    }
    if (m_report) {
        m_report->move(kReportX, y + 12);
        y += 12 + m_report->height();
    }
    const int height = contentHeight();
    m_window->setFixedSize(kContentWidth, height);
    m_ok->move(kContentWidth - kRightMargin - m_ok->width(), height - kBottom - m_ok->height());
    if (m_send)
        m_send->move(kTextX, height - kBottom - m_send->height());
}

QString QKErrorWindow::notificationTitle() const
{
    return m_heading->toPlainText();
}

QString QKErrorWindow::notificationText() const
{
    QStringList parts;
    if (m_message)
        parts.append(m_message->toPlainText());
    if (m_report)
        parts.append(m_reportText);
    return parts.join(QStringLiteral("\n\n"));
}

void QKErrorWindow::errorWindow_OK_Button()
{
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(NSModalResponseStop);
}

void QKErrorWindow::errorWindow_Send_Button()
{
    QString report = m_reportText;
    if (!m_report && m_message)
        report = m_message->toPlainText();
    if (const QUrl mail = reportMailURL(report); !mail.isEmpty())
        platform::DesktopServices::shared().workspace->openURL(mail);
    errorWindow_OK_Button();
}

void QKErrorWindow::display(QKErrorController::Instance& controller, QObject* parentWindow)
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app || controller.errorWindow() || QThread::currentThread() != app->thread())
        return;
    QKErrorWindow errorWindow(controller);
    TAVOWindow* window = errorWindow.window();
    controller.setErrorWindow(window);
    platform::DesktopServices::shared().notifications->deliverNotification({errorWindow.notificationTitle(), errorWindow.notificationText()});

    auto* parent = qobject_cast<TAVOWindow*>(parentWindow);
    const bool asSheet = parent && parent->isVisible() && !parent->attachedSheet();
    if (asSheet) {
        // A sheet lies inside its window: what the window can hold bounds it, not the screen.
        errorWindow.fitIntoHeight(parent->sheetRoom().height());
        app->beginSheet(window, parent);
    } else {
        window->center();
        window->setFrame(window->frame().translated(0, 20), false);
        window->makeKeyAndOrderFront();
    }
    window->makeFirstResponder(errorWindow.okButton());

    TAVOModalSession* session = app->beginModalSessionForWindow(window);
    app->runModalSessionUntilStopped(session);
    app->endModalSession(session);
    if (asSheet)
        app->endSheet(window);
    window->orderOut();
    controller.setErrorWindow(nullptr);
    controller.removeAllErrors();
}
