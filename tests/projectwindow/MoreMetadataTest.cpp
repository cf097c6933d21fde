// The More Metadata window run from the Cover page's More button: every field shown from the book and
// written back on OK, nothing on Cancel, the release date's check box, the encoded-with default text.
#include "ProjectWindowFixtures.h"
#include "support/ScreensChild.h"
#include "support/WaitUntil.h"

#include "controls/TAVODatePickerButton.h"
#include "controls/TAVOTextDatePicker.h"
#include "foundation/QKNSDateAdditions.h"
#include "projectwindow/LYRMoreMetadataController.h"
#include "ui_MoreMetadata.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QSysInfo>
#include <QPlainTextEdit>
#include <QLayout>
#include <QScreen>
#include <QTimer>

namespace {

// Runs the shared More Metadata window through its real widgets and checks what reaches the book.
// A test opens the project window, often with a prepared book, and clicks More; that click returns
// only when the modal window has closed, so the work inside is queued on a zero timer beforehand.
// That work reads or edits the form and ends the run, and the test then compares the book with
// what it expects. Dates are compared as yyyymmdd numbers, with -1 for none.
class MoreMetadataTest : public ProjectWindowTest {
protected:
    // Presses More; `edit` runs inside the modal window, then `button` ("OK" or "Cancel") is clicked.
    void runMore(const std::function<void(Ui::MoreMetadata&)>& edit, bool ok)
    {
        LYRMoreMetadataController* more = LYRMoreMetadataController::sharedController();
        ASSERT_TRUE(more);
        bool ran = false;
        // Queued before the click below, because that click blocks in the window's own event loop.
        // The blocking also keeps the locals captured by reference alive while the lambda runs.
        QTimer::singleShot(0, more, [&] {
            ran = more->window()->isVisible();
            edit(*more->ui());
            // This click ends the modal run; without it the click on More would never return.
            QTest::mouseClick(ok ? more->ui()->OK_Button : more->ui()->cancel_Button, Qt::LeftButton);
        });
        QTest::mouseClick(ui->window_Cover_More_Button, Qt::LeftButton);
        // Stays false if the lambda never ran, or ran while the window was not visible, in which
        // case the checks inside `edit` would prove nothing.
        EXPECT_TRUE(ran);
        EXPECT_FALSE(more->window()->isVisible());
    }
};

// The test command's X screen (1600 x 1000) at 2x, 800 x 500 points, under its window manager: the
// window is taller than that as its form has it, and gives way, so that it and the frame round it lie in
// the screen's free area with Cancel and OK whole inside the window, and none of its fields squeezed.
TEST_F(MoreMetadataTest, FitsTheScreenWithItsButtonsAt2xUnderX)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager";
    // Outside the child the test only starts the scaled run and returns. The measurements below
    // are made where inScreensChild() holds, and the pixel ratio check confirms that the scale of
    // 2 took effect there.
    if (!inScreensChild()) {
        runAtScale(2);
        return;
    }
    openWindow();
    LYRMoreMetadataController* more = LYRMoreMetadataController::sharedController();
    ASSERT_TRUE(more);
    TAVOWindow* shown = more->window();
    const auto inside = [shown] { return shown->screen()->availableGeometry().contains(shown->frameGeometry()); };
    QRect frame, free, layoutNeeds;
    QList<QRect> buttons;
    QTimer::singleShot(0, more, [&] {
        // The frame geometry differs from the plain geometry only once the window manager has put
        // its frame on. Measuring earlier would leave the title bar and borders out of the fit.
        EXPECT_TRUE(waitUntil([&] { return shown->isVisible() && shown->frameGeometry() != shown->geometry(); }, 5000)) << "no frame came";
        EXPECT_TRUE(waitUntil(inside, 5000));
        processQueuedEvents();
        // The measurements are copied out while the window is up and compared after it has closed,
        // so a failed check cannot leave the modal run open.
        frame = shown->frameGeometry();
        free = shown->screen()->availableGeometry();
        layoutNeeds = QRect(QPoint(), shown->layout()->minimumSize());
        for (QWidget* button : {static_cast<QWidget*>(more->ui()->cancel_Button), static_cast<QWidget*>(more->ui()->OK_Button)})
            buttons.append(QRect(button->mapTo(shown, QPoint()), button->size()));
        QTest::mouseClick(more->ui()->cancel_Button, Qt::LeftButton);
    });
    QTest::mouseClick(ui->window_Cover_More_Button, Qt::LeftButton);
    ASSERT_EQ(window->devicePixelRatioF(), 2.0);
    // A default QRect has height 0, so this catches a run in which nothing was measured. The
    // button loop below would otherwise pass over an empty list.
    ASSERT_GT(free.height(), 0) << "the window never showed";
    EXPECT_TRUE(free.contains(frame)) << "the frame " << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " leaves the free area " << free.width() << "x" << free.height();
    // The buttons were mapped into the window's coordinates, so they are compared with a rectangle
    // at the origin, not with the window's place on the screen.
    for (const QRect& button : std::as_const(buttons)) {
        EXPECT_TRUE(QRect(QPoint(), shown->size()).contains(button)) << "a button lies outside the window";
    }
    // Giving way to the screen must stop at the layout's minimum height; a window that fits only
    // by crushing its fields fails here.
    EXPECT_GE(shown->height(), layoutNeeds.height()) << "the fields were squeezed below what they need";
}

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
            // The blanks and the line break round the text are there to be trimmed: the book must
            // get "A tool 1.0".
            form.encodedWithField->setText(QStringLiteral("  A tool 1.0 \n"));
            // The new book has no date, so this click turns the check box on. Left off, OK would
            // store -1 whatever day the picker holds.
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
    // OK also stores this name in the user defaults, outside the book.
    EXPECT_EQ(platform::UserDefaults::standard().stringForKey(QStringLiteral("encodedBy")), QStringLiteral("Someone"));
}

