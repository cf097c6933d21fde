/*
 * Keeps one date in m_date and shows it through one inner widget, a text editor or a calendar,
 * which rebuildEditor creates from the stored settings. Typed dates pass the delegate and wait for
 * a pause before they are stored; steps and calendar choices are stored at once. The cell
 * announces a changed value, while the action signal is sent separately. m_updatingEditor marks
 * the picker's own writes to the inner widget, so that its change handlers ignore them. An event
 * filter on the inner widget applies the picker's key rules before the widget sees a key.
 */
#include "controls/TAVODatePicker.h"

#include "controls/TAVODatePickerCell.h"
#include "controls/TAVODatePickerTextEditor.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "foundation/TAVONSColorAdditions.h"
#include "platform/core/NotificationCenter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTextCharFormat>
#include <QTimer>

namespace {

// Seconds since 1 January 2001, the platform's reference date.
double secondsSinceReferenceDate()
{
    // The subtracted number is the span from 1970 to 2001: 11323 days of 86400 seconds.
    return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0 - 978307200.0;
}

QDateTime todayAtMidnight() { return QKNSDateAdditions::dateWithDateNumber(QKNSDateAdditions::dateNumber()); }

// The calendar's colours from the picker's palette, every text readable at 4.5 : 1: the month header and
// the chosen day (highlighted text over the highlight), weekend days (red, darkened or lightened as the
// background needs) and the dimmed days of the months before and after.
void applyCalendarColours(QCalendarWidget* calendar, const QPalette& from)
{
    using TAVONSColorAdditions::colorWithContrast;
    // Starts from the picker's palette, not the calendar's own, so that applying the colours again
    // does not adjust colours that were already adjusted.
    QPalette palette = from;
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor highlightedText = from.color(group, QPalette::HighlightedText);
        // Here the background is adapted to the text; the later calls adapt the text to the
        // background.
        palette.setColor(group, QPalette::Highlight, colorWithContrast(from.color(group, QPalette::Highlight), highlightedText, 4.5));
    }
    const QColor base = from.color(QPalette::Active, QPalette::Base);
    palette.setColor(QPalette::Disabled, QPalette::Text, colorWithContrast(from.color(QPalette::Disabled, QPalette::Text), base, 4.5));
    calendar->setPalette(palette);
    QTextCharFormat weekend;
    weekend.setForeground(colorWithContrast(QColor(Qt::red), base, 4.5));
    calendar->setWeekdayTextFormat(Qt::Saturday, weekend);
    calendar->setWeekdayTextFormat(Qt::Sunday, weekend);
}

} // namespace

TAVODatePicker::TAVODatePicker(QWidget* parent) : QWidget(parent), m_cell(new TAVODatePickerCell(this))
{
    load(); // start-up normally did it already; a picker never goes without the class's locale
    // The date and its limits must be set before rebuildEditor, which hands them to the new inner
    // widget.
    m_date = todayAtMidnight();
    m_minDate = QKNSDateAdditions::dateWithDateNumber(16010101);
    m_maxDate = QKNSDateAdditions::dateWithDateNumber(99991231);
    m_pauseTimer = new QTimer(this);
    // Single shot, and started again by each typed change, so a run of keystrokes ends in one
    // commit after the last of them.
    m_pauseTimer->setSingleShot(true);
    connect(m_pauseTimer, &QTimer::timeout, this, &TAVODatePicker::commitTypedDate);
    setFocusPolicy(Qt::StrongFocus);
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVODatePickerDateFormatLocaleDidChange, classObject(),
        [this](const platform::Notification&) { dateFormatLocaleDidChange(); });
    // Colours read at drawing time follow a switch between light and dark at once, not at the next
    // redraw the picker happens to get.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, QStringLiteral("TAVOApplicationEffectiveAppearanceDidChange"), nullptr,
        [this](const platform::Notification&) { repaint(); });
    // The editor has to exist first: the locale step then gives it the format and sizes the picker
    // from the editor's size hint.
    rebuildEditor();
    dateFormatLocaleDidChange();
}

