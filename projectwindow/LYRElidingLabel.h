#pragma once
// A one-line label that takes the room its bar leaves it: a text too long for it shows shortened in the
// middle, and its tool tip then gives the whole text.
#include <QLabel>

class LYRElidingLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    // Hides QLabel's, so that the tool tip follows the text.
    void setText(const QString& text);
    // The text as it shows at the label's width now.
    QString shownText() const;

    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();
};
