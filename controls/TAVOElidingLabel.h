#pragma once
// A one-line label that takes the room its bar leaves it: a text too long for it shows shortened in the
// middle, and its tool tip then gives the whole text. It draws as a QLabel does, frame, margin and
// indent included, and follows its text however it was set (QLabel::setText is not virtual): the
// shortening and the tool tip are worked out from the text at each drawing, resize and tool-tip request.
#include <QLabel>

class TAVOElidingLabel : public QLabel {
    Q_OBJECT
public:
    explicit TAVOElidingLabel(QWidget* parent = nullptr, Qt::WindowFlags flags = {});
    explicit TAVOElidingLabel(const QString& text, QWidget* parent = nullptr, Qt::WindowFlags flags = {});

    // The text as it shows at the label's width now.
    QString shownText() const;
    // Where the text is drawn: the contents less the margin and the indent, as QLabel lays out a text.
    QRect textRect() const;

    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void updateToolTip();

    // The tool tip the label gave itself, the whole text.
    QString m_ownToolTip;
};
