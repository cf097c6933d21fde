#pragma once
// The state of a TAVODatePicker that belongs to its cell: the pause after typed digits, header watching
// in the calendar (a double-click that changed the month shown must not accept), the rounded bezel and
// the stepping of the selected subfield with carry into the next month or year.
#include <QDateTime>
#include <QObject>
#include <QRectF>

class QWidget;
class TAVODatePicker;

class TAVODatePickerCell : public QObject {
    Q_OBJECT
public:
    explicit TAVODatePickerCell(TAVODatePicker* picker);

    TAVODatePicker* picker() const { return m_picker; }
    QDateTime dateValue() const;

    double userEditExpiredDelay() const { return m_userEditExpiredDelay; }
    void setUserEditExpiredDelay(double seconds) { m_userEditExpiredDelay = seconds; }
    bool skipNextUserEditExpiredDelay() const { return m_skipNextUserEditExpiredDelay; }
    void setSkipNextUserEditExpiredDelay(bool skip) { m_skipNextUserEditExpiredDelay = skip; }
    // The pause to wait now for typed digits to count as complete: 0.01 second once when asked, else
    // the delay; the skip is used up.
    double takeUserEditExpiredDelay();

    bool trackHeaderChanges() const { return m_trackHeaderChanges; }
    bool headerChangedWhileTrackingMouse() const { return m_headerChangedWhileTrackingMouse; }
    void startTrackingHeaderChanges();
    // Answers whether the header changed while watching, and stops watching.
    bool stopTrackingHeaderChanges();
    // The calendar's month header shows another month.
    void headerDidChange();

    uint bezelStyle() const { return m_bezelStyle; }
    void setBezelStyle(uint style);

    QRectF focusRingMaskBoundsForFrame(const QRectF& frame, const QWidget*) const { return frame; }

    // A step of the selected subfield: the plain wrapping step, then a day that wrapped within its
    // month or a month that wrapped within its year carries into the next month or year instead.
    void incrementSelectedSubfield();
    void decrementSelectedSubfield();

signals:
    void dateValueChanged(const QDateTime& date);

private:
    void step(int direction);

    TAVODatePicker* m_picker;
    double m_userEditExpiredDelay = 5.0;
    bool m_skipNextUserEditExpiredDelay = false;
    bool m_trackHeaderChanges = false;
    bool m_headerChangedWhileTrackingMouse = false;
    uint m_bezelStyle = 0;
};
