#pragma once
// The text of a textual TAVODatePicker: year, month and day fields whose steps go through the picker's
// cell (with carry) and whose typed dates go to the picker after the cell's pause.
#include <QDateTimeEdit>

class TAVODatePicker;

class TAVODatePickerTextEditor : public QDateTimeEdit {
    Q_OBJECT
public:
    TAVODatePickerTextEditor(TAVODatePicker* picker, QWidget* parent);
    void stepBy(int steps) override;
    // The plain step of the current section, wrapping within its larger unit.
    void plainStepBy(int steps);
    bool isStepping() const { return m_stepping; }

private:
    TAVODatePicker* m_picker;
    bool m_stepping = false;
};
