// The edges of text fields, check boxes and radio buttons stand out from the window in the light and the
// dark palette, ticked or not, focused or not: a field without a visible edge cannot be found.
#include "controls/QKNSButtonCellAdditions.h"
#include "support/Contrast.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Measures how strongly a control's left edge contrasts with its window. Each case builds its
// control with `make`, puts it under a spare line edit in a window with the light or dark palette,
// and moves the keyboard to it if the case is a focused one. The control is then grabbed as an
// image, and the small square from `leftEdge` must reach a contrast of 3.0 with the palette's
// Window colour. The instantiation at the end pairs the cases with both palettes.
struct EdgeCase
{
    const char* name;
    std::function<QWidget*()> make;
    // Where the edge's left side crosses the middle of the control, in the control's own pixels.
    std::function<QRect(QWidget*)> leftEdge;
    bool focused = false;
};

// GoogleTest finds this by argument-dependent lookup, also for an element of a tuple, so a failure
// prints the case's name.
void PrintTo(const EdgeCase& c, std::ostream* os) { *os << c.name; }

QRect leftOf(const QRect& area)
{
    // For an area of 100 by 20 at the origin, center().y() is 9, so the square covers columns 0 to
    // 2 and rows 8 to 10, clear of the corners.
    return QRect(area.left(), area.center().y() - 1, 3, 3);
}

QRect indicator(QWidget* widget, QStyle::SubElement element)
{
    QStyleOptionButton option;
    option.initFrom(widget);
    return widget->style()->subElementRect(element, &option, widget);
}

class ControlEdge : public ::testing::TestWithParam<std::tuple<EdgeCase, bool>>
{
};

TEST_P(ControlEdge, StandsOutFromTheWindow)
{
    QKNSButtonCellAdditions::load();
    const auto& [c, dark] = GetParam();
    const QPalette palette = dark ? Contrast::darkPalette() : Contrast::lightPalette();
    QWidget window;
    window.setPalette(palette);
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    QWidget* control = c.make();
    // The layout reparents both widgets to the window, which then owns them. Their order also
    // makes the control the next stop for Tab.
    layout->addWidget(other);
    layout->addWidget(control);
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The spare edit takes the keyboard first, so a control without `focused` is grabbed without
    // focus.
    other->setFocus(Qt::OtherFocusReason);
    if (c.focused)
        QTest::keyClick(other, Qt::Key_Tab);
    // Checked both ways: an unfocused case that has the focus would measure the wrong drawing too.
    ASSERT_EQ(control->hasFocus(), c.focused);
    const QImage image = control->grab().toImage();
    const QRect edge = c.leftEdge(control);
    EXPECT_GE(Contrast::highest(image, edge, palette.color(QPalette::Window).rgb()), 3.0) << "edge at " << edge.x() << ',' << edge.y();
}

QString stateName(const ::testing::TestParamInfo<std::tuple<EdgeCase, bool>>& info)
{
    // The palette suffix keeps names unique, as in TextFieldDark and TextFieldLight.
    return QString::fromLatin1(std::get<0>(info.param).name) + (std::get<1>(info.param) ? QStringLiteral("Dark") : QStringLiteral("Light"));
}

const auto wholeFrame = [](QWidget* widget) { return leftOf(widget->rect()); };

INSTANTIATE_TEST_SUITE_P(
    Cases, ControlEdge,
    ::testing::Combine(
        ::testing::Values(
            EdgeCase{"TextField", [] { return new QLineEdit(QStringLiteral("Tone Book")); }, wholeFrame},
            EdgeCase{"FocusedTextField", [] { return new QLineEdit(QStringLiteral("Tone Book")); }, wholeFrame, true},
            EdgeCase{"ComboBoxToTypeIn",
                     [] {
                         auto* box = new QComboBox;
                         box->setEditable(true);
                         // The first item added to an empty combo box becomes current, so its text
                         // is shown.
                         box->addItem(QStringLiteral("Audiobook"));
                         return box;
                     },
                     wholeFrame},
            EdgeCase{"CheckBox", [] { return new QCheckBox(QStringLiteral("Show again")); },
                     [](QWidget* w) { return leftOf(indicator(w, QStyle::SE_CheckBoxIndicator)); }},
            EdgeCase{"TickedCheckBox",
                     [] {
                         auto* box = new QCheckBox(QStringLiteral("Show again"));
                         box->setChecked(true);
                         return box;
                     },
                     [](QWidget* w) { return leftOf(indicator(w, QStyle::SE_CheckBoxIndicator)); }},
            EdgeCase{"RadioButton", [] { return new QRadioButton(QStringLiteral("Each file")); },
                     [](QWidget* w) { return leftOf(indicator(w, QStyle::SE_RadioButtonIndicator)); }}),
        ::testing::Bool()),
    [](const auto& param) { return stateName(param).toStdString(); });

} // namespace
