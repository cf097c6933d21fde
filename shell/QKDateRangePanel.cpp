/*
 * Builds and runs a modal panel with two date fields. The panel keeps its own copies of the dates:
 * the setters change these copies, run() loads them into the fields, and OK_Button() reads the
 * fields back. The modal session's code carries the outcome, so only an end with kOK makes run()
 * answer true. The panel is also its own window delegate, through which it adjusts changes of its
 * frame.
 */
#include "shell/QKDateRangePanel.h"

#include "controls/TAVOChiseledTextField.h"
#include "controls/TAVOTextDatePicker.h"
#include "platform/core/Bundle.h"
#include "shell/QKRunModalSessionForWindow.h"
#include "shell/TAVOApplication.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr qint64 kOK = 1;

QString text(const char* english)
{
    return platform::Bundle::main().localizedString(QString::fromUtf8(english), QString(), QStringLiteral("QuorilKit"));
}

TAVOChiseledTextField* makeLabel(const QString& word, QWidget* parent)
{
    // The pattern "%1:" is looked up as well, so a translation can change the punctuation around
    // the word.
    auto* label = new TAVOChiseledTextField(text("%1:").arg(word), parent);
    return label;
}

TAVOTextDatePicker* makePicker(QWidget* parent)
{
    auto* picker = new TAVOTextDatePicker(parent);
    picker->resize(100, 22);
    picker->setShowsDatePickerButton(true);
    picker->sizeToFit();
    return picker;
}
} // namespace

QKDateRangePanel::QKDateRangePanel(QPoint origin, const QDateTime& fromDate, const QDateTime& toDate)
    : TAVOWindow(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    // The dates only need to be stored at this point; the fields are made next and filled by
    // run().
    setFromDate(fromDate);
    setToDate(toDate);
    initInterfaceAtOrigin(origin);
}

QKDateRangePanel::~QKDateRangePanel() = default;

void QKDateRangePanel::initInterfaceAtOrigin(QPoint origin)
{
    setWindowTitle(text("Enter Date Range"));
    setBackgroundMode(NoBackground);
    // Makes windowShouldChangeFrame() below answer for this panel's own frame changes.
    setDelegate(this);

    m_fromLabel = makeLabel(text("From"), this);
    m_toLabel = makeLabel(text("To"), this);
    m_fromObject = makePicker(this);
    m_toObject = makePicker(this);
    m_okButton = new QPushButton(text("OK"), this);
    m_okButton->setDefault(true);
    m_okButton->setMinimumWidth(m_okButton->sizeHint().width() + 10);
    connect(m_okButton, &QPushButton::clicked, this, &QKDateRangePanel::OK_Button);
    // Shortcuts act before the focused control sees the key, so Return presses OK even while a
    // date field has the focus.
    for (const auto& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        auto* shortcut = new QShortcut(key, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_okButton, &QPushButton::click);
    }
    // Escape leaves the panel without a range, as closing it does.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, &QWidget::close);

    // Margins and gaps in points: 12 at the sides and between the pairs, 1 between a label and its
    // field, 10 above and below, 12 between the fields and OK, OK 7 from the right edge.
    auto* fields = new QHBoxLayout;
    fields->setSpacing(0);
    fields->addWidget(m_fromLabel, 0, Qt::AlignVCenter);
    fields->addSpacing(1);
    fields->addWidget(m_fromObject);
    fields->addSpacing(12);
    fields->addWidget(m_toLabel, 0, Qt::AlignVCenter);
    fields->addSpacing(1);
    fields->addWidget(m_toObject);
    // These 5 and the right margin of 7 keep the fields 12 from the edge, while OK, in its own
    // row, stays at 7.
    fields->addSpacing(5);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_okButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 10, 7, 10);
    layout->setSpacing(12);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    setTabOrder(m_fromObject, m_toObject);
    setTabOrder(m_toObject, m_okButton);
    adjustSize();
    move(origin);
}

void QKDateRangePanel::setFromDate(const QDateTime& date)
{
    // The current time is taken when the date is set, not when the panel runs.
    m_fromDate = date.isValid() ? date : QDateTime::currentDateTime();
}

void QKDateRangePanel::setToDate(const QDateTime& date)
{
    m_toDate = date.isValid() ? date : QDateTime::currentDateTime();
}

bool QKDateRangePanel::run()
{
    // Reloaded on every run, so edits left behind by a cancelled run do not come back.
    m_fromObject->setDateValue(m_fromDate);
    m_toObject->setDateValue(m_toDate);
    centerForReal();
    makeKeyAndOrderFront();
    m_fromObject->setFocus(Qt::OtherFocusReason);
    // Blocks until the session ends. After any other ending than OK the stored dates are those
    // from before the run.
    const qint64 code = QKRunModalSessionForWindow(this);
    orderOut();
    return code == kOK;
}

void QKDateRangePanel::OK_Button()
{
    TAVOApplication* app = TAVOApplication::shared();
    if (!app)
        return;
    // This slot runs inside the session that run() is waiting on, so the dates below are stored
    // before run() returns to its caller.
    app->stopModalWithCode(kOK);
    orderOut();
    m_fromDate = m_fromObject->dateValue();
    m_toDate = m_toObject->dateValue();
}

std::optional<QRect> QKDateRangePanel::windowShouldChangeFrame(TAVOWindow*, const QRect& proposed)
{
    // The program's own size changes grow and shrink the panel about its centre.
    if (!isVisible())
        return proposed;
    QRect centred = proposed;
    // If the frame starts at x 100 with width 300 and the proposal is 400 wide, the left edge
    // moves to 50, and the panel grows by 50 on each side.
    centred.moveCenter(frame().center());
    return centred;
}
