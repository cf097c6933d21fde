#pragma once
// The program's date control: a text of year, month and day (with or without a stepper) written in the
// locale that matches the user's short date format, or a graphical month calendar. It adds keyboard
// rules (Return and Escape go on to the enclosing view, "+"/"=" and "-" step, "t"/"*" set today, Tab
// leaves from the last field), stepping that carries into the next month or year, and a double-click on
// a calendar day that accepts the calendar. Dates cross it as QDateTime at midnight, system time zone.
#include <QDateTime>
#include <QLocale>
#include <QVariantMap>
#include <QWidget>

class QCalendarWidget;
class QDateTimeEdit;
class QKeyEvent;
class QTimer;
class TAVODatePicker;
class TAVODatePickerCell;
class TAVODatePickerTextEditor;

// Notification posted by the class (sender: TAVODatePicker::classObject()) when the date-format locale
// was chosen again; user info "localeIdentifier".
inline const QString TAVODatePickerDateFormatLocaleDidChange = QStringLiteral("TAVODatePickerDateFormatLocaleDidChange");

class TAVODatePickerDelegate {
public:
    virtual ~TAVODatePickerDelegate() = default;
    virtual void datePickerBecameFirstResponder(TAVODatePicker*) {}
    // Asked for every date the user proposes by typing; may change it.
    virtual void datePickerCellValidateProposedDateValue(TAVODatePickerCell*, QDateTime* /*proposed*/, double* /*interval*/) {}
};

class TAVODatePicker : public QWidget {
    Q_OBJECT
public:
    enum Style { TextFieldAndStepper = 0, ClockAndCalendar = 1, TextField = 2 };
    enum Elements { HourMinute = 12, YearMonthDay = 224 };

    explicit TAVODatePicker(QWidget* parent = nullptr);
    ~TAVODatePicker() override;

    // --- Class side: the locale chosen for the user's short date format ---------------------------------
    // Start-up: logs the locale, chooses the table, chooses the locale (posting the notification) and
    // follows the application becoming active. Once per process; later calls do nothing.
    static void load();
    static void logLocaleDetails();
    static void applicationDidBecomeActive();
    static void refreshDateFormatLocaleIfNeeded();
    // Chooses the table for the running system version from the bundle's "Date Format Locales.plist";
    // the overload takes the resource's contents (an empty map: no resource).
    static void initDateFormatLocales();
    static void initDateFormatLocales(const QVariantMap& resource);
    // The version key whose table was chosen; empty without a table.
    static QString dateFormatLocaleTableKey();
    static QString localeIdentifierForDateFormat(const QString& dateFormat);
    static QString dateFormatLocaleIdentifier();
    // The sender of the class's notification.
    static const void* classObject();
    // The text format a textual picker of that locale shows: its short format with a four-digit year.
    static QString displayFormatForLocale(const QLocale& locale);

    // --- The control -------------------------------------------------------------------------------------
    TAVODatePickerCell* cell() const { return m_cell; }
    int datePickerStyle() const { return m_style; }
    void setDatePickerStyle(int style);
    int datePickerElements() const { return m_elements; }
    void setDatePickerElements(int elements);
    QDateTime dateValue() const { return m_date; }
    void setDateValue(const QDateTime& date);
    QDateTime minDate() const { return m_minDate; }
    void setMinDate(const QDateTime& date);
    QDateTime maxDate() const { return m_maxDate; }
    void setMaxDate(const QDateTime& date);
    QLocale locale() const { return m_locale; }
    void setLocale(const QLocale& locale);
    void setBezeled(bool bezeled);
    void setDrawsBackground(bool draws);
    void setBezelStyle(uint style);
    uint bezelStyle() const;
    TAVODatePickerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TAVODatePickerDelegate* delegate) { m_delegate = delegate; }
    double lastNumberKeypressTime() const { return m_lastNumberKeypressTime; }
    void setLastNumberKeypressTime(double time) { m_lastNumberKeypressTime = time; }

    // Sends the action (the `action` signal) to whoever is connected.
    void sendAction();
    void sizeToFit();
    QSize sizeHint() const override;
    // Chooses the class's locale again (textual styles only) and re-fits the picker or its text date picker.
    void dateFormatLocaleDidChange();

    // Key and subfield hooks of the text, for the cell and the tests.
    // Index of the selected subfield counted over fields and separators; -1 without a text.
    int indexOfSelectedSubfield() const;
    void setSelectedSubfieldIndex(int index);
    // The plain step of the selected subfield, wrapping within its larger unit.
    void stepSelectedSubfieldWrapping(int steps);
    // The picker's own key rules; true when the key was used up.
    bool handleKeyDown(QKeyEvent* event);
    // The graphical calendar and the text editor (null in the other style), for layout and tests.
    QCalendarWidget* calendar() const;
    QDateTimeEdit* textEditor() const;

signals:
    void action(TAVODatePicker* sender);
    // The calendar accepted by a double-click on a day; the date picker button answers it.
    void okButton();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class TAVODatePickerTextEditor;
    void rebuildEditor();
    void commitFromEditor(bool sendsAction);
    void commitTypedDate();
    void userProposedDate(const QDate& date);
    void calendarDoubleClicked(const QPoint& windowPosition);

    TAVODatePickerCell* m_cell = nullptr;
    int m_style = TextFieldAndStepper;
    int m_elements = YearMonthDay;
    QDateTime m_date;
    QDateTime m_minDate;
    QDateTime m_maxDate;
    QLocale m_locale;
    bool m_bezeled = true;
    bool m_drawsBackground = true;
    TAVODatePickerDelegate* m_delegate = nullptr;
    double m_lastNumberKeypressTime = 0;
    TAVODatePickerTextEditor* m_editor = nullptr;
    QCalendarWidget* m_calendar = nullptr;
    QTimer* m_pauseTimer = nullptr;
    bool m_updatingEditor = false;
    bool m_pendingDoubleClick = false;
    QPoint m_doubleClickPosition;
    QWidget* m_focusBeforeClick = nullptr;
};
