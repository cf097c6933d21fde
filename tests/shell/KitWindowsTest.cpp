// The kit's small windows: the date-range panel, the attention arrow, the floating progress badge, the
// speaker of text lists, the modal run of a window and the colour wells with their shared panel.
#include "controls/TAVODatePicker.h"
#include "controls/TAVOTextDatePicker.h"
#include "platform/apps/SpeechSynthesizer.h"
#include "shell/ColorPanel.h"
#include "shell/QKAnimatedAttentionGrabber.h"
#include "shell/QKDateRangePanel.h"
#include "shell/QKFloatingProgressController.h"
#include "shell/QKRunModalSessionForWindow.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOSpeechSynthesizer.h"
#include "support/FakeClock.h"
#include "support/FakeSpeechSynthesizer.h"
#include "support/LogCapture.h"
#include "support/ModalRun.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOWindow.h"

#include <QColorDialog>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// --- Date range -------------------------------------------------------------------------------------------

TEST(DateRangePanel, MissingDatesStandForNow)
{
    // Both dates are handed over as invalid values, for which the panel answers the present
    // moment. The 60 seconds allow for the time between building the panel and reading the clock
    // here.
    QKDateRangePanel panel(QPoint(5, 5), QDateTime(), QDateTime());
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_LE(std::abs(panel.fromDate().secsTo(now)), 60);
    EXPECT_LE(std::abs(panel.toDate().secsTo(now)), 60);
    // The click has to be arranged before run() is called, because run() comes back only once the
    // panel has ended, and this click is what ends it.
    whileModalRuns([&] {
        EXPECT_EQ(panel.fromObject()->dateValue().date(), now.date());
        EXPECT_EQ(panel.toObject()->dateValue().date(), now.date());
        QTest::mouseClick(panel.okButton(), Qt::LeftButton);
    });
    EXPECT_TRUE(panel.run());
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Enter Date Range"));
}

// One way of ending the panel: the action that does it and the answer run() must then give.
struct DateRangeEnd {
    const char* name;
    std::function<void(QKDateRangePanel&)> end;
    bool ok;
};

class DateRangePanelEnds : public testing::TestWithParam<DateRangeEnd> {};

TEST_P(DateRangePanelEnds, AnswersWhetherOKEndedItAndReadsTheDatesBack)
{
    // Both dates lie in the past and differ from each other, so neither a swap of the two nor a
    // fallback to the present could pass unnoticed.
    const QDateTime from(QDate(2020, 3, 1), QTime(0, 0));
    const QDateTime to(QDate(2021, 4, 2), QTime(0, 0));
    QKDateRangePanel panel(QPoint(), from, to);
    whileModalRuns([&] {
        // The date is changed in the field, not in the panel, so the test sees whether the panel
        // reads it back. After OK or Return toDate() gives 3 May 2022; after Escape or a close it
        // still gives 2 April 2021.
        panel.toObject()->setDateValue(QDateTime(QDate(2022, 5, 3), QTime(0, 0)));
        GetParam().end(panel);
    });
    EXPECT_EQ(panel.run(), GetParam().ok);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(panel.toDate().date(), GetParam().ok ? QDate(2022, 5, 3) : to.date());
    EXPECT_EQ(panel.fromDate(), from);
}

// Both keys are sent to the OK button, so Escape has to cancel even from there. The names become
// part of the test names, where only letters, digits and underscores are allowed.
INSTANTIATE_TEST_SUITE_P(
    Ends, DateRangePanelEnds,
    testing::Values(DateRangeEnd{"OK", [](QKDateRangePanel& p) { QTest::mouseClick(p.okButton(), Qt::LeftButton); }, true},
                    DateRangeEnd{"Return", [](QKDateRangePanel& p) { QTest::keyClick(p.okButton(), Qt::Key_Return); }, true},
                    DateRangeEnd{"Escape", [](QKDateRangePanel& p) { QTest::keyClick(p.okButton(), Qt::Key_Escape); }, false},
                    DateRangeEnd{"Closed", [](QKDateRangePanel& p) { p.close(); }, false}),
    [](const testing::TestParamInfo<DateRangeEnd>& param) { return std::string(param.param.name); });