// The observers capture this, so they must be gone before the object is.
TAVODatePicker::~TAVODatePicker() { platform::NotificationCenter::defaultCenter().removeObserver(this); }

QCalendarWidget* TAVODatePicker::calendar() const { return m_calendar; }
QDateTimeEdit* TAVODatePicker::textEditor() const { return m_editor; }

void TAVODatePicker::setDatePickerStyle(int style)
{
    // An unchanged style keeps the inner widget with its selection and focus; the locale is chosen
    // again either way.
    if (style != m_style) {
        m_style = style;
        rebuildEditor();
    }
    dateFormatLocaleDidChange();
}

void TAVODatePicker::setDatePickerElements(int elements)
{
    m_elements = elements;
    rebuildEditor();
}

// Deletes the inner widget and builds the one for the current style, so afterwards exactly one of
// m_editor and m_calendar is set. Whatever must survive has to live in the picker's members, and
// pointers got earlier from calendar() or textEditor() are no longer valid.
void TAVODatePicker::rebuildEditor()
{
    delete m_editor;
    m_editor = nullptr;
    delete m_calendar;
    m_calendar = nullptr;
    m_updatingEditor = true;
    if (m_style == ClockAndCalendar) {
        m_calendar = new QCalendarWidget(this);
        m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
        applyCalendarColours(m_calendar, palette());
        m_calendar->setLocale(m_locale);
        m_calendar->setDateRange(m_minDate.date(), m_maxDate.date());
        m_calendar->setSelectedDate(m_date.date());
        setFocusProxy(m_calendar);
        connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
            if (m_updatingEditor)
                return;
            // The calendar supplies only a day, so time and zone come from the old value: 10:30 on
            // the 5th becomes 10:30 on the 6th.
            const QDateTime date(m_calendar->selectedDate(), m_date.time(), m_date.timeZone());
            if (date == m_date)
                return;
            m_date = date;
            emit m_cell->dateValueChanged(m_date);
            sendAction();
        });
        // Lets the cell notice that the shown month changed between the clicks of a double-click;
        // calendarDoubleClicked asks it.
        connect(m_calendar, &QCalendarWidget::currentPageChanged, m_cell, &TAVODatePickerCell::headerDidChange);
        // The calendar sends this signal for Return as well as for a double-click on a day. The
        // flag set in eventFilter tells them apart, and it is cleared either way so that it cannot
        // count for a later signal.
        connect(m_calendar, &QCalendarWidget::activated, this, [this] {
            if (m_pendingDoubleClick)
                calendarDoubleClicked(m_doubleClickPosition);
            m_pendingDoubleClick = false;
        });
        // The day grid is a child view of the calendar. Mouse events arrive at its viewport and
        // keys at the view itself, so both need the filter.
        if (auto* view = m_calendar->findChild<QAbstractItemView*>()) {
            view->viewport()->installEventFilter(this);
            // The calendar's keys go through the picker's rules too ("t" for today, "+" and "-").
            view->installEventFilter(this);
        }
        m_calendar->show();
    } else {
        m_editor = new TAVODatePickerTextEditor(this, this);
        m_editor->setButtonSymbols(m_style == TextField ? QAbstractSpinBox::NoButtons : QAbstractSpinBox::UpDownArrows);
        // With bezel style 1 paintEvent draws a rounded frame, so the editor must not add its own.
        m_editor->setFrame(m_bezeled && m_cell->bezelStyle() != 1);
        m_editor->setTimeSpec(Qt::LocalTime);
        m_editor->setDateTimeRange(m_minDate, m_maxDate);
        m_editor->setLocale(m_locale);
        m_editor->setDisplayFormat(m_elements == HourMinute ? m_locale.timeFormat(QLocale::ShortFormat)
                                                            : displayFormatForLocale(m_locale));
        m_editor->setDateTime(m_date);
        setFocusProxy(m_editor);
        m_editor->installEventFilter(this);
        connect(m_editor, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime& shown) {
            if (m_updatingEditor)
                return;
            // A step yields a finished date and is stored at once, without the action. Typing may
            // still be under way, so it goes through the delegate and the pause.
            if (m_editor->isStepping())
                commitFromEditor(false);
            else
                userProposedDate(shown.date());
        });
        connect(m_editor, &QAbstractSpinBox::editingFinished, this, [this] {
            // Leaving the text commits a waiting date now instead of after the pause. Without a
            // running timer nothing is waiting, and no action is sent.
            if (m_pauseTimer->isActive()) {
                m_pauseTimer->stop();
                commitTypedDate();
            }
        });
        m_editor->show();
    }
    m_updatingEditor = false;
    if (auto* inner = m_editor ? static_cast<QWidget*>(m_editor) : m_calendar)
        inner->setGeometry(rect());
    // The background setting lives in the editor's palette, which went with the old editor, so it
    // is applied again.
    setDrawsBackground(m_drawsBackground);
    updateGeometry();
}

