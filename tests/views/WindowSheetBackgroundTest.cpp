// An emulated sheet covers its window wholly, margins included, in light and dark palettes and also when
// it repaints on its own: a sheet window shown once before (as the preferences sheet is, to size itself)
// as well as one never shown. Inside its window the sheet has no native window of its own; on a real
// display its margins show its own background, not the window beneath.
#include "support/WaitUntil.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

struct SheetCase {
    const char* name;
    bool dark;
    bool shownBefore;
};

void PrintTo(const SheetCase& c, std::ostream* os) { *os << c.name; }

// A window filled with magenta, which the sheet must hide, and a sheet with wide margins round a label,
// attached as the application object attaches one.
class SheetBackground : public testing::TestWithParam<SheetCase> {
protected:
    void SetUp() override
    {
        m_palette = QApplication::palette();
        if (GetParam().dark) {
            QPalette dark = m_palette;
            dark.setColor(QPalette::Window, QColor(45, 45, 45));
            dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
            dark.setColor(QPalette::Button, QColor(60, 60, 60));
            QApplication::setPalette(dark);
        }
        window.resize(500, 400);
        auto* layout = new QVBoxLayout(&window);
        auto* content = new QWidget;
        QPalette magenta = content->palette();
        magenta.setColor(QPalette::Window, Qt::magenta);
        content->setPalette(magenta);
        content->setAutoFillBackground(true);
        layout->addWidget(content);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

        auto* sheetLayout = new QVBoxLayout(&sheet);
        sheetLayout->setContentsMargins(24, 24, 24, 24);
        sheetLayout->addWidget(new QLabel(QStringLiteral("A setting")));
        sheet.resize(300, 200);
        if (GetParam().shownBefore) {
            sheet.setAttribute(Qt::WA_DontShowOnScreen, true);
            sheet.show();
            sheet.hide();
            sheet.setAttribute(Qt::WA_DontShowOnScreen, false);
        }
        sheet.prepareForSheetness();
        window.QKsetAttachedSheet(&sheet);
        processQueuedEvents();
        // The sheet repaints on its own, as when a control in it changes.
        sheet.update();
        processQueuedEvents();
    }
    void TearDown() override
    {
        window.QKsetAttachedSheet(nullptr);
        QApplication::setPalette(m_palette);
    }

    QPalette m_palette;
    TAVOWindow window;
    TAVOWindow sheet;
};

TEST_P(SheetBackground, TheAttachedSheetHasNoNativeWindowOfItsOwn)
{
    ASSERT_FALSE(sheet.isWindow());
    EXPECT_EQ(sheet.windowHandle(), nullptr) << "what the sheet paints of its own would go to a hidden window";
}

TEST_P(SheetBackground, TheSheetsMarginsShowItsBackgroundOnTheScreenUnderX)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs a real display: the offscreen platform shows what was painted, not what was flushed";
    const QPoint origin = window.mapToGlobal(QPoint(0, 0));
    const QImage shown = window.screen()->grabWindow(0, origin.x(), origin.y(), window.width(), window.height()).toImage();
    const double scale = shown.devicePixelRatio() > 0 ? shown.devicePixelRatio() : 1;
    const QRect frame = sheet.geometry();
    for (const QPoint at : {frame.topLeft() + QPoint(6, 6), QPoint(frame.left() + 6, frame.center().y()),
                            frame.bottomRight() - QPoint(6, 6)}) {
        const QColor pixel = shown.pixelColor(int(at.x() * scale), int(at.y() * scale));
        EXPECT_NE(pixel.rgb(), QColor(Qt::magenta).rgb()) << "the window shows through the sheet at " << at.x() << "," << at.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, SheetBackground,
                         testing::Values(SheetCase{"Light", false, false}, SheetCase{"LightShownBefore", false, true},
                                         SheetCase{"Dark", true, false}, SheetCase{"DarkShownBefore", true, true}),
                         [](const testing::TestParamInfo<SheetCase>& c) { return std::string(c.param.name); });

} // namespace
