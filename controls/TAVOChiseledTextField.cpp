/*
 * Keeps a QTextDocument beside the QLabel text and paints that document engraved. Setters change
 * the label and raise a flag; painting rebuilds the document if the label's text differs,
 * recolours it if the flag is up, then draws it. Activating and deactivating recolour at once
 * instead. The document, the flag and the label text last built from are shared state, so a change
 * of colour or text has to end in markNeedsSync() or syncTextColorAndShadow().
 */
#include "controls/TAVOChiseledTextField.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextOption>

using namespace TAVOChiseledText;

TAVOChiseledTextField::TAVOChiseledTextField(QWidget* parent) : TAVOChiseledTextField(QString(), parent) {}

TAVOChiseledTextField::TAVOChiseledTextField(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    m_text.setDocumentMargin(0);
    rebuildTextIfLabelChanged();
    activate();
}

void TAVOChiseledTextField::setShadowOffset(const QSizeF& offset)
{
    m_shadowOffset = offset;
    markNeedsSync();
}

void TAVOChiseledTextField::setShadowBlurRadius(float radius)
{
    m_shadowBlurRadius = radius;
    markNeedsSync();
}

QColor TAVOChiseledTextField::currentTextColor() const
{
    if (!isEnabled())
        return disabledColor();
    return m_isActive ? activeColor() : inactiveColor();
}

QColor TAVOChiseledTextField::currentShadowColor() const
{
    return m_isActive ? shadowActiveColor() : shadowInactiveColor();
}

// A disabled field has no shadow at all, so recolor() is given an empty optional.
std::optional<TAVOChiseledText::Shadow> TAVOChiseledTextField::currentShadow() const
{
    if (!isEnabled())
        return std::nullopt;
    return TAVOChiseledText::Shadow{currentShadowColor(), m_shadowOffset, m_shadowBlurRadius};
}

void TAVOChiseledTextField::markNeedsSync()
{
    m_needsSync = true;
    update();
}

void TAVOChiseledTextField::setStringValue(const QString& text)
{
    setTextFormat(Qt::PlainText);
    setText(text);
    markNeedsSync();
}

QString TAVOChiseledTextField::stringValue() const { return m_text.toPlainText(); }

void TAVOChiseledTextField::setAttributedStringValue(const QTextDocument& text)
{
    // The label's own text follows, so that its size hint measures the same content.
    m_labelText = text.toHtml();
    // m_labelText already equals the label's new text, so the next rebuild finds nothing to do and
    // the HTML isn't parsed again.
    setTextFormat(Qt::RichText);
    setText(m_labelText);
    m_text.setHtml(m_labelText);
    markNeedsSync();
}

const QTextDocument& TAVOChiseledTextField::attributedStringValue() const { return m_text; }

void TAVOChiseledTextField::setObjectValue(const QVariant& value)
{
    // A value that can't become a string empties the label. The number setters pass through here,
    // so setIntValue(42) shows "42".
    setStringValue(value.canConvert<QString>() ? value.toString() : QString());
}

void TAVOChiseledTextField::setIntValue(int value) { setObjectValue(value); }
void TAVOChiseledTextField::setIntegerValue(qint64 value) { setObjectValue(value); }
void TAVOChiseledTextField::setFloatValue(float value) { setObjectValue(value); }
void TAVOChiseledTextField::setDoubleValue(double value) { setObjectValue(value); }

void TAVOChiseledTextField::changeEvent(QEvent* event)
{
    QLabel::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        markNeedsSync();
}

void TAVOChiseledTextField::rebuildTextIfLabelChanged()
{
    // Equal label text isn't enough to skip the work: label and document must also agree on being
    // empty.
    if (text() == m_labelText && !m_text.isEmpty() == !text().isEmpty())
        return;
    m_labelText = text();
    QFont f = font();
    f.setStyleStrategy(QFont::NoSubpixelAntialias);
    m_text.setDefaultFont(f);
    const bool rich = textFormat() == Qt::RichText || (textFormat() == Qt::AutoText && Qt::mightBeRichText(m_labelText));
    if (rich)
        m_text.setHtml(m_labelText);
    else
        m_text.setPlainText(m_labelText);
    m_needsSync = true;
}

std::unique_ptr<QTextDocument> TAVOChiseledTextField::syncTextColorAndShadow()
{
    // The rebuild has to come first, because it replaces the document's contents and would wipe
    // out the new colours.
    rebuildTextIfLabelChanged();
    recolor(m_text, currentTextColor(), currentShadow());
    ++m_syncCount;
    update();
    return std::unique_ptr<QTextDocument>(m_text.clone());
}

void TAVOChiseledTextField::viewWillDraw()
{
    rebuildTextIfLabelChanged();
    if (m_needsSync) {
        syncTextColorAndShadow();
        // The sync asks for one more paint; that paint finds the flag down and doesn't recolour
        // again, so repainting comes to rest.
        m_needsSync = false;
    }
}

void TAVOChiseledTextField::activate()
{
    m_isActive = true;
    syncTextColorAndShadow();
}

void TAVOChiseledTextField::deactivate()
{
    m_isActive = false;
    syncTextColorAndShadow();
}

bool TAVOChiseledTextField::event(QEvent* e)
{
    followWindowEvent(e);
    switch (e->type()) {
    case QEvent::EnabledChange:
        markNeedsSync();
        break;
    case QEvent::PaletteChange:
    case QEvent::FontChange:
        // Forgetting the text makes the next rebuild run although the label's text is unchanged,
        // and the rebuild is what gives the document the new font().
        m_labelText.clear();
        m_text.clear();
        markNeedsSync();
        break;
    default:
        break;
    }
    return QLabel::event(e);
}

QSize TAVOChiseledTextField::sizeHint() const
{
    // One point more for the shadow below the glyphs.
    return QLabel::sizeHint() + QSize(0, 1);
}

QSize TAVOChiseledTextField::minimumSizeHint() const { return QLabel::minimumSizeHint() + QSize(0, 1); }

void TAVOChiseledTextField::paintEvent(QPaintEvent* event)
{
    viewWillDraw();
    // QFrame's painting, not QLabel's, which would draw the label's plain text beneath the
    // engraved one.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    QTextOption option = m_text.defaultTextOption();
    option.setAlignment(alignment() & Qt::AlignHorizontal_Mask);
    option.setWrapMode(wordWrap() ? QTextOption::WordWrap : QTextOption::NoWrap);
    m_text.setDefaultTextOption(option);
    m_text.setTextWidth(area.width());
    const double height = m_text.size().height();
    // One point stays free for the shadow. An area 20 high with text 14 high gives (20 - 14 - 1) /
    // 2 = 2.5 when centred, floored to 2 at the drawing.
    double y = area.top();
    if (alignment() & Qt::AlignVCenter)
        y += (area.height() - height - 1) / 2;
    else if (alignment() & Qt::AlignBottom)
        y += area.height() - height - 1;
    painter.setClipRect(rect());
    drawEngraved(painter, m_text, QPointF(area.left(), std::floor(y)));
}
