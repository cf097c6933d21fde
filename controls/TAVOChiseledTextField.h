#pragma once
// A one-line label drawn engraved: a thin shadow one point below the glyphs, with text and shadow
// colours that follow the key state of the label's window. Invisible to accessibility.
#include "controls/TAVOChiseledText.h"

#include <QLabel>
#include <QTextDocument>
#include <QVariant>
#include <memory>

class TAVOChiseledTextField : public QLabel {
    Q_OBJECT
public:
    explicit TAVOChiseledTextField(QWidget* parent = nullptr);
    explicit TAVOChiseledTextField(const QString& text, QWidget* parent = nullptr);
    ~TAVOChiseledTextField() override;

    // Class colours, each class's own; an invalid colour puts the default back. Labels that exist
    // already keep the colours they copied.
    static QColor activeColorOfClass();
    static void setActiveColorOfClass(const QColor& color);
    static QColor shadowActiveColorOfClass();
    static void setShadowActiveColorOfClass(const QColor& color);
    static QColor inactiveColorOfClass();
    static void setInactiveColorOfClass(const QColor& color);
    static QColor shadowInactiveColorOfClass();
    static void setShadowInactiveColorOfClass(const QColor& color);
    static QColor disabledColorOfClass();
    static void setDisabledColorOfClass(const QColor& color);
    static void initColorsOfClass();

    // Instance colours; an invalid colour takes the class's current colour of that name.
    QColor activeColor() const;
    void setActiveColor(const QColor& color);
    QColor shadowActiveColor() const;
    void setShadowActiveColor(const QColor& color);
    QColor inactiveColor() const;
    void setInactiveColor(const QColor& color);
    QColor shadowInactiveColor() const;
    void setShadowInactiveColor(const QColor& color);
    QColor disabledColor() const;
    void setDisabledColor(const QColor& color);

    QSizeF shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(const QSizeF& offset);
    float shadowBlurRadius() const { return m_shadowBlurRadius; }
    void setShadowBlurRadius(float radius);

    bool isActive() const { return m_isActive; }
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
    void setEnabled(bool enabled);

    // Recolours now and answers a copy of the recoloured text.
    std::unique_ptr<QTextDocument> syncTextColorAndShadow();
    // The recolouring that drawing does first, only when something changed.
    void viewWillDraw();
    void textDidEndEditing() { syncTextColorAndShadow(); }
    static bool accessibilityIsIgnored() { return true; }
    // How many times the text was recoloured (for checking that changes are batched).
    int syncCount() const { return m_syncCount; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

public slots:
    void activate();
    void deactivate();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initColors();
    void initShadow();
    void markNeedsSync();
    void viewDidMoveToWindow();
    void rebuildTextIfLabelChanged();
    QColor color(TAVOChiseledText::Slot slot) const;
    void setColor(TAVOChiseledText::Slot slot, const QColor& color);

    TAVOChiseledText::Color m_colors[TAVOChiseledText::SlotCount];
    QSizeF m_shadowOffset{0, -1};
    float m_shadowBlurRadius = 0;
    bool m_isActive = true;
    bool m_needsSync = false;
    int m_syncCount = 0;
    QTextDocument m_text;
    QString m_labelText; // the QLabel text that m_text was last built from
    const QWidget* m_observedWindow = nullptr;
};
