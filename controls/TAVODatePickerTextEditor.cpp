#include "controls/TAVODatePickerTextEditor.h"

#include "controls/TAVODatePicker.h"
#include "controls/TAVODatePickerCell.h"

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
