// The speaking text field: what an edit inserts is spoken, one item after the other, only while no other
// speech of the program is under way; without a speech engine the field says so and speaks nothing.
#include "controls/TAVOSpeakingTextField.h"
#include "support/FakeSpeechSynthesizer.h"

#include <QDeadlineTimer>
#include <QIntValidator>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Replaces the speech engine by a fake that records what it is given and speaks until finish() is
// called, so the tests decide when an item ends.
class SpeakingTextField : public testing::Test {
protected:
    void SetUp() override
    {
        FakeSpeechSynthesizer::install();
        // The synthesizer belongs to the class and not to one field, so it outlives a test. It is
        // reset once the fake is installed, because synthesizer() casts whatever it gets to the
        // fake type.
        TAVOSpeakingTextField::resetSpeechSynthesizer();
        // The full stop and the comma are speakable as well as the digits; letters are not.
        field.setSpeakableCharacters(QStringLiteral("0123456789.,"));
        field.setSpeaks(true);
        field.show();
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse order, so that no fake remains as the shared synthesizer after
        // the fake has been uninstalled.
        TAVOSpeakingTextField::resetSpeechSynthesizer();
        FakeSpeechSynthesizer::uninstall();
    }
    FakeSpeechSynthesizer* synthesizer() { return static_cast<FakeSpeechSynthesizer*>(TAVOSpeakingTextField::speechSynthesizer()); }
    // Lets the field's polling run until the synthesizer has been given `count` items.
    void waitForSpoken(int count)
    {
        // Gives up after three seconds without reporting a failure. The comparison that follows
        // each call then fails and shows what was spoken.
        QDeadlineTimer deadline(3000);
        while (synthesizer()->spoken.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    }

    TAVOSpeakingTextField field;
};

TEST_F(SpeakingTextField, SpeaksEachTypedItemAfterThePreviousOneEnded)
{
    QTest::keyClicks(&field, QStringLiteral("1.5"));
    EXPECT_EQ(synthesizer()->spoken, QStringList{QStringLiteral("1")}) << "the first item starts at once";
    // The item being spoken has already left the queue, so of "1.5" only "point" and "5" are
    // waiting.
    EXPECT_EQ(field.itemsToSpeak(), (QStringList{QStringLiteral("point"), QStringLiteral("5")}));
    // Ending an item does not start the next one at once; the field notices it while polling,
    // which needs the event loop to run.
    synthesizer()->finish();
    waitForSpoken(2);
    EXPECT_EQ(synthesizer()->spoken, (QStringList{QStringLiteral("1"), QStringLiteral("point")}));
    synthesizer()->finish();
    waitForSpoken(3);
    EXPECT_EQ(synthesizer()->spoken, (QStringList{QStringLiteral("1"), QStringLiteral("point"), QStringLiteral("5")}));
    EXPECT_TRUE(field.itemsToSpeak().isEmpty());
}

TEST_F(SpeakingTextField, QueuedItemsWaitWhileOtherSpeechGoesOn)
{
    // A second synthesizer plays the part of speech elsewhere in the program. The field's own one
    // is idle, yet has to wait for it.
    FakeSpeechSynthesizer other(true);
    other.startSpeakingString(QStringLiteral("someone else"));
    QTest::keyClick(&field, Qt::Key_Comma);
    EXPECT_TRUE(synthesizer()->spoken.isEmpty());
    // The item is kept, not dropped, and is spoken once the other speech has finished.
    EXPECT_EQ(field.itemsToSpeak(), QStringList{QStringLiteral("comma")});
    other.finish();
    waitForSpoken(1);
    EXPECT_EQ(synthesizer()->spoken, QStringList{QStringLiteral("comma")});
}

// An edit that must not be spoken, with the name under which it is reported.
struct SilentEdit {
    const char* name;
    std::function<void(TAVOSpeakingTextField&)> edit;
};

class SpeakingTextFieldSilent : public SpeakingTextField, public testing::WithParamInterface<SilentEdit> {};

TEST_P(SpeakingTextFieldSilent, SpeaksNothing)
{
    field.setText(QStringLiteral("12"));
    // With the caret after "12", Backspace has a character to delete and a typed digit is
    // appended.
    field.setCursorPosition(2);
    GetParam().edit(field);
    // Gives anything that was only scheduled a chance to be spoken before the checks.
    QCoreApplication::processEvents();
    EXPECT_TRUE(synthesizer()->spoken.isEmpty());
    EXPECT_TRUE(field.itemsToSpeak().isEmpty());
}

// Each case leaves out one condition for speaking: a speakable character, an insertion, an edit by
// the user, an accepted edit, or speaking switched on.
INSTANTIATE_TEST_SUITE_P(
    Edits, SpeakingTextFieldSilent,
    testing::Values(SilentEdit{"ALetterThatIsNotSpeakable", [](TAVOSpeakingTextField& f) { QTest::keyClick(&f, Qt::Key_A); }},
                    SilentEdit{"ADeletion", [](TAVOSpeakingTextField& f) { QTest::keyClick(&f, Qt::Key_Backspace); }},
                    SilentEdit{"ATextSetByTheProgram", [](TAVOSpeakingTextField& f) { f.setText(QStringLiteral("123")); }},
                    SilentEdit{"AnEditTheValidatorRefuses",
                               [](TAVOSpeakingTextField& f) {
                                   // Typing 9 after "12" would give 129, above the limit of 12, so
                                   // the validator refuses it although 9 is speakable. The field
                                   // is the validator's parent and deletes it.
                                   f.setValidator(new QIntValidator(0, 12, &f));
                                   QTest::keyClick(&f, Qt::Key_9);
                               }},
                    SilentEdit{"SpeakingSwitchedOff",
                               [](TAVOSpeakingTextField& f) {
                                   // The 3 typed next is speakable, so the switch is the only
                                   // reason for silence.
                                   f.setSpeaks(false);
                                   QTest::keyClick(&f, Qt::Key_3);
                               }}),
    [](const testing::TestParamInfo<SilentEdit>& param) { return std::string(param.param.name); });

TEST_F(SpeakingTextField, WithoutASpeechEngineTheFieldSaysSoAndKeepsNothing)
{
    // Drops the working synthesizer from SetUp, so that the fake installed next, which stands for
    // a missing engine, is the one the field finds.
    TAVOSpeakingTextField::resetSpeechSynthesizer();
    FakeSpeechSynthesizer::install(false);
    // Speaking is switched on again after the engine has gone, and the tool tip is expected to
    // tell the user from then on.
    field.setSpeaks(true);
    EXPECT_TRUE(field.toolTip().contains(QStringLiteral("cannot be read aloud"))) << field.toolTip().toStdString();
    QTest::keyClicks(&field, QStringLiteral("42"));
    EXPECT_TRUE(synthesizer()->spoken.isEmpty());
    EXPECT_TRUE(field.itemsToSpeak().isEmpty()) << "nothing waits for an engine that is not there";
    EXPECT_EQ(field.text(), QStringLiteral("42")) << "the field itself works";
}

} // namespace
