#pragma once
// The text of a textual TAVODatePicker: year, month and day fields whose steps go through the picker's
// cell (with carry) and whose typed dates go to the picker after the cell's pause.
#include <QDate>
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
    // The date the text stands for while a field is still being typed ("3" in a day written with two
    // digits, which could become 31); null when the text is complete or is no date.
    QDate dateBeingTyped() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TAVODatePicker* m_picker;
    bool m_stepping = false;
};
