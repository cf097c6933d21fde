/*
 * Builds a row of checkable buttons whose ids in an exclusive button group are their indexes, and
 * keeps the selected one in m_current. Clicks and setCurrentIndex both store the new index before
 * markSelected() and the signal, so receivers already read the new value.
 */
#include "projectwindow/LYRPageSegmentedControl.h"

#include <QHBoxLayout>
#include <QPushButton>

LYRPageSegmentedControl::LYRPageSegmentedControl(QWidget* parent) : QWidget(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group.setExclusive(true);
    connect(&m_group, &QButtonGroup::idClicked, this, [this](int id) {
        // The group also reports a click on the segment already selected; that one is dropped.
        if (id != m_current) {
            m_current = id;
            markSelected();
            emit currentChanged(id);
        }
    });
}

int LYRPageSegmentedControl::addTab(const QString& title)
{
    auto* button = new QPushButton(title, this);
    button->setCheckable(true);
    button->setMinimumWidth(96);
    button->setFocusPolicy(Qt::TabFocus);
    // Taken before the button joins the group, so ids run 0, 1, 2 in order of adding.
    const int index = count();
    m_group.addButton(button, index);
    layout()->addWidget(button);
    // The first segment is selected at once, which emits currentChanged(0) before the caller can
    // have given it a tag.
    if (m_current < 0)
        setCurrentIndex(index);
    return index;
}

void LYRPageSegmentedControl::setTabData(int index, const QVariant& tag)
{
    if (QAbstractButton* button = m_group.button(index))
        button->setProperty("tag", tag);
}

QVariant LYRPageSegmentedControl::tabData(int index) const
{
    QAbstractButton* button = m_group.button(index);
    return button ? button->property("tag") : QVariant();
}

QRect LYRPageSegmentedControl::tabRect(int index) const
{
    QAbstractButton* button = m_group.button(index);
    return button ? button->geometry() : QRect();
}

void LYRPageSegmentedControl::setCurrentIndex(int index)
{
    QAbstractButton* button = m_group.button(index);
    if (!button)
        return;
    button->setChecked(true);
    if (index != m_current) {
        m_current = index;
        markSelected();
        emit currentChanged(index);
    }
}

void LYRPageSegmentedControl::markSelected()
{
    // The selected segment's title in bold, so it reads in every palette.
    for (QAbstractButton* button : m_group.buttons()) {
        QFont font = button->font();
        font.setBold(m_group.id(button) == m_current);
        button->setFont(font);
    }
}
