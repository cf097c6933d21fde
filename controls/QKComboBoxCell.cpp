#include "controls/QKComboBoxCell.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QStandardItemModel>

namespace QKComboBoxCellAdditions {

bool isDisabledInComboBoxes(const QString& text)
{
    static const QString marker(4, QChar(0x200B));
    return text.endsWith(marker);
}

} // namespace QKComboBoxCellAdditions

QKComboBoxCell::QKComboBoxCell(QWidget* parent) : QComboBox(parent)
{
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    // Completion is the cell's own.
    setCompleter(nullptr);
    lineEdit()->installEventFilter(this);
    connect(lineEdit(), &QLineEdit::textEdited, this, &QKComboBoxCell::textEdited);
    // The field loses the focus to the opening list too; that does not end the edit.
    connect(lineEdit(), &QLineEdit::editingFinished, this, [this] {
        if (!m_menuVisible)
            endEditing();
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
}

QString QKComboBoxCell::completedString(const QString& typed) const
{
    if (m_cuttingOrDeleting)
        return typed;
    if (typed.isEmpty())
        return QString();
    for (int i = 0; i < count(); ++i) {
        const QString item = itemText(i);
        if (item.startsWith(typed, Qt::CaseInsensitive))
            return typed + item.mid(typed.size());
    }
    return QString();
}

bool QKComboBoxCell::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        m_cuttingOrDeleting = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete ||
                              key->matches(QKeySequence::Cut) || key->matches(QKeySequence::DeleteStartOfWord) ||
                              key->matches(QKeySequence::DeleteEndOfWord) || key->matches(QKeySequence::DeleteEndOfLine);
    }
    return QComboBox::eventFilter(watched, event);
}

void QKComboBoxCell::textEdited(const QString& text)
{
    const bool deleting = m_cuttingOrDeleting;
    if (!deleting) {
        const QString completed = completedString(text);
        if (!completed.isNull() && completed != text) {
            lineEdit()->setText(completed);
            lineEdit()->setSelection(int(text.size()), int(completed.size() - text.size()));
        }
    }
    const bool wasDeleting = deleting;
    m_cuttingOrDeleting = false;
    if (!m_automaticallyPopsUp)
        return;
    if (m_poppingUp || m_menuVisible) {
        if (m_delegate && m_delegate->comboBoxCellShouldAutomaticallyDismiss(this).value_or(false))
            hidePopup();
        return;
    }
    if (m_delegate && m_delegate->comboBoxCellShouldAutomaticallyPopUp(this) == std::optional<bool>(false))
        return;
    if (!text.isEmpty() && count() > 0 && !wasDeleting)
        QKpopUp();
}

void QKComboBoxCell::QKpopUp()
{
    m_poppingUp = true;
    showPopup();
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
}

void QKComboBoxCell::hidePopup()
{
    if (view() && view()->currentIndex().isValid() && view()->isVisible())
        m_clickedItemIndex = view()->currentIndex().row();
    m_menuVisible = false;
    QComboBox::hidePopup();
    if (m_clickedItemIndex >= 0)
        lineEdit()->selectAll();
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
