#pragma once
// The header cell of every column of the house table and outline views. It draws no bezel: only the
// title in the 11-point system font (emphasised for the sorted and the pressed column), a translucent
// pressed look with a line at each edge, a short separator at its right edge, and the sort indicator
// with the title shortened to end before it. Title, alignment and image come from the model's header
// data of the cell's column.
#include <QFont>
#include <QRect>

class QPainter;
class TAVONSTableHeaderView;

class TAVOTableHeaderCell {
public:
    // The title font; `header` may be null (measuring outside drawing): the plain 11-point font.
    QFont font(const TAVONSTableHeaderView* header) const;
    void drawWithFrame(QPainter& painter, const QRect& frame, const TAVONSTableHeaderView* header) const;
    void drawInteriorWithFrame(QPainter& painter, QRect frame, const TAVONSTableHeaderView* header) const;
    // The height of the probe text at the last interior drawing.
    double fontHeight() const { return m_fontHeight; }

private:
    mutable double m_fontHeight = 0;
};
