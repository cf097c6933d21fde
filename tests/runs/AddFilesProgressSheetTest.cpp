// The add's progress sheet on the Cover page, the smallest page, drawn as every sheet is: a panel of its
// own over the cover well, with an edge, the rest of the window shaded, in the light and the dark palette.
#include "RunFixtures.h"

#include "support/Contrast.h"

#include <QImage>

namespace {

struct PaletteCase {
    const char* name;
    bool dark;
};

void PrintTo(const PaletteCase& c, std::ostream* os) { *os << c.name; }

class AddFilesProgressSheetLook : public AddRunTest, public testing::WithParamInterface<PaletteCase> {
protected:
    void SetUp() override
    {
        m_palette = QApplication::palette();
        if (GetParam().dark)
            QApplication::setPalette(Contrast::darkPalette());
        AddRunTest::SetUp();
    }
    void TearDown() override
    {
        AddRunTest::TearDown();
        QApplication::setPalette(m_palette);
    }
    QPalette m_palette;
};

QImage grabbed(QWidget* window)
{
    QCoreApplication::processEvents();
    return window->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_P(AddFilesProgressSheetLook, APanelOfItsOwnWithAnEdgeOverTheShadedWindow)
{
    openWindow();
    ASSERT_EQ(controller->currentView(), LYRAudioBookController::CoverPage);
    const QImage before = grabbed(window);
    LYRAddFilesProgressSheet sheet(window);
    sheet.setStep(QStringLiteral("Adding \u201c/home/reader/Chapter 12.wav\u201d"));
    const QImage shown = grabbed(window);
    ASSERT_EQ(shown.size(), before.size());

    const QWidget* panel = sheet.cancelButton()->parentWidget();
    const QRect frame(panel->mapTo(window, QPoint(0, 0)), panel->size());
    ASSERT_TRUE(window->rect().contains(frame.adjusted(-1, -1, 1, 1)));

    // Inside: the program's window background drawn for the panel's own size, over what lies beneath.
    const QPoint inside(frame.left() + 4, frame.bottom() - 4);
    QRgb expected;
    if (GetParam().dark) {
        expected = QApplication::palette().color(QPalette::Window).rgb();
    } else {
        const QImage picture = TAVOWindow::backgroundImageForSize(frame.size(), TAVOWindow::StripBackground, 1, true);
        ASSERT_FALSE(picture.isNull());
        expected = picture.pixel(4 % picture.width(), frame.height() - 1 - 4);
    }
    EXPECT_EQ(QColor(shown.pixel(inside)), QColor(expected)) << "the panel's own background";

    // Around: the window's content is veiled, and the panel has an edge that stands out from both.
    const QPoint away(window->width() - 6, window->height() - 6);
    // A light veil: the content changes, and stays readable.
    EXPECT_NE(shown.pixel(away), before.pixel(away)) << "the content is shaded";
    EXPECT_LT(Contrast::ratio(shown.pixel(away), before.pixel(away)), 1.5);
    for (const QPoint edge : {QPoint(frame.left() - 1, frame.center().y()), QPoint(frame.center().x(), frame.bottom() + 1)}) {
        SCOPED_TRACE(testing::Message() << "edge at " << edge.x() << ", " << edge.y());
        EXPECT_NE(shown.pixel(edge), before.pixel(edge));
        EXPECT_NE(shown.pixel(edge), shown.pixel(inside));
        EXPECT_NE(shown.pixel(edge), shown.pixel(away));
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, AddFilesProgressSheetLook,
                         testing::Values(PaletteCase{"Light", false}, PaletteCase{"Dark", true}),
                         [](const testing::TestParamInfo<PaletteCase>& param) { return std::string(param.param.name); });

// When the sheet goes, the keyboard is back where it was on each page: the window itself on the Build
// page (Return builds), the chapter list, the title field; not the control that follows Cancel.
class AddFilesProgressSheetFocus : public AddRunTest, public testing::WithParamInterface<qint64> {};

TEST_P(AddFilesProgressSheetFocus, TheKeyboardGoesBackWhereItWas)
{
    openWindow();
    if (GetParam() != LYRAudioBookController::CoverPage) {
        ASSERT_NO_FATAL_FAILURE(clickPageAndWaitForItsKeyboard(GetParam()));
    }
    QWidget* focused = QApplication::focusWidget();
    ASSERT_NE(focused, nullptr);
    {
        LYRAddFilesProgressSheet sheet(window);
        QCoreApplication::processEvents();
        EXPECT_EQ(QApplication::focusWidget(), sheet.cancelButton());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), focused) << "now " << (QApplication::focusWidget() ? qPrintable(QApplication::focusWidget()->objectName()) : "none")
                                                    << ", was " << qPrintable(focused->objectName());
}

INSTANTIATE_TEST_SUITE_P(Pages, AddFilesProgressSheetFocus,
                         testing::Values(LYRAudioBookController::CoverPage, LYRAudioBookController::ChaptersPage,
                                         LYRAudioBookController::BuildPage),
                         [](const testing::TestParamInfo<qint64>& param) {
                             return std::string(param.param == LYRAudioBookController::CoverPage      ? "Cover"
                                                : param.param == LYRAudioBookController::ChaptersPage ? "Chapters"
                                                                                                     : "Build");
                         });

} // namespace
