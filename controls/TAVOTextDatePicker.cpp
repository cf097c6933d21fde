/*
 * Joins a text date field and an optional calendar button into one control with a single date. The
 * date lives in the text picker: the accessors pass through to it, and its cell's dateValueChanged
 * signal carries each new date on to the calendar. An action from either part goes through
 * datePickerDateValueDidChange, which stores the sender's date and emits the composite's own
 * action. Typed keys meet a fixed shortcut or are looked up in the key-equivalent table, whose
 * entries yield the new date. The button exists only while it is shown, so its pointer doubles as
 * the test for it.
 */
#include "controls/TAVOTextDatePicker.h"

#include "controls/TAVODatePickerButton.h"
#include "controls/TAVODatePickerCell.h"
#include "foundation/QKNSDateAdditions.h"

#include <QApplication>
#include <QDateTimeEdit>
#include <QKeyEvent>

using namespace QKNSDateAdditions;

namespace {

// Rebuilds the date with its hour, minute and second kept. The caller must pass a day that exists
// in the month, which is why the sync functions clamp the day first.
QDateTime withDay(const QDateTime& date, int year, int month, int day)
{
    return dateWithYear(year, month, day, hourOfDay(date), minuteOfHour(date), secondOfMinute(date), systemTimeZone());
}

QDateTime currentDate() { return QDateTime::currentDateTime().toTimeZone(systemTimeZone()); }

} // namespace

TAVOTextDatePicker::TAVOTextDatePicker(QWidget* parent) : QWidget(parent)
{
    m_datePicker = new TAVODatePicker(this);
    m_datePicker->setBezeled(true);
    m_datePicker->setDatePickerStyle(TAVODatePicker::TextFieldAndStepper);
    m_datePicker->setDatePickerElements(TAVODatePicker::YearMonthDay);
    m_datePicker->setDelegate(this);
    connect(m_datePicker, &TAVODatePicker::action, this, &TAVOTextDatePicker::datePickerDateValueDidChange);
    m_datePicker->sizeToFit();
    m_datePicker->move(0, 0);
    setFocusProxy(m_datePicker);
    setFocusPolicy(Qt::StrongFocus);
    // Layouts give the composite exactly its fitted size.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(m_datePicker->size());
    addDefaultKeyEquivalents();
    // The calendar follows every change of the text date.
    connect(m_datePicker->cell(), &TAVODatePickerCell::dateValueChanged, this, [this](const QDateTime& date) {
        if (m_datePickerButton)
            m_datePickerButton->setDateValue(date);
    });
}

TAVOTextDatePicker::~TAVOTextDatePicker() = default;

quint64 TAVOTextDatePicker::modifierMaskForModifiers(Qt::KeyboardModifiers modifiers)
{
    // Shift with Control gives 1<<17 | 1<<20, or 1179648. Lookups compare the whole mask for
    // equality, so one extra modifier makes an entry miss.
    quint64 mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= 1ull << 17;
    if (modifiers & Qt::MetaModifier)
        mask |= 1ull << 18;
    if (modifiers & Qt::AltModifier)
        mask |= 1ull << 19;
    if (modifiers & Qt::ControlModifier)
        mask |= 1ull << 20;
    if (modifiers & Qt::KeypadModifier)
        mask |= 1ull << 21;
    return mask;
}

void TAVOTextDatePicker::addDefaultKeyEquivalents()
{
    // Mask 0 means no modifiers, and lookups ignore letter case, so a plain y matches while
    // Shift+Y, with mask 1<<17, does not.
    setOperationForKeyEquivalent([](const QDateTime& d) { return QVariant(syncDateToCurrentYear(d)); }, QStringLiteral("Y"), 0);
    setOperationForKeyEquivalent([](const QDateTime& d) { return QVariant(syncDateToCurrentMonth(d)); }, QStringLiteral("M"), 0);
    setOperationForKeyEquivalent([](const QDateTime& d) { return QVariant(syncDateToCurrentDay(d)); }, QStringLiteral("D"), 0);
}

