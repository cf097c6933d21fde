// The alert's class-wide options: the label classes of the alerts made afterwards, their background, and
// texts in the alert's fonts.
#include "controls/TAVOChiseledTextField.h"
#include "controls/TAVOChiseledTextView.h"
#include "shell/QKAlert.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// The options under test are static, so a value set by one test would carry over into the next.
// The fixture puts them all back after each test and gives the tests one common way to build an
// alert.
class AlertClassOptions : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Null brings back the form's own classes, as the FormsOwn case checks. TearDown also runs
        // after a failed ASSERT, so a test that stops halfway leaves no chiseled class behind.
        QKAlert::setTextFieldClass(nullptr);
        QKAlert::setTextViewClass(nullptr);
        QKAlert::setUseFullContentView(false);
    }
    // The options count for alerts made afterwards, so a test has to set them before calling this.
    static std::unique_ptr<QKAlert> makeAlert()
    {
        auto alert = QKAlert::alertWithTitle(QStringLiteral("Title"), QStringLiteral("The statement"),
                                             QStringLiteral("The message, in a few words."), QImage(),
                                             {QStringLiteral("OK"), QStringLiteral("Cancel")});
        alert->setDontShowThisAgainMessage(QStringLiteral("Never again"));
        alert->showDontShowThisAgainButton();
        // The check box message was changed after construction, so the layout is run once more and
        // the geometries read by the tests are final.
        alert->layoutSubviews();
        return alert;
    }
};

// The first two classes are what a case sets; the last two are what the getters and the finished
// alert must report. The name becomes the end of the test's name, so it has to be unique and made
// of letters and digits.
struct ClassCase {
    const char* name;
    const QMetaObject* fieldClass; // nullptr: the form's
    const QMetaObject* viewClass;
    const QMetaObject* expectedField;
    const QMetaObject* expectedView;
};

// TestWithParam would bring in a second ::testing::Test base, so the parameter interface is added
// alone and the fixture supplies Test and the TearDown.
class AlertLabelClasses : public AlertClassOptions, public ::testing::WithParamInterface<ClassCase> {
};

// Builds one alert with the form's widgets and one with the case's classes. Comparing the two,
// rather than fixed numbers, keeps the test valid when the form itself changes.
TEST_P(AlertLabelClasses, ReplaceTheFormsWidgetsKeepingTheirSettings)
{
    const ClassCase& c = GetParam();
    // A refused class would make the comparisons below meaningless, hence ASSERT.
    ASSERT_TRUE(QKAlert::setTextFieldClass(c.fieldClass));
    ASSERT_TRUE(QKAlert::setTextViewClass(c.viewClass));
    // The getters never hand back the null that was set: FormsOwn sets null and reads QLabel and
    // QTextEdit.
    EXPECT_EQ(QKAlert::textFieldClass(), c.expectedField);
    EXPECT_EQ(QKAlert::textViewClass(), c.expectedView);

    // The same alert with the form's own widgets, to compare with.
    QKAlert::setTextFieldClass(nullptr);
    QKAlert::setTextViewClass(nullptr);
    const auto plain = makeAlert();
    QKAlert::setTextFieldClass(c.fieldClass);
    QKAlert::setTextViewClass(c.viewClass);
    const auto alert = makeAlert();

    // Comparing meta-objects asks for the exact class, so a plain QLabel where a chiseled field is
    // due fails, and so does the reverse.
    EXPECT_EQ(alert->statementField()->metaObject(), c.expectedField);
    EXPECT_EQ(alert->dontShowThisAgainButtonLabel()->metaObject(), c.expectedField);
    EXPECT_EQ(alert->messageView()->metaObject(), c.expectedView);
    EXPECT_EQ(alert->statementField()->parentWidget(), alert->window());
    EXPECT_EQ(alert->statement(), QStringLiteral("The statement"));
    EXPECT_EQ(alert->message(), QStringLiteral("The message, in a few words."));
    EXPECT_EQ(alert->dontShowThisAgainButtonLabel()->text(), QStringLiteral("Never again"));
    EXPECT_EQ(alert->statementField()->font(), plain->statementField()->font());
    EXPECT_EQ(alert->statementField()->wordWrap(), plain->statementField()->wordWrap());
    EXPECT_EQ(alert->statementField()->alignment(), plain->statementField()->alignment());
    EXPECT_EQ(alert->statementField()->geometry(), plain->statementField()->geometry());
    EXPECT_EQ(alert->messageView()->geometry(), plain->messageView()->geometry());
    EXPECT_EQ(alert->messageView()->isReadOnly(), plain->messageView()->isReadOnly());
    // isHidden() tells the widget's own flag, so it can be compared although neither window has
    // been shown.
    EXPECT_EQ(alert->dontShowThisAgainButtonLabel()->isHidden(), plain->dontShowThisAgainButtonLabel()->isHidden());
    EXPECT_EQ(alert->window()->size(), plain->window()->size());
    // Clicks on the label still reach the check box under it.
    EXPECT_TRUE(alert->dontShowThisAgainButtonLabel()->testAttribute(Qt::WA_TransparentForMouseEvents));
}

