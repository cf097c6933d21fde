/*
 * Covers progress display in two places: the application icon, drawn with a bar and shown on the
 * dock tile and launcher, and TAVOProgressWindow with its bar, texts and Cancel button. The icon
 * tests sample single pixels of the returned image, then follow one show and restore through the
 * tile, the window icon and the updates recorded by FakeDesktop. Window tests that click or
 * measure first show the window and wait until it is exposed, since visibility and geometry mean
 * little before that.
 */
#include "support/FakeDesktop.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "shell/TAVOProgressWindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// The icon's pixel at a point of its y-up user space (scale 1 offscreen).
QColor pixelAt(const QImage& icon, double x, double y)
{
    // Image rows count downwards, hence 128 - y, and int() drops the fraction: at scale 1, (26,
    // 38.5) reads column 26, row 89. A y of 0 would give row 128, one past the last.
    const double scale = icon.devicePixelRatio();
    return icon.pixelColor(int(x * scale), int((128 - y) * scale));
}

// The blue of the fill, as opposed to the pale track over whatever the icon has there.
bool isFill(const QColor& c)
{
    // The limit on red is what turns pale colours away, as they are high in all three channels.
    return c.red() < 40 && c.green() > 90 && c.blue() > 200;
}

struct FillCase {
    float fraction;
    int fillWidth;
};

class ProgressIcon : public testing::TestWithParam<FillCase> {};

} // namespace

// The width is 78 times the fraction, rounded down: 0.999 gives 77.9 and so 77, while 1/79 gives
// 0.99 and so no fill at all. For 0.5 the width is 39, so column 63 must be blue and column 65
// must not.
TEST_P(ProgressIcon, FillIsTheWholePointsOfTheFractionOf78)
{
    const FillCase c = GetParam();
    const QImage icon = LYRApplicationIconWithProgress(c.fraction);
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.deviceIndependentSize(), QSizeF(128, 128));
    const double middle = 33.5 + 5; // halfway up the fill
    // With a width of 0 there is no blue to find, and the second probe would land at x = 24, left
    // of the track.
    if (c.fillWidth > 0) {
        EXPECT_TRUE(isFill(pixelAt(icon, 26, middle))) << "the fill starts 1 point inside the track";
        EXPECT_TRUE(isFill(pixelAt(icon, 25.5 + c.fillWidth - 1.5, middle))) << "last whole point of the fill";
    }
    EXPECT_FALSE(isFill(pixelAt(icon, 25.5 + c.fillWidth + 1, middle))) << "the track goes on after the fill";
    EXPECT_FALSE(isFill(pixelAt(icon, 60, 20))) << "below the track the icon is untouched";
}

INSTANTIATE_TEST_SUITE_P(Fractions, ProgressIcon,
                         testing::Values(FillCase{0.0f, 0}, FillCase{1.0f / 79, 0}, FillCase{0.5f, 39},
                                         FillCase{0.999f, 77}, FillCase{1.0f, 78}));

// The parameterised tests run under the suite name Fractions/ProgressIcon, so this plain TEST can
// use the bare name without mixing fixtures in one suite.
TEST(ProgressIcon, ShownOnTheTileAndTakenBackAgain)
{
    // Created before the first progress call so that it records both launcher updates.
    FakeDesktop desktop;
    LYRShowApplicationIconProgress(0.25f);
    EXPECT_FALSE(platform::DockTile::currentIconImage().isNull());
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull());
    // Exact comparison works because 0.25 is the same number as float and as double; 0.1f would
    // not equal 0.1.
    EXPECT_EQ(platform::DockTile::progress(), 0.25);
    LYRRestoreApplicationIcon();
    EXPECT_TRUE(platform::DockTile::currentIconImage().isNull());
    EXPECT_FALSE(platform::DockTile::progress().has_value());
    EXPECT_FALSE(QGuiApplication::windowIcon().isNull()) << "the application's own icon again";
    QList<QVariantMap> sent;
    for (const auto& [uri, properties] : std::as_const(desktop.launcherUpdates)) {
        EXPECT_TRUE(uri.startsWith(QStringLiteral("application://"))) << uri.toStdString();
        EXPECT_TRUE(uri.endsWith(QStringLiteral(".desktop"))) << uri.toStdString();
        sent.append(properties);
    }
    // One update for showing and one for restoring. The assertion also guards the indexing below.
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].value(QStringLiteral("progress")).toDouble(), 0.25);
    EXPECT_TRUE(sent[0].value(QStringLiteral("progress-visible")).toBool());
    EXPECT_FALSE(sent[1].value(QStringLiteral("progress-visible")).toBool());
    EXPECT_FALSE(sent[1].contains(QStringLiteral("progress")));
}

