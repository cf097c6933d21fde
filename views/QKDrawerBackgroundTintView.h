#pragma once
// Darkens what lies beneath it (black at alpha 0.67) while the palette is dark; clear in a light one.
// Fills its parent and takes no clicks.
#include <QWidget>

class QKDrawerBackgroundTintView : public QWidget {
    Q_OBJECT
public:
    explicit QKDrawerBackgroundTintView(QWidget* parent = nullptr);

    // The tint shown now; fully transparent when there is none.
    QColor tintColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
};