TEST(DateRangePanel, LaysOutTheFieldsInARowWithOKAtTheLowerRight)
{
    QKDateRangePanel panel(QPoint(0, 0), QDateTime(), QDateTime());
    panel.show();
    // This takes the first label that is found, so a label created ahead of it would change what
    // is measured. value(0) gives null on an empty list, which the assertion then reports.
    const auto* fromLabel = panel.findChildren<QLabel*>().value(0);
    ASSERT_TRUE(fromLabel);
    EXPECT_EQ(fromLabel->x(), 12);
    EXPECT_EQ(panel.fromObject()->y(), panel.toObject()->y());
    EXPECT_LT(panel.fromObject()->geometry().right(), panel.toObject()->x());
    // QRect::right() is the last pixel inside, x + width - 1, hence the extra 1. In a panel 300
    // wide, a button at x 213 and 80 wide has right() 292, and 300 - 292 - 1 leaves the margin of
    // 7. The bottom margin is reckoned the same way.
    EXPECT_EQ(panel.width() - panel.okButton()->geometry().right() - 1, 7);
    EXPECT_EQ(panel.height() - panel.okButton()->geometry().bottom() - 1, 10);
    EXPECT_GT(panel.okButton()->y(), panel.fromObject()->geometry().bottom());
}

TEST(DateRangePanel, SizeChangesKeepTheCentreWhileShown)
{
    QKDateRangePanel panel(QPoint(100, 100), QDateTime(), QDateTime());
    // The proposal differs from the panel's frame in place as well as in size. The growth is even
    // in both directions, so half of it, 20 and 10, can go to each side and the centre stays exact
    // in whole pixels.
    const QRect proposed(0, 0, panel.width() + 40, panel.height() + 20);
    EXPECT_EQ(panel.windowShouldChangeFrame(&panel, proposed), proposed) << "hidden: unchanged";
    panel.show();
    const std::optional<QRect> centred = panel.windowShouldChangeFrame(&panel, proposed);
    ASSERT_TRUE(centred);
    EXPECT_EQ(centred->center(), panel.frame().center());
    EXPECT_EQ(centred->size(), proposed.size());
}

// --- Attention arrow --------------------------------------------------------------------------------------

TEST(AttentionGrabber, RisesToNinePointsBelowTheFocusPausesAndJumpsBack)
{
    QKAnimatedAttentionGrabber arrow;
    EXPECT_EQ(arrow.window()->size(), QSize(128, 128));
    EXPECT_FALSE(arrow.image().isNull()) << "the picture \"attentionarrow\"";
    arrow.setFocusPoint(QPoint(400, 200));
    arrow.start();
    // The window is 128 wide, so starting 64 left of the focus puts its middle on the focus point.
    // It begins 20 below the focus: 200 + 20 = 220.
    EXPECT_EQ(arrow.window()->pos(), QPoint(400 - 64, 220));
    EXPECT_EQ(arrow.origin(), QPoint(336, 220));
    EXPECT_EQ(arrow.nextStepInterval(), 30);

    QList<int> distances;
    QList<int> intervals;
    // A round takes twelve steps: eleven bring the distance from 20 down to 9 and the twelfth puts
    // it back to 20. With 24 steps a second round is covered too, and the minimum shows that it
    // goes no nearer than 9.
    for (int i = 0; i < 24; ++i) {
        arrow.step();
        distances.append(arrow.window()->y() - 200);
        intervals.append(arrow.nextStepInterval());
    }
    EXPECT_EQ(*std::min_element(distances.begin(), distances.end()), 9);
    EXPECT_EQ(distances.mid(0, 12), (QList<int>{19, 18, 17, 16, 15, 14, 13, 12, 11, 10, 9, 20}));
    // Index 10 is the eleventh step, the one that reaches distance 9. The interval read after a
    // step is the wait before the next one, so the long wait belongs to this place and its
    // neighbours keep 30.
    EXPECT_EQ(intervals.at(10), 100) << "the pause at the top";
    EXPECT_EQ(intervals.at(11), 30);
    EXPECT_EQ(intervals.at(9), 30);
    arrow.stop();
    EXPECT_FALSE(arrow.window()->isVisible());
    EXPECT_FALSE(arrow.isRunning());
}