QDateTime TAVOTextDatePicker::dateValue() const { return m_datePicker->dateValue(); }
void TAVOTextDatePicker::setDateValue(const QDateTime& date) { m_datePicker->setDateValue(date); }

void TAVOTextDatePicker::setObjectValue(const QVariant& value)
{
    // The type must be QDateTime exactly: a string that could be converted to a date still counts
    // as no date.
    const bool isDate = value.metaType() == QMetaType::fromType<QDateTime>() && value.toDateTime().isValid();
    setDateValue(isDate ? value.toDateTime() : currentDate());
}

QDateTime TAVOTextDatePicker::minDate() const { return m_datePicker->minDate(); }
void TAVOTextDatePicker::setMinDate(const QDateTime& date) { m_datePicker->setMinDate(date); }
QDateTime TAVOTextDatePicker::maxDate() const { return m_datePicker->maxDate(); }
void TAVOTextDatePicker::setMaxDate(const QDateTime& date) { m_datePicker->setMaxDate(date); }

void TAVOTextDatePicker::setShowsDatePickerButton(bool shows)
{
    if (shows == (m_datePickerButton != nullptr)) {
        m_showsDatePickerButton = shows;
        return;
    }
    if (shows) {
        m_datePickerButton = new TAVODatePickerButton(this);
        m_datePickerButton->move(m_datePicker->x() + m_datePicker->width(), m_datePicker->y());
        // A new button has missed the earlier calls, so it takes over the stored size, date and
        // enabled state here.
        m_datePickerButton->setControlSize(m_controlSize);
        m_datePickerButton->setDateValue(m_datePicker->dateValue());
        connect(m_datePickerButton->datePicker(), &TAVODatePicker::action, this, &TAVOTextDatePicker::datePickerDateValueDidChange);
        m_datePickerButton->setEnabled(m_enabled);
        m_datePickerButton->show();
        setTabOrder(m_datePicker, m_datePickerButton);
        if (m_nextKeyView)
            setTabOrder(m_datePickerButton, m_nextKeyView);
    } else {
        disconnect(m_datePickerButton->datePicker(), nullptr, this, nullptr);
        delete m_datePickerButton;
        m_datePickerButton = nullptr;
        if (m_nextKeyView)
            setTabOrder(m_datePicker, m_nextKeyView);
    }
    m_showsDatePickerButton = shows;
    sizeToFit();
}

// Only the parts are disabled. The composite itself stays enabled as far as Qt is concerned, so
// mousePressEvent can still receive the press that enables it again.
void TAVOTextDatePicker::setEnabled(bool enabled)
{
    m_datePicker->setEnabled(enabled);
    if (m_datePickerButton)
        m_datePickerButton->setEnabled(enabled);
    m_enabled = enabled;
}

void TAVOTextDatePicker::setControlSize(int size)
{
    m_controlSize = size;
    QFont font = m_datePicker->font();
    const QFont system = QApplication::font();
    // Sizes 1 and 2 take two points off the application font, so 10 points become 8; the bound of
    // 1 keeps the size positive, as setPointSizeF requires.
    font.setPointSizeF(size == 1 || size == 2 ? std::max(1.0, system.pointSizeF() - 2) : system.pointSizeF());
    m_datePicker->setFont(font);
    if (m_datePickerButton)
        m_datePickerButton->setControlSize(size);
    sizeToFit();
}

void TAVOTextDatePicker::setNextKeyView(QWidget* view)
{
    // A view inside the composite is ignored and the earlier next view stays in force. Null clears
    // the stored view but leaves the tab order as it is.
    if (view && isAncestorOf(view))
        return;
    m_nextKeyView = view;
    if (view)
        setTabOrder(m_datePickerButton ? static_cast<QWidget*>(m_datePickerButton) : m_datePicker, view);
}

