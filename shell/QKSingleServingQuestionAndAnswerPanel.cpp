/*
 * Asks for a single value, a text or a colour, in a modal panel with OK, Cancel and an optional
 * third button. Each subclass builds its window and form, then passes the common widgets to
 * windowLoaded(), which connects them. A run puts in the initial value and calls the base
 * runWithValueLabel(), which blocks until button() or the title bar stops the session with a code.
 * The subclass turns that code into the edited value, no value or the initial value. Window and
 * form outlive a run, so a panel can be used again.
 */
#include "shell/QKSingleServingQuestionAndAnswerPanel.h"

#include "shell/QKSoundPlay.h"
#include "shell/ColorPanel.h"
#include "shell/QKDialogKeys.h"
#include "shell/QKRunModalSessionForWindow.h"
#include "shell/TAVOApplication.h"
#include "views/TAVOWindow.h"

#include "ui_SingleServingColorQuestionAndAnswer.h"
#include "ui_SingleServingTextQuestionAndAnswer.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>

namespace {
// These are matched against the buttons' "tag" properties, which button() passes on as the
// session's code.
constexpr qint64 kOK = 1;
constexpr qint64 kNoValue = -1;
constexpr qint64 kCancel = 0;

std::unique_ptr<TAVOWindow> makePanelWindow()
{
    auto window = std::make_unique<TAVOWindow>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                                                            | Qt::WindowCloseButtonHint);
    window->setBackgroundMode(TAVOWindow::NoBackground);
    return window;
}
} // namespace

// --- Shared -----------------------------------------------------------------------------------------------

QKSingleServingQuestionAndAnswerPanel::QKSingleServingQuestionAndAnswerPanel() = default;
QKSingleServingQuestionAndAnswerPanel::~QKSingleServingQuestionAndAnswerPanel() = default;

// Needs m_window and the form's widgets, so the subclass constructors call it last.
// windowDidLoad() runs once the fields, connections and event filter are in place.
void QKSingleServingQuestionAndAnswerPanel::windowLoaded(QLabel* label, QPushButton* okButton, QPushButton* cancelButton,
                                                         QPushButton* noValueButton, QWidget* editor)
{
    m_valueLabelField = label;
    m_noValueButton = noValueButton;
    m_editor = editor;
    for (QPushButton* b : {okButton, cancelButton, noValueButton})
        connect(b, &QPushButton::clicked, this, &QKSingleServingQuestionAndAnswerPanel::button);
    QKBindDialogKeys(m_window.get(), okButton, cancelButton);
    m_window->installEventFilter(this);
    windowDidLoad();
}

void QKSingleServingQuestionAndAnswerPanel::button()
{
    const QObject* sender = this->sender();
    // A button without the property reads as 0, which is Cancel, as does a call that no signal
    // made.
    const qint64 tag = sender ? sender->property("tag").toLongLong() : kCancel;
    // Only OK can be held back; Cancel and the third button leave the panel whatever the editor
    // contains.
    if (tag == kOK && !okButtonMayStop())
        return;
    if (TAVOApplication* app = TAVOApplication::shared())
        app->stopModalWithCode(tag);
}

bool QKSingleServingQuestionAndAnswerPanel::eventFilter(QObject* watched, QEvent* event)
{
    // Closing the panel by its title bar is Cancel.
    if (watched == m_window.get() && event->type() == QEvent::Close && m_window->isVisible()) {
        // The window stays up for now: the code ends the session, and runWithValueLabel() then
        // hides the window on its usual path. Letting it close here would make the session end
        // with the abort code instead.
        event->ignore();
        if (TAVOApplication* app = TAVOApplication::shared())
            app->stopModalWithCode(kCancel);
        return true;
    }
    return QObject::eventFilter(watched, event);
}

qint64 QKSingleServingQuestionAndAnswerPanel::runWithValueLabel(const QString& label, const QString& noValueButtonTitle)
{
    m_valueLabelField->setText(label);
    m_noValueButton->setText(noValueButtonTitle);
    // An empty title means the question has no third button. This is settled before adjustSize(),
    // so that the size fits the buttons shown, and centring follows once the size is final.
    m_noValueButton->setVisible(!noValueButtonTitle.isEmpty());
    m_window->adjustSize();
    m_window->centerForReal();
    m_editor->setFocus(Qt::OtherFocusReason);
    const qint64 code = QKRunModalSessionForWindow(m_window.get());
    // The subclass tidies up after the session has ended but before the panel leaves the screen.
    sessionDidEnd();
    m_window->orderOut();
    return code;
}

// --- Text -------------------------------------------------------------------------------------------------

QKSingleServingTextQuestionAndAnswerPanel* QKSingleServingTextQuestionAndAnswerPanel::sharedSingleServingTextQuestionAndAnswerPanel()
{
    // Made at the first call and never deleted. Only the pointer is static, so no widget is
    // destroyed during static destruction, when the application object may be gone.
    static QKSingleServingTextQuestionAndAnswerPanel* shared = new QKSingleServingTextQuestionAndAnswerPanel;
    return shared;
}

std::unique_ptr<QKSingleServingTextQuestionAndAnswerPanel> QKSingleServingTextQuestionAndAnswerPanel::singleServingTextQuestionAndAnswerPanel()
{
    // A separate panel that the caller owns, independent of the shared one.
    return std::make_unique<QKSingleServingTextQuestionAndAnswerPanel>();
}

