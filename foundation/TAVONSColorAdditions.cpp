#include "foundation/TAVONSColorAdditions.h"

#include "platform/core/StringValues.h"

#include <QFloat16>
#include <QStringList>
#include <algorithm>
#include <climits>
#include <cmath>

namespace TAVONSColorAdditions {

namespace {

// A part read as the platform's plain number parse reads it (leading white space skipped, trailing text
// ignored, 0 when no number begins it), in single precision.
float leadingFloat(QStringView text) { return float(platform::doubleValue(text)); }

// The largest magnitude that QColor keeps finite in its extended range (a half float). A component
// beyond it would be stored as infinite and written as "inf", which no reader takes back.
constexpr double kLargestComponent = 65504.0;

float finiteComponent(double value)
{
    if (std::isnan(value))
        return 0;
    return float(std::clamp(value, -kLargestComponent, kLargestComponent));
}

QColor colorOfComponents(double red, double green, double blue, double alpha)
{
    // QColor refuses an alpha outside 0...1; the colour components may lie outside (extended range).
    return QColor::fromRgbF(finiteComponent(red), finiteComponent(green), finiteComponent(blue),
                            std::clamp(finiteComponent(alpha), 0.0f, 1.0f));
}

// A component as QColor keeps it: 16 bits in the unit range, a half float in the extended range.
float storedComponent(double value, bool extended)
{
    if (extended)
        return float(qfloat16(float(value)));
    return float(qRound(float(value) * float(USHRT_MAX))) / float(USHRT_MAX);
}

// The decimal of the fewest places, at most five, that a reader stores as the same component, so that
// a colour read from "0.50000" is written "0.50000" again and not as the nearest five-place decimal of
// its 16-bit value (0.50001).
double shortestDecimal(float component, bool extended)
{
    double scale = 1;
    for (int places = 0; places <= 5; ++places, scale *= 10) {
        const double candidate = std::round(double(component) * scale) / scale;
        if (storedComponent(candidate, extended) == component)
            return candidate;
    }
    return component;
}

} // namespace

QColor colorFromCalibratedRGBString(const QString& string)
{
    const QColor opaqueBlack = colorOfComponents(0, 0, 0, 1);
    if (string.isNull())
        return opaqueBlack;
    const QList<QStringView> parts = QStringView(string).split(u',');
    if (parts.size() < 4)
        return opaqueBlack;
    return colorOfComponents(leadingFloat(parts.at(0)), leadingFloat(parts.at(1)), leadingFloat(parts.at(2)),
                             leadingFloat(parts.at(3)));
}

const QColor& almostBlackColor()
{
    static const QColor color = colorOfComponents(0.01, 0.01, 0.01, 1.0);
    return color;
}

QString asCalibratedRGBString(const QColor& color)
{
    float c[4] = {0, 0, 0, 0};
    bool extended = false;
    if (color.isValid()) {
        // Other specs (HSV, CMYK, HSL) are converted; there is one RGB space here, so device and
        // calibrated RGB agree.
        extended = color.spec() == QColor::ExtendedRgb;
        (extended ? color : color.toRgb()).getRgbF(&c[0], &c[1], &c[2], &c[3]);
    }
    // QString::asprintf formats in the C locale: the separator is a period in every locale.
    for (float& component : c)
        component = finiteComponent(component);
    return QString::asprintf("%.5f,%.5f,%.5f,%.5f", shortestDecimal(c[0], extended), shortestDecimal(c[1], extended),
                             shortestDecimal(c[2], extended), shortestDecimal(c[3], extended));
}

} // namespace TAVONSColorAdditions

namespace TAVONSColorAdditions {

namespace {

QColor mixed(const QColor& from, const QColor& to, double t)
{
    return QColor::fromRgbF(float(from.redF() + (to.redF() - from.redF()) * t),
                            float(from.greenF() + (to.greenF() - from.greenF()) * t),
                            float(from.blueF() + (to.blueF() - from.blueF()) * t));
}

} // namespace

QColor opaqueColorOver(const QColor& color, const QColor& background)
{
    QColor under = background.toRgb();
    under.setAlphaF(1.0f);
    return mixed(under, color.toRgb(), color.alphaF());
}

double relativeLuminance(const QColor& color)
{
    const auto linear = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    const QColor c = color.toRgb();
    // Components in 8 bits, as the screen shows them.
    return 0.2126 * linear(c.red() / 255.0) + 0.7152 * linear(c.green() / 255.0) + 0.0722 * linear(c.blue() / 255.0);
}

double contrastRatio(const QColor& a, const QColor& b)
{
    const double la = relativeLuminance(a), lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor colorWithContrast(const QColor& color, const QColor& background, double ratio)
{
    QColor under = background.toRgb();
    under.setAlphaF(1.0f);
    const QColor start = opaqueColorOver(color, under);
    if (contrastRatio(start, under) >= ratio)
        return start;
    const QColor extreme = contrastRatio(Qt::black, under) >= contrastRatio(Qt::white, under) ? QColor(Qt::black) : QColor(Qt::white);
    // The least change that reaches the ratio: contrast grows steadily on the way to the extreme.
    double low = 0, high = 1;
    for (int i = 0; i < 24; ++i) {
        const double middle = (low + high) / 2;
        (contrastRatio(mixed(start, extreme, middle), under) >= ratio ? high : low) = middle;
    }
    // Components are shown in 8 bits: step on until the rounded colour holds the ratio too.
    while (high < 1 && contrastRatio(mixed(start, extreme, high), under) < ratio)
        high = std::min(1.0, high + 1.0 / 255);
    return mixed(start, extreme, high);
}

} // namespace TAVONSColorAdditions