// Moves a valid date into the limits: with a minimum of 1 January 2020, 31 December 2019 becomes 1
// January 2020. An invalid date is stored as it is. Only the cell's signal is sent; callers that
// want the action send it themselves.
void TAVODatePicker::setDateValue(const QDateTime& date)
{
    QDateTime clamped = date;
    if (clamped.isValid()) {
        if (m_minDate.isValid() && clamped < m_minDate)
            clamped = m_minDate;
        if (m_maxDate.isValid() && clamped > m_maxDate)
            clamped = m_maxDate;
    }
    const bool changed = clamped != m_date;
    m_date = clamped;
    // Drops a typed date still waiting for its pause, which would otherwise be committed after
    // this one.
    m_pauseTimer->stop();
    // Without the flag the editor's change signal would pass for typing and start the pause,
    // ending in an action nobody asked for.
    m_updatingEditor = true;
    if (m_editor)
        m_editor->setDateTime(m_date);
    if (m_calendar) {
        m_calendar->setSelectedDate(m_date.date());
        // Shows the date's month even if the selected day is unchanged and the user had paged
        // elsewhere.
        m_calendar->setCurrentPage(m_date.date().year(), m_date.date().month());
    }
    m_updatingEditor = false;
    // Sent last, so a listener that calls back finds the inner widget up to date and the flag
    // cleared.
    if (changed)
        emit m_cell->dateValueChanged(m_date);
}

void TAVODatePicker::setMinDate(const QDateTime& date)
{
    // Also kept here because setDateValue clamps against it and rebuildEditor passes it to the
    // next inner widget.
    m_minDate = date;
    if (m_editor)
        m_editor->setMinimumDateTime(date);
    if (m_calendar)
        m_calendar->setMinimumDate(date.date());
}

void TAVODatePicker::setMaxDate(const QDateTime& date)
{
    m_maxDate = date;
    if (m_editor)
        m_editor->setMaximumDateTime(date);
    if (m_calendar)
        m_calendar->setMaximumDate(date.date());
}

// Changes language and format but not the size; dateFormatLocaleDidChange re-fits the picker after
// calling it.
void TAVODatePicker::setLocale(const QLocale& locale)
{
    m_locale = locale;
    m_updatingEditor = true;
    if (m_editor) {
        m_editor->setLocale(locale);
        m_editor->setDisplayFormat(m_elements == HourMinute ? locale.timeFormat(QLocale::ShortFormat)
                                                            : displayFormatForLocale(locale));
        // Set again so that the text shows m_date whatever the change of format did to the
        // editor's own value.
        m_editor->setDateTime(m_date);
    }
    if (m_calendar)
        m_calendar->setLocale(locale);
    m_updatingEditor = false;
}