void TAVOTextDatePicker::layoutParts()
{
    if (!m_datePicker) // the picker re-fits its composite while the composite is still making it
        return;
    m_datePicker->sizeToFit();
    m_datePicker->move(0, 0);
    QSize size = m_datePicker->size();
    if (m_datePickerButton) {
        m_datePickerButton->move(m_datePicker->x() + m_datePicker->width(), 0);
        // Widths add up and the taller part sets the height: a 100x22 picker with a 30x18 button
        // gives 130x22, and the button then moves down by 2.
        size = QSize(m_datePicker->width() + m_datePickerButton->width(), std::max(m_datePicker->height(), m_datePickerButton->height()));
        // The two parts share one line: centre the shorter one.
        if (m_datePickerButton->height() < size.height())
            m_datePickerButton->move(m_datePickerButton->x(), (size.height() - m_datePickerButton->height()) / 2);
    }
    resize(size);
}

void TAVOTextDatePicker::sizeToFit()
{
    layoutParts();
    updateGeometry();
}

// The hint is the size layoutParts last gave the composite, so a change in either part needs
// sizeToFit before layouts can learn of it.
QSize TAVOTextDatePicker::sizeHint() const { return size(); }

void TAVOTextDatePicker::resetFocus()
{
    m_datePicker->setDatePickerElements(TAVODatePicker::HourMinute);
    m_datePicker->setDatePickerElements(TAVODatePicker::YearMonthDay);
    m_datePicker->setSelectedSubfieldIndex(0);
}

// The pointer refers into m_keyEquivalents, so it must not be kept across a call that adds or
// removes an entry.
const TAVOTextDatePicker::KeyEquivalent* TAVOTextDatePicker::dictionaryForKeyEquivalent(const QString& key, quint64 mask) const
{
    for (const KeyEquivalent& entry : m_keyEquivalents)
        if (entry.keyEquivalent.compare(key, Qt::CaseInsensitive) == 0 && entry.modifierMask == mask)
            return &entry;
    return nullptr;
}

// A fixed value wins over an operation, and an operation runs afresh on the current date at each
// lookup. Nullopt means that no entry matched or that the entry has neither.
std::optional<QVariant> TAVOTextDatePicker::valueForKeyEquivalent(const QString& key, quint64 mask) const
{
    const KeyEquivalent* entry = dictionaryForKeyEquivalent(key, mask);
    if (!entry)
        return std::nullopt;
    if (entry->value)
        return entry->value;
    if (!entry->operation)
        return std::nullopt;
    return entry->operation(dateValue());
}

void TAVOTextDatePicker::removeKeyEquivalent(const QString& key, quint64 mask)
{
    // Both setters call this before appending, so a key and mask pair has at most one entry and
    // the search can stop at the first match.
    for (qsizetype i = 0; i < m_keyEquivalents.size(); ++i) {
        if (m_keyEquivalents[i].keyEquivalent.compare(key, Qt::CaseInsensitive) == 0 && m_keyEquivalents[i].modifierMask == mask) {
            m_keyEquivalents.removeAt(i);
            return;
        }
    }
}

void TAVOTextDatePicker::setValueForKeyEquivalent(const QVariant& value, const QString& key, quint64 mask)
{
    removeKeyEquivalent(key, mask);
    m_keyEquivalents.append(KeyEquivalent{key, mask, value, {}});
}

void TAVOTextDatePicker::setOperationForKeyEquivalent(KeyOperation operation, const QString& key, quint64 mask)
{
    removeKeyEquivalent(key, mask);
    m_keyEquivalents.append(KeyEquivalent{key, mask, std::nullopt, std::move(operation)});
}

bool TAVOTextDatePicker::performKeyEquivalent(const QKeyEvent* event)
{
    const std::optional<QVariant> value = valueForKeyEquivalent(event->text(), modifierMaskForModifiers(event->modifiers()));
    if (!value)
        return false;
    setDateValue(value->toDateTime());
    return true;
}

