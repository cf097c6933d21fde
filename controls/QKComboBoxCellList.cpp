// The kit combo box's pop-up list window (its width and place) and its table mode.
#include "controls/QKComboBoxCell.h"

#include <QAbstractItemView>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <cmath>

void QKComboBoxCell::setViewMode(int mode)
{
    m_viewMode = mode;
    syncFieldEditorFrame();
    update();
}

bool QKComboBoxCell::isInTableMode() const
{
    if (m_viewMode == 2)
        return true;
    if (m_viewMode != 0)
        return false;
    for (const QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (qobject_cast<const QAbstractItemView*>(w))
            return true;
    return false;
}

QRect QKComboBoxCell::platformFieldEditorFrame() const
{
    QStyleOptionComboBox option;
    initStyleOption(&option);
    return style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
}

QRect QKComboBoxCell::titleRectForBounds(const QRect& bounds) const
{
    if (!isInTableMode())
        return platformFieldEditorFrame();
    // The height of one line of a plain text cell in the box's font.
    const int lineHeight = fontMetrics().height() + 2;
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect arrow = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    const int x = 2;
    // Never under the arrow, whatever width the style gives it.
    const int width = std::min(rect().width() - 20, arrow.left() - x);
    const int y = bounds.y() + int(std::ceil((bounds.height() - lineHeight) * 0.5));
    const int height = std::min(bounds.y() + bounds.height() - y, lineHeight);
    return QRect(x, y, std::max(width, 0), height);
}

QRect QKComboBoxCell::fieldEditorFrame(const QRect& platformFrame) const
{
    if (!isInTableMode())
        return platformFrame;
    return titleRectForBounds(rect()).adjusted(0, 0, -2, 0);
}

void QKComboBoxCell::syncFieldEditorFrame()
{
    if (QLineEdit* field = lineEdit())
        field->setGeometry(fieldEditorFrame(platformFieldEditorFrame()));
}

bool QKComboBoxCell::event(QEvent* event)
{
    const bool handled = QComboBox::event(event);
    switch (event->type()) {
    // Qt places the text field again on each of these.
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ParentChange:
        syncFieldEditorFrame();
        break;
    default:
        break;
    }
    return handled;
}

void QKComboBoxCell::paintEvent(QPaintEvent* event)
{
    if (!isInTableMode()) {
        QComboBox::paintEvent(event);
        return;
    }
    // In a list the box is flat: the cell's own background under the text, the arrow beside it.
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    option.frame = false;
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    const QRect title = titleRectForBounds(rect());
    painter.fillRect(QRect(title.x(), 0, title.width(), height()), palette().brush(QPalette::Base));
}

void QKComboBoxCell::mousePressEvent(QMouseEvent* event)
{
    // A click beside the text (on the arrow, or in the gap a list cell leaves) opens the list.
    const QPoint position = event->position().toPoint();
    if (event->button() == Qt::LeftButton && rect().contains(position) &&
        !fieldEditorFrame(platformFieldEditorFrame()).contains(position) && !m_menuVisible) {
        showPopup();
        event->accept();
        return;
    }
    QComboBox::mousePressEvent(event);
}

int QKComboBoxCell::dataWidth() const
{
    QStyleOptionViewItem option;
    option.initFrom(view());
    option.font = view()->font();
    option.fontMetrics = QFontMetrics(option.font);
    int widest = 0;
    for (int row = 0; row < count(); ++row) {
        const QModelIndex index = model()->index(row, modelColumn(), rootModelIndex());
        widest = std::max(widest, view()->itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return widest;
}

void QKComboBoxCell::doTableViewMagic()
{
    QWidget* list = view()->window();
    if (m_doingTableViewMagic || list == window() || !list->isVisible())
        return;
    m_doingTableViewMagic = true;
    QRect frame = list->geometry();
    // Everything of the window that is not the rows' viewport: frames, margins, a scroll bar.
    const int chrome = list->width() - view()->viewport()->width();
    const int width = std::max(dataWidth() + chrome, m_initialTableViewWindowWidth);
    frame.setWidth(width);
    if (const QScreen* screen = QGuiApplication::screenAt(frame.topLeft())) {
        const QRect visible = screen->availableGeometry();
        const int excess = frame.x() + width - (visible.x() + visible.width());
        if (excess > 0)
            frame.moveLeft(frame.x() - excess);
    }
    list->setGeometry(frame);
    m_tableViewWindowWidth = list->width();
    m_doingTableViewMagic = false;
}
