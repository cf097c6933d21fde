// Writes the application icon at the icon theme's sizes, as the theme lays them out:
//   icon_sizes SOURCE FOLDER NAME SIZE...  ->  FOLDER/<SIZE>x<SIZE>/apps/NAME.png
// A size above the source's is refused (an enlarged icon only blurs); a source that is not square is
// centred on a transparent square.
#include <QDir>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fputs("usage: icon_sizes SOURCE FOLDER NAME SIZE...\n", stderr);
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    const QImage image(source);
    if (image.isNull()) {
        std::fprintf(stderr, "icon_sizes: cannot read %s\n", argv[1]);
        return 1;
    }
    const int largest = std::max(image.width(), image.height());
    QImage square(largest, largest, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    {
        QPainter painter(&square);
        painter.drawImage((largest - image.width()) / 2, (largest - image.height()) / 2, image);
    }
    for (int i = 4; i < argc; ++i) {
        const int size = QByteArray(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "icon_sizes: %s is no size\n", argv[i]);
            return 2;
        }
        if (size > largest) {
            std::fprintf(stderr, "icon_sizes: %s holds no %d pixel icon (it is %d pixels)\n", argv[1], size, largest);
            return 1;
        }
        const QString apps = QStringLiteral("%1x%1/apps").arg(size);
        const QImage scaled = square.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_ARGB32);
        if (!folder.mkpath(apps) || !scaled.save(folder.filePath(apps + u'/' + name + QStringLiteral(".png")), "PNG")) {
            std::fprintf(stderr, "icon_sizes: cannot write the %d pixel icon into %s\n", size, argv[2]);
            return 1;
        }
    }
    return 0;
}
