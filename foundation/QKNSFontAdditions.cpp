/*
 * Derives fonts of another size or weight from a given one, working on copies so that the caller's
 * font stays as it is. Numeric weights pass through weightForFontManagerWeight, while the step
 * functions share stepWeight, which first asks the font database for a real face of the family and
 * then falls back on Qt's named weights. When there is nothing to change, the font itself comes
 * back.
 */
#include "foundation/QKNSFontAdditions.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextLayout>
#include <algorithm>
#include <array>
#include <optional>

namespace QKNSFontAdditions {

QFont boldFace(const QFont& font)
{
    // Heavier faces such as Black pass through here and are not brought down to Bold.
    if (font.weight() >= QFont::Bold)
        return font;
    QFont bold = font;
    bold.setWeight(QFont::Bold);
    return bold;
}

QFont QKfontWithSize(const QFont& font, double pointSize)
{
    // A font sized in pixels reports a point size of -1, so a positive size never matches it and
    // the copy switches to points.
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
    // The clamp keeps the index inside the 16 entries: -3 gives Thin and 20 gives Black.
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

namespace {

// Must stay in ascending order, because stepWeight takes the first match from either end as the
// nearest.
constexpr std::array<QFont::Weight, 9> kWeightLadder = {
    QFont::Thin,     QFont::ExtraLight, QFont::Light,     QFont::Normal, QFont::Medium,
    QFont::DemiBold, QFont::Bold,       QFont::ExtraBold, QFont::Black,
};

// The weight of the family's face nearest to `weight` in the direction (+1 heavier, -1 lighter), among
// the faces of the same slant; nothing when the family has none that way.
std::optional<int> nearestFaceWeight(const QFont& font, int direction)
{
    std::optional<int> best;
    const QString family = font.family();
    for (const QString& style : QFontDatabase::styles(family)) {
        if (QFontDatabase::italic(family, style) != font.italic())
            continue;
        const int weight = QFontDatabase::weight(family, style);
        // Multiplying by the direction lets one test serve both ways. From 400 with faces 300, 500
        // and 700, +1 leaves 500 and 700, and -1 leaves 300. A weight of 0 or less is no usable
        // answer from the database.
        if (weight <= 0 || (weight - font.weight()) * direction <= 0)
            continue;
        // Keeps the candidate closer to the font: 500 replaces 700 going up, whatever order the
        // styles come in.
        if (!best || (weight - *best) * direction < 0)
            best = weight;
    }
    return best;
}

QFont stepWeight(const QFont& font, int direction)
{
    std::optional<int> weight = nearestFaceWeight(font, direction);
    // A font at 450 in a family with no suitable face goes to 500 upwards, scanning from the light
    // end, or to 400 downwards, scanning from the heavy end.
    if (!weight) {
        if (direction > 0) {
            const auto next = std::find_if(kWeightLadder.begin(), kWeightLadder.end(),
                                           [&](QFont::Weight w) { return w > font.weight(); });
            if (next != kWeightLadder.end())
                weight = *next;
        } else {
            const auto next = std::find_if(kWeightLadder.rbegin(), kWeightLadder.rend(),
                                           [&](QFont::Weight w) { return w < font.weight(); });
            if (next != kWeightLadder.rend())
                weight = *next;
        }
    }
    if (!weight)
        return font;
    QFont stepped = font;
    stepped.setWeight(QFont::Weight(*weight));
    return stepped;
}

} // namespace

QFont boldUserFontOfSize(double pointSize)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    return boldFace(font);
}

QFont increaseWeight(const QFont& font) { return stepWeight(font, +1); }

QFont decreaseWeight(const QFont& font) { return stepWeight(font, -1); }

QFont fontWithSize(const QFont& font, double pointSize, int fontManagerWeight)
{
    const QFont::Weight weight = weightForFontManagerWeight(fontManagerWeight);
    if (font.weight() == weight)
        return QKfontWithSize(font, pointSize);
    QFont changed = QKfontWithSize(font, pointSize);
    changed.setWeight(weight);
    return changed;
}

double adjustedUnderlinePosition(const QFont& font)
{
    QTextLayout layout(QStringLiteral("x"), font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    const QFontMetricsF metrics(font);
    // Without a valid line the font's own ascent is used, which makes the correction 0. With an
    // underline position of 1.5, a font ascent of 12 and a line ascent of 13, the result is 2.5.
    const double baselineOffset = line.isValid() ? line.ascent() : metrics.ascent();
    return metrics.underlinePos() + (baselineOffset - metrics.ascent());
}

} // namespace QKNSFontAdditions
