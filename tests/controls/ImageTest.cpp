/*
 * Checks two conversions of an image: into a premultiplied bitmap of an asked pixel size, and into
 * a pixel buffer with one pixel per point. A red-over-blue picture goes through each, and its
 * corner pixels reveal a wrong size or a flip. In both case tables an empty expected size means
 * that the result must be null, and the test stops there. Separate tests cover null and
 * transparent input, fractional sizes and a worker thread.
 */
#include "controls/QKNSImageAdditions.h"

#include <QPainter>
#include <gtest/gtest.h>
#include <thread>

using namespace QKNSImageAdditions;

namespace {

// Top half red, bottom half blue, so that a picture turned upside down shows.
QImage redOverBlue(int width, int height, qreal ratio = 1)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // An image without pixels is null and cannot be painted on, so it is handed back as it is.
    if (image.isNull())
        return image;
    image.fill(Qt::blue);
    // Painted before the ratio is set, so the rectangle is in pixels. At ratio 2 a height of 96
    // would otherwise give 48 points, the whole picture, in red.
    QPainter(&image).fillRect(0, 0, width, height / 2, Qt::red);
    image.setDevicePixelRatio(ratio);
    return image;
}

struct BitmapCase
{
    const char* name;
    QSizeF size, pixelSize;
    QSize pixels; // empty: no bitmap
};

void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }

class ImageToBitmap : public ::testing::TestWithParam<BitmapCase>
{
};

TEST_P(ImageToBitmap, FillsABitmapOfThePixelSizeUpright)
{
    const BitmapCase& c = GetParam();
    const QImage source = redOverBlue(8, 8);
    const QImage bitmap = asBitmapImageRepWithSize(source, c.size, c.pixelSize);
    if (c.pixels.isEmpty()) {
        EXPECT_TRUE(bitmap.isNull());
        return;
    }
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), c.pixels);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    // Only the width is compared, because an image has one ratio for both axes: 99 pixels for 99.9
    // points make about 0.991, and the 10 rows then measure about 10.09 points, not 10.5.
    EXPECT_NEAR(bitmap.deviceIndependentSize().width(), c.size.width(), 1e-9);
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(bitmap.pixelColor(bitmap.width() - 1, 0), QColor(Qt::red));
    EXPECT_EQ(bitmap.pixelColor(0, bitmap.height() - 1), QColor(Qt::blue));
    EXPECT_EQ(bitmap.pixelColor(bitmap.width() - 1, bitmap.height() - 1), QColor(Qt::blue));
}

// Pixel sizes are cut, not rounded: 99.9 gives 99, and 0.5 gives 0, which leaves no bitmap.
INSTANTIATE_TEST_SUITE_P(Cases, ImageToBitmap,
                         ::testing::Values(BitmapCase{"EqualSizes", {300, 300}, {300, 300}, {300, 300}},
                                           BitmapCase{"DoublePixels", {200, 100}, {400, 200}, {400, 200}},
                                           BitmapCase{"FractionsTruncated", {99.9, 10.5}, {99.9, 10.5}, {99, 10}},
                                           BitmapCase{"HalfAPixelWide", {0.5, 100}, {0.5, 100}, {}},
                                           BitmapCase{"NegativePixels", {10, 10}, {-10, 10}, {}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImageToBitmap, NullImageGivesNoBitmapAndTransparencyStays)
{
    EXPECT_TRUE(asBitmapImageRepWithSize(QImage(), QSizeF(10, 10), QSizeF(10, 10)).isNull());
    QImage clear(4, 4, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(asBitmapImageRepWithSize(clear, QSizeF(4, 4), QSizeF(4, 4)).pixelColor(1, 1).alpha(), 0);
}

struct BufferCase
{
    const char* name;
    QSize imagePixels;
    qreal ratio;
    QSize buffer; // empty: no buffer
};

void PrintTo(const BufferCase& c, std::ostream* os) { *os << c.name; }

class ImageToPixelBuffer : public ::testing::TestWithParam<BufferCase>
{
};

TEST_P(ImageToPixelBuffer, OnePixelPerPointAlphaSkippedTopRowFirst)
{
    const BufferCase& c = GetParam();
    const platform::PixelBuffer buffer = asCVPixelBuffer(redOverBlue(c.imagePixels.width(), c.imagePixels.height(), c.ratio));
    if (c.buffer.isEmpty()) {
        EXPECT_TRUE(buffer.isNull());
        return;
    }
    ASSERT_FALSE(buffer.isNull());
    EXPECT_EQ(buffer.size(), c.buffer);
    // qRgb sets the top byte to 255, so the comparisons below cover the skipped byte as well as
    // the colour.
    EXPECT_EQ(buffer.format(), QImage::Format_RGB32);
    // The first word of memory is the top-left pixel: skipped alpha byte, then red, green and blue.
    EXPECT_EQ(reinterpret_cast<const QRgb*>(buffer.constBits())[0], qRgb(255, 0, 0));
    EXPECT_EQ(buffer.pixel(buffer.width() - 1, buffer.height() - 1), qRgb(0, 0, 255));
}

// 647 / 10 = 64.7 gives 64 columns. In the last row 4 / 10 is under one point, so there is no
// buffer despite 50 points of height.
INSTANTIATE_TEST_SUITE_P(Cases, ImageToPixelBuffer,
                         ::testing::Values(BufferCase{"WholePoints", {64, 48}, 1, {64, 48}},
                                           BufferCase{"PointsNotPixels", {128, 96}, 2, {64, 48}},
                                           BufferCase{"FractionalPointsTruncated", {647, 482}, 10, {64, 48}},
                                           BufferCase{"NoPixels", {0, 0}, 1, {}},
                                           BufferCase{"UnderAPointWide", {4, 500}, 10, {}}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ImageToPixelBuffer, TheSliverBeyondATruncatedSizeIsCutAtTheTop)
{
    // 4.5 × 4.5 points: drawn from the lower left, so the top half-row and the right half-column of the
    // picture fall outside the 4 × 4 buffer.
    QImage image(9, 9, QImage::Format_RGB32);
    image.fill(Qt::green);
    for (int x = 0; x < 9; ++x)
        image.setPixel(x, 0, qRgb(255, 0, 0));
    image.setDevicePixelRatio(2);
    const platform::PixelBuffer buffer = asCVPixelBuffer(image);
    ASSERT_EQ(buffer.size(), QSize(4, 4));
    // Each buffer pixel spans two image pixels each way, so this row comes from image rows 1 and
    // 2, both green. Aligned at the top it would mix in the red row 0.
    EXPECT_EQ(qRed(buffer.pixel(1, 0)), 0);
    EXPECT_EQ(qGreen(buffer.pixel(1, 0)), 255);
}

TEST(ImageToPixelBuffer, TransparentPartsShowBlackAndWorkOffTheMainThread)
{
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    platform::PixelBuffer buffer;
    std::thread worker([&] { buffer = asCVPixelBuffer(clear); });
    // Joining first ensures that the worker's write to the captured buffer is finished before the
    // buffer is read.
    worker.join();
    ASSERT_EQ(buffer.size(), QSize(8, 8));
    EXPECT_EQ(buffer.pixel(3, 3), qRgb(0, 0, 0));
}

} // namespace
