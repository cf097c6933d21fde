/*
 * Checks the creation of bitmaps from a size in points and a scale, and drawing into them between
 * a lock and an unlock of focus. Creation settles the pixel count, truncated, and the scale, where
 * 0 stands for the highest one among the screens. Locking makes a context for the bitmap current
 * and unlocking brings back the one before, so the pairs must nest, and each thread has a current
 * context of its own. Drawing takes place in points with the origin at the lower left, while the
 * tests read pixels back from the top left.
 */
#include "foundation/QKNSBitmapImageRepAdditions.h"

#include "DrawingSupport.h"
#include "platform/graphics/GraphicsContext.h"

#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QScreen>
#include <gtest/gtest.h>
#include <limits>
#include <thread>
#include <vector>

using namespace QKNSBitmapImageRepAdditions;
using platform::GraphicsContext;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

void expectEveryPixel(const QImage& bitmap, QRgb value)
{
    // The assert leaves the helper at the first wrong pixel, so a bad fill reports one position
    // and not every pixel of the picture.
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x)
            ASSERT_EQ(bitmap.pixel(x, y), value) << x << ", " << y;
}

struct SizeCase
{
    const char* name;
    QSizeF size;
    float scale;
    QSize pixels; // empty: no bitmap
    // Cases that expect no bitmap leave this at 0; the test returns before it would divide by it.
    double ratio = 0; // pixels per point
};

void PrintTo(const SizeCase& c, std::ostream* os) { *os << c.name; }

class BitmapSizes : public ::testing::TestWithParam<SizeCase>
{
};

TEST_P(BitmapSizes, PixelsArePointsTimesScaleTruncated)
{
    const SizeCase& c = GetParam();
    const QImage bitmap = bitmapImageRepWithSize(c.size, c.scale);
    // A default QSize is invalid and so counts as empty, which is how the cases written with {}
    // ask for a null bitmap.
    if (c.pixels.isEmpty()) {
        EXPECT_TRUE(bitmap.isNull());
        return;
    }
    ASSERT_FALSE(bitmap.isNull());
    EXPECT_EQ(bitmap.size(), c.pixels);
    EXPECT_EQ(bitmap.format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(bitmap.devicePixelRatio(), c.ratio);
    // The size in points is worked back from the truncated pixels: 16 pixels at 1.5 are 10.67
    // points, not the 11 that were asked for.
    EXPECT_EQ(bitmap.deviceIndependentSize(), QSizeF(c.pixels) / c.ratio);
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::transparent));
}

// Truncation, not rounding, decides: 11 * 1.5 = 16.5 gives 16, and 10.7 * 2 = 21.4 gives 21. A
// height of 0.4 at scale 2 is 0.8 pixels, which truncates to 0 and leaves no bitmap. A scale below
// 1 or not a number becomes 1, but a size that is not a number gives no bitmap.
INSTANTIATE_TEST_SUITE_P(
    Cases, BitmapSizes,
    ::testing::Values(SizeCase{"ScaleOne", {100, 50}, 1, {100, 50}, 1},
                      SizeCase{"ScaleTwo", {100, 50}, 2, {200, 100}, 2},
                      SizeCase{"OneAndAHalfTruncated", {11, 11}, 1.5f, {16, 16}, 1.5},
                      SizeCase{"FractionalPoints", {10.7, 3.2}, 2, {21, 6}, 2},
                      SizeCase{"ThreeUsedDirectly", {10, 10}, 3, {30, 30}, 3},
                      SizeCase{"BelowOneCountsAsOne", {10, 10}, 0.5f, {10, 10}, 1},
                      SizeCase{"NegativeCountsAsOne", {10, 10}, -2, {10, 10}, 1},
                      SizeCase{"NotANumberCountsAsOne", {10, 10}, float(kNaN), {10, 10}, 1},
                      SizeCase{"ZeroWide", {0, 10}, 1, {}},
                      SizeCase{"UnderOnePixelHigh", {10, 0.4}, 2, {}},
                      SizeCase{"NegativeSize", {-10, 10}, 1, {}},
                      SizeCase{"SizeNotANumber", {kNaN, 10}, 1, {}},
                      SizeCase{"TooLargeToAddress", {1e12, 10}, 1, {}}),
    [](const auto& p) { return std::string(p.param.name); });