// --- Floating progress ------------------------------------------------------------------------------------

TEST(FloatingProgress, TheBadgeGrowsAsMuchAsItsMessage)
{
    QKFloatingProgressController badge;
    EXPECT_EQ(badge.window()->size(), QSize(94, 48));
    badge.setMessage(QStringLiteral("Saving"));
    // Text widths depend on the font, so the test compares two messages instead of expecting fixed
    // numbers. The window must widen by exactly as much as the field, which keeps the margins
    // around the text unchanged.
    const int width = badge.window()->width();
    const int text = badge.messageField()->width();
    badge.setMessage(QStringLiteral("Saving the project"));
    EXPECT_GT(badge.messageField()->width(), text);
    EXPECT_EQ(badge.window()->width() - width, badge.messageField()->width() - text);
}

TEST(FloatingProgress, OverAParentItSitsCentredInsideItAndGoesAgain)
{
    TAVOWindow parent;
    parent.resize(500, 300);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    auto badge = QKFloatingProgressController::startWithMessage(QStringLiteral("Working"), &parent);
    QWidget* window = badge->window();
    EXPECT_EQ(window->parentWidget(), &parent) << "inside the parent's window, where it can be placed";
    EXPECT_TRUE(window->isVisible());
    // The badge is a child widget, so its geometry is in the parent's coordinates and is compared
    // with rect(), which starts at 0,0, and not with the parent's place on the screen. One pixel
    // is allowed for rounding.
    EXPECT_LE(std::abs(window->geometry().center().x() - parent.rect().center().x()), 1);
    EXPECT_LE(std::abs(window->geometry().center().y() - parent.rect().center().y()), 1);
    EXPECT_TRUE(badge->isSpinning());
    badge->stop();
    EXPECT_FALSE(window->isVisible());
    // A Qt parent deletes its children, so a stopped badge has to be taken out of the parent
    // again, or its window would go when the parent does.
    EXPECT_EQ(window->parentWidget(), nullptr);
    EXPECT_FALSE(badge->isSpinning());
}

TEST(FloatingProgress, AModalBadgeKeepsTheUserOutOfOtherWindows)
{
    TAVOWindow other;
    other.show();
    QKFloatingProgressController badge;
    badge.setMessage(QStringLiteral("Please wait"));
    badge.startModal();
    EXPECT_TRUE(TAVOInputBlocker::isBlocked(&other));
    // runModal() answers "continue" although nobody has ended the session: it comes back while the
    // modal state lasts, and stopModal() is what lifts the block from the other window.
    EXPECT_EQ(badge.runModal(), NSModalResponseContinue);
    badge.stopModal();
    EXPECT_FALSE(TAVOInputBlocker::isBlocked(&other));
    EXPECT_FALSE(badge.window()->isVisible());
}

TEST(FloatingProgress, AParentThatGoesTakesTheBadgeAlong)
{
    auto parent = std::make_unique<TAVOWindow>();
    parent->show();
    auto badge = QKFloatingProgressController::startWithMessage(QStringLiteral("Working"), parent.get());
    // Deleting the parent deletes the badge's window with it, while the controller lives on.
    // stop(), setMessage() and start() must all cope with that. The test asks for window() only
    // afterwards, since a pointer taken earlier would dangle.
    parent.reset();
    badge->stop();
    badge->setMessage(QStringLiteral("Still working"));
    badge->start();
    EXPECT_TRUE(badge->window()->isVisible()) << "a new badge of its own";
    badge->stop();
}

// --- Modal run --------------------------------------------------------------------------------------------

