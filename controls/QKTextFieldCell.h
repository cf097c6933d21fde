#pragma once
// The geometry of a text field's cell in the rows of a list: in table mode the text is centred
// vertically (less the baseline adjustment), the editor gets the same rect, a strip of the control
// background is painted under the text while it is edited and the focus ring is a little wider. Outside
// table mode the text is centred only on request, and editing moves by the baseline adjustment.
#include <QRectF>
#include <QtGlobal>

class QPainter;
class QPalette;
class QWidget;

class QKTextFieldCell {
public:
    // 0: table mode when the view lies inside a list; 2: always; anything else: never.
    enum ViewMode : qint64 { ViewModeAutomatic = 0, ViewModeNever = 1, ViewModeTable = 2 };

    qint64 baselineAdjustment() const { return m_baselineAdjustment; }
    void setBaselineAdjustment(qint64 points) { m_baselineAdjustment = points; }
    qint64 viewMode() const { return m_viewMode; }
    void setViewMode(qint64 mode) { m_viewMode = mode; }
    bool centerVertically() const { return m_centerVertically; }
    void setCenterVertically(bool centre) { m_centerVertically = centre; }

    // Whether the cell draws and edits as a table cell in this view (a list among its ancestors, for
    // the automatic mode).
    bool isInTableMode(const QWidget* view) const;

    // The text rect of the bounds: centred for a cell `cellHeight` high in table mode or when asked,
    // else the platform's rect (`platformTitleRect`) as it is. The centred rect keeps the platform's x
    // and width and never reaches below the bounds.
    QRectF titleRectForBounds(const QRectF& bounds, const QRectF& platformTitleRect, double cellHeight, bool tableMode) const;
    // Where the editor goes for a frame: the title rect in table mode, else the frame raised by the
    // baseline adjustment.
    QRectF editingFrame(const QRectF& frame, const QRectF& platformTitleRect, double cellHeight, bool tableMode) const;
    // The focus ring's frame: in table mode grown to x - 1, y - 2, width + 2, height + 3.
    static QRectF focusRingFrame(const QRectF& frame, bool tableMode);
    // While the view is edited in table mode: the strip under the text (the title rect's x and width,
    // from y 0 over the view's whole height) filled with the control background colour.
    void drawEditBackground(QPainter& painter, const QRectF& titleRect, double viewHeight, const QPalette& palette) const;

private:
    qint64 m_baselineAdjustment = 0;
    qint64 m_viewMode = ViewModeAutomatic;
    bool m_centerVertically = false;
};
