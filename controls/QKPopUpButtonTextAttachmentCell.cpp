#include "controls/QKPopUpButtonTextAttachmentCell.h"

#include "controls/QKNSBezierPathAdditions.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QFontMetricsF>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>

namespace {

enum Property {
    TitleProperty = QTextFormat::UserProperty + 150,
    FontProperty,
    TagProperty,
    PasteboardStringProperty,
};

QTextEdit* enclosingTextView(QWidget* view)
{
    for (QWidget* w = view; w; w = w->parentWidget())
        if (auto* textView = qobject_cast<QTextEdit*>(w))
            return textView;
    return nullptr;
}

// Lays chips out and draws them for one document. A chip reaches below the baseline, down to its
// descender line rounded to whole points, and its line must hold all of it: the selection is drawn
// clipped to the line, and a chip alone on its line has no text to lend the line a descent. Qt puts
// an object's bottom on the baseline unless it is aligned to the line's bottom, and a bottom-aligned
// object taller than the line grows the line by half the difference above and half below the
// baseline. So the object is aligned to the bottom and made taller than the chip by twice what the
// chip reaches below the text's descender line: next to text in the chip's font, the line's descent
// then ends on the chip's bottom edge, and the chip, drawn at the bottom of its object, keeps its
// title on the text's baseline.
class ChipHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ChipHandler(QObject* parent) : QObject(parent) {}
    void setView(QWidget* view) { m_view = view; }

    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat& format) override
    {
        const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(format);
        if (!cell)
            return {};
        const QSizeF size = cell->cellSize();
        const double below = -cell->cellBaselineOffset().y();
        const double overhang = std::max(0.0, below - QFontMetricsF(cell->font()).descent());
        return QSizeF(size.width(), size.height() + 2 * overhang);
    }

    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int position,
                    const QTextFormat& format) override
    {
        const auto cell = QKPopUpButtonTextAttachmentCell::fromFormat(format);
        if (!cell)
            return;
        const QSizeF size = cell->cellSize();
        cell->drawWithFrame(painter, QRectF(QPointF(rect.left(), rect.bottom() - size.height()), size), m_view, position);
    }

private:
    QPointer<QWidget> m_view;
};

} // namespace

QKPopUpButtonTextAttachmentCell::QKPopUpButtonTextAttachmentCell() : m_font(QApplication::font()) {}

QSizeF QKPopUpButtonTextAttachmentCell::cellSize() const
{
    const QFontMetricsF metrics(m_font);
    const double w = metrics.horizontalAdvance(m_title);
    const double h = metrics.height();
    return QSizeF(w + h + 4, h);
}

QPointF QKPopUpButtonTextAttachmentCell::cellBaselineOffset() const
{
    if (m_title.isEmpty())
        return QPointF(0, 0);
    return QPointF(0, -std::ceil(QFontMetricsF(m_font).descent()));
}

void QKPopUpButtonTextAttachmentCell::writeToPasteboard(QMimeData* data) const
{
    if (data)
        data->setText(m_pasteboardString.value_or(m_title));
}

QColor QKPopUpButtonTextAttachmentCell::selectedTextBackgroundColor(const QPalette& palette)
{
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    const QColor base = palette.color(QPalette::Active, QPalette::Base);
    const double share = 0.35;
    return QColor::fromRgbF(float(highlight.redF() * share + base.redF() * (1 - share)),
                            float(highlight.greenF() * share + base.greenF() * (1 - share)),
                            float(highlight.blueF() * share + base.blueF() * (1 - share)));
}

QColor QKPopUpButtonTextAttachmentCell::outlineColor(const QColor& fill)
{
    const QColor hsv = fill.toHsv();
    return QColor::fromHsvF(hsv.hsvHueF(), hsv.hsvSaturationF(), hsv.valueF() * 0.7f, hsv.alphaF());
}

