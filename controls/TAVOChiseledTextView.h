#pragma once
// A multi-line, non-editable label drawn engraved (see TAVOChiseledTextField); it always shows its text
// from the start unless scrolling is switched on. Invisible to accessibility.
#include "controls/TAVOChiseledText.h"

#include <QTextEdit>
#include <QVariant>
#include <memory>

class TAVOChiseledTextView : public QTextEdit, public TAVOChiseledText::ChiseledLabel<TAVOChiseledTextView> {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAVOChiseledTextView(QWidget* parent = nullptr);

    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF& offset) { m_shadowOffset = offset; }
    float shadowBlurRadius() const { return m_shadowBlurRadius; }
    void setShadowBlurRadius(float radius) { m_shadowBlurRadius = radius; }
    bool scrollingEnabled() const { return m_scrollingEnabled; }
    void setScrollingEnabled(bool enabled);

    QColor currentTextColor() const;
    QColor currentShadowColor() const;
    TAVOChiseledText::Shadow currentShadow() const;

    // Each replaces the whole text and recolours at once.
    void setAttributedStringValue(const QTextDocument& text);
    void setStringValue(const QString& text);
    // A value that converts to text, else the empty text; the attributes of the first character stay.
    void setObjectValue(const QVariant& value);
    void setIntValue(int value) { setObjectValue(value); }
    void setIntegerValue(qint64 value) { setObjectValue(value); }
    void setFloatValue(float value) { setObjectValue(value); }
    void setDoubleValue(double value) { setObjectValue(value); }

    std::unique_ptr<QTextDocument> syncTextColorAndShadow();
    void textDidEndEditing() { syncTextColorAndShadow(); }
    // The visible rectangle to use for a proposed one: at the origin unless scrolling is on.
    QRectF adjustScroll(const QRectF& proposed) const;
    // Sets the height to that of the text laid out at the current width.
    void sizeToFit();
    // Instance colours take effect at the next recolouring.
    void colorsDidChange() {}

public slots:
    void activate();
    void deactivate();

protected:
    // The text is recoloured for the enabled state (the view's own or an ancestor's).
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    QSizeF m_shadowOffset{0, -1};
    float m_shadowBlurRadius = 0;
    bool m_scrollingEnabled = false;
};
