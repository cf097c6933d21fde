#pragma once
// A pop-up button drawn as a line of engraved bold text followed by a small down arrow, without a bezel.
// The pointer over it (or the keyboard focus) shows a pill behind the text; while its menu is open the
// pill takes its pressed colours. It sizes itself to its title, keeping its right edge by default. Its
// menu, selection and keys come from TAVOPopUpButton. While its own enabled state is off it stays a live
// widget that passes clicks to the view beneath it and never takes the focus.
#include "controls/TAVOPopUpButton.h"

#include <QColor>
#include <QRectF>
#include <memory>

class TAVOChiseledTextField;

class TAVOChiseledTextPopUpButton : public TAVOPopUpButton {
    Q_OBJECT
public:
    explicit TAVOChiseledTextPopUpButton(QWidget* parent = nullptr);
    ~TAVOChiseledTextPopUpButton() override;

    // --- Class colours ------------------------------------------------------------------------------
    // The engraved-text colours are the engraved labels' own.
    static QColor activeColor();
    static QColor shadowActiveColor();
    static QColor inactiveColor();
    static QColor shadowInactiveColor();
    static QColor disabledColor();
    // The title over the pill: white, with a near-black shadow.
    static QColor highlightColor();
    static QColor shadowHighlightColor();
    // The pill's fill and outline under the pointer, and while pressed. An invalid colour sets the
    // default (an asset colour that follows the appearance).
    static void setBodyColor(const QColor& color);
    static QColor bodyColor();
    static void setStrokeColor(const QColor& color);
    static QColor strokeColor();
    static void setInteractiveBodyColor(const QColor& color);
    static QColor interactiveBodyColor();
    static void setInteractiveStrokeColor(const QColor& color);
    static QColor interactiveStrokeColor();

    // --- Title and size -----------------------------------------------------------------------------
    // Lays the button out around the title: width = title width + height + arrow width − 4; the height
    // is the title's + 6 with sizeHeightToFit, else unchanged; with anchor bit 0 the right edge stays.
    void setTitle(const QString& title) override;
    QString title() const override;
    void setFont(const QFont& font);
    void setSizeHeightToFit(bool fits) { m_sizeHeightToFit = fits; }
    bool sizeHeightToFit() const { return m_sizeHeightToFit; }
    void setFrameAnchorMask(qint32 mask) { m_frameAnchorMask = mask; }
    qint32 frameAnchorMask() const { return m_frameAnchorMask; }
    // (0, 0) and the size the title gave.
    QRectF calculatedFrame() const { return m_calculatedFrame; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // --- State --------------------------------------------------------------------------------------
    // The button's own enabled state; the widget itself stays enabled.
    void setEnabled(bool enabled);
    bool isButtonEnabled() const { return m_enabled; }
    bool mouseIsOver() const { return m_mouseIsOver; }
    bool mouseIsDown() const { return m_mouseIsDown; }
    bool isFirstResponder() const { return m_isFirstResponder; }
    // Follow the window's key state.
    void activate();
    void deactivate();

    // Which of the three drawings the next paint makes.
    enum class Drawing { Idle, MouseOver, MouseDown };
    Drawing currentDrawing() const;
    TAVOChiseledTextField* titleField() const { return m_titleField.get(); }
    // Where the title and the arrow go in a face of that height (y-down, the widget's coordinates).
    QPointF titleOrigin() const;
    QRectF arrowRect() const;
    static QImage arrowImage();

protected:
    void drawButton(QPainter& painter) override;
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void drawIdle(QPainter& painter);
    void drawMouseOver(QPainter& painter, bool pressed);
    void drawTitle(QPainter& painter);
    void drawPill(QPainter& painter, const QColor& body, const QColor& stroke);
    void mouseEntered();
    void mouseExited();
    bool windowIsKey() const;

    std::unique_ptr<TAVOChiseledTextField> m_titleField;
    bool m_mouseIsDown = false;
    bool m_mouseIsOver = false;
    qint32 m_frameAnchorMask = 1;
    bool m_sizeHeightToFit = false;
    bool m_isFirstResponder = false;
    bool m_enabled = true;
    bool m_settingUp = true;
    QRectF m_calculatedFrame;
};