struct ScreensCase
{
    const char* name;
    std::vector<double> scales; // one screen each, side by side
    double highest;
};

void PrintTo(const ScreensCase& c, std::ostream* os) { *os << c.name; }

class BitmapOnScreens : public ::testing::TestWithParam<ScreensCase>
{
};

// The screens are the offscreen platform's, set from a configuration file when the application starts:
// the test runs itself again in a child process on those screens, and there checks the scale.
TEST_P(BitmapOnScreens, ScaleZeroTakesTheHighestScale)
{
    const ScreensCase& c = GetParam();
    const QString testName = QStringLiteral("Cases/BitmapOnScreens.ScaleZeroTakesTheHighestScale/") + QLatin1String(c.name);
    // Only the child process has this variable, set to the full name of one case, so the parent
    // falls through to the part that starts the child.
    if (qEnvironmentVariable("LYRWELL_SCREENS_CHILD") == testName) {
        // Makes sure that the configuration took effect; without it, a child on a single default
        // screen could pass the cases whose answer is 1.
        ASSERT_EQ(QGuiApplication::screens().size(), qsizetype(c.scales.size()));
        load();
        const QImage bitmap = bitmapImageRepWithSize(QSizeF(100, 50), 0);
        EXPECT_EQ(bitmap.size(), QSize(int(100 * c.highest), int(50 * c.highest)));
        EXPECT_EQ(bitmap.devicePixelRatio(), c.highest);
        EXPECT_EQ(bitmap.deviceIndependentSize(), QSizeF(100, 50));
        return;
    }
    // The folder is deleted when this goes out of scope, which is after the child has finished
    // with the configuration.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QJsonArray screens;
    for (size_t i = 0; i < c.scales.size(); ++i)
        screens.append(QJsonObject{{QStringLiteral("name"), QStringLiteral("Screen%1").arg(i)},
                                   {QStringLiteral("x"), int(i) * 800}, {QStringLiteral("y"), 0},
                                   {QStringLiteral("width"), 800}, {QStringLiteral("height"), 600},
                                   {QStringLiteral("dpr"), c.scales[i]}});
    QFile configuration(folder.filePath(QStringLiteral("screens.json")));
    ASSERT_TRUE(configuration.open(QIODevice::WriteOnly));
    configuration.write(QJsonDocument(QJsonObject{{QStringLiteral("screens"), screens}}).toJson());
    // Closing writes out the buffered text; the child would otherwise find an incomplete file.
    configuration.close();

    QProcess child;
    // Starts from a copy of the parent's environment, so the child still finds its libraries, and
    // then replaces the platform and adds the marker.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + configuration.fileName());
    environment.insert(QStringLiteral("LYRWELL_SCREENS_CHILD"), testName);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + testName});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // A filter that matches no test also ends with exit code 0. Only this line shows that the one
    // case really ran in the child.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// The highest scale counts wherever it stands in the list, as with 3 between 1.5 and 2. It starts
// from 1, so a lone screen of 0.5 and no screen at all both give 1.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapOnScreens,
                         ::testing::Values(ScreensCase{"OneAndTwo", {1, 2}, 2}, ScreensCase{"TwoAndOne", {2, 1}, 2},
                                           ScreensCase{"OnlyOne", {1}, 1}, ScreensCase{"ThreeOfThem", {1.5, 3, 2}, 3},
                                           ScreensCase{"BelowOneNeverLowers", {0.5}, 1},
                                           ScreensCase{"NoScreens", {}, 1}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Bitmap, ScaleZeroTakesTheHighestScreenScale)
{
    // Starts at 1, the same lower limit the bitmap uses, so the test holds on whatever screens it
    // is run with.
    double highest = 1;
    for (const QScreen* screen : QGuiApplication::screens())
        highest = std::max(highest, screen->devicePixelRatio());
    const QImage bitmap = bitmapImageRepWithSize(QSizeF(100, 50), 0);
    EXPECT_EQ(bitmap.size(), QSize(int(100 * highest), int(50 * highest)));
    EXPECT_NEAR(bitmap.deviceIndependentSize().height(), 50, 1e-9);
}