TEST(ModalSessionForWindow, AnswersTheStopCodeAndEndsWhenTheWindowCloses)
{
    TAVOWindow window;
    whileModalRuns([] { TAVOApplication::shared()->stopModalWithCode(42); });
    EXPECT_EQ(QKRunModalSessionForWindow(&window), 42);
    // The first run must leave no session behind, as the same window is run a second time just
    // below.
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
    // Here no code is given at all: closing the window ends the run by itself, and the answer is
    // the abort response.
    whileModalRuns([&] { window.close(); });
    EXPECT_EQ(QKRunModalSessionForWindow(&window), NSModalResponseAbort);
}

// --- Speaking a list --------------------------------------------------------------------------------------

class SpeakingAList : public testing::Test {
protected:
    void SetUp() override
    {
        // The speaker is a member and already exists when SetUp runs. fake() casts without a
        // check, so the speaker's engine must not be asked for before the fake one is installed.
        FakeSpeechSynthesizer::install();
        speaker.setClock(clock);
    }
    void TearDown() override
    {
        FakeSpeechSynthesizer::uninstall();
    }
    FakeSpeechSynthesizer* fake() { return static_cast<FakeSpeechSynthesizer*>(speaker.speechSynthesizer()); }
    // One turn after the clock moved on by the given seconds.
    void turnAfter(double seconds)
    {
        // The clock is moved first and the timer's method is then called directly, so the tests
        // step through seconds of pauses without waiting for them.
        clock.seconds += seconds;
        speaker.speakingStringsTimer();
    }

    // Declared before the speaker, the clock is destroyed after it and so stays valid for as long
    // as the speaker may read it.
    FakeClock clock{100};
    TAVOSpeechSynthesizer speaker;
};

