/*
 * Keeps the short-lived flags a date picker needs during typing and mouse tracking, and repairs
 * steps that wrapped. Dates are read from and written to the picker, so no copy is held here. The
 * picker is also the QObject parent and deletes this object with itself.
 */
#include "controls/TAVODatePickerCell.h"

#include "controls/TAVODatePicker.h"
#include "foundation/QKNSDateAdditions.h"

namespace {
constexpr double kSixtyDays = 5184000; // seconds
}

TAVODatePickerCell::TAVODatePickerCell(TAVODatePicker* picker) : QObject(picker), m_picker(picker) {}

QDateTime TAVODatePickerCell::dateValue() const { return m_picker->dateValue(); }

double TAVODatePickerCell::takeUserEditExpiredDelay()
{
    const double delay = m_skipNextUserEditExpiredDelay ? 0.01 : m_userEditExpiredDelay;
    m_skipNextUserEditExpiredDelay = false;
    return delay;
}

void TAVODatePickerCell::startTrackingHeaderChanges()
{
    if (m_picker->datePickerStyle() != TAVODatePicker::ClockAndCalendar)
        return;
    m_trackHeaderChanges = true;
    m_headerChangedWhileTrackingMouse = false;
}

bool TAVODatePickerCell::stopTrackingHeaderChanges()
{
    const bool changed = m_headerChangedWhileTrackingMouse;
    m_trackHeaderChanges = false;
    m_headerChangedWhileTrackingMouse = false;
    return changed;
}

void TAVODatePickerCell::headerDidChange()
{
    // A change outside a tracking period is ignored, so the flag speaks only for the current one.
    if (m_trackHeaderChanges)
        m_headerChangedWhileTrackingMouse = true;
}

void TAVODatePickerCell::setBezelStyle(uint style)
{
    m_bezelStyle = style;
    if (style == 1) {
        m_picker->setDrawsBackground(false);
        m_picker->setBezeled(false);
    }
    m_picker->update();
}

void TAVODatePickerCell::incrementSelectedSubfield() { step(1); }
void TAVODatePickerCell::decrementSelectedSubfield() { step(-1); }

void TAVODatePickerCell::step(int direction)
{
    using QKNSDateAdditions::dateByAddingYears;
    const QDateTime before = m_picker->dateValue();
    m_picker->stepSelectedSubfieldWrapping(direction);
    const QDateTime after = m_picker->dateValue();
    if (!before.isValid() || !after.isValid())
        return;
    // The sign and size of the jump tell what wrapped. Up from 31 January wraps to 1 January, 30
    // days back, so one day is added to the old date instead: 1 February. Up from December wraps
    // to January, some 334 days back, beyond the sixty-day limit, so a month is added. A step in
    // the right direction stands as it is.
    const double d = double(before.secsTo(after));
    const double wrapped = direction * d; // negative when the step went the wrong way round
    if (wrapped < 0 && wrapped > -kSixtyDays)
        m_picker->setDateValue(dateByAddingYears(before, 0, 0, direction, 0, 0, 0));
    else if (wrapped < -kSixtyDays)
        m_picker->setDateValue(dateByAddingYears(before, 0, direction, 0, 0, 0, 0));
}