void QKPopUpButtonTextAttachmentCell::drawWithFrame(QPainter* painter, const QRectF& frame, QWidget* view,
                                                   int characterIndex) const
{
    if (!painter)
        return;
    QTextEdit* textView = enclosingTextView(view);
    bool selected = false;
    if (textView && QGuiApplication::applicationState() == Qt::ApplicationActive && textView->isActiveWindow() &&
        textView->hasFocus()) {
        const QTextCursor cursor = textView->textCursor();
        selected = characterIndex >= cursor.selectionStart() && characterIndex < cursor.selectionEnd();
    }
    // The chip's colours are the window's, whatever the view does with its own selection colours.
    const QPalette palette = view ? view->window()->palette() : QApplication::palette();
    const QColor fill = selected ? palette.color(QPalette::Active, QPalette::Highlight) : selectedTextBackgroundColor(palette);

    // The integral frame, inset so that the one-point outline falls on whole pixels.
    const QRectF integral(std::floor(frame.left()), std::floor(frame.top()),
                          std::ceil(frame.right()) - std::floor(frame.left()),
                          std::ceil(frame.bottom()) - std::floor(frame.top()));
    const QRectF pill = integral.adjusted(2.5, 0.5, -2.5, -0.5);
    const QPainterPath path =
        QKNSBezierPathAdditions::bezierPathWithRoundedRect(pill, float(std::ceil(pill.height() * 0.5)));

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->fillPath(path, fill);
    painter->setPen(QPen(outlineColor(fill), 1.0));
    painter->setBrush(Qt::NoBrush);
    painter->drawPath(path);

    // The title stands on the text's baseline, centred between the rounded ends.
    const QFontMetricsF metrics(m_font);
    const double baseline = frame.top() + frame.height() + cellBaselineOffset().y();
    const double x = frame.left() + (frame.width() - metrics.horizontalAdvance(m_title)) / 2;
    painter->setFont(m_font);
    painter->setPen(selected ? QColor(Qt::white) : palette.color(QPalette::Active, QPalette::Text));
    painter->drawText(QPointF(x, baseline), m_title);
    painter->restore();
}

QTextCharFormat QKPopUpButtonTextAttachmentCell::format() const
{
    QTextCharFormat format;
    format.setObjectType(ObjectType);
    format.setVerticalAlignment(QTextCharFormat::AlignBottom);
    format.setProperty(TitleProperty, m_title);
    format.setProperty(FontProperty, m_font);
    format.setProperty(TagProperty, m_tag);
    if (m_pasteboardString)
        format.setProperty(PasteboardStringProperty, *m_pasteboardString);
    return format;
}

std::optional<QKPopUpButtonTextAttachmentCell> QKPopUpButtonTextAttachmentCell::fromFormat(const QTextFormat& format)
{
    if (format.objectType() != ObjectType)
        return std::nullopt;
    QKPopUpButtonTextAttachmentCell cell;
    cell.m_title = format.stringProperty(TitleProperty);
    const QVariant font = format.property(FontProperty);
    if (font.canConvert<QFont>())
        cell.m_font = font.value<QFont>();
    cell.m_tag = format.property(TagProperty).toLongLong();
    if (format.hasProperty(PasteboardStringProperty))
        cell.m_pasteboardString = format.stringProperty(PasteboardStringProperty);
    return cell;
}

void QKPopUpButtonTextAttachmentCell::insertAtCursor(QTextCursor& cursor) const
{
    if (QTextDocument* document = cursor.document()) {
        if (!document->documentLayout()->handlerForObject(ObjectType))
            registerWithDocument(document, nullptr);
    }
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format());
}

void QKPopUpButtonTextAttachmentCell::registerWithDocument(QTextDocument* document, QWidget* view)
{
    if (!document)
        return;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    if (auto* handler = dynamic_cast<ChipHandler*>(layout->handlerForObject(ObjectType))) {
        handler->setView(view);
        return;
    }
    auto* handler = new ChipHandler(layout);
    handler->setView(view);
    layout->registerHandler(ObjectType, handler);
}

#include "QKPopUpButtonTextAttachmentCell.moc"