void TAVODatePicker::setBezeled(bool bezeled)
{
    m_bezeled = bezeled;
    if (m_editor)
        m_editor->setFrame(bezeled);
}

void TAVODatePicker::setDrawsBackground(bool draws)
{
    m_drawsBackground = draws;
    if (m_editor) {
        QPalette palette = m_editor->palette();
        // The brush comes from the application's palette because the editor's own Base may be the
        // transparent one set here earlier.
        palette.setBrush(QPalette::Base, draws ? QApplication::palette(m_editor).brush(QPalette::Base) : QBrush(Qt::transparent));
        m_editor->setPalette(palette);
    }
}

void TAVODatePicker::setBezelStyle(uint style) { m_cell->setBezelStyle(style); }
uint TAVODatePicker::bezelStyle() const { return m_cell->bezelStyle(); }

void TAVODatePicker::sendAction() { emit action(this); }

QSize TAVODatePicker::sizeHint() const
{
    if (m_calendar)
        return m_calendar->sizeHint();
    if (m_editor) {
        QSize size = m_editor->sizeHint();
        // Room for the stepper beside the bezel: an editor hint of 80 by 21 gives 99 by 24. The 19
        // and the 24 must agree with resizeEvent and paintEvent.
        if (m_cell->bezelStyle() == 1)
            size = QSize(size.width() + 19, std::max(size.height(), 24));
        return size;
    }
    return QWidget::sizeHint();
}

void TAVODatePicker::sizeToFit()
{
    resize(sizeHint());
    updateGeometry();
}

void TAVODatePicker::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QRect area = rect();
    // Keeps the text inside the rounded frame: a picker of 120 by 30 has a frame of 101 by 24, and
    // the editor gets 91 by 20 at (6, 2).
    if (m_editor && m_cell->bezelStyle() == 1)
        area = QRect(0, 0, width() - 19, std::min(height(), 24)).adjusted(6, 2, -4, -2);
    if (m_editor)
        m_editor->setGeometry(area);
    if (m_calendar)
        m_calendar->setGeometry(area);
}

void TAVODatePicker::dateFormatLocaleDidChange()
{
    if (m_style == ClockAndCalendar)
        return;
    const QString identifier = dateFormatLocaleIdentifier();
    // An empty identifier means no locale was chosen; the default locale serves then.
    setLocale(identifier.isEmpty() ? QLocale() : QLocale(identifier));
    // Inside a text date picker the nearest such ancestor is re-fitted and this picker's size is
    // left to it; only a picker without one sizes itself.
    for (QWidget* ancestor = parentWidget(); ancestor; ancestor = ancestor->parentWidget()) {
        if (auto* composite = qobject_cast<TAVOTextDatePicker*>(ancestor)) {
            composite->sizeToFit();
            composite->updateGeometry();
            return;
        }
    }
    sizeToFit();
}

int TAVODatePicker::indexOfSelectedSubfield() const
{
    // Fields and the separators between them count alike: the n-th field is subfield 2n.
    return m_editor ? m_editor->currentSectionIndex() * 2 : -1;
}

void TAVODatePicker::setSelectedSubfieldIndex(int index)
{
    if (!m_editor)
        return;
    // The inverse of indexOfSelectedSubfield. The division drops the remainder, so a separator
    // selects the field before it: 3 gives field 1.
    m_editor->setCurrentSectionIndex(index / 2);
    m_editor->setSelectedSection(m_editor->currentSection());
}

void TAVODatePicker::stepSelectedSubfieldWrapping(int steps)
{
    if (!m_editor)
        return;
    m_editor->plainStepBy(steps);
    commitFromEditor(false);
}

