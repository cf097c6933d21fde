// The keyboard-focus ring of every kind of button goes round the button's whole frame, whatever its size.
#include "controls/QKNSButtonCellAdditions.h"
#include "controls/QKPopUpButton.h"
#include "controls/TAVOPopUpButton.h"
#include "support/Contrast.h"
#include "support/Screenshot.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <utility>
#include <gtest/gtest.h>

namespace {

// The smallest rectangle that holds every pixel in which the two pictures differ.
QRect differingPixels(const QImage& a, const QImage& b)
{
    QRect box;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                box |= QRect(x, y, 1, 1);
    return box;
}

struct RingCase
{
    const char* name;
    std::function<QWidget*()> make;
    QSize size;
};

void PrintTo(const RingCase& c, std::ostream* os) { *os << c.name; }

class ButtonFocusRingDrawing : public ::testing::TestWithParam<RingCase>
{
};

// Tab brings the focus from a text field to the button; what the focus changes in the button's picture
// (the ring) reaches every edge of its frame, with the check box's indicator and the space after a short
// label inside it.
TEST_P(ButtonFocusRingDrawing, TheRingReachesEveryEdgeOfTheFrameAndStandsOut)
{
    QKNSButtonCellAdditions::load();
    const RingCase& c = GetParam();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit;
    QWidget* button = c.make();
    layout->addWidget(field);
    layout->addWidget(button);
    layout->addStretch();
    window.resize(c.size.width() + 40, c.size.height() + 80);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    button->setFixedSize(c.size);
    for (const auto& [paletteName, palette] : {std::pair{"light", Contrast::lightPalette()}, std::pair{"dark", Contrast::darkPalette()}}) {
        SCOPED_TRACE(paletteName);
        window.setPalette(palette);
        field->setFocus(Qt::OtherFocusReason);
        QApplication::processEvents();
        const QImage unfocused = button->grab().toImage();

        QTest::keyClick(field, Qt::Key_Tab);
        ASSERT_TRUE(button->hasFocus());
        const QImage focused = button->grab().toImage();
        ASSERT_EQ(focused.size(), unfocused.size());

        const QRect frame(QPoint(0, 0), focused.size());
        const QRect ring = differingPixels(unfocused, focused);
        ASSERT_FALSE(ring.isEmpty()) << "no ring drawn";
        // The ring's own line may sit a pixel or two inside the frame's edge.
        EXPECT_LE(ring.left() - frame.left(), 2) << ring.left();
        EXPECT_LE(ring.top() - frame.top(), 2) << ring.top();
        EXPECT_LE(frame.right() - ring.right(), 2) << ring.right();
        EXPECT_LE(frame.bottom() - ring.bottom(), 2) << ring.bottom();
        // Its line, halfway down the frame's right edge, stands out from the window behind the button,
        // and is two pixels thick: a line of one is lost against a button's own edge in a dark palette.
        const QRect edge(frame.right() - 2, frame.center().y() - 1, 3, 3);
        const QRgb behind = palette.color(QPalette::Window).rgb();
        EXPECT_GE(Contrast::highest(focused, edge, behind), 3.0);
        int thickness = 0;
        for (int x = frame.right() - 3; x <= frame.right(); ++x)
            thickness += Contrast::ratio(focused.pixel(x, frame.center().y()), behind) >= 3.0 ? 1 : 0;
        EXPECT_GE(thickness, 2) << "a ring of one pixel";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ButtonFocusRingDrawing,
    ::testing::Values(
        RingCase{"CheckBox", [] { return new QCheckBox(QStringLiteral("Show again")); }, {180, 24}},
        RingCase{"CheckBoxWider", [] { return new QCheckBox(QStringLiteral("Show again")); }, {320, 30}},
        RingCase{"RadioButton", [] { return new QRadioButton(QStringLiteral("Each file")); }, {200, 24}},
        RingCase{"PushButton", [] { return new QPushButton(QStringLiteral("Choose…")); }, {140, 30}},
        RingCase{"PopUpButton", [] { return new TAVOPopUpButton; }, {160, 26}},
        RingCase{"PopUpButtonOfItems",
                 [] {
                     auto* button = new QKPopUpButton;
                     button->addItemWithTag(QStringLiteral("Artist"), 1);
                     button->addItemWithTag(QStringLiteral("Album Artist"), 2);
                     return button;
                 },
                 {160, 26}}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace

TEST(ButtonFocusRing, TheRingCoversTheWholeButton)
{
    EXPECT_EQ(QKNSButtonCellAdditions::QKfocusRingMaskBoundsForFrame(QRectF(3, 4, 50, 20), nullptr), QRectF(3, 4, 50, 20));
    QKNSButtonCellAdditions::load();
    QKNSButtonCellAdditions::load();
    ASSERT_NE(dynamic_cast<QKNSButtonCellAdditions::FocusRingStyle*>(QApplication::style()), nullptr);
    QCheckBox box(QStringLiteral("Show again"));
    box.resize(120, 24);
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    EXPECT_EQ(box.style()->subElementRect(QStyle::SE_CheckBoxFocusRect, &option, &box), box.rect());
}

// For a person to judge (see support/Screenshot.h): the ring round a check box, a radio button and a
// push button and a pop-up button in turn, in the palette asked for.
TEST(ButtonFocusRingScreenshot, EachKindOfButtonWithTheRing)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    QKNSButtonCellAdditions::load(); // over the screenshot palette's style
    QWidget window;
    window.setWindowTitle(QStringLiteral("Focus rings"));
    auto* layout = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("Chapter 1"));
    layout->addWidget(field);
    layout->addWidget(new QCheckBox(QStringLiteral("Open them in your audiobook player")));
    layout->addWidget(new QRadioButton(QStringLiteral("Each file is a chapter")));
    layout->addWidget(new QPushButton(QStringLiteral("Choose…")));
    auto* popUp = new QKPopUpButton;
    popUp->addItemWithTag(QStringLiteral("Album Artist"), 1);
    layout->addWidget(popUp);
    window.resize(360, 210);
    window.move(40, 40);
    window.show();
    window.activateWindow(); // no window manager does it under Xvfb
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    field->setFocus(Qt::OtherFocusReason);
    for (const char* name : {"checkbox", "radio", "push", "popup"}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        captureScreen(screenshotPrefix() + QStringLiteral("-focusring-") + QLatin1String(name) + QStringLiteral(".png"));
    }
}
