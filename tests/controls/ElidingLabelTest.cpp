// The eliding label draws as a QLabel does, frame, margin and indent included, with its text shortened in
// the middle when the label is too narrow for it; the tool tip then gives the whole text, however the
// text was set, through the label's own type or through a QLabel.
#include "controls/TAVOElidingLabel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

struct LabelCase {
    const char* name;
    int frameStyle;
    int margin;
    int indent;
    Qt::Alignment alignment;
};

void PrintTo(const LabelCase& c, std::ostream* out)
{
    *out << c.name;
}

// How the label looks, without what lies behind it.
QImage drawn(QLabel& label)
{
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    label.render(&image, QPoint(), QRegion(), QWidget::RenderFlags());
    return image;
}

void lookAlike(const LabelCase& c, QLabel& label)
{
    label.setFrameStyle(c.frameStyle);
    label.setLineWidth(2);
    label.setMargin(c.margin);
    label.setIndent(c.indent);
    label.setAlignment(c.alignment);
    label.resize(180, 40);
}

// A plain QLabel with the same settings showing `text`: what the label must look like.
QImage drawnAsQLabel(const LabelCase& c, const QString& text)
{
    QLabel reference(text);
    lookAlike(c, reference);
    return drawn(reference);
}

// Whether a plain QLabel of these settings shows `text` whole at the label's width.
bool fitsInAQLabel(const LabelCase& c, const QString& text)
{
    QLabel reference(text);
    lookAlike(c, reference);
    return reference.sizeHint().width() <= reference.width();
}

// The tool tip a user sees on resting the pointer on the label; empty for none.
QString toolTipShown(QLabel& label)
{
    QHelpEvent ask(QEvent::ToolTip, label.rect().center(), label.mapToGlobal(label.rect().center()));
    QApplication::sendEvent(&label, &ask);
    // A label with no tool tip leaves the request unanswered.
    const QString shown = ask.isAccepted() && QToolTip::isVisible() ? QToolTip::text() : QString();
    // Gone at once, not after the tip's fade, so that the next request starts afresh.
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->inherits("QTipLabel"))
            top->hide();
    return shown;
}

class ElidingLabel : public testing::TestWithParam<LabelCase> {};

TEST_P(ElidingLabel, DrawsAsAQLabelAndGivesTheWholeTextInTheToolTipWhenShortened)
{
    const LabelCase& c = GetParam();
    QWidget window;
    auto* eliding = new TAVOElidingLabel(&window);
    lookAlike(c, *eliding);
    window.resize(200, 60);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QLabel* label = eliding; // as a form's code or a layout sees it

    const QString shortText = QStringLiteral("Music Selection");
    const QString longText = QStringLiteral("The Extraordinarily Long-Named Audiobook and Music Player Selection");
    ASSERT_TRUE(fitsInAQLabel(c, shortText));
    ASSERT_FALSE(fitsInAQLabel(c, longText));

    for (const QString& text : {longText, shortText, longText}) {
        SCOPED_TRACE(text.toStdString());
        label->setText(text);
        const QString shown = eliding->shownText();
        EXPECT_EQ(drawn(*eliding), drawnAsQLabel(c, shown)) << "drawn otherwise than a QLabel showing " << shown.toStdString();
        EXPECT_TRUE(fitsInAQLabel(c, shown)) << shown.toStdString() << " runs past the label's room";
        if (text == shortText) {
            EXPECT_EQ(shown, text);
            EXPECT_TRUE(toolTipShown(*label).isEmpty());
            EXPECT_TRUE(label->toolTip().isEmpty());
        } else {
            EXPECT_NE(shown, text);
            EXPECT_TRUE(shown.startsWith(QStringLiteral("The ")) && shown.endsWith(QStringLiteral(" Selection")))
                << "not shortened in the middle: " << shown.toStdString();
            EXPECT_EQ(toolTipShown(*label), text);
            EXPECT_EQ(label->toolTip(), text);
        }
    }

    // Made wide enough, the label shows the whole text and no tool tip.
    label->setText(longText);
    eliding->resize(eliding->sizeHint().width(), eliding->height());
    EXPECT_EQ(eliding->shownText(), longText);
    EXPECT_TRUE(toolTipShown(*label).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Looks, ElidingLabel,
                         testing::Values(LabelCase{"Plain", QFrame::NoFrame, 0, -1, Qt::AlignLeft | Qt::AlignVCenter},
                                         LabelCase{"FrameAndMargin", QFrame::Box | QFrame::Plain, 6, -1, Qt::AlignLeft | Qt::AlignVCenter},
                                         LabelCase{"Indented", QFrame::Panel | QFrame::Sunken, 2, 12, Qt::AlignLeft | Qt::AlignTop},
                                         LabelCase{"RightAligned", QFrame::Box | QFrame::Plain, 4, 8, Qt::AlignRight | Qt::AlignBottom},
                                         LabelCase{"Centred", QFrame::NoFrame, 3, -1, Qt::AlignCenter}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

// A tool tip a caller gives the label stays: only the one the label gave itself follows the text.
TEST(ElidingLabelToolTip, AToolTipTheCallerGaveStays)
{
    QWidget window;
    auto* label = new TAVOElidingLabel(QStringLiteral("A name far too long for so narrow a label to show"), &window);
    label->resize(80, 24);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    label->setToolTip(QStringLiteral("Chosen by the caller"));
    static_cast<QLabel*>(label)->setText(QStringLiteral("Another name far too long for this label"));
    EXPECT_EQ(toolTipShown(*label), QStringLiteral("Chosen by the caller"));
}

} // namespace
