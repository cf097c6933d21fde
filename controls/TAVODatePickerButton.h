#pragma once
// A small calendar button that opens a graphical month calendar (its own TAVODatePicker) in a window
// hanging below it. OK, Return, a double-click on a day, a click elsewhere or the application going to
// the background close it and keep the date; Cancel and Escape put back the date it opened with.
// Left and Right move a day, Up and Down a week. Opening blocks the caller until the calendar closes.
#include <QAbstractButton>
#include <QDateTime>
#include <QPointer>
#include <QPushButton>

class QEventLoop;
class TAVODatePicker;
class TAVODatePickerButton;

class TAVODatePickerButtonDelegate {
public:
    virtual ~TAVODatePickerButtonDelegate() = default;
    virtual void datePickerButtonWillOpenDatePicker(TAVODatePickerButton*, TAVODatePicker*) {}
    virtual void datePickerButtonWillCloseDatePicker(TAVODatePickerButton*, TAVODatePicker*) {}
};

// A hidden button of the calendar window whose key equivalent fires on key-down and its repeats only.
class TAVODatePickerFunctionKeyButton : public QPushButton {
    Q_OBJECT
public:
    using QPushButton::QPushButton;
    // False for a key-up; otherwise presses the button when the key is its key equivalent.
    bool performKeyEquivalent(const QKeyEvent* event);
protected:
    // Each key-down and repeat moves the date at once, however fast they come.
    bool event(QEvent* event) override;
};

// The calendar's window: a pop-up window that takes the keyboard.
class TAVODatePickerWindow : public QWidget {
    Q_OBJECT
public:
    explicit TAVODatePickerWindow(QWidget* parent = nullptr);
    static bool canBecomeKeyWindow() { return true; }
signals:
    void closed();
protected:
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
};

class TAVODatePickerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit TAVODatePickerButton(QWidget* parent = nullptr);
    ~TAVODatePickerButton() override;

    TAVODatePickerButtonDelegate* delegate() const { return m_delegate; }
    void setDelegate(TAVODatePickerButtonDelegate* delegate) { m_delegate = delegate; }
    TAVODatePicker* datePicker() const { return m_datePicker; }
    QDateTime dateValue() const;
    void setDateValue(const QDateTime& date);
    QVariant objectValue() const { return dateValue(); }
    void setObjectValue(const QVariant& value) { setDateValue(value.toDateTime()); }
    // 0 regular, 1 small, 2 mini, 3 large: sets the images and the size (34 × 20 or 35 × 23).
    void setControlSize(int size);
    int controlSize() const { return m_controlSize; }
    // No key press ever produces it, so the button never fires from a key equivalent.
    static QString keyEquivalent() { return QStringLiteral("blerg"); }

    // The calendar window's content size for the picker and the OK button.
    QSize datePickerWindowSize() const;
    QWidget* datePickerWindow() const { return m_datePickerWindow; }
    bool isDatePickerOpen() const { return m_datePickerWindow && m_datePickerWindow->isVisible(); }
    // The date the calendar opened with (put back by Cancel); invalid while closed.
    QDateTime savedDate() const { return m_savedDate; }

    QSize sizeHint() const override;

public slots:
    // The button's own action: the calendar below the button, left edges in line.
    void openDatePicker();
    // Opens the calendar with its window's top-left corner at that screen point (moved above or beside
    // the button when it would leave the screen) and runs it until it closes.
    void openDatePickerAtLocation(const QPoint& screenPoint);
    void okButton();
    void cancelButton();
    void addDay();
    void subtractDay();
    void addWeek();
    void subtractWeek();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void trackDatePicker();
    void closeDatePicker();
    void saveWindowFirstResponder();
    void restoreWindowFirstResponder();
    void moveDate(int days);
    QSize okButtonSize() const;

    TAVODatePicker* m_datePicker;
    QPointer<TAVODatePickerWindow> m_datePickerWindow;
    QPointer<QWidget> m_savedWindowFirstResponder;
    QDateTime m_savedDate;
    QEventLoop* m_modalSession = nullptr;
    TAVODatePickerButtonDelegate* m_delegate = nullptr;
    int m_controlSize = 0;
};
