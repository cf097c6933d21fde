/*
 * Looks a glyph up in a cache shared by all callers and, on a miss, decodes it from the bundle's
 * PNG.
 */
#include "controls/QKKitImages.h"

#include "platform/core/Bundle.h"

#include <QHash>

QImage QKKitImageNamed(const QString& name)
{
    static QHash<QString, QImage> images;
    const auto found = images.constFind(name);
    if (found != images.constEnd())
        return *found;
    QImage image = QImage::fromData(platform::Bundle::main().dataForResource(name, QStringLiteral("png"), QStringLiteral("images")));
    if (!image.isNull()) {
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(2.0);
    }
    // A null image is stored too, so a missing name is looked for only once.
    images.insert(name, image);
    return image;
}
