#include "controls/TAVODatePickerTextEditor.h"

#include "controls/TAVODatePicker.h"
#include "controls/TAVODatePickerCell.h"

TAVODatePickerTextEditor::TAVODatePickerTextEditor(TAVODatePicker* picker, QWidget* parent)
    : QDateTimeEdit(parent), m_picker(picker)
{
    setWrapping(true);
    setCalendarPopup(false);
    setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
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
