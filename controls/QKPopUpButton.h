#pragma once
// The kit's pop-up button: a closed combo box whose items carry tags, with its own type-to-select. While
// the class-wide switch is on (the user default "QKPopUpButtonUseCustomTypeSelectionDelay", on when
// absent), typed characters are collected and, a short pause after the last key, the first item whose
// title begins with them (ignoring case) is selected and its action (activated) is sent; Tab and Backtab
// select at once before the focus moves. With the switch off, Qt's own keyboard search works unchanged.
//
// An item's tag is its data under Qt::UserRole; separators answer -1. The button's own tag, a property
// of the form, tells several buttons sharing one action apart.
//
// Its cell can show a text of its own instead of the selected title; inside a table (an item view among
// its ancestors) it draws no bezel, only that text and a small knob. Like every pop-up, it takes the
// keyboard focus only while enabled and visible, and accessibility reads the selected title as its value.
#include "controls/QKPopUpButtonCell.h"
#include "foundation/QKClock.h"

#include <QComboBox>
#include <QTimer>
#include <functional>
#include <optional>

class QKPopUpButton : public QComboBox {
    Q_OBJECT
    Q_PROPERTY(qint64 tag READ tag WRITE setTag)
public:
    explicit QKPopUpButton(QWidget* parent = nullptr);
    ~QKPopUpButton() override;

    QKPopUpButtonCell& cell() { return m_cell; }
    const QKPopUpButtonCell& cell() const { return m_cell; }
    // Whether the button sits inside a table or outline (an item view among its ancestors).
    bool isInTable() const;

    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }

    // --- Items and tags -------------------------------------------------------------------------------
    void addItemWithTag(const QString& title, qint64 tag);
    void addSeparator();
    // -1 for an index out of range or a separator.
    qint64 tagOfItem(int index) const;
    // The first item with that tag, or -1.
    int indexOfItemWithTag(qint64 tag) const;
    // Selects the item with that tag; a tag that no item has selects nothing (index -1). No signal.
    void selectItemWithTag(qint64 tag);
    // The selected item's tag, -1 with nothing selected.
    qint64 selectedTag() const;

    // --- Type-to-select -------------------------------------------------------------------------------
    // Seconds of pause after the last key before the typed text is matched.
    float typeSelectionDelay() const { return m_typeSelectionDelay; }
    void setTypeSelectionDelay(float seconds) { m_typeSelectionDelay = seconds; }
    // The text collected so far; nullopt when nothing is being typed.
    std::optional<QString> typeSelection() const { return m_typeSelection; }
    // Matches the collected text now (see the class comment); nothing without one.
    void typeSelect();
    // Whether a match waits for the pause to end.
    bool isTypeSelectPending() const { return m_typeSelectTimer.isActive(); }

    // The class-wide switch; read from the user default on first use and following it afterwards.
    static bool useCustomTypeSelectionDelay();
    // Reads and observes the user default; done by the first button made, or by start-up code.
    static void load();
    // The shim's forwarded observation: the switch becomes the user default's boolean value.
    static void observeValueForKeyPath(const QString& keyPath, const void* object, const QVariantMap& change,
                                       void* context);

    // The clock that times typing pauses (the steady clock unless another is handed in; not owned).
    void setClock(const QKClock& clock);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    double now() const;

    const QKClock* m_clock = &QKClock::steady();
    QKPopUpButtonCell m_cell;
    qint64 m_tag = 0;
    float m_typeSelectionDelay = 0.25f;
    double m_lastKeyDownTime = 0;
    std::optional<QString> m_typeSelection;
    QTimer m_typeSelectTimer;
};
