#include "controls/TAVOChiseledText.h"

#include "platform/core/NotificationCenter.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWidget>
#include <memory>
#include <vector>

namespace TAVOChiseledText {

namespace {

struct AssetColor {
    const char* name;
    double lightGrey, lightAlpha, darkGrey, darkAlpha;
};

// The asset catalogue's engraved-text colours. The light values are the classic engraved look; in a dark
// appearance the text is light and the "engraving" a dark line below it.
constexpr AssetColor kAssetColors[] = {
    {"chiseledTextActiveColor", 0.1, 1.0, 0.88, 1.0},
    {"chiseledTextShadowActiveColor", 0.9, 0.8, 0.0, 0.6},
    {"chiseledTextInactiveColor", 0.3, 0.9, 0.62, 0.9},
    {"chiseledTextShadowInactiveColor", 0.9, 0.7, 0.0, 0.4},
    {"chiseledTextDisabledColor", 0.3, 1.0, 0.45, 1.0},
};

QColor grey(double white, double alpha)
{
    return QColor::fromRgbF(float(white), float(white), float(white), float(alpha));
}

} // namespace

QColor assetColorNamed(const QString& name, bool dark)
{
    for (const AssetColor& c : kAssetColors)
        if (name == QLatin1String(c.name))
            return dark ? grey(c.darkGrey, c.darkAlpha) : grey(c.lightGrey, c.lightAlpha);
    return {};
}

Color defaultColor(Slot slot)
{
    // The calibrated greys stand in should the asset catalogue lack a name.
    static const double fallback[SlotCount][2] = {{0.1, 1.0}, {0.9, 0.8}, {0.3, 0.9}, {0.9, 0.7}, {0.3, 1.0}};
    Color color;
    color.fixed = grey(fallback[slot][0], fallback[slot][1]);
    if (assetColorNamed(QLatin1String(kAssetColors[slot].name), false).isValid())
        color.assetName = QLatin1String(kAssetColors[slot].name);
    return color;
}

Color colorOrDefault(const QColor& color, Slot slot)
{
    if (!color.isValid())
        return defaultColor(slot);
    return Color{color, {}};
}

bool isDark(const QWidget* widget)
{
    const QPalette palette = widget ? widget->palette() : QPalette();
    // A window whose ground is a painted picture has no colour of its own in the palette (a texture
    // brush answers black): the application's window colour tells the appearance then.
    if (palette.brush(QPalette::Window).style() == Qt::TexturePattern)
        return QApplication::palette().color(QPalette::Window).lightness() < 128;
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor Color::resolved(const QWidget* widget) const
{
    if (!assetName.isEmpty()) {
        const QColor named = assetColorNamed(assetName, isDark(widget));
        if (named.isValid())
            return named;
    }
    return fixed;
}

Color ClassColors::get(Slot slot)
{
    if (!m_colors[slot])
        m_colors[slot] = defaultColor(slot);
    return *m_colors[slot];
}

void ClassColors::set(Slot slot, const QColor& color) { m_colors[slot] = colorOrDefault(color, slot); }

void ClassColors::reset()
{
    for (int i = 0; i < SlotCount; ++i)
        m_colors[i] = defaultColor(Slot(i));
}

bool isInPopoverWindow(const QWidget* widget)
{
    const QWidget* window = widget ? widget->window() : nullptr;
    return window && QString::fromLatin1(window->metaObject()->className()).contains(u"popover", Qt::CaseInsensitive);
}

void recolor(QTextDocument& text, const QColor& textColor, const std::optional<Shadow>& shadow)
{
    QTextCursor all(&text);
    all.select(QTextCursor::Document);
    QTextCharFormat shadowFormat;
    if (shadow) {
        shadowFormat.setProperty(ShadowColorProperty, shadow->color);
        shadowFormat.setProperty(ShadowOffsetProperty, shadow->offset);
        shadowFormat.setProperty(ShadowBlurRadiusProperty, double(shadow->blurRadius));
    }
    // Walk the runs: links keep their colour, every other run loses its colour and takes the text colour.
    struct Run {
        int start, end;
        bool link;
    };
    std::vector<Run> runs;
    for (QTextBlock block = text.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            runs.push_back({fragment.position(), fragment.position() + fragment.length(),
                            fragment.charFormat().isAnchor() && !fragment.charFormat().anchorHref().isEmpty()});
        }
    }
    for (const Run& run : runs) {
        QTextCursor cursor(&text);
        cursor.setPosition(run.start);
        cursor.setPosition(run.end, QTextCursor::KeepAnchor);
        QTextCharFormat format = cursor.charFormat();
        format.clearProperty(ShadowColorProperty);
        format.clearProperty(ShadowOffsetProperty);
        format.clearProperty(ShadowBlurRadiusProperty);
        if (!run.link)
            format.setForeground(textColor);
        if (shadow)
            format.merge(shadowFormat);
        cursor.setCharFormat(format);
    }
}

void drawEngraved(QPainter& painter, const QTextDocument& text, const QPointF& origin)
{
    painter.save();
    // The shadow pass: a copy whose every run is drawn in its shadow colour, or not at all.
    std::unique_ptr<QTextDocument> shadowText(text.clone());
    QSizeF offset;
    bool anyShadow = false;
    for (QTextBlock block = shadowText->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QTextCharFormat format = fragment.charFormat();
            const QColor color = format.property(ShadowColorProperty).value<QColor>();
            if (color.isValid() && !anyShadow) {
                anyShadow = true;
                offset = format.property(ShadowOffsetProperty).toSizeF();
            }
            QTextCursor cursor(shadowText.get());
            cursor.setPosition(fragment.position());
            cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            QTextCharFormat recoloured;
            recoloured.setForeground(color.isValid() ? color : QColor(Qt::transparent));
            recoloured.setUnderlineStyle(format.underlineStyle());
            cursor.mergeCharFormat(recoloured);
        }
    }
    QAbstractTextDocumentLayout::PaintContext context;
    if (anyShadow) {
        painter.save();
        // The offset is measured y upwards; widgets count y downwards.
        painter.translate(origin + QPointF(offset.width(), -offset.height()));
        shadowText->documentLayout()->draw(&painter, context);
        painter.restore();
    }
    painter.translate(origin);
    text.documentLayout()->draw(&painter, context);
    painter.restore();
}

const QWidget* observeWindowOfLabel(QWidget* label, const void* owner, std::function<void()> deactivate)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    center.removeObserver(owner);
    QWidget* win = label->window();
    // A label that is its own, hidden window has no window yet.
    if ((win == label && !label->isVisible()) || isInPopoverWindow(label))
        return nullptr;
    center.addObserver(owner, QStringLiteral("NSWindowWillBeginSheetNotification"), win,
                       [deactivate](const platform::Notification&) { deactivate(); });
    return win;
}

void stopObserving(const void* owner) { platform::NotificationCenter::defaultCenter().removeObserver(owner); }

} // namespace TAVOChiseledText
