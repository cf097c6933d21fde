/*
 * Builds the text a pop-up button's face shows and paints it, alone or with a knob beside it.
 * shownText decides which source supplies the text and returns a new document, or null for the
 * plain title. Measuring and painting both go through it, so the two agree on the text; on null,
 * cellSize gives no size while drawInterior builds the plain title itself. Documents get a zero
 * margin here, so that sizes and centring count the text alone.
 */
#include "controls/QKPopUpButtonCell.h"

#include "foundation/QKGeometry.h"
#include "controls/QKKitImages.h"
#include "controls/TAVOChiseledText.h"

#include <QAbstractTextDocumentLayout>
#include <QColor>
#include <QFont>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

QKPopUpButtonCell::QKPopUpButtonCell() = default;
QKPopUpButtonCell::~QKPopUpButtonCell() = default;

// The attributed string goes through the setter, which clones it: the unique_ptr cannot be copied,
// and two cells must not share one document.
QKPopUpButtonCell::QKPopUpButtonCell(const QKPopUpButtonCell& other)
    : m_displayString(other.m_displayString), m_displayAttributes(other.m_displayAttributes)
{
    setDisplayAttributedString(other.m_displayAttributedString.get());
}

QKPopUpButtonCell& QKPopUpButtonCell::operator=(const QKPopUpButtonCell& other)
{
    // Assigning a cell to itself would swap its document for a clone and leave pointers from
    // displayAttributedString() dangling.
    if (this != &other) {
        m_displayString = other.m_displayString;
        m_displayAttributes = other.m_displayAttributes;
        setDisplayAttributedString(other.m_displayAttributedString.get());
    }
    return *this;
}

void QKPopUpButtonCell::setDisplayAttributedString(const QTextDocument* string)
{
    // The clone is made before reset() deletes the old document, so the cell's own document may be
    // passed in.
    m_displayAttributedString.reset(string ? string->clone() : nullptr);
    if (m_displayAttributedString)
        m_displayAttributedString->setDocumentMargin(0);
}

bool QKPopUpButtonCell::showsOwnText() const
{
    // An empty string that is not null counts as a text of its own: the face is then blank instead
    // of showing the title.
    return m_displayAttributedString || !m_displayString.isNull() || m_displayAttributes;
}

std::unique_ptr<QTextDocument> QKPopUpButtonCell::shownText(const QString& title, const QFont& font, const QColor& color) const
{
    // The caller gets a clone it owns and may change. Font and colour are ignored here, as the
    // document carries its own formats.
    if (m_displayAttributedString) {
        std::unique_ptr<QTextDocument> text(m_displayAttributedString->clone());
        text->setDocumentMargin(0);
        return text;
    }
    QString string;
    QTextCharFormat attributes;
    if (!m_displayString.isNull()) {
        string = m_displayString;
        // Without attributes of its own, the display string takes those of the title.
        if (m_displayAttributes) {
            attributes = *m_displayAttributes;
        } else {
            attributes.setFont(font);
            attributes.setForeground(color);
        }
    } else if (m_displayAttributes) {
        // A button without a title shows a single space.
        string = title.isNull() ? QStringLiteral(" ") : title;
        attributes = *m_displayAttributes;
    } else {
        return nullptr;
    }
    auto text = std::make_unique<QTextDocument>();
    text->setDocumentMargin(0);
    // Attributes that name neither family nor point size, such as a colour alone, leave the
    // title's font as the default.
    text->setDefaultFont(attributes.hasProperty(QTextFormat::FontFamilies) || attributes.hasProperty(QTextFormat::FontPointSize)
                             ? attributes.font()
                             : font);
    text->setPlainText(string);
    QTextCursor cursor(text.get());
    cursor.select(QTextCursor::Document);
    // Only the local copy is completed with the colour, so the stored attributes still follow
    // whatever colour the next call passes.
    if (!attributes.hasProperty(QTextFormat::ForegroundBrush))
        attributes.setForeground(color);
    cursor.mergeCharFormat(attributes);
    return text;
}

std::optional<QSizeF> QKPopUpButtonCell::cellSize(const QString& title, const QFont& font) const
{
    // The colour has no effect on the size, so any would do.
    const std::unique_ptr<QTextDocument> text = shownText(title, font, Qt::black);
    if (!text)
        return std::nullopt;
    // A text 60 wide and 15 high gives a cell of 82 by 19.
    const QSizeF size(text->idealWidth(), text->documentLayout()->documentSize().height());
    return size + QSizeF(22, 4);
}

void QKPopUpButtonCell::drawInterior(QPainter& painter, const QRectF& titleRect, const QString& title, const QFont& font,
                                     const QColor& color) const
{
    std::unique_ptr<QTextDocument> text = shownText(title, font, color);
    if (!text) {
        // The plain title in the title's own attributes.
        text = std::make_unique<QTextDocument>();
        text->setDocumentMargin(0);
        text->setDefaultFont(font);
        text->setPlainText(title);
        QTextCursor cursor(text.get());
        cursor.select(QTextCursor::Document);
        QTextCharFormat plain;
        plain.setForeground(color);
        cursor.mergeCharFormat(plain);
    }
    const double height = text->documentLayout()->documentSize().height();
    painter.save();
    // Intersecting keeps a clip the caller has set; text wider than the rectangle is cut at its
    // edge.
    painter.setClipRect(titleRect, Qt::IntersectClip);
    // A text 14 high in a rectangle 20 high starts 3 below its top; a taller text gets a negative
    // offset and loses as much above as below.
    TAVOChiseledText::drawEngraved(painter, *text, QPointF(titleRect.left(), titleRect.top() + (titleRect.height() - height) / 2));
    painter.restore();
}

const QImage& QKPopUpButtonCell::knobImage()
{
    static const QImage image = QKKitImageNamed(QStringLiteral("popupknob_small"));
    return image;
}

QRectF QKPopUpButtonCell::knobRect(const QRectF& frame)
{
    // In a frame from 0 to 100 the strip runs from 90 to 100.
    const QRectF strip(frame.right() - kKnobStripWidth, frame.top(), kKnobStripWidth, frame.height());
    const QSizeF size = knobImage().deviceIndependentSize();
    return QKRoundRect(QKCenterRectInRect(QKRectFromSize(size.width(), size.height()), strip));
}

void QKPopUpButtonCell::drawInTable(QPainter& painter, const QRectF& frame, const QString& title, const QFont& font,
                                    const QColor& color) const
{
    // The text comes first, so it shows even when the knob image is missing.
    drawInterior(painter, frame.adjusted(0, 0, -kKnobStripWidth, 0), title, font, color);
    const QImage& knob = knobImage();
    if (knob.isNull())
        return;
    // The knob takes the text's colour, so that it reads on a selected row as the text does.
    QImage tinted = knob;
    {
        // Painting detaches the copy from the shared static image, which keeps its colours.
        // SourceIn keeps the knob's alpha and replaces only its colour. The block ends the painter
        // before the image is drawn.
        QPainter tint(&tinted);
        tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tint.fillRect(QRectF(QPointF(0, 0), tinted.deviceIndependentSize()), color);
    }
    painter.drawImage(knobRect(frame), tinted);
}