TEST_F(SpeakingAList, SpeaksInOrderWithThePauseBetweenAndThenStops)
{
    speaker.speakStrings({QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    EXPECT_DOUBLE_EQ(speaker.speakingStringsInterval(), 1.8);
    ASSERT_TRUE(speaker.isTimerRunning());
    EXPECT_EQ(speaker.nextTurnInterval(), 0) << "the first text starts at once";
    turnAfter(0);
    EXPECT_EQ(fake()->spoken, QStringList{QStringLiteral("one")});
    // Five seconds are well over the pause of 1.8, yet nothing follows: the pause doesn't count
    // while a text is being spoken. The speaker just looks again after 100 milliseconds.
    turnAfter(5);
    EXPECT_EQ(fake()->spoken.size(), 1) << "nothing new while speaking";
    EXPECT_EQ(speaker.nextTurnInterval(), 100);

    // The pause counts from the turn that notices the silence, not from the end of the text: that
    // turn asks for the full 1800 ms. After 1.7 s more, 100 ms are left and the previous text is
    // still the last one. Another 0.11 s makes 1.81 s, and the next text starts.
    for (const QString& next : {QStringLiteral("two"), QStringLiteral("three")}) {
        fake()->finish();
        turnAfter(0.05);
        EXPECT_NEAR(speaker.nextTurnInterval(), 1800, 1) << "silence until the pause has passed";
        turnAfter(1.7);
        EXPECT_EQ(fake()->spoken.last(), next == QStringLiteral("two") ? QStringLiteral("one") : QStringLiteral("two"));
        EXPECT_NEAR(speaker.nextTurnInterval(), 100, 1);
        turnAfter(0.11);
        EXPECT_EQ(fake()->spoken.last(), next);
    }
    // After the last text no pause is waited out: the first turn that finds silence with nothing
    // left to say stops the timer and empties the list.
    fake()->finish();
    turnAfter(0.1);
    EXPECT_FALSE(speaker.isTimerRunning());
    EXPECT_TRUE(speaker.speakingStrings().isEmpty());
    EXPECT_EQ(fake()->spoken, (QStringList{QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")}));
}

TEST_F(SpeakingAList, ASecondListStopsTheFirstAtOnce)
{
    speaker.speakStrings({QStringLiteral("a"), QStringLiteral("b")}, 0.5);
    turnAfter(0);
    // The count is read after the first list has started, so only stops caused by the second list
    // are measured.
    const int stops = fake()->stops;
    speaker.speakStrings({QStringLiteral("x")});
    EXPECT_GT(fake()->stops, stops);
    EXPECT_EQ(speaker.speakingStrings(), QStringList{QStringLiteral("x")});
    // The second call names no pause, so it gets the default of 1.8 and doesn't inherit the 0.5 of
    // the first list. The waiting "b" is dropped and never spoken.
    EXPECT_DOUBLE_EQ(speaker.speakingStringsInterval(), 1.8);
    turnAfter(0);
    EXPECT_EQ(fake()->spoken, (QStringList{QStringLiteral("a"), QStringLiteral("x")}));
}

TEST_F(SpeakingAList, AnEmptyListDoesNothing)
{
    speaker.speakStrings({});
    EXPECT_FALSE(speaker.isTimerRunning());
    // The engine isn't even told to stop, so the call leaves it entirely alone.
    EXPECT_EQ(fake()->stops, 0);
}

TEST_F(SpeakingAList, WithoutAnEngineNothingWaitsAndTheReasonIsLoggedOnce)
{
    // This replaces the engine from SetUp with an unavailable one, and only then is a new speaker
    // made. The log capture has to exist before the first attempt. Two calls with three texts in
    // all then leave a single line.
    FakeSpeechSynthesizer::install(false);
    TAVOSpeechSynthesizer mute;
    LogCapture log;
    mute.speakStrings({QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_FALSE(mute.isTimerRunning());
    EXPECT_FALSE(mute.speakString(QStringLiteral("c")));
    EXPECT_EQ(log.messages().filter(QStringLiteral("Speech is not available: No speech engine is installed.")).size(), 1);
}

TEST(SpeechEngine, TheDesktopsEngineEitherSpeaksOrSaysWhyNot)
{
    // This uses the real engine of the machine, which may or may not be there. Both outcomes pass,
    // as long as the availability and the reason given agree with each other.
    std::unique_ptr<platform::SpeechSynthesizer> synthesizer = platform::SpeechSynthesizerFactory::desktop().makeSynthesizer();
    if (synthesizer->isAvailable()) {
        EXPECT_TRUE(synthesizer->unavailableReason().isEmpty());
        synthesizer->stopSpeaking();
    } else {
        EXPECT_FALSE(synthesizer->unavailableReason().isEmpty());
        EXPECT_FALSE(synthesizer->startSpeakingString(QStringLiteral("hello")));
        EXPECT_FALSE(synthesizer->isSpeaking());
    }
}

// --- Colour wells -----------------------------------------------------------------------------------------

TEST(ColorWells, OneActiveWellAtATimeTakesThePanelsColours)
{
    QWidget window;
    auto* first = new ColorWell(&window);
    auto* second = new ColorWell(&window);
    second->move(0, 40);
    window.show();
    QSignalSpy firstChanged(first, &ColorWell::colorChanged);
    first->setColor(Qt::yellow);
    QTest::mouseClick(first, Qt::LeftButton);
    ColorPanel* panel = ColorPanel::sharedColorPanel();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->color(), QColor(Qt::yellow));
    panel->colorChooser()->setCurrentColor(Qt::blue);
    EXPECT_EQ(first->color(), QColor(Qt::blue));
    // The spy was connected before setColor() and before the click, so a count of one shows that
    // neither of them sends the signal, only the change that came from the panel.
    EXPECT_EQ(firstChanged.size(), 1);

    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(first->isActive());
    EXPECT_TRUE(second->isActive());
    // The panel is shared, so the change must reach only the well that is active now. The first
    // stays blue and the second turns red.
    panel->colorChooser()->setCurrentColor(Qt::red);
    EXPECT_EQ(first->color(), QColor(Qt::blue)) << "an inactive well keeps its colour";
    EXPECT_EQ(second->color(), QColor(Qt::red));
    QTest::mouseClick(second, Qt::LeftButton);
    EXPECT_FALSE(second->isActive()) << "a click on the active well lets go";
    // The shared panel doesn't belong to this test's window and would otherwise stay open after
    // it.
    panel->hide();
}

} // namespace
