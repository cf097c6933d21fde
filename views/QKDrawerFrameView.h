#pragma once
// The visible frame of a drawer: a filled shape whose two outer corners (those away from the parent
// window) are rounded, with a thin border; its colours follow the light or dark palette and whether
// the drawer's window or its parent is the active window. Fills its parent and takes no clicks.
#include "views/QKDrawer.h"

#include <QColor>
#include <QPointer>
#include <QWidget>


class QKDrawerFrameView : public QWidget {
    Q_OBJECT
public:
    // Corner bits, named with the lower corners at the bottom of the view as seen on screen.
    enum Corner : int { LowerLeftCorner = 1, LowerRightCorner = 2, UpperLeftCorner = 4, UpperRightCorner = 8 };

    explicit QKDrawerFrameView(QWidget* parent = nullptr);
    ~QKDrawerFrameView() override;

    // The parent's edge the drawer sits on (0 left, 1 bottom, 2 right, 3 top); its outer corners become
    // the rounded ones. An edge above 3 is kept without changing the corners.
    quint64 edge() const { return m_edge; }
    void setEdge(quint64 edge);
    int maskedCorners() const { return m_maskedCorners; }
    // 11 points with continuous corners from the 10.16 system look on, 4 before.
    double cornerRadius() const { return m_cornerRadius; }

    QKDrawer* drawer() const { return m_drawer; }
    void setDrawer(QKDrawer* drawer) { m_drawer = drawer; }
    // The window whose key changes the frame follows besides its own window's.
    void setDrawerParentWindow(QWidget* window);

    // The colours the frame shows now, and the table they come from.
    QColor backgroundColor() const { return m_backgroundColor; }
    QColor borderColor() const { return m_borderColor; }
    static QColor backgroundColorFor(bool dark, bool key);
    static QColor borderColorFor(bool dark, bool key);
    // Takes the colours for the current palette and key state, and redisplays.
    void viewDidChangeEffectiveAppearance();
    // The outline the frame fills, in the view's coordinates.
    QPainterPath framePath() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool isKey() const;

    quint64 m_edge = 2;
    int m_maskedCorners = 0;
    double m_cornerRadius = 4;
    QPointer<QKDrawer> m_drawer;
    QPointer<QWidget> m_drawerParentWindow;
    QColor m_backgroundColor;
    QColor m_borderColor;
};
