#pragma once
// A splitter with a settable divider thickness (7 by default), an optional divider colour of its own,
// signals at the start and end of a divider drag by the user (never for a resize of the window), and a
// window that moves with a drag on the split view or on its divider, except within 2 pixels of the
// divider's middle, where the drag moves the divider.
#include <QColor>
#include <QSplitter>
#include <optional>

class QKSplitView : public QSplitter {
    Q_OBJECT
    Q_PROPERTY(double dividerThickness READ dividerThickness WRITE setDividerThickness)
    Q_PROPERTY(QColor dividerColor READ dividerColor WRITE setDividerColor)
public:
    explicit QKSplitView(QWidget* parent = nullptr);
    explicit QKSplitView(Qt::Orientation orientation, QWidget* parent = nullptr);

    double dividerThickness() const { return m_dividerThickness; }
    // Lays the panes out again with dividers of the new thickness.
    void setDividerThickness(double thickness);
    // The colour of its own when set, otherwise the colour of the style's dividers.
    QColor dividerColor() const;
    // An invalid colour goes back to the style's dividers.
    void setDividerColor(const QColor& color);

    // The middle of the shown divider nearest to the position, along the splitter's axis in its own
    // coordinates; none when no divider is shown.
    std::optional<double> splitPosition(double near) const;
    // True for a press (in the split view's coordinates) that moves the window: more than 2 pixels
    // from the split position along the axis.
    bool mouseDownCanMoveWindow(const QPoint& position) const;

    // True while the user presses a divider, and while that press has moved it.
    bool mouseIsDown() const { return m_mouseIsDown; }
    bool userMovingDivider() const { return m_userMovingDivider; }

signals:
    void splitViewWillStartMovingDivider(QKSplitView* splitView);
    void splitViewDidStopMovingDivider(QKSplitView* splitView);

protected:
    QSplitterHandle* createHandle() override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    friend class QKSplitViewHandle;
    void dividerPressed();
    void dividerReleased();
    void dividerMoved();
    // Starts moving the window for a press; false when the window cannot move.
    bool beginWindowDrag(QMouseEvent* event);
    void continueWindowDrag(QMouseEvent* event);
    bool windowCanMove() const;

    double m_dividerThickness = 7.0;
    QColor m_dividerColor;
    bool m_mouseIsDown = false;
    bool m_userMovingDivider = false;
    // A window drag that the program moves itself (where the window system does not take it over).
    std::optional<QPoint> m_dragPressGlobal;
    QPoint m_dragWindowOrigin;
};
