#include "controls/TAVOShading.h"

#include "platform/graphics/GraphicsContext.h"

#include <QLinearGradient>
#include <QPolygonF>
#include <algorithm>
#include <cmath>

namespace {

// Qt blends between gradient stops in premultiplied colour; with stops this close together the blend
// of unpremultiplied components that the shading promises is met to well under one 8-bit step.
constexpr int kGradientIntervals = 64;

// A component not a number counts as 0: QColor would turn it into an integer, which is undefined.
double clamped(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

} // namespace

void TAVOShading::setStartColorComponents(std::span<const double, 4> components)
{
    std::copy(components.begin(), components.end(), m_startColorComponents.begin());
}

void TAVOShading::setEndColorComponents(std::span<const double, 4> components)
{
    std::copy(components.begin(), components.end(), m_endColorComponents.begin());
}

std::array<double, 4> TAVOShading::evaluate(double t) const
{
    std::array<double, 4> out{};
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = m_startColorComponents[i] + (m_endColorComponents[i] - m_startColorComponents[i]) * t;
    return out;
}

void TAVOShading::drawShading() const
{
    const std::shared_ptr<platform::GraphicsContext> context = platform::GraphicsContext::currentContext();
    if (!context)
        return;
    const QPointF axis = m_endPoint - m_startPoint;
    const double length = std::hypot(axis.x(), axis.y());
    if (!(length > 0) || !std::isfinite(length))
        return;

    // The band between the two ends, reaching across the whole drawing area on either side of the axis.
    const QPointF normal(-axis.y() / length, axis.x() / length);
    const QRectF bounds = context->userSpaceBounds();
    if (bounds.isEmpty())
        return;
    double low = 0, high = 0;
    bool first = true;
    for (const QPointF& corner : {bounds.topLeft(), bounds.topRight(), bounds.bottomLeft(), bounds.bottomRight()}) {
        const QPointF offset = corner - m_startPoint;
        const double across = offset.x() * normal.x() + offset.y() * normal.y();
        low = first ? across : std::min(low, across);
        high = first ? across : std::max(high, across);
        first = false;
    }
    const QPolygonF band({m_startPoint + normal * low, m_startPoint + normal * high, m_endPoint + normal * high,
                          m_endPoint + normal * low});

    QLinearGradient gradient(m_startPoint, m_endPoint);
    for (int i = 0; i <= kGradientIntervals; ++i) {
        const double t = double(i) / kGradientIntervals;
        const std::array<double, 4> c = evaluate(t);
        gradient.setColorAt(t, QColor::fromRgbF(float(clamped(c[0])), float(clamped(c[1])), float(clamped(c[2])),
                                                float(clamped(c[3]))));
    }

    QPainter* painter = context->painter();
    painter->save();
    painter->setPen(Qt::NoPen);
    painter->setBrush(gradient);
    painter->drawPolygon(band);
    painter->restore();
}
