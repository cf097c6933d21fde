// Fields whose text the project stores: characters XML cannot hold, pasted or arriving in typed
// text, are left out as they come, the caret stays after what was inserted, and the field says so.
// Text without such characters passes untouched and silently.
#include "controls/QKPopUpButtonTextAttachmentAwareTextView.h"
#include "controls/QKStorableTextField.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTest>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

// What is on the clipboard, what should be left of it in the field, and whether the field should
// say that something was left out.
struct PasteCase {
    const char* name;
    QString pasted;
    QString kept;
    bool told;
};

void PrintTo(const PasteCase& c, std::ostream* out)
{
    *out << c.name;
}

// Takes the length from the view instead of looking for a terminator, so a NUL in the middle
// survives. Copying the UTF-16 units unchanged also keeps lone surrogates, which a conversion
// could replace.
QString units(std::u16string_view text)
{
    return QString(reinterpret_cast<const QChar*>(text.data()), qsizetype(text.size()));
}

using namespace std::literals;

class StorableTextField : public ::testing::TestWithParam<PasteCase> {
protected:
    void SetUp() override
    {
        // The clipboard is shared with the rest of the desktop session, so its text is put back
        // after each test.
        m_saved = QApplication::clipboard()->text();
        // The tool tip is shared by the whole application; one left over from an earlier case
        // would count as this field's message.
        QToolTip::hideText();
    }
    void TearDown() override
    {
        QApplication::clipboard()->setText(m_saved);
        QToolTip::hideText();
    }
    QString m_saved;
};

TEST_P(StorableTextField, PasteIntoALineField)
{
    const PasteCase& c = GetParam();
    QLineEdit field;
    // A plain QLineEdit gets the behaviour from this call.
    QKKeepTextStorable(&field);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    field.setText(QStringLiteral("[]"));
    // Pasting between the brackets shows that only the inserted part is filtered and that the
    // caret ends behind it. For "ab", NUL, "cd" the field becomes "[abcd]" with the caret at 1 + 4
    // = 5.
    field.setCursorPosition(1);
    QApplication::clipboard()->setText(c.pasted);
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.text(), QLatin1Char('[') + c.kept + QLatin1Char(']'));
    EXPECT_EQ(field.cursorPosition(), 1 + c.kept.size());
    // The text is compared too, so that some other visible tool tip is not taken for the message.
    EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QKUnstorableTextLeftOutMessage(), c.told);
}

TEST_P(StorableTextField, PasteIntoAChipField)
{
    const PasteCase& c = GetParam();
    // Unlike the line field, this one is not passed to QKKeepTextStorable here; it has to filter
    // by itself.
    QKPopUpButtonTextAttachmentAwareTextView field;
    field.setFieldEditor(true);
    field.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    QApplication::clipboard()->setText(c.pasted);
    field.setFocus();
    QTest::keyClick(&field, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(field.toPlainText(), c.kept);
    EXPECT_EQ(QToolTip::isVisible() && QToolTip::text() == QKUnstorableTextLeftOutMessage(), c.told);
}

// The book emoji is a valid surrogate pair and stays, while half a pair is left out. Some literals
// are split before "b" because a hexadecimal escape would otherwise take the letter as one more
// digit.
INSTANTIATE_TEST_SUITE_P(
    Pasted, StorableTextField,
    ::testing::Values(PasteCase{"Plain", QStringLiteral("Chapter \U0001F4D6"), QStringLiteral("Chapter \U0001F4D6"), false},
                      PasteCase{"Nul", units(u"ab\0cd"sv), QStringLiteral("abcd"), true},
                      PasteCase{"ControlCharacters", QStringLiteral("a\x01\x1b" "b"), QStringLiteral("ab"), true},
                      PasteCase{"NonCharacters", units(u"a\xFFFE\xFFFF" u"b"sv), QStringLiteral("ab"), true},
                      PasteCase{"LoneSurrogate", units(u"a\xD800" u"b"sv), QStringLiteral("ab"), true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
