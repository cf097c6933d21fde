#pragma once
// Covers a drawer's content while the drawer's parent window shows a sheet: clicks stop here, and the
// content is shaded as the parent's own content is under its sheet.
#include <QWidget>

class QKDrawerOverlayView : public QWidget {
    Q_OBJECT
public:
    explicit QKDrawerOverlayView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
};