void TAVODatePicker::commitFromEditor(bool sendsAction)
{
    if (!m_editor)
        return;
    const QDateTime shown = m_editor->dateTime();
    if (!shown.date().isValid())
        return;
    // Takes only the day from the editor and keeps the stored time and zone. If no valid date was
    // stored, it becomes midnight in the editor's zone.
    const QDateTime date(shown.date(), m_date.isValid() ? m_date.time() : QTime(0, 0), m_date.isValid() ? m_date.timeZone() : shown.timeZone());
    if (date != m_date) {
        m_date = date;
        emit m_cell->dateValueChanged(m_date);
    }
    // Outside the comparison on purpose of order: typing the same date again still sends the
    // action, though no value change is announced.
    if (sendsAction)
        sendAction();
}

// Runs for each typed change, before anything is stored. The delegate may replace the date; the
// text then shows the replacement, and that is what commitTypedDate later reads.
void TAVODatePicker::userProposedDate(const QDate& date)
{
    QDateTime proposed(date, m_date.time(), m_date.timeZone());
    double interval = 0;
    if (m_delegate) {
        m_delegate->datePickerCellValidateProposedDateValue(m_cell, &proposed, &interval);
        if (proposed.date() != date) {
            m_updatingEditor = true;
            m_editor->setDate(proposed.date());
            m_updatingEditor = false;
        }
    }
    // Typed digits count as complete after the cell's pause; then the picker takes the date.
    m_pauseTimer->start(int(m_cell->takeUserEditExpiredDelay() * 1000));
}

// Ends the typing pause. If the style changed to the calendar meanwhile there is no editor, and
// commitFromEditor returns without storing or sending.
void TAVODatePicker::commitTypedDate()
{
    // A field typed only in part ("3" of a two-digit day) is read as it stands, padded.
    if (m_editor) {
        // Interpreting the text can change the editor's date; the flag keeps that from counting as
        // new typing and starting another pause.
        m_updatingEditor = true;
        m_editor->interpretText();
        m_updatingEditor = false;
    }
    commitFromEditor(true);
}

// The result goes back through eventFilter: true ends the key here, false lets the inner widget
// handle it.
bool TAVODatePicker::handleKeyDown(QKeyEvent* event)
{
    m_cell->stopTrackingHeaderChanges();
    const QString text = event->text();
    // Keys without text, such as arrows, give a null character, which none of the character rules
    // below match.
    const QChar c = text.isEmpty() ? QChar() : text.at(0);
    m_lastNumberKeypressTime = c.isDigit() ? secondsSinceReferenceDate() : 0;
    QWidget* next = parentWidget();
    const int key = event->key();
    if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) && next) {
        QKeyEvent copy(event->type(), key, event->modifiers(), text, event->isAutoRepeat(), ushort(event->count()));
        QApplication::sendEvent(next, &copy);
        return true;
    }
    // The arrow sent below carries no text, so on its second pass through this method it matches
    // no rule and reaches the widget instead of looping.
    if (c == u'+' || c == u'=' || c == u'-') {
        // The arrow goes through these rules again, then to the text or the calendar itself.
        QKeyEvent arrow(QEvent::KeyPress, c == u'-' ? Qt::Key_Down : Qt::Key_Up, event->modifiers(), QString());
        if (m_editor)
            QApplication::sendEvent(m_editor, &arrow);
        else if (QAbstractItemView* view = m_calendar ? m_calendar->findChild<QAbstractItemView*>() : nullptr)
            QApplication::sendEvent(view, &arrow);
        return true;
    }
    if (c == u't' || c == u'*') {
        // setDateValue keeps today within the limits and drops pending typing, but sends no
        // action, hence the call after it.
        setDateValue(todayAtMidnight());
        sendAction();
        return true;
    }
    // Subfield 4 is the third field, the last of year, month and day. Elsewhere Tab stays with the
    // editor; the calendar reports -1, so neither Tab rule applies to it.
    if (key == Qt::Key_Tab && !(event->modifiers() & Qt::ShiftModifier) && indexOfSelectedSubfield() == 4) {
        focusNextPrevChild(true);
        return true;
    }
    // Shift+Tab can arrive as Backtab or as Tab with the Shift modifier; both are accepted.
    if ((key == Qt::Key_Backtab || (key == Qt::Key_Tab && (event->modifiers() & Qt::ShiftModifier))) && indexOfSelectedSubfield() == 0) {
        focusNextPrevChild(false);
        return true;
    }
    // Letters mean nothing to the date text: they go on to the enclosing view (its key equivalents).
    if (c.isLetter() && next) {
        QKeyEvent copy(event->type(), key, event->modifiers(), text, event->isAutoRepeat(), ushort(event->count()));
        QApplication::sendEvent(next, &copy);
        return true;
    }
    return false;
}

