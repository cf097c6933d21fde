#pragma once
// The calling thread's current drawing target, the counterpart of a platform graphics context: drawing
// operations that take no target (a shading, a focused bitmap) paint into it. Each thread has its own
// current context and its own stack of saved states; nothing here is shared between threads.
#include <QPainter>
#include <memory>

class QPaintDevice;

namespace platform {

class GraphicsContext
{
public:
    // A context drawing into `device` (not owned; it must outlive the context) in the device's logical
    // units (points), origin at the lower left, y upwards. `flipped` only marks the context for text
    // and image drawing; it never changes the transform. Null when the device cannot be painted on.
    static std::shared_ptr<GraphicsContext> graphicsContextWithPaintDevice(QPaintDevice* device, bool flipped);

    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    QPainter* painter() { return &m_painter; }
    QPaintDevice* device() const { return m_device; }
    bool isFlipped() const { return m_flipped; }
    // The whole drawing area in user space: the device's rectangle, narrowed to the painter's clip.
    QRectF userSpaceBounds() const;
    // Draws the whole image into `rect` of user space standing upright (its top row along the
    // rectangle's maximum y), smoothly scaled, with that compositing and opacity. The painter's own
    // drawImage would stand it on its head in this y-up space.
    void drawImage(const QRectF& rect, const QImage& image,
                   QPainter::CompositionMode mode = QPainter::CompositionMode_SourceOver, qreal opacity = 1.0);

    // Null when the thread has no current context.
    static std::shared_ptr<GraphicsContext> currentContext();
    static void setCurrentContext(std::shared_ptr<GraphicsContext> context);
    // Pushes the current context and its painter's state; restoreGraphicsState pops them and makes that
    // context current again. Calls pair up on one thread; an unpaired restore does nothing.
    static void saveGraphicsState();
    static void restoreGraphicsState();

private:
    GraphicsContext(QPaintDevice* device, bool flipped);

    QPaintDevice* m_device;
    QPainter m_painter;
    bool m_flipped;
};

} // namespace platform
