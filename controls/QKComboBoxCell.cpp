#include "controls/QKComboBoxCell.h"

#include "controls/QKComboBoxCellItemDelegate.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStandardItemModel>

namespace QKComboBoxCellAdditions {

bool isDisabledInComboBoxes(const QString& text)
{
    static const QString marker(4, QChar(0x200B));
    return text.endsWith(marker);
}

std::optional<std::pair<int, int>> rangeOfSubstringToHighlight(const QString& item, const QString& substring)
{
    if (substring.isEmpty() || isDisabledInComboBoxes(item))
        return std::nullopt;
    const int start = int(item.indexOf(substring, 0, Qt::CaseInsensitive));
    if (start < 0)
        return std::nullopt;
    return std::make_pair(start, int(substring.size()));
}

} // namespace QKComboBoxCellAdditions

namespace {

// True when `after` is `before` with one run of characters taken out and nothing put in: what a cut
// or a delete does, and typing never does.
bool isPureDeletion(const QString& before, const QString& after)
{
    if (after.size() >= before.size())
        return false;
    qsizetype prefix = 0;
    while (prefix < after.size() && after[prefix] == before[prefix])
        ++prefix;
    return before.endsWith(QStringView(after).mid(prefix));
}

} // namespace

QKComboBoxCell::QKComboBoxCell(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is the cell's own.
    setCompleter(nullptr);
    setItemDelegate(new QKComboBoxCellItemDelegate(this));
    lineEdit()->installEventFilter(this);
    view()->viewport()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
        m_textBeforeChange = m_currentText;
        m_currentText = text;
    });
    connect(lineEdit(), &QLineEdit::textEdited, this, &QKComboBoxCell::textEdited);
    // The field loses the focus to the opening list too; that does not end the edit.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_menuVisible)
            endEditing();
    });
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] {
        if (std::exchange(m_selectAllAfterChoice, false))
            lineEdit()->selectAll();
    });
    // Disabled items can be neither clicked nor reached with the keys.
    connect(model(), &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        auto* items = qobject_cast<QStandardItemModel*>(model());
        for (int row = first; items && row <= last; ++row)
            if (QStandardItem* item = items->item(row))
                if (QKComboBoxCellAdditions::isDisabledInComboBoxes(item->text()))
                    item->setFlags(item->flags() & ~(Qt::ItemIsEnabled | Qt::ItemIsSelectable));
    });
}

void QKComboBoxCell::reloadData()
{
    if (m_reloadHandler)
        m_reloadHandler();
    if (m_menuVisible)
        doTableViewMagic();
}

void QKComboBoxCell::setSubstringToHighlight(const QString& substring)
{
    if (substring == m_substringToHighlight)
        return;
    m_substringToHighlight = substring;
    if (m_menuVisible) {
        view()->viewport()->update();
        doTableViewMagic();
    }
}

int QKComboBoxCell::indentationForItemAtIndex(int index) const
{
    return m_indentationForItem ? m_indentationForItem(index) : 0;
}

QString QKComboBoxCell::completedString(const QString& typed) const
{
    if (m_cuttingOrDeleting)
        return typed;
    if (typed.isEmpty())
        return QString();
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        // An item that can never be chosen is never completed to: its hidden marker would enter the value.
        if (item.startsWith(typed, Qt::CaseInsensitive) && shouldSelectItemAtIndex(i))
            return typed + item.mid(typed.size());
    }
    return QString();
}

void QKComboBoxCell::noteDeletingKey(const QKeyEvent* key)
{
    m_cuttingOrDeleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                          key->matches(QKeySequence::Cut) || key->matches(QKeySequence::DeleteStartOfWord) ||
                          key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteEndOfLine) ||
                          key->matches(QKeySequence::DeleteCompleteLine);
}

bool QKComboBoxCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && !m_inKeyPress) {
        // A key sent to the text field itself rather than through the box: delivered here, so that
        // what it changes is known to come from a key.
        noteDeletingKey(static_cast<QKeyEvent*>(event));
        m_inKeyPress = true;
        watched->event(event);
        m_inKeyPress = false;
        m_cuttingOrDeleting = false;
        return true;
    }
    if (watched == view()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        // Qt's list would take the row highlighted before for a click on a disabled row.
        if (!listClicked(static_cast<QMouseEvent*>(event)->position().toPoint()))
            return true;
    }
    return QComboBox::eventFilter(watched, event);
}

void QKComboBoxCell::keyPressEvent(QKeyEvent* event)
{
    // Keys in the closed box choose items too; their text is not selected.
    m_selectAllAfterChoice = false;
    noteDeletingKey(event);
    const bool wasInKeyPress = m_inKeyPress;
    m_inKeyPress = true;
    QComboBox::keyPressEvent(event);
    m_inKeyPress = wasInKeyPress;
    m_cuttingOrDeleting = false;
}

bool QKComboBoxCell::listClicked(const QPoint& viewportPosition)
{
    const int row = view()->indexAt(viewportPosition).row();
    if (row >= 0 && !shouldSelectItemAtIndex(row))
        return false;
    if (row >= 0)
        m_clickedItemIndex = row;
    return true;
}