// Each option is tried unset, named outright, and chiseled alone and together with the other. The
// cases with one chiseled class show that setting it leaves the other option at the form's class.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlertLabelClasses,
    ::testing::Values(ClassCase{"FormsOwn", nullptr, nullptr, &QLabel::staticMetaObject, &QTextEdit::staticMetaObject},
                      ClassCase{"FormsOwnByName", &QLabel::staticMetaObject, &QTextEdit::staticMetaObject,
                                &QLabel::staticMetaObject, &QTextEdit::staticMetaObject},
                      ClassCase{"ChiseledFields", &TAVOChiseledTextField::staticMetaObject, nullptr,
                                &TAVOChiseledTextField::staticMetaObject, &QTextEdit::staticMetaObject},
                      ClassCase{"ChiseledView", nullptr, &TAVOChiseledTextView::staticMetaObject,
                                &QLabel::staticMetaObject, &TAVOChiseledTextView::staticMetaObject},
                      ClassCase{"BothChiseled", &TAVOChiseledTextField::staticMetaObject,
                                &TAVOChiseledTextView::staticMetaObject, &TAVOChiseledTextField::staticMetaObject,
                                &TAVOChiseledTextView::staticMetaObject}),
    [](const ::testing::TestParamInfo<ClassCase>& testCase) { return std::string(testCase.param.name); });

TEST_F(AlertClassOptions, ClassesThatCannotStandInAreRefused)
{
    // Starts from a class other than the default, so that a refusal which fell back to QLabel
    // would be noticed below.
    ASSERT_TRUE(QKAlert::setTextFieldClass(&TAVOChiseledTextField::staticMetaObject));
    // A field class must be a label, a view class a text edit.
    EXPECT_FALSE(QKAlert::setTextFieldClass(&QPushButton::staticMetaObject));
    // QTextEdit is good for the view but not for a field, and QLabel the other way round, so each
    // setter must check for its own base class.
    EXPECT_FALSE(QKAlert::setTextFieldClass(&QTextEdit::staticMetaObject));
    EXPECT_FALSE(QKAlert::setTextViewClass(&QLabel::staticMetaObject));
    EXPECT_EQ(QKAlert::textFieldClass(), &TAVOChiseledTextField::staticMetaObject);
    EXPECT_EQ(QKAlert::textViewClass(), &QTextEdit::staticMetaObject);
}

// Each call to makeAlert builds a fresh window, so the second one shows the option changed in
// between. The first check relies on the false that TearDown restores.
TEST_F(AlertClassOptions, FullContentViewShowsThePlainWindowBackground)
{
    EXPECT_FALSE(QKAlert::useFullContentView());
    EXPECT_EQ(makeAlert()->window()->backgroundMode(), TAVOWindow::AlertBackground);
    QKAlert::setUseFullContentView(true);
    EXPECT_TRUE(QKAlert::useFullContentView());
    EXPECT_EQ(makeAlert()->window()->backgroundMode(), TAVOWindow::NoBackground);
}

struct FontCase {
    const char* name;
    bool statement;
};

// These tests set no class-wide option, so they do without the fixture that resets them.
class AlertStyledStrings : public ::testing::TestWithParam<FontCase> {
};

TEST_P(AlertStyledStrings, AreTheTextInTheAlertsFontAndNothingElse)
{
    const bool statement = GetParam().statement;
    const QString text = QStringLiteral("Two words");
    const auto styled =
        statement ? QKAlert::attributedStringWithStatement(text) : QKAlert::attributedStringWithMessage(text);
    EXPECT_EQ(styled->toPlainText(), text);
    const QFont expected = statement ? QKAlert::statementFont() : QKAlert::messageFont();
    const QTextBlock block = styled->begin();
    int fragments = 0;
    // A fragment is a run of characters sharing one format. A single fragment, in a block with no
    // successor, therefore means that the whole text has one and the same font.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it, ++fragments) {
        const QTextCharFormat format = it.fragment().charFormat();
        EXPECT_EQ(format.font().pixelSize(), expected.pixelSize());
        EXPECT_EQ(format.font().bold(), expected.bold());
        // Asks whether a colour was set at all; reading the brush would give a default one either
        // way.
        EXPECT_FALSE(format.hasProperty(QTextFormat::ForegroundBrush));
    }
    EXPECT_EQ(fragments, 1);
    EXPECT_FALSE(block.next().isValid());
}

INSTANTIATE_TEST_SUITE_P(Cases, AlertStyledStrings,
                         ::testing::Values(FontCase{"Statement", true}, FontCase{"Message", false}),
                         [](const ::testing::TestParamInfo<FontCase>& testCase) { return std::string(testCase.param.name); });

} // namespace

#include "support/Screenshot.h"

namespace {

// For a person to judge: an alert with the default options, and one with the plain background and
// engraved labels, each with its check box.
TEST_F(AlertClassOptions, Screenshot)
{
    if (screenshotPrefix().isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    // Comes after the skip, so a run without screenshots keeps its palette, and before the first
    // alert is made.
    applyScreenshotPalette();
    // The name is joined to the prefix with a dash, so "alert-default" ends in
    // "-alert-default.png". The alert lives only for one call, and the next call picks up the
    // options set meanwhile.
    const auto shoot = [](const char* name) {
        const auto alert = makeAlert();
        alert->window()->move(40, 40);
        alert->window()->show();
        captureScreen(screenshotPrefix() + QLatin1Char('-') + QString::fromLatin1(name) + QStringLiteral(".png"));
        alert->window()->hide();
    };
    shoot("alert-default");
    QKAlert::setUseFullContentView(true);
    QKAlert::setTextFieldClass(&TAVOChiseledTextField::staticMetaObject);
    QKAlert::setTextViewClass(&TAVOChiseledTextView::staticMetaObject);
    shoot("alert-options");
}

} // namespace
