#pragma once
// The kit's combo box: completion that takes the rest of the first item beginning with the typed text
// (ignoring case, keeping the typed capitalisation, never while deleting or cutting), an optional list
// that opens by itself while the user types, items that can never be chosen (their text ends with four
// U+200B ZERO WIDTH SPACE characters), and, at the end of editing, a value equal to an item ignoring
// case takes the item's exact text. A delegate may refine each step.
//
// Its pop-up list is as wide as its widest item (never narrower than Qt made it, and kept on the
// screen), can draw a substring of the items bold and indent items. Inside a list (table mode) it
// edits in a title rect of its own, so the text lines up with the list's cells.
#include <QComboBox>
#include <functional>
#include <optional>

class QKComboBoxCell;

namespace QKComboBoxCellAdditions {
// True when the text ends with the disabled-item marker.
bool isDisabledInComboBoxes(const QString& text);
// The first occurrence of `substring` in `item` ignoring case, as (start, length); nothing for an
// empty substring, no occurrence, or a disabled item.
std::optional<std::pair<int, int>> rangeOfSubstringToHighlight(const QString& item, const QString& substring);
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
    // The list row the user clicked while the list was open last; -1 for none.
    int clickedItemIndex() const { return m_clickedItemIndex; }
    void setReloadOnNextPopUp(bool reload) { m_reloadOnNextPopUp = reload; }
    bool reloadOnNextPopUp() const { return m_reloadOnNextPopUp; }
    // Refills the items (the owner's handler) before the list opens next, when asked to.
    void setReloadHandler(std::function<void()> handler) { m_reloadHandler = std::move(handler); }
    void reloadData();

    // Text drawn bold inside the list's items (its first occurrence, ignoring case).
    void setSubstringToHighlight(const QString& substring);
    QString substringToHighlight() const { return m_substringToHighlight; }
    // Points of first-line indent of an item; none means no item is indented.
    void setIndentationHandler(std::function<int(int index)> handler) { m_indentationForItem = std::move(handler); }
    int indentationForItemAtIndex(int index) const;

    // 0: table mode when the box lies inside a list; 2: always; anything else: never.
    void setViewMode(int mode);
    int viewMode() const { return m_viewMode; }
    bool isInTableMode() const;
    // In table mode the rect the text is drawn and edited in; otherwise Qt's edit field.
    QRect titleRectForBounds(const QRect& bounds) const;

    // The list window's width as Qt made it at the last opening, and after the box sized it.
    int initialTableViewWindowWidth() const { return m_initialTableViewWindowWidth; }
    int tableViewWindowWidth() const { return m_tableViewWindowWidth; }
    // Widens the open list to its widest item and keeps it on its screen.
    void doTableViewMagic();
    // The width the list's items need: the widest item (bold substring and indentation included).
    int dataWidth() const;

    // The typed text completed from the first item that begins with it; null for none, and the text
    // unchanged while a delete or cut is under way.
    QString completedString(const QString& typed) const;
    bool shouldSelectItemAtIndex(int index) const;
    // Selects an item unless it is disabled; `typed` keeps the capitalisation the user typed.
    void selectItemAtIndex(int index, bool typed = false);
    // Ends an edit: a value equal to an item ignoring case takes the item's text (the last such item).
    virtual void endEditing();
    // Opens the list while typing.
    void QKpopUp();
    // Scrolls the list so that the item is its top row.
    void scrollItemAtIndexToTop(int index);

    void showPopup() override;
    void hidePopup() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Where the text field sits, from the frame Qt gives it; table mode moves it to the title rect.
    virtual QRect fieldEditorFrame(const QRect& platformFrame) const;
    // Fits the text field to fieldEditorFrame() (Qt lays it out again on every resize and style change).
    void syncFieldEditorFrame();
    QRect platformFieldEditorFrame() const;
    // The text as the user typed it, before completion adds to it.
    virtual void typedTextChanged(const QString& /*typed*/) {}

private:
    void textEdited(const QString& text);
    void noteDeletingKey(const QKeyEvent* key);
    // False for a click on a disabled row, which must not reach Qt's list.
    bool listClicked(const QPoint& viewportPosition);
    // `value` with the typed capitalisation of `typed` where it begins with it.
    static QString withTypedCapitalisation(const QString& value, const QString& typed);

    QKComboBoxCellDelegate* m_delegate = nullptr;
    std::function<void()> m_reloadHandler;
    std::function<int(int)> m_indentationForItem;
    QString m_substringToHighlight;
    bool m_automaticallyPopsUp = false;
    bool m_poppingUp = false;
    bool m_menuVisible = false;
    bool m_reloadOnNextPopUp = false;
    bool m_cuttingOrDeleting = false;
    bool m_doingTableViewMagic = false;
    bool m_inKeyPress = false;
    bool m_selectAllAfterChoice = false;
    QString m_textBeforeChange;
    QString m_currentText;
    int m_clickedItemIndex = 0;
    int m_viewMode = 0;
    int m_initialTableViewWindowWidth = 0;
    int m_tableViewWindowWidth = 0;
};
