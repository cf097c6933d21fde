// The More Metadata window run from the Cover page's More button: every field shown from the book and
// written back on OK, nothing on Cancel, the release date's check box, the encoded-with default text.
#include "ProjectWindowFixtures.h"

#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "projectwindow/LYRMoreMetadataController.h"
#include "ui_MoreMetadata.h"

#include <QCheckBox>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSysInfo>
#include <QPlainTextEdit>
#include <QTimer>

namespace {

class MoreMetadataTest : public ProjectWindowTest {
protected:
    // Presses More; `edit` runs inside the modal window, then `button` ("OK" or "Cancel") is clicked.
    void runMore(const std::function<void(Ui::MoreMetadata&)>& edit, bool ok)
    {
        LYRMoreMetadataController* more = LYRMoreMetadataController::sharedController();
        ASSERT_TRUE(more);
        bool ran = false;
        QTimer::singleShot(0, more, [&] {
            ran = more->window()->isVisible();
            edit(*more->ui());
            QTest::mouseClick(ok ? more->ui()->OK_Button : more->ui()->cancel_Button, Qt::LeftButton);
        });
        QTest::mouseClick(ui->window_Cover_More_Button, Qt::LeftButton);
        EXPECT_TRUE(ran);
        EXPECT_FALSE(more->window()->isVisible());
    }
};

TEST_F(MoreMetadataTest, OKWritesEveryFieldAndMarksTheDocument)
{
    openWindow();
    runMore(
        [](Ui::MoreMetadata& form) {
            QTest::keyClicks(form.narratedByField, QStringLiteral("A Narrator"));
            form.copyrightField->setText(QStringLiteral("© 2026"));
            form.descriptionView->setPlainText(QStringLiteral("Line one\nLine two"));
            form.commentsField->setText(QStringLiteral("<i>not markup</i>"));
            form.lyricsView->setPlainText(QStringLiteral("la la"));
            form.encodedByField->setText(QStringLiteral("Someone"));
            form.encodedWithField->setText(QStringLiteral("  A tool 1.0 \n"));
            QTest::mouseClick(form.datePickerButton, Qt::LeftButton);
            form.datePicker->setDateValue(QKNSDateAdditions::dateWithDateNumber(20240229));
        },
        true);
    const auto book = project->audioBook();
    EXPECT_EQ(book->narratedBy(), QStringLiteral("A Narrator"));
    EXPECT_EQ(book->copyright(), QStringLiteral("© 2026"));
    EXPECT_EQ(book->description(), QStringLiteral("Line one\nLine two"));
    EXPECT_EQ(book->comments(), QStringLiteral("<i>not markup</i>"));
    EXPECT_EQ(book->lyrics(), QStringLiteral("la la"));
    EXPECT_EQ(book->encodedBy(), QStringLiteral("Someone"));
    EXPECT_EQ(book->encodedWith(), QStringLiteral("A tool 1.0"));
    EXPECT_EQ(book->date(), 20240229);
    EXPECT_TRUE(project->isDocumentEdited());
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("encodedBy")), QStringLiteral("Someone"));
}

TEST_F(MoreMetadataTest, CancelStoresNothingAndTheNextRunShowsTheBookAgain)
{
    openWindow();
    runMore([](Ui::MoreMetadata& form) { form.narratedByField->setText(QStringLiteral("Typed")); }, false);
    EXPECT_TRUE(project->audioBook()->narratedBy().isEmpty());
    EXPECT_FALSE(project->isDocumentEdited());
    runMore([](Ui::MoreMetadata& form) { EXPECT_TRUE(form.narratedByField->text().isEmpty()); }, false);
}

TEST_F(MoreMetadataTest, ReleaseDateCheckBoxDecidesBetweenTheDayAndNone)
{
    auto book = makeBook();
    book->setDate(19991231);
    openWindow(book);
    runMore(
        [](Ui::MoreMetadata& form) {
            EXPECT_TRUE(form.datePickerButton->isChecked());
            EXPECT_TRUE(form.datePicker->isEnabled());
            EXPECT_EQ(QKNSDateAdditions::dateNumber(form.datePicker->dateValue()), 19991231);
            QTest::mouseClick(form.datePickerButton, Qt::LeftButton);
            EXPECT_FALSE(form.datePicker->isEnabled());
            EXPECT_EQ(QKNSDateAdditions::dateNumber(form.datePicker->dateValue()), 19991231);
        },
        true);
    EXPECT_EQ(project->audioBook()->date(), -1);
    // Without a date: today, disabled.
    runMore(
        [](Ui::MoreMetadata& form) {
            EXPECT_FALSE(form.datePickerButton->isChecked());
            EXPECT_FALSE(form.datePicker->isEnabled());
            EXPECT_EQ(QKNSDateAdditions::dateNumber(form.datePicker->dateValue()), QKNSDateAdditions::dateNumber());
        },
        false);
}

struct EncodedWithCase {
    const char* name;
    QString stored;
    bool filled;
};

class EncodedWithTest : public MoreMetadataTest, public ::testing::WithParamInterface<EncodedWithCase> {};

TEST_P(EncodedWithTest, DefaultFormatsAreFilledAndOtherTextsKept)
{
    auto book = makeBook();
    book->setEncodedWith(GetParam().stored);
    openWindow(book);
    QString shown;
    runMore([&shown](Ui::MoreMetadata& form) { shown = form.encodedWithField->text(); }, true);
    if (GetParam().filled) {
        EXPECT_FALSE(shown.contains(QStringLiteral("%@"))) << shown.toStdString();
        // The real system and the display name, as the part files say.
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Lyrwell "))) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral(", ") + QSysInfo::prettyProductName())) << shown.toStdString();
        EXPECT_EQ(shown, LYRAudioBook::encodedWithText(GetParam().stored));
        EXPECT_NE(project->audioBook()->encodedWith(), LYRAudioBook::defaultEncodedWith());
    } else {
        EXPECT_EQ(shown, GetParam().stored);
    }
    EXPECT_EQ(project->audioBook()->encodedWith(), shown.trimmed());
}

QString earlierDefault()
{
    return LYRAudioBook::defaultEncodedWith().replace(QStringLiteral("macOS"), QStringLiteral("QuickTime"));
}

INSTANTIATE_TEST_SUITE_P(Texts, EncodedWithTest,
                         ::testing::Values(EncodedWithCase{"CurrentDefault", LYRAudioBook::defaultEncodedWith(), true},
                                           EncodedWithCase{"EarlierDefault", earlierDefault(), true},
                                           EncodedWithCase{"OwnText", QStringLiteral("My encoder %@"), false}),
                         [](const ::testing::TestParamInfo<EncodedWithCase>& c) { return std::string(c.param.name); });

TEST_F(MoreMetadataTest, PastedRichTextIsKeptAsPlainText)
{
    openWindow();
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>Bold</b> words"));
    data->setText(QStringLiteral("Bold words"));
    QGuiApplication::clipboard()->setMimeData(data);
    runMore(
        [](Ui::MoreMetadata& form) {
            form.descriptionView->setFocus();
            form.descriptionView->paste();
        },
        true);
    EXPECT_EQ(project->audioBook()->description(), QStringLiteral("Bold words"));
}

} // namespace
