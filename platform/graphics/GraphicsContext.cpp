/*
 * Wraps a QPainter so that drawing uses a y-up space, and tracks a current context for each
 * thread. The factory starts the painter and turns the axis once; drawImage turns it back locally
 * for the image alone. The static save and restore calls work on the thread's stack and on the
 * painter's own stack together, so the two must stay in step.
 */
#include "platform/graphics/GraphicsContext.h"

#include <QPaintDevice>
#include <vector>

namespace platform {

namespace {

// The shared pointer keeps a saved context alive while another one is current.
struct SavedState
{
    std::shared_ptr<GraphicsContext> context;
};

thread_local std::shared_ptr<GraphicsContext> t_current;
thread_local std::vector<SavedState> t_saved;

} // namespace

GraphicsContext::GraphicsContext(QPaintDevice* device, bool flipped)
    : m_device(device)
    , m_flipped(flipped)
{
}

GraphicsContext::~GraphicsContext()
{
    if (m_painter.isActive())
        m_painter.end();
}

std::shared_ptr<GraphicsContext> GraphicsContext::graphicsContextWithPaintDevice(QPaintDevice* device, bool flipped)
{
    if (!device || device->width() <= 0 || device->height() <= 0)
        return nullptr;
    // The constructor is private, so std::make_shared could not reach it.
    std::shared_ptr<GraphicsContext> context(new GraphicsContext(device, flipped));
    if (!context->m_painter.begin(device))
        return nullptr;
    // The painter already works in logical units (the device pixel ratio is applied below it); only
    // the y axis is turned so that user space grows upwards from the lower-left corner.
    const qreal height = device->height() / device->devicePixelRatioF();
    // For a device 200 pixels high with a ratio of 2, height is 100: user y = 0 lands on logical
    // 100, the lower edge, and y = 100 on 0. The translation must come before the scale.
    context->m_painter.translate(0, height);
    context->m_painter.scale(1, -1);
    context->m_painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    return context;
}

QRectF GraphicsContext::userSpaceBounds() const
{
    // The combined transform takes user space to device pixels, the device pixel ratio included.
    const QRectF pixels(0, 0, m_device->width(), m_device->height());
    QRectF bounds = m_painter.combinedTransform().inverted().mapRect(pixels);
    if (m_painter.hasClipping())
        bounds = bounds.intersected(m_painter.clipBoundingRect());
    return bounds;
}

void GraphicsContext::drawImage(const QRectF& rect, const QImage& image, QPainter::CompositionMode mode, qreal opacity)
{
    if (image.isNull() || rect.isEmpty())
        return;
    // Save and restore confine the flip, mode, opacity and hint to this one image.
    m_painter.save();
    // In QRectF, bottom() is the larger y, here the upper edge. For y 20 to 60 the origin moves to
    // 60 and the axis turns downwards, so the first image row lies at 60 and the last ends at 20.
    m_painter.translate(rect.left(), rect.bottom());
    m_painter.scale(1, -1);
    m_painter.setCompositionMode(mode);
    m_painter.setOpacity(opacity);
    m_painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    m_painter.drawImage(QRectF(0, 0, rect.width(), rect.height()), image);
    m_painter.restore();
}

std::shared_ptr<GraphicsContext> GraphicsContext::currentContext() { return t_current; }

void GraphicsContext::setCurrentContext(std::shared_ptr<GraphicsContext> context) { t_current = std::move(context); }

void GraphicsContext::saveGraphicsState()
{
    if (t_current)
        t_current->m_painter.save();
    // Pushed even when no context is current, so that the matching restore has an entry to pop.
    t_saved.push_back(SavedState{t_current});
}

void GraphicsContext::restoreGraphicsState()
{
    if (t_saved.empty())
        return;
    SavedState state = std::move(t_saved.back());
    t_saved.pop_back();
    t_current = std::move(state.context);
    // The painter restored is the one that was saved, whichever context was current in between.
    if (t_current)
        t_current->m_painter.restore();
}

} // namespace platform
