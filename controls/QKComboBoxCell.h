#pragma once
// The kit's combo box: completion that takes the rest of the first item beginning with the typed text
// (ignoring case, keeping the typed capitalisation, never while deleting or cutting), an optional list
// that opens by itself while the user types, items that can never be chosen (their text ends with four
// U+200B ZERO WIDTH SPACE characters), and, at the end of editing, a value equal to an item ignoring
// case takes the item's exact text. A delegate may refine each step.
#include <QComboBox>
#include <functional>
#include <optional>

class QKComboBoxCell;

namespace QKComboBoxCellAdditions {
// True when the text ends with the disabled-item marker.
bool isDisabledInComboBoxes(const QString& text);
} // namespace QKComboBoxCellAdditions

// Hooks of the cell's delegate; nullopt (the default) is a hook the delegate does not implement.
class QKComboBoxCellDelegate {
public:
    virtual ~QKComboBoxCellDelegate() = default;
    virtual void comboBoxCellWillPopUp(QKComboBoxCell*) {}
    virtual std::optional<bool> comboBoxCellShouldAutomaticallyPopUp(QKComboBoxCell*) { return std::nullopt; }
    virtual std::optional<bool> comboBoxCellShouldAutomaticallyDismiss(QKComboBoxCell*) { return std::nullopt; }
    // Replaces the list's own scrolling; false when not implemented.
    virtual bool comboBoxCellScrollItemAtIndexToTop(QKComboBoxCell*, int /*index*/) { return false; }
    // The value after an item was selected, from the value it had before.
    virtual std::optional<QString> comboBoxCellProposedStringValue(QKComboBoxCell*, const QString& /*value*/,
                                                                   const QString& /*original*/, int /*index*/)
    {
        return std::nullopt;
    }
};

class QKComboBoxCell : public QComboBox {
    Q_OBJECT
public:
    explicit QKComboBoxCell(QWidget* parent = nullptr);

    void setDelegate(QKComboBoxCellDelegate* delegate) { m_delegate = delegate; }
    QKComboBoxCellDelegate* delegate() const { return m_delegate; }
    void setAutomaticallyPopsUp(bool pops) { m_automaticallyPopsUp = pops; }
    bool automaticallyPopsUp() const { return m_automaticallyPopsUp; }
    bool isPoppingUp() const { return m_poppingUp; }
    bool menuIsVisible() const { return m_menuVisible; }
    int clickedItemIndex() const { return m_clickedItemIndex; }
    void setReloadOnNextPopUp(bool reload) { m_reloadOnNextPopUp = reload; }
    bool reloadOnNextPopUp() const { return m_reloadOnNextPopUp; }
    // Refills the items (the owner's handler) before the list opens next, when asked to.
    void setReloadHandler(std::function<void()> handler) { m_reloadHandler = std::move(handler); }
    void reloadData();

    // The typed text completed from the first item that begins with it; null for none, and the text
    // unchanged while a delete or cut is under way.
    QString completedString(const QString& typed) const;
    bool shouldSelectItemAtIndex(int index) const;
    // Selects an item unless it is disabled; `typed` keeps the capitalisation the user typed.
    void selectItemAtIndex(int index, bool typed = false);
    // Ends an edit: a value equal to an item ignoring case takes the item's text (the last such item).
    void endEditing();
    // Opens the list while typing.
    void QKpopUp();

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textEdited(const QString& text);
    // `value` with the typed capitalisation of `typed` where it begins with it.
    static QString withTypedCapitalisation(const QString& value, const QString& typed);

    QKComboBoxCellDelegate* m_delegate = nullptr;
    std::function<void()> m_reloadHandler;
    bool m_automaticallyPopsUp = false;
    bool m_poppingUp = false;
    bool m_menuVisible = false;
    bool m_reloadOnNextPopUp = false;
    bool m_cuttingOrDeleting = false;
    int m_clickedItemIndex = 0;
};
