#include "controls/TAVODatePickerTextEditor.h"

#include "controls/TAVODatePicker.h"
#include "controls/TAVODatePickerCell.h"

#include <QKeyEvent>

TAVODatePickerTextEditor::TAVODatePickerTextEditor(TAVODatePicker* picker, QWidget* parent)
    : QDateTimeEdit(parent), m_picker(picker)
{
    setWrapping(true);
    setCalendarPopup(false);
    // Text that is no date when editing ends (a year of "0000") gives back the date shown before.
    setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
}

void TAVODatePickerTextEditor::plainStepBy(int steps) { QDateTimeEdit::stepBy(steps); }

void TAVODatePickerTextEditor::stepBy(int steps)
{
    m_stepping = true;
    for (int i = 0; i < std::abs(steps); ++i) {
        if (steps > 0)
            m_picker->cell()->incrementSelectedSubfield();
        else
            m_picker->cell()->decrementSelectedSubfield();
    }
    m_stepping = false;
    m_picker->sendAction();
}

QDate TAVODatePickerTextEditor::dateBeingTyped() const
{
    QString typed = text();
    int position = 0;
    if (validate(typed, position) != QValidator::Intermediate)
        return {};
    // What the field reads as once complete: the parser pads the digits typed so far.
    fixup(typed);
    if (validate(typed, position) != QValidator::Acceptable)
        return {};
    return dateTimeFromText(typed).date();
}

void TAVODatePickerTextEditor::keyPressEvent(QKeyEvent* event)
{
    const bool digit = !event->text().isEmpty() && event->text().at(0).isDigit();
    const QString before = text();
    QDateTimeEdit::keyPressEvent(event);
    // A complete field gives its date at once (dateTimeChanged); one that could take another digit
    // gives none, yet the digit typed counts as the pause promises.
    if (digit && text() != before)
        if (const QDate date = dateBeingTyped(); date.isValid())
            m_picker->userProposedDate(date);
}