TEST(Bitmap, FocusedFillCoversEveryPixelAndRestoresThePreviousContext)
{
    QImage bitmap = bitmapImageRepWithSize(QSizeF(10.5, 7), 2);
    // Asserted first so that finding no context after the unlock means the earlier state came
    // back.
    ASSERT_EQ(GraphicsContext::currentContext(), nullptr);
    lockFocus(bitmap);
    ASSERT_NE(GraphicsContext::currentContext(), nullptr);
    GraphicsContext::currentContext()->painter()->fillRect(QRectF(0, 0, 10.5, 7), QColor(10, 20, 30));
    unlockFocus(bitmap);
    EXPECT_EQ(GraphicsContext::currentContext(), nullptr);
    expectEveryPixel(bitmap, qRgba(10, 20, 30, 255));
}

struct CoverCase
{
    const char* name;
    QSizeF size;
    float scale;
};

void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

class BitmapCover : public ::testing::TestWithParam<CoverCase>
{
};

// Truncated pixels leave the bitmap's size in points short of the asked size, by less than a pixel on
// either axis; a fill of the asked size still reaches every pixel, whole.
TEST_P(BitmapCover, AFillOfTheWholeSizeReachesEveryPixel)
{
    const CoverCase& c = GetParam();
    QImage bitmap = bitmapImageRepWithSize(c.size, c.scale);
    ASSERT_FALSE(bitmap.isNull());
    const QSizeF logical = bitmap.deviceIndependentSize();
    const double pixel = 1 / bitmap.devicePixelRatio();
    // The lost part is less than one pixel, or 1 / ratio points. For 11 points at 1.5 the bitmap
    // has 10.67, which is 0.33 short of the size, and a pixel is 0.67.
    EXPECT_LE(logical.width(), c.size.width() + 1e-9);
    EXPECT_LE(logical.height(), c.size.height() + 1e-9);
    EXPECT_GT(logical.width(), c.size.width() - pixel);
    EXPECT_GT(logical.height(), c.size.height() - pixel);
    lockFocus(bitmap);
    // The fill is given in the asked size, not the truncated one. If an edge pixel were covered
    // only in part, its color would mix with the transparent background and fail the comparison
    // below.
    GraphicsContext::currentContext()->painter()->fillRect(QRectF(QPointF(0, 0), c.size), QColor(10, 20, 30));
    unlockFocus(bitmap);
    expectEveryPixel(bitmap, qRgba(10, 20, 30, 255));
}