void TAVODatePicker::calendarDoubleClicked(const QPoint& windowPosition)
{
    // The position is in window coordinates, not the calendar's: y 45 still counts as header, 46
    // as below it.
    const bool belowHeader = windowPosition.y() > 45;
    if (m_style == ClockAndCalendar && belowHeader && !m_cell->stopTrackingHeaderChanges())
        emit okButton();
}

bool TAVODatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (m_editor && watched == m_editor) {
        if (event->type() == QEvent::KeyPress)
            return handleKeyDown(static_cast<QKeyEvent*>(event));
        if (event->type() == QEvent::FocusIn) {
            // Each arrival of focus resets the cell's skip flag, so one left from an earlier edit
            // does not affect the new one.
            m_cell->setSkipNextUserEditExpiredDelay(false);
            if (m_delegate)
                m_delegate->datePickerBecameFirstResponder(this);
        }
        return false;
    }
    if (m_calendar) {
        const auto type = event->type();
        if (type == QEvent::MouseButtonPress) {
            m_focusBeforeClick = QApplication::focusWidget();
            // Tracking starts afresh with each press. The second press of a double-click comes as
            // its own event type and does not restart it, so page changes since the first press
            // still count.
            m_cell->stopTrackingHeaderChanges();
            m_cell->startTrackingHeaderChanges();
        } else if (type == QEvent::MouseButtonDblClick) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            auto* viewport = static_cast<QWidget*>(watched);
            // Only noted here; the calendar's activated signal decides whether a day was hit. The
            // position is mapped to the window because calendarDoubleClicked measures there.
            m_pendingDoubleClick = true;
            m_doubleClickPosition = viewport->mapTo(window(), mouse->position().toPoint());
        } else if (type == QEvent::MouseButtonRelease) {
            // If the focus noted at the press was already in the picker, the delegate is not told
            // again. No noted focus counts as outside.
            const bool wasInside = m_focusBeforeClick && (m_focusBeforeClick == this || isAncestorOf(m_focusBeforeClick));
            if (!wasInside && m_delegate)
                m_delegate->datePickerBecameFirstResponder(this);
            m_focusBeforeClick = nullptr;
        } else if (type == QEvent::KeyPress) {
            return handleKeyDown(static_cast<QKeyEvent*>(event));
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TAVODatePicker::changeEvent(QEvent* event)
{
    // The appearance changed: redisplay at once.
    if (event->type() == QEvent::PaletteChange) {
        // The calendar's colours are computed from the palette, so they must be computed anew.
        // This sets the child's palette, not the picker's, and so does not lead back here.
        if (m_calendar)
            applyCalendarColours(m_calendar, palette());
        repaint();
    }
    QWidget::changeEvent(event);
}

void TAVODatePicker::paintEvent(QPaintEvent*)
{
    if (!m_editor || m_cell->bezelStyle() != 1)
        return;
    // The rounded bezel: a text field's rounded frame under the text, the stepper beside it.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward puts the one-pixel outline on pixel centres. A picker of 120 by 30 gives
    // a frame of 100 by 23 with corner radius 11.5, so its ends are half circles.
    const QRectF bezel = QRectF(0, 0, width() - 19, std::min(height(), 24)).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(bezel, bezel.height() / 2, bezel.height() / 2);
    painter.fillPath(path, palette().color(QPalette::Base));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawPath(path);
}
