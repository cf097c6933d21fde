// The password field: bullets on screen, and its text never leaves it by the clipboard, the selection,
// drags, input methods or assistive technology.
#include "controls/QKSecureTextField.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Starts with an "h", the letter several tests look for: finding it in what the field gives out
// means that real text got through instead of bullets.
const QString kSecret = QStringLiteral("hunter2-Geheim");

class SecureTextField : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A known text on the clipboard makes any copy visible: the tests expect to find exactly
        // "before" again.
        QApplication::clipboard()->setText(QStringLiteral("before"));
        field.resize(200, 30);
        field.show();
        field.activateWindow();
        field.setFocus();
        // The text arrives through key events, as from a user. The tests that need another content
        // clear the field first.
        QTest::keyClicks(&field, kSecret);
    }
    QKSecureTextField field;
};

TEST_F(SecureTextField, ShowsOneBulletPerCharacter)
{
    EXPECT_EQ(field.text(), kSecret);
    const QString shown = field.displayText();
    // Fourteen characters must give fourteen bullets. The loop below shows that they are all the
    // same character, and the last check that this one is not the secret's own first letter.
    EXPECT_EQ(shown.size(), kSecret.size());
    EXPECT_FALSE(shown.contains(u'h'));
    for (const QChar c : shown)
        EXPECT_EQ(c, shown.at(0));
    EXPECT_NE(shown.at(0), kSecret.at(0));
}

struct KeyCase {
    const char* name;
    QKeySequence::StandardKey key;
};

// Takes over the fixture's SetUp and adds the parameter, so both keys meet a field that already
// holds the secret.
class SecureTextFieldKeys : public SecureTextField, public ::testing::WithParamInterface<KeyCase> {
};

TEST_P(SecureTextFieldKeys, CopyAndCutLeaveTheClipboardAndTheTextAlone)
{
    // Copy and Cut do nothing without a selection, so the test would pass for the wrong reason if
    // this were left out.
    field.selectAll();
    const QKeySequence sequence(GetParam().key);
    QTest::keySequence(&field, sequence);
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(field.text(), kSecret);
    // Some platforms, such as X11, have a second clipboard that is filled by selecting alone. It
    // is asked only where it exists, since selectAll() could reach it without any key.
    if (QApplication::clipboard()->supportsSelection()) {
        EXPECT_FALSE(QApplication::clipboard()->text(QClipboard::Selection).contains(kSecret));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SecureTextFieldKeys,
                         ::testing::Values(KeyCase{"Copy", QKeySequence::Copy}, KeyCase{"Cut", QKeySequence::Cut}),
                         [](const ::testing::TestParamInfo<KeyCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(SecureTextField, PastingStillWorks)
{
    // Emptied first, so that the field afterwards holds the pasted text alone.
    field.clear();
    QApplication::clipboard()->setText(QStringLiteral("pasted"));
    QTest::keySequence(&field, QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(field.text(), QStringLiteral("pasted"));
}

TEST_F(SecureTextField, EvenInNormalEchoModeTheKeysCopyNothing)
{
    // A caller may change the echo mode; the keys still keep the text off the clipboard.
    field.setEchoMode(QLineEdit::Normal);
    // QLineEdit itself refuses to copy only while its echo mode is not Normal. With Normal set,
    // that built-in refusal is gone and the field's own handling of the keys has to hold.
    field.selectAll();
    QTest::keySequence(&field, QKeySequence(QKeySequence::Copy));
    // Cut can follow directly, because the refused copy leaves the selection as it was.
    QTest::keySequence(&field, QKeySequence(QKeySequence::Cut));
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("before"));
    EXPECT_EQ(field.text(), kSecret);
}

TEST_F(SecureTextField, NoDragsAndNoSurroundingTextForInputMethods)
{
    EXPECT_FALSE(field.dragEnabled());
    // With everything selected, the query for the current selection has something it could give
    // away.
    field.selectAll();
    for (const Qt::InputMethodQuery query :
         {Qt::ImSurroundingText, Qt::ImCurrentSelection, Qt::ImTextBeforeCursor, Qt::ImTextAfterCursor})
        EXPECT_FALSE(field.inputMethodQuery(query).toString().contains(u'h')) << int(query);
    // The hints tell an input method not to show the text and not to store it, for instance in a
    // dictionary of learned words.
    EXPECT_TRUE(field.inputMethodHints() & Qt::ImhHiddenText);
    EXPECT_TRUE(field.inputMethodHints() & Qt::ImhSensitiveData);
}

TEST_F(SecureTextField, AssistiveTechnologyReadsNoText)
{
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&field);
    ASSERT_NE(accessible, nullptr);
    EXPECT_TRUE(accessible->state().passwordEdit);
    EXPECT_FALSE(accessible->text(QAccessible::Value).contains(u'h'));
    // A text interface is optional. If there is one, its whole range from 0 to characterCount() is
    // read, since it is a second way to the text beside the Value string.
    if (QAccessibleTextInterface* text = accessible->textInterface()) {
        EXPECT_FALSE(text->text(0, text->characterCount()).contains(u'h'));
    }
}

} // namespace

#include "support/Screenshot.h"

#include <QFormLayout>

namespace {

TEST(SecureTextFieldScreenshot, BulletsInAForm)
{
    // Runs only when a prefix for the file name is configured; otherwise the test counts as
    // skipped, not as passed.
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    QWidget window;
    auto* form = new QFormLayout(&window);
    auto* name = new QLineEdit(QStringLiteral("reader"));
    // Stands under an ordinary line edit, so the picture shows readable text and bullets next to
    // each other. The layout gives both fields to the window, which deletes them.
    auto* secret = new QKSecureTextField;
    secret->setText(kSecret);
    form->addRow(QStringLiteral("Name:"), name);
    form->addRow(QStringLiteral("Password:"), secret);
    window.move(40, 40);
    window.resize(320, 90);
    window.show();
    captureScreen(screenshotPrefix() + QStringLiteral("-securetextfield.png"));
}

} // namespace