TEST_F(MoreMetadataTest, CancelStoresNothingAndTheNextRunShowsTheBookAgain)
{
    openWindow();
    runMore([](Ui::MoreMetadata& form) { form.narratedByField->setText(QStringLiteral("Typed")); }, false);
    EXPECT_TRUE(project->audioBook()->narratedBy().isEmpty());
    EXPECT_FALSE(project->isDocumentEdited());
    // The same controller runs again, so "Typed" would still be in the field if the form were not
    // filled from the book at each run.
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
            // Switching the date off disables the picker but leaves its day showing; only the
            // check box tells OK to store no date.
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

// `filled` says whether the window replaces the %@ placeholders of the stored text before showing
// it.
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
        // OK writes the filled text back, so the book no longer holds the default with its
        // placeholders.
        EXPECT_NE(project->audioBook()->encodedWith(), LYRAudioBook::defaultEncodedWith());
    } else {
        // A placeholder alone does not cause filling: "My encoder %@" is not one of the default
        // texts and is shown unchanged.
        EXPECT_EQ(shown, GetParam().stored);
    }
    EXPECT_EQ(project->audioBook()->encodedWith(), shown.trimmed());
}

// Builds the older default from the current one by swapping a word. That word must occur in the
// current default, or both cases would test the same text.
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
    // The clipboard takes ownership of this object, so the test must not delete it. It offers HTML
    // and plain text together, and the description must end up without the tags.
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

namespace {

// Each case starts from 15 April 2023. Today's number cannot be written down in advance, so 0,
// which is no real date, stands for it and is replaced when the result is compared.
struct ReleaseDateCase {
    const char* name;
    std::function<void(TAVOTextDatePicker*)> keys; // typed into the release date with the keyboard in its day
    qint32 stored;                                  // 0: today
};

class ReleaseDateKeys : public MoreMetadataTest, public ::testing::WithParamInterface<ReleaseDateCase> {};

// Opens the calendar with "c", runs `inside` in it, and returns when it has closed.
void inCalendar(TAVOTextDatePicker* field, const std::function<void(QWindow*)>& inside)
{
    // Queued first because the key press below returns only after the calendar has closed.
    // `inside` must therefore close it, with Return or Escape.
    QTimer::singleShot(0, field, [field, inside] {
        QWidget* calendar = field->datePickerButton()->datePickerWindow();
        ASSERT_NE(calendar, nullptr);
        // The window handle is passed on instead of a chosen widget, so Qt delivers the keys to
        // whichever widget has the focus in the calendar.
        inside(calendar->windowHandle());
    });
    QTest::keyClick(field->datePicker()->textEditor(), 'c');
}

} // namespace