// The thin cases end up a single pixel wide or high: 0.7 * 2 = 1.4 and 0.6 * 3 = 1.8 both truncate
// to 1. There the truncation takes the largest share of the size.
INSTANTIATE_TEST_SUITE_P(Cases, BitmapCover,
                         ::testing::Values(CoverCase{"Square", {11, 11}, 1.5f}, CoverCase{"Wide", {10.7, 3.2}, 2},
                                           CoverCase{"NarrowAndTall", {1.5, 100}, 1.5f},
                                           CoverCase{"ThinColumn", {0.7, 20}, 2}, CoverCase{"ThinRow", {40, 0.6}, 3}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(Bitmap, OriginIsTheLowerLeftCornerFlippedOrNot)
{
    for (const bool flipped : {true, false}) {
        QImage bitmap = bitmapImageRepWithSize(QSizeF(10, 10), 2);
        // lockFocus gives a flipped context and lockFocusFlipped with false an unflipped one. The
        // flag differs, but the same fill must land on the same pixels.
        if (flipped)
            lockFocus(bitmap);
        else
            lockFocusFlipped(bitmap, false);
        EXPECT_EQ(GraphicsContext::currentContext()->isFlipped(), flipped);
        GraphicsContext::currentContext()->painter()->fillRect(QRectF(0, 0, 2, 3), Qt::red);
        unlockFocus(bitmap);
        // 2 × 3 points at scale 2: 4 × 6 pixels in the bottom-left corner of the 20 × 20 picture.
        EXPECT_EQ(bitmap.pixelColor(0, 19), QColor(Qt::red)) << flipped;
        // The last pixel inside the fill, as 20 - 6 = 14 is its top row. The two checks after it
        // read the first pixels beyond it, to the right and above.
        EXPECT_EQ(bitmap.pixelColor(3, 14), QColor(Qt::red)) << flipped;
        EXPECT_EQ(bitmap.pixelColor(4, 19).alpha(), 0) << flipped;
        EXPECT_EQ(bitmap.pixelColor(0, 13).alpha(), 0) << flipped;
        EXPECT_EQ(bitmap.pixelColor(0, 0).alpha(), 0) << flipped;
    }
}

TEST(Bitmap, NestedFocusLeavesTheOuterContextCurrentBetweenTheUnlocks)
{
    QImage a = bitmapImageRepWithSize(QSizeF(4, 4), 1);
    QImage b = bitmapImageRepWithSize(QSizeF(4, 4), 1);
    lockFocus(a);
    lockFocus(b);
    // The context is told apart by the address of its bitmap, so a and b must stay in place while
    // they are locked.
    EXPECT_EQ(GraphicsContext::currentContext()->device(), &b);
    unlockFocus(b);
    ASSERT_NE(GraphicsContext::currentContext(), nullptr);
    EXPECT_EQ(GraphicsContext::currentContext()->device(), &a);
    // Drawn after the inner unlock, so the color has to land in a and leave b transparent.
    GraphicsContext::currentContext()->painter()->fillRect(QRectF(0, 0, 4, 4), Qt::blue);
    unlockFocus(a);
    EXPECT_EQ(GraphicsContext::currentContext(), nullptr);
    EXPECT_EQ(a.pixelColor(2, 2), QColor(Qt::blue));
    EXPECT_EQ(b.pixelColor(2, 2).alpha(), 0);
}

TEST(Bitmap, EachThreadHasItsOwnCurrentContext)
{
    QImage mine = bitmapImageRepWithSize(QSizeF(4, 4), 1);
    lockFocus(mine);
    bool otherSawNone = false, otherFocused = false;
    std::thread other([&] {
        // Looks before the thread locks anything: the main thread holds a focus at this moment,
        // and it must not be visible here.
        otherSawNone = GraphicsContext::currentContext() == nullptr;
        QImage theirs = bitmapImageRepWithSize(QSizeF(4, 4), 1);
        lockFocus(theirs);
        otherFocused = GraphicsContext::currentContext() && GraphicsContext::currentContext()->device() == &theirs;
        unlockFocus(theirs);
    });
    // The two flags are ordinary bools, so they may be read only after the join, which orders the
    // thread's writes before the checks.
    other.join();
    EXPECT_TRUE(otherSawNone);
    EXPECT_TRUE(otherFocused);
    EXPECT_EQ(GraphicsContext::currentContext()->device(), &mine);
    unlockFocus(mine);
}

TEST(Bitmap, FocusOnANullBitmapDrawsNothingAndStillPairs)
{
    QImage none = bitmapImageRepWithSize(QSizeF(0, 0), 1);
    // A null bitmap has nothing to draw on, so no context becomes current. The unlock is still
    // called, and must not take away a context that was never set.
    lockFocus(none);
    EXPECT_EQ(GraphicsContext::currentContext(), nullptr);
    unlockFocus(none);
    EXPECT_EQ(GraphicsContext::currentContext(), nullptr);
}

TEST(Bitmap, ImagesStandUprightInTheFocusedBitmap)
{
    QImage picture(2, 2, QImage::Format_ARGB32);
    picture.fill(Qt::blue);
    // Row 0 is the top of a QImage, so the picture is red above blue.
    picture.setPixel(0, 0, qRgb(255, 0, 0));
    picture.setPixel(1, 0, qRgb(255, 0, 0));
    QImage bitmap = bitmapImageRepWithSize(QSizeF(8, 8), 2);
    lockFocus(bitmap);
    GraphicsContext::currentContext()->drawImage(QRectF(0, 0, 8, 8), picture);
    unlockFocus(bitmap);
    // Points count from the bottom: y 7.5 of 8 lies near the top and must be red, y 0.5 near the
    // bottom and blue. An image drawn upside down would swap the two.
    EXPECT_EQ(rgba8(pixelAtPoint(bitmap, 1, 7.5)), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(rgba8(pixelAtPoint(bitmap, 1, 0.5)), (std::array<int, 4>{0, 0, 255, 255}));
}

} // namespace
