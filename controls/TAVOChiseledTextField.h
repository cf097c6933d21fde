#pragma once
// A one-line label drawn engraved: a thin shadow one point below the glyphs, with text and shadow
// colours that follow the key state of the label's window. Invisible to accessibility.
#include "controls/TAVOChiseledText.h"

#include <QLabel>
#include <QTextDocument>
#include <QVariant>
#include <memory>

class TAVOChiseledTextField : public QLabel, public TAVOChiseledText::ChiseledLabel<TAVOChiseledTextField> {
    Q_OBJECT
public:
    Q_INVOKABLE explicit TAVOChiseledTextField(QWidget* parent = nullptr);
    explicit TAVOChiseledTextField(const QString& text, QWidget* parent = nullptr);

    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF& offset);
    float shadowBlurRadius() const { return m_shadowBlurRadius; }
    void setShadowBlurRadius(float radius);

    bool needsSyncTextColorAndShadow() const { return m_needsSync; }

    QColor currentTextColor() const;
    QColor currentShadowColor() const;
    std::optional<TAVOChiseledText::Shadow> currentShadow() const;

    // Values: each marks the text for recolouring before the next drawing.
    void setStringValue(const QString& text);
    QString stringValue() const;
    void setAttributedStringValue(const QTextDocument& text);
    // The styled text as the label holds it (the cell's attributed string value).
    const QTextDocument& attributedStringValue() const;
    void setObjectValue(const QVariant& value);
    void setIntValue(int value);
    void setIntegerValue(qint64 value);
    void setFloatValue(float value);
    void setDoubleValue(double value);

    // Recolours now and answers a copy of the recoloured text.
    std::unique_ptr<QTextDocument> syncTextColorAndShadow();
    // The recolouring that drawing does first, only when something changed.
    void viewWillDraw();
    void textDidEndEditing() { syncTextColorAndShadow(); }
    // How many times the text was recoloured (for checking that changes are batched).
    int syncCount() const { return m_syncCount; }
    void colorsDidChange() { markNeedsSync(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void activate();
    void deactivate();

protected:
    // The text is recoloured for the enabled state (the field's own or an ancestor's).
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void markNeedsSync();
    void rebuildTextIfLabelChanged();

    QSizeF m_shadowOffset{0, -1};
    float m_shadowBlurRadius = 0;
    bool m_needsSync = false;
    int m_syncCount = 0;
    QTextDocument m_text;
    QString m_labelText; // the QLabel text that m_text was last built from
};