// The release date changed with the keyboard, in the field and in its calendar, is what OK stores.
TEST_P(ReleaseDateKeys, OKStoresTheDateTheKeysMade)
{
    const ReleaseDateCase& c = GetParam();
    auto book = makeBook();
    book->setDate(20230415);
    openWindow(book);
    runMore(
        [&](Ui::MoreMetadata& form) {
            QDateTimeEdit* text = form.datePicker->datePicker()->textEditor();
            // A widget gets the keyboard focus only in the active window, so the window is
            // activated before setFocus().
            QApplication::setActiveWindow(text->window());
            text->setFocus();
            ASSERT_TRUE(text->hasFocus());
            text->setCurrentSection(QDateTimeEdit::DaySection);
            // Selecting the day makes typed digits replace it, and the arrow and minus keys step
            // the day rather than the month or year.
            text->setSelectedSection(QDateTimeEdit::DaySection);
            c.keys(form.datePicker);
            // A calendar still open here would take part in the OK click that follows, so each
            // case has to have closed it.
            EXPECT_FALSE(form.datePicker->datePickerButton()->isDatePickerOpen());
        },
        true);
    EXPECT_EQ(project->audioBook()->date(), c.stored ? c.stored : QKNSDateAdditions::dateNumber());
}

// From the 15th, typing 20 gives the 20th, Up gives the 16th and minus gives the 14th.
INSTANTIATE_TEST_SUITE_P(MoreMetadata, ReleaseDateKeys, ::testing::Values(
    ReleaseDateCase{"TypedDay", [](TAVOTextDatePicker* f) { QTest::keyClicks(f->datePicker()->textEditor(), QStringLiteral("20")); }, 20230420},
    ReleaseDateCase{"UpArrow", [](TAVOTextDatePicker* f) { QTest::keyClick(f->datePicker()->textEditor(), Qt::Key_Up); }, 20230416},
    ReleaseDateCase{"Minus", [](TAVOTextDatePicker* f) { QTest::keyClick(f->datePicker()->textEditor(), '-'); }, 20230414},
    ReleaseDateCase{"Today", [](TAVOTextDatePicker* f) { QTest::keyClick(f->datePicker()->textEditor(), 't'); }, 0},
    ReleaseDateCase{"CalendarThenReturn", [](TAVOTextDatePicker* f) {
        // Right moves from the 15th to the 16th, Down adds a week to reach the 23rd, and Return
        // accepts it.
        inCalendar(f, [](QWindow* w) { QTest::keyClick(w, Qt::Key_Right); QTest::keyClick(w, Qt::Key_Down); QTest::keyClick(w, Qt::Key_Return); }); }, 20230423},
    ReleaseDateCase{"CalendarThenEscape", [](TAVOTextDatePicker* f) {
        // Right has already moved to the 16th when Escape comes, so the 15th is stored only if
        // Escape drops the calendar's change.
        inCalendar(f, [](QWindow* w) { QTest::keyClick(w, Qt::Key_Right); QTest::keyClick(w, Qt::Key_Escape); }); }, 20230415},
    ReleaseDateCase{"TypedDayThenCalendar", [](TAVOTextDatePicker* f) {
        // The calendar must open on the day just typed: Left from the 9th gives the 8th, whereas
        // from the old 15th it would give the 14th.
        QTest::keyClicks(f->datePicker()->textEditor(), QStringLiteral("9"));
        inCalendar(f, [](QWindow* w) { QTest::keyClick(w, Qt::Key_Left); QTest::keyClick(w, Qt::Key_Return); }); }, 20230408}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

// Return in the release date, right after typing a day, is the window's OK and stores that day.
TEST_F(MoreMetadataTest, ReturnInTheReleaseDateIsOKAndStoresTheTypedDay)
{
    auto book = makeBook();
    book->setDate(20230415);
    openWindow(book);
    LYRMoreMetadataController* more = LYRMoreMetadataController::sharedController();
    ASSERT_TRUE(more);
    // runMore is not used here because it clicks OK itself, which would hide whether Return had
    // done so.
    QTimer::singleShot(0, more, [more] {
        QDateTimeEdit* text = more->ui()->datePicker->datePicker()->textEditor();
        QApplication::setActiveWindow(text->window());
        text->setFocus();
        text->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(text, QStringLiteral("20"));
        QTest::keyClick(text, Qt::Key_Return);
        // A window that stayed open must not hang the run.
        if (more->window()->isVisible())
            QTest::mouseClick(more->ui()->cancel_Button, Qt::LeftButton);
    });
    QTest::mouseClick(ui->window_Cover_More_Button, Qt::LeftButton);
    // If Return had not acted as OK, the fallback above would have cancelled and the book would
    // still say 20230415.
    EXPECT_EQ(project->audioBook()->date(), 20230420);
}
