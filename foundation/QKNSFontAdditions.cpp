#include "foundation/QKNSFontAdditions.h"

#include <algorithm>
#include <array>

namespace QKNSFontAdditions {

QFont boldFace(const QFont& font)
{
    if (font.weight() >= QFont::Bold)
        return font;
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    return bold;
}

QFont QKfontWithSize(const QFont& font, double pointSize)
{
    if (font.pointSizeF() == pointSize || pointSize <= 0)
        return font;
    QFont sized = font;
    sized.setPointSizeF(pointSize);
    return sized;
}

QFont::Weight weightForFontManagerWeight(int fontManagerWeight)
{
    static constexpr std::array<QFont::Weight, 16> weights = {
        QFont::Thin,  QFont::Thin,   QFont::ExtraLight, QFont::Light,     QFont::Normal, QFont::Normal,
        QFont::Medium, QFont::Medium, QFont::DemiBold,  QFont::Bold,      QFont::ExtraBold, QFont::Black,
        QFont::Black, QFont::Black,  QFont::Black,      QFont::Black,
    };
    return weights[std::clamp(fontManagerWeight, 0, 15)];
}

QFont fontWithWeight(const QFont& font, int fontManagerWeight)
{
    const QFont::Weight weight = weightForFontManagerWeight(fontManagerWeight);
    if (font.weight() == weight)
        return font;
    QFont weighted = font;
    weighted.setWeight(weight);
    return weighted;
}

} // namespace QKNSFontAdditions
