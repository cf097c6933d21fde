#pragma once
// A date field made of a textual TAVODatePicker and, when asked for, a TAVODatePickerButton beside it,
// acting as one control: its own date, limits, enabled state, tag, size, action (sent on every change
// from either part) and delegate. Keys: "t"/"*" today, "c" the calendar, and a table of key
// equivalents ("Y", "M", "D" by default) that move the date to the current year, month or day.
#include "controls/TAVODatePicker.h"

#include <QDateTime>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>

class TAVODatePickerButton;
class TAVOTextDatePicker;

class TAVOTextDatePickerDelegate {
public:
    virtual ~TAVOTextDatePickerDelegate() = default;
    virtual void datePickerDidEnableOnMouseDown(TAVOTextDatePicker*) {}
};

class TAVOTextDatePicker : public QWidget, public TAVODatePickerDelegate {
    Q_OBJECT
    // Set from interface files.
    Q_PROPERTY(bool showsDatePickerButton READ showsDatePickerButton WRITE setShowsDatePickerButton)
public:
    // An operation of a key equivalent: given the current date, answers the new one.
    using KeyOperation = std::function<QVariant(const QDateTime& date)>;
    struct KeyEquivalent {
        QString keyEquivalent;
        quint64 modifierMask = 0;
        std::optional<QVariant> value;
        KeyOperation operation;
    };

    explicit TAVOTextDatePicker(QWidget* parent = nullptr);
    ~TAVOTextDatePicker() override;

    // The platform's device-independent modifier flags of a key event (shift 1<<17, control 1<<18,
    // option 1<<19, command 1<<20, numeric pad 1<<21). The Control key plays the command key's part.
    static quint64 modifierMaskForModifiers(Qt::KeyboardModifiers modifiers);

    TAVODatePicker* datePicker() const { return m_datePicker; }
    TAVODatePickerButton* datePickerButton() const { return m_datePickerButton; }
    QDateTime dateValue() const;
    void setDateValue(const QDateTime& date);
    QVariant objectValue() const { return dateValue(); }
    // A date is set as the date; anything else sets the current date and time.
    void setObjectValue(const QVariant& value);
    QDateTime minDate() const;
    void setMinDate(const QDateTime& date);
    QDateTime maxDate() const;
    void setMaxDate(const QDateTime& date);
    bool showsDatePickerButton() const { return m_showsDatePickerButton; }
    void setShowsDatePickerButton(bool shows);
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool enablesOnMouseDown() const { return m_enablesOnMouseDown; }
    void setEnablesOnMouseDown(bool enables) { m_enablesOnMouseDown = enables; }
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    int controlSize() const { return m_controlSize; }
    void setControlSize(int size);
    TAVOTextDatePickerDelegate* delegate() const { return m_delegate; }
    void setDelegate(TAVOTextDatePickerDelegate* delegate) { m_delegate = delegate; }
    void setNextKeyView(QWidget* view);
    void sizeToFit();
    QSize sizeHint() const override;
    void resetFocus();

    // The key-equivalent table.
    const QList<KeyEquivalent>& keyEquivalents() const { return m_keyEquivalents; }
    const KeyEquivalent* dictionaryForKeyEquivalent(const QString& key, quint64 mask) const;
    std::optional<QVariant> valueForKeyEquivalent(const QString& key, quint64 mask) const;
    void setValueForKeyEquivalent(const QVariant& value, const QString& key, quint64 mask);
    void setOperationForKeyEquivalent(KeyOperation operation, const QString& key, quint64 mask);
    void removeKeyEquivalent(const QString& key, quint64 mask);
    // Looks the event up in the table; with a value, sets it as the date (no action) and answers true.
    bool performKeyEquivalent(const QKeyEvent* event);

    // The date moved to the current year, month or day, the time of day kept; an invalid date gives
    // the current date and time.
    static QDateTime syncDateToCurrentYear(const QDateTime& date);
    static QDateTime syncDateToCurrentMonth(const QDateTime& date);
    static QDateTime syncDateToCurrentDay(const QDateTime& date);

    // TAVODatePickerDelegate
    void datePickerCellValidateProposedDateValue(TAVODatePickerCell* cell, QDateTime* proposed, double* interval) override;
    void datePickerBecameFirstResponder(TAVODatePicker*) override {}

signals:
    // The composite's action: every change of the date from either part.
    void action(TAVOTextDatePicker* sender);

public slots:
    void datePickerDateValueDidChange(TAVODatePicker* sender);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void addDefaultKeyEquivalents();
    void layoutParts();

    TAVODatePicker* m_datePicker = nullptr;
    TAVODatePickerButton* m_datePickerButton = nullptr;
    bool m_showsDatePickerButton = false;
    bool m_enabled = true;
    bool m_enablesOnMouseDown = false;
    qint64 m_tag = 0;
    int m_controlSize = 0;
    QList<KeyEquivalent> m_keyEquivalents;
    TAVOTextDatePickerDelegate* m_delegate = nullptr;
    QPointer<QWidget> m_nextKeyView;
};
