#pragma once
// Reading bitmaps drawn in a y-up user space.
#include <QColor>
#include <QImage>
#include <array>
#include <cmath>
#include <ostream>

// The pixel that covers the point (x, y) of a bitmap's user space: points, origin at the lower left.
inline QColor pixelAtPoint(const QImage& bitmap, double x, double y)
{
    const double ratio = bitmap.devicePixelRatio();
    const int column = int(std::floor(x * ratio));
    const int row = bitmap.height() - 1 - int(std::floor(y * ratio));
    return bitmap.pixelColor(column, row);
}

// 8-bit red, green, blue and alpha, unpremultiplied.
inline std::array<int, 4> rgba8(const QColor& color)
{
    return {color.red(), color.green(), color.blue(), color.alpha()};
}

inline std::array<int, 4> rgba8(const std::array<double, 4>& components)
{
    std::array<int, 4> out{};
    for (size_t i = 0; i < 4; ++i)
        out[i] = int(std::lround(components[i] * 255));
    return out;
}

// Each component within `tolerance` 8-bit steps.
inline bool nearRgba(const std::array<int, 4>& a, const std::array<int, 4>& b, int tolerance)
{
    for (size_t i = 0; i < 4; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

inline std::ostream& operator<<(std::ostream& os, const std::array<int, 4>& c)
{
    return os << '(' << c[0] << ", " << c[1] << ", " << c[2] << ", " << c[3] << ')';
}