QKSingleServingTextQuestionAndAnswerPanel::QKSingleServingTextQuestionAndAnswerPanel()
{
    m_window = makePanelWindow();
    m_ui = std::make_unique<Ui::SingleServingTextQuestionAndAnswer>();
    m_ui->setupUi(m_window.get());
    windowLoaded(m_ui->valueLabelField, m_ui->okButton, m_ui->cancelButton, m_ui->noValueButton, m_ui->valueField);
}

QKSingleServingTextQuestionAndAnswerPanel::~QKSingleServingTextQuestionAndAnswerPanel() = default;

QLineEdit* QKSingleServingTextQuestionAndAnswerPanel::valueField() const
{
    return m_ui->valueField;
}

bool QKSingleServingTextQuestionAndAnswerPanel::okButtonMayStop()
{
    // The field keeps a value its validator refuses, and with it the panel.
    if (m_ui->valueField->hasAcceptableInput())
        return true;
    m_ui->valueField->setFocus(Qt::OtherFocusReason);
    m_ui->valueField->selectAll();
    QKBeep();
    return false;
}

std::optional<QString> QKSingleServingTextQuestionAndAnswerPanel::runWithValueLabel(const QString& label,
                                                                                    const QString& initialValue)
{
    // The empty title hides the third button, so the user has no button that answers nullopt.
    return runWithValueLabel(label, initialValue, QString());
}

std::optional<QString> QKSingleServingTextQuestionAndAnswerPanel::runWithValueLabel(const QString& label,
                                                                                    const QString& initialValue,
                                                                                    const QString& noValueButtonTitle)
{
    m_initialValue = initialValue;
    m_ui->valueField->setText(initialValue);
    // With everything selected, typing replaces the initial value.
    m_ui->valueField->selectAll();
    const qint64 code = QKSingleServingQuestionAndAnswerPanel::runWithValueLabel(label, noValueButtonTitle);
    // Starting from "12" and edited to "15", OK answers "15", the third button nullopt, and Cancel
    // or closing "12". Any other code, such as the abort code when there is no application object,
    // also answers the initial value, so a caller cannot tell Cancel from OK on an unchanged text.
    if (code == kNoValue)
        return std::nullopt;
    if (code == kOK)
        return m_ui->valueField->text();
    return m_initialValue;
}

// --- Colour -----------------------------------------------------------------------------------------------

QKSingleServingColorQuestionAndAnswerPanel* QKSingleServingColorQuestionAndAnswerPanel::sharedSingleServingColorQuestionAndAnswerPanel()
{
    static QKSingleServingColorQuestionAndAnswerPanel* shared = new QKSingleServingColorQuestionAndAnswerPanel;
    return shared;
}

std::unique_ptr<QKSingleServingColorQuestionAndAnswerPanel> QKSingleServingColorQuestionAndAnswerPanel::singleServingColorQuestionAndAnswerPanel()
{
    return std::make_unique<QKSingleServingColorQuestionAndAnswerPanel>();
}

QKSingleServingColorQuestionAndAnswerPanel::QKSingleServingColorQuestionAndAnswerPanel()
{
    m_window = makePanelWindow();
    m_ui = std::make_unique<Ui::SingleServingColorQuestionAndAnswer>();
    m_ui->setupUi(m_window.get());
    windowLoaded(m_ui->valueLabelField, m_ui->okButton, m_ui->cancelButton, m_ui->noValueButton, m_ui->valueColorWell);
}

QKSingleServingColorQuestionAndAnswerPanel::~QKSingleServingColorQuestionAndAnswerPanel() = default;

ColorWell* QKSingleServingColorQuestionAndAnswerPanel::valueColorWell() const
{
    return m_ui->valueColorWell;
}

void QKSingleServingColorQuestionAndAnswerPanel::setInitialValue(const std::optional<QColor>& value)
{
    // Kept apart from the well, whose colour the user may change, so that Cancel can give it back.
    // Without a value the well keeps the colour it had.
    m_initialValue = value;
    if (value)
        m_ui->valueColorWell->setColor(*value);
}

void QKSingleServingColorQuestionAndAnswerPanel::sessionDidEnd()
{
    // Hides the colour panel and deactivates the well, so that neither stays active once the
    // question is answered.
    if (ColorPanel::sharedColorPanelExists()) {
        ColorPanel::sharedColorPanel()->orderOut();
        m_ui->valueColorWell->deactivate();
    }
}

std::optional<QColor> QKSingleServingColorQuestionAndAnswerPanel::runWithValueLabel(const QString& label,
                                                                                   const std::optional<QColor>& initialValue)
{
    return runWithValueLabel(label, initialValue, QString());
}

std::optional<QColor> QKSingleServingColorQuestionAndAnswerPanel::runWithValueLabel(const QString& label,
                                                                                   const std::optional<QColor>& initialValue,
                                                                                   const QString& noValueButtonTitle)
{
    setInitialValue(initialValue);
    const qint64 code = QKSingleServingQuestionAndAnswerPanel::runWithValueLabel(label, noValueButtonTitle);
    if (code == kNoValue)
        return std::nullopt;
    if (code == kOK)
        return m_ui->valueColorWell->color();
    // When the question began without a colour this is nullopt, the same answer as from the third
    // button.
    return m_initialValue;
}
