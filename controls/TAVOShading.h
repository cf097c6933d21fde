#pragma once
// An axial two-colour shading: paints the current graphics context's clip between the two lines through
// the start and end points at right angles to the axis, each RGBA component blended linearly from the
// start colour to the end colour and clamped to 0...1 (not a number counts as 0). Nothing is painted
// beyond the two ends.
#include <QPointF>
#include <array>
#include <span>

class TAVOShading
{
public:
    TAVOShading() = default;

    // Red, green, blue and alpha.
    void setStartColorComponents(std::span<const double, 4> components);
    void setEndColorComponents(std::span<const double, 4> components);
    // In the current context's user space at drawing time.
    void setStartPoint(const QPointF& point) { m_startPoint = point; }
    void setEndPoint(const QPointF& point) { m_endPoint = point; }

    // Into platform::GraphicsContext::currentContext(); nothing without one, or when the two points
    // coincide or are not finite (the axis has no direction).
    void drawShading() const;

private:
    // The colour at t in [0, 1] along the axis, unclamped.
    std::array<double, 4> evaluate(double t) const;

    std::array<double, 4> m_startColorComponents{0, 0, 0, 0};
    std::array<double, 4> m_endColorComponents{0, 0, 0, 0};
    QPointF m_startPoint{0.5, 0.0};
    QPointF m_endPoint{0.5, 1.0};
};