void TAVOTextDatePicker::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    // These keys are tested before the table and without regard to modifiers, so table entries for
    // them are not consulted here. The test is case-sensitive: T goes on to the table.
    if (c == u't' || c == u'*') {
        setDateValue(dateWithDateNumber(dateNumber()));
        return;
    }
    if (c == u'c') {
        if (m_datePickerButton && !m_datePickerButton->isDatePickerOpen()) {
            // The calendar hangs below the composite, left edges in line.
            m_datePickerButton->openDatePickerAtLocation(mapToGlobal(QPoint(0, height())));
        }
        return;
    }
    const std::optional<QVariant> value = valueForKeyEquivalent(text, modifierMaskForModifiers(event->modifiers()));
    if (value) {
        // The date must be set before the actions are sent: datePickerDateValueDidChange copies
        // the sender's date back, and a part still holding the old one would undo the change.
        setDateValue(value->toDateTime());
        m_datePicker->sendAction();
        if (m_datePickerButton)
            m_datePickerButton->datePicker()->sendAction();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool TAVOTextDatePicker::event(QEvent* e)
{
    // Key equivalents with the command key come before any view's own key handling.
    if (e->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(e);
        if ((key->modifiers() & Qt::ControlModifier) && performKeyEquivalent(key)) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TAVOTextDatePicker::mousePressEvent(QMouseEvent* event)
{
    if (!m_enabled && m_enablesOnMouseDown) {
        // Enabling comes first because Qt gives no focus to a disabled widget.
        setEnabled(true);
        m_datePicker->setFocus(Qt::MouseFocusReason);
        if (m_delegate)
            m_delegate->datePickerDidEnableOnMouseDown(this);
    }
    QWidget::mousePressEvent(event);
}

void TAVOTextDatePicker::datePickerDateValueDidChange(TAVODatePicker* sender)
{
    setDateValue(sender->dateValue());
    emit action(this);
}

void TAVOTextDatePicker::datePickerCellValidateProposedDateValue(TAVODatePickerCell* cell, QDateTime*, double*)
{
    // Both times must count seconds from the same origin for the difference to mean anything. A
    // digit typed 0.3 seconds ago sets the flag; one typed 0.5 seconds ago or earlier does not.
    // The proposed date is left alone.
    const double now = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
    if (now - m_datePicker->lastNumberKeypressTime() < 0.5)
        cell->setSkipNextUserEditExpiredDelay(true);
}

QDateTime TAVOTextDatePicker::syncDateToCurrentYear(const QDateTime& date)
{
    const QDateTime now = currentDate();
    if (!date.isValid())
        return now;
    const int year = yearOfCommonEra(now);
    int day = dayOfMonth(date);
    // 29 February 2024 moved to 2025 becomes 28 February 2025; the other months have the same
    // length in every year.
    if (monthOfYear(date) == 2 && day >= 29 && !QKNSDateAdditions::isLeapYear(year))
        day = 28;
    return withDay(date, year, monthOfYear(date), day);
}

QDateTime TAVOTextDatePicker::syncDateToCurrentMonth(const QDateTime& date)
{
    const QDateTime now = currentDate();
    if (!date.isValid())
        return now;
    const int month = monthOfYear(now);
    // The limit is the target month's length in the date's own year: 31 March moved to April
    // becomes 30 April.
    const int day = std::min(dayOfMonth(date), QKDaysInMonth(month, yearOfCommonEra(date)));
    return withDay(date, yearOfCommonEra(date), month, day);
}

QDateTime TAVOTextDatePicker::syncDateToCurrentDay(const QDateTime& date)
{
    const QDateTime now = currentDate();
    if (!date.isValid())
        return now;
    // Here the month stays and today's day number is fitted to it: on the 31st, a date in April
    // moves to the 30th.
    const int day = std::min(dayOfMonth(now), daysInMonth(date));
    return withDay(date, yearOfCommonEra(date), monthOfYear(date), day);
}
