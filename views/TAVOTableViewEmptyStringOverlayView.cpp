/*
 * Paints a placeholder text in the middle of a table that has no rows. The widget keeps only a
 * pointer to its table and reads the row count and both texts at each paint, so a change needs no
 * more than a repaint. The drawing itself is a free function that works on any painter and area.
 */
#include "views/TAVOTableViewEmptyStringOverlayView.h"

#include "views/TAVOTableView.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

TAVOTableViewEmptyStringOverlayView::TAVOTableViewEmptyStringOverlayView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt fills no background, so the table beneath stays visible around the text.
    setAttribute(Qt::WA_NoSystemBackground);
}

void TAVOTableViewEmptyStringOverlayView::paintEvent(QPaintEvent*)
{
    if (!m_table || m_table->numberOfRows() > 0)
        return;
    QPainter painter(this);
    TAVODrawEmptyListText(painter, rect(), m_table->emptyString(), m_table->emptyAttributedString());
}

void TAVODrawEmptyListText(QPainter& painter, const QRect& area, const QString& plain, const QString& richText)
{
    if (plain.isEmpty() && richText.isEmpty())
        return;
    QTextDocument document;
    // Rich text wins when both texts are set.
    if (!richText.isEmpty()) {
        document.setHtml(richText);
    } else {
        QFont font = QApplication::font();
        font.setPointSizeF(15);
        font.setBold(true);
        document.setDefaultFont(font);
        document.setDefaultTextOption(QTextOption(Qt::AlignHCenter));
        document.setPlainText(plain);
    }
    // The document's default margin would otherwise count in its height and shift the text.
    document.setDocumentMargin(0);
    const double width = area.width() - 20.0;
    if (width <= 0)
        return;
    document.setTextWidth(width);
    const double height = document.size().height();
    if (height > area.height())
        return;
    painter.save();
    // An area 300 wide and 200 high lays the text out 280 wide; if it is 40 high, it starts 10 in
    // and 80 down.
    painter.translate(area.x() + 10, area.y() + (area.height() - height) / 2);
    QAbstractTextDocumentLayout::PaintContext context;
    if (richText.isEmpty())
        context.palette.setColor(QPalette::Text, QColor::fromRgbF(0.5f, 0.5f, 0.5f, 1.0f));
    document.documentLayout()->draw(&painter, context);
    painter.restore();
}