TEST(ProgressWindow, StartsWithTheApplicationIconAndCancelShowing)
{
    const auto window = TAVOProgressWindow::progressWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->cancelHidden());
    EXPECT_FALSE(window->iconView()->pixmap().isNull());
    EXPECT_TRUE(window->cancelButton()->isEnabled());
    EXPECT_EQ(window->progressIndicator()->minValue(), 0.0);
    EXPECT_EQ(window->progressIndicator()->maxValue(), 1.0) << "callers set load fractions unchanged";
    for (QWidget* view : {static_cast<QWidget*>(window->iconView()), static_cast<QWidget*>(window->titleField()),
                          static_cast<QWidget*>(window->stepField()), static_cast<QWidget*>(window->cancelButton())})
        EXPECT_TRUE(window->progressView()->isAncestorOf(view));
}

TEST(ProgressWindow, BarTakesFractionsAndKeepsToItsRange)
{
    TAVOProgressWindow window;
    TAVOProgressIndicator* bar = window.progressIndicator();
    // NaN is listed because it compares false with everything and can slip through an ordinary
    // clamp; it has to end up as 0.
    const QList<QPair<double, double>> cases{{0.5, 0.5}, {1.0, 1.0}, {-0.2, 0.0}, {7.0, 1.0}, {qQNaN(), 0.0}};
    for (const auto& [given, kept] : cases) {
        bar->setDoubleValue(given);
        EXPECT_EQ(bar->doubleValue(), kept) << given;
        // The integer position behind the bar must follow the kept value, not the given one: 7.0
        // puts it at maximum().
        EXPECT_EQ(bar->value(), int(kept * bar->maximum())) << given;
    }
}

TEST(ProgressWindow, HidingCancelNarrowsOnceAndShowingGivesTheWidthBack)
{
    TAVOProgressWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    const int buttonWidth = window.cancelButton()->width();
    // With a zero width the geometry check below would pass even if nothing had narrowed.
    ASSERT_GT(buttonWidth, 0);

    window.setCancelHidden(true);
    // The repeated call must change nothing. If it took the width off again, a 400-point window
    // with an 80-point button would end at 240 instead of 320.
    window.setCancelHidden(true);
    EXPECT_TRUE(window.cancelHidden());
    EXPECT_FALSE(window.cancelButton()->isVisible());
    EXPECT_FALSE(window.cancelButton()->isEnabled());
    EXPECT_EQ(window.geometry(), QRect(before.topLeft(), QSize(before.width() - buttonWidth, before.height())));

    window.setCancelHidden(false);
    EXPECT_EQ(window.geometry(), before);
    EXPECT_TRUE(window.cancelButton()->isVisible());
    EXPECT_TRUE(window.cancelButton()->isEnabled());
}

// Clicks the same button with no delegate, with one lacking progressWindowCanceled(), and with one
// that has it. Only the last is told, once, and is handed the window itself.
TEST(ProgressWindow, CancelReachesOnlyADelegateWithTheHook)
{
    struct Plain : TAVOWindowDelegate {};
    struct Hooked : TAVOProgressWindowDelegate {
        QList<TAVOProgressWindow*> canceled;
        void progressWindowCanceled(TAVOProgressWindow* w) override { canceled.append(w); }
    };
    TAVOProgressWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton); // no delegate: nothing
    Plain plain;
    window.setDelegate(&plain);
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton); // a delegate without the hook: nothing
    Hooked hooked;
    window.setDelegate(&hooked);
    QTest::mouseClick(window.cancelButton(), Qt::LeftButton);
    EXPECT_EQ(hooked.canceled, QList<TAVOProgressWindow*>{&window});
    EXPECT_TRUE(window.isVisible()) << "the window stays until its owner ends the work";
    // Both delegates are declared after the window and so are destroyed before it; clearing the
    // pointer keeps the window from holding a dead one during its own destruction.
    window.setDelegate(nullptr);
}

TEST(ProgressWindow, LongTextsDoNotWidenTheWindow)
{
    TAVOProgressWindow window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const int width = window.width();
    window.titleField()->setText(QString(400, QLatin1Char('T')));
    // The path has no spaces, so it cannot be fitted by wrapping at words.
    window.stepField()->setText(QStringLiteral("/home/user/") + QString(600, QLatin1Char('x')) + QStringLiteral(".m4a"));
    // Qt posts layout changes as events; without this the width would be compared before the new
    // texts could affect it.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.width(), width);
    // A larger minimum hint could still force the window wider at a later layout, even if its
    // width has not changed yet.
    EXPECT_LE(window.minimumSizeHint().width(), width);
}