void QKComboBoxCell::textEdited(const QString& text)
{
    // A change made outside a key press (the Edit menu's Cut or Delete) that only took text out is a
    // cut or a delete too.
    const bool deleting = m_cuttingOrDeleting || (!m_inKeyPress && isPureDeletion(m_textBeforeChange, text));
    if (!deleting) {
        const QString completed = completedString(text);
        if (!completed.isNull() && completed != text) {
            lineEdit()->setText(completed);
            lineEdit()->setSelection(int(text.size()), int(completed.size() - text.size()));
        }
    }
    typedTextChanged(text);
    if (!m_automaticallyPopsUp)
        return;
    if (m_poppingUp || m_menuVisible) {
        if (m_delegate && m_delegate->comboBoxCellShouldAutomaticallyDismiss(this).value_or(false))
            hidePopup();
        return;
    }
    if (m_delegate && m_delegate->comboBoxCellShouldAutomaticallyPopUp(this) == std::optional<bool>(false))
        return;
    if (!text.isEmpty() && count() > 0 && !deleting)
        QKpopUp();
}

void QKComboBoxCell::QKpopUp()
{
    m_poppingUp = true;
    showPopup();
}

void QKComboBoxCell::scrollItemAtIndexToTop(int index)
{
    if (m_delegate && m_delegate->comboBoxCellScrollItemAtIndexToTop(this, index))
        return;
    view()->scrollTo(model()->index(index, modelColumn(), rootModelIndex()), QAbstractItemView::PositionAtTop);
}

void QKComboBoxCell::showPopup()
{
    if (m_menuVisible)
        return;
    if (m_delegate)
        m_delegate->comboBoxCellWillPopUp(this);
    if (m_reloadOnNextPopUp) {
        reloadData();
        m_reloadOnNextPopUp = false;
    }
    m_clickedItemIndex = -1;
    m_selectAllAfterChoice = false;
    const QString typed = lineEdit()->text();
    const int selectionStart = lineEdit()->selectionStart();
    m_poppingUp = false;
    m_menuVisible = true;
    QComboBox::showPopup();
    // Opening the list must not change what the user typed.
    if (lineEdit()->text() != typed) {
        lineEdit()->setText(typed);
        if (selectionStart >= 0)
            lineEdit()->setSelection(selectionStart, int(typed.size()) - selectionStart);
    }
    m_initialTableViewWindowWidth = view()->window()->width();
    doTableViewMagic();
    // The best match for the text shows as the list's current row, one item of context above it.
    int match = -1;
    for (int i = 0; i < count() && match < 0; ++i)
        if (!typed.isEmpty() && itemText(i).compare(typed, Qt::CaseInsensitive) == 0)
            match = i;
    for (int i = 0; i < count() && match < 0; ++i)
        if (!typed.isEmpty() && itemText(i).startsWith(typed, Qt::CaseInsensitive))
            match = i;
    if (match >= 0 && shouldSelectItemAtIndex(match)) {
        view()->setCurrentIndex(model()->index(match, modelColumn(), rootModelIndex()));
        scrollItemAtIndexToTop(std::max(match - 1, 0));
    }
}

void QKComboBoxCell::hidePopup()
{
    const bool wasVisible = m_menuVisible;
    m_menuVisible = false;
    QComboBox::hidePopup();
    // An item chosen in the list, by a click or with Return, is taken whole: its text is selected once
    // Qt has set it, after the list closed and just before it reports the choice.
    m_selectAllAfterChoice = wasVisible;
}

bool QKComboBoxCell::shouldSelectItemAtIndex(int index) const
{
    // An index outside the items has nothing to refuse.
    if (index < 0 || index >= count())
        return true;
    return !QKComboBoxCellAdditions::isDisabledInComboBoxes(itemText(index));
}

QString QKComboBoxCell::withTypedCapitalisation(const QString& value, const QString& typed)
{
    if (value.compare(typed, Qt::CaseInsensitive) == 0)
        return typed;
    if (value.startsWith(typed, Qt::CaseInsensitive))
        return typed + value.mid(typed.size());
    return value;
}

void QKComboBoxCell::selectItemAtIndex(int index, bool typed)
{
    if (!shouldSelectItemAtIndex(index))
        return;
    const QString original = currentText();
    setCurrentIndex(index);
    if (typed)
        setEditText(withTypedCapitalisation(currentText(), original));
    if (m_delegate)
        if (const auto proposed = m_delegate->comboBoxCellProposedStringValue(this, currentText(), original, index))
            setEditText(*proposed);
    if (!typed)
        lineEdit()->selectAll();
    if (isInTableMode())
        syncFieldEditorFrame();
}

void QKComboBoxCell::endEditing()
{
    if (m_menuVisible)
        hidePopup();
    const QString value = currentText();
    if (value.isEmpty())
        return;
    for (int i = 0; i < count(); ++i)
        if (itemText(i).compare(value, Qt::CaseInsensitive) == 0 && itemText(i) != currentText())
            setEditText(itemText(i));
}
