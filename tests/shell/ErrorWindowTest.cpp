/*
 * Drives the error window and the controller behind it from both ends: windows built directly from
 * a controller's errors are measured and read, and windows the controller shows itself are
 * operated by key or mouse while their modal run lasts. The tests record errors and scopes on the
 * current thread's controller and choose a master error, and that decides between the full form
 * with a report and the single-error form. FakeDesktop collects the notifications and opened
 * addresses, so nothing reaches the real desktop. The controller outlives each test, so its errors
 * are cleared before and after. Report settings have to be in force before a window is built,
 * since they decide whether it has a Send button.
 */
#include "shell/QKErrorWindow.h"
#include "support/FakeDesktop.h"
#include "platform/core/Bundle.h"
#include "shell/TAVOApplication.h"
#include "support/ModalRun.h"
#include "support/ScopedBundleValue.h"
#include "views/TAVOWindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <optional>

using Controller = QKErrorController::Instance;

namespace {

// Pixels that are neither clear nor opaque: the outline's anti-aliasing, a pixel or two wide when drawn
// at the size, several when a smaller picture was enlarged.
int partlyTransparentPixels(const QImage& image)
{
    // An image without an alpha channel becomes fully opaque in this format and so counts as zero.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    int count = 0;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x)
            count += qAlpha(argb.pixel(x, y)) > 0 && qAlpha(argb.pixel(x, y)) < 255;
    return count;
}

class ErrorWindow : public testing::Test {
protected:
    void SetUp() override
    {
        // The controller is fetched, not made here, so it can still carry errors and a master
        // error from an earlier test. Both are reset before the test records its own.
        controller = QKErrorController::errorControllerForCurrentThread();
        controller->removeAllErrors();
        controller->setMasterError(QStringLiteral("defaultMaster"));
        QKErrorWindow::load();
    }
    void TearDown() override
    {
        // An empty presenter takes the place of the one in use, so that code running after this
        // test does not put up error windows.
        QKErrorController::setErrorWindowPresenter({});
        controller->removeAllErrors();
    }

    // Two scopes, one inside the other, around an error.
    void recordNestedErrors(int errorCount = 1, const QString& details = QStringLiteral("/tmp/Chapter 1.m4a"))
    {
        // Only the outer scope is kept and ended; the inner one is never ended by name. The report
        // is expected to name the inner scope all the same.
        const QKErrorItemPtr outer = controller->beginErrorScopeWithTitle(QStringLiteral("Opening the project"));
        controller->beginErrorScopeWithTitle(QStringLiteral("Reading the chapters"));
        // The titles are numbered from 0, so a single error reads "The file could not be read 0",
        // which the report test looks for.
        for (int i = 0; i < errorCount; ++i)
            controller->addErrorWithTitle(QStringLiteral("The file could not be read %1").arg(i),
                                          QStringLiteral("It may have been moved."), details, QImage(), false);
        controller->endErrorScope(outer);
    }

    // Null when no window is up, and also when the controller's window is of another class, so
    // callers check it before they use it where a missing window must not crash them.
    TAVOWindow* shownWindow() const { return qobject_cast<TAVOWindow*>(controller->errorWindow()); }

    // The window for what `record` leaves on the controller, cleared first.
    std::unique_ptr<QKErrorWindow> windowFor(const std::function<void(Controller&)>& record)
    {
        // The master error is put back before record runs, so a case may choose another one and
        // its choice lasts until the window is built.
        controller->removeAllErrors();
        controller->setMasterError(QStringLiteral("defaultMaster"));
        record(*controller);
        return std::make_unique<QKErrorWindow>(*controller);
    }

    // Shared ownership keeps the controller alive for the windows, which are built on a reference
    // to it.
    std::shared_ptr<Controller> controller;
    FakeDesktop desktop;
    // Both references are bound to members of desktop, so desktop has to stay declared above them.
    QList<platform::UserNotification>& notifications = desktop.notifications;
    QList<QUrl>& opened = desktop.opened;
    // What a packager sets; the build itself ships none.
    std::optional<ScopedReportSettings> report{std::in_place, QStringLiteral("reports@example.org"), QStringLiteral("Example Maker")};
};

// Every view lies inside the window, and the heading, message, report and buttons follow one another
// from the top without overlapping.
void expectLaidOutWithoutClipping(const QKErrorWindow& w)
{
    // Sizes are read only after the window is exposed, when its layout has settled. The ASSERT
    // leaves just this helper: a caller carries on after a failure here. The helper also needs a
    // Send button, which it uses without a null check, so the report address must be set.
    w.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));
    const QRect content = w.window()->rect();
    // Listed from top to bottom. The message and the report are missing in some forms, and the
    // pair after a missing view then closes up, so that neighbours in the list are neighbours on
    // screen.
    QList<QWidget*> column{w.headingView()};
    if (w.messageView())
        column.append(w.messageView());
    if (w.reportView())
        column.append(w.reportView());
    column.append(w.okButton());
    // geometry() is in the parent's coordinates, so comparing it with the window's own rectangle
    // holds for direct children of the window.
    for (QWidget* view : column)
        EXPECT_TRUE(content.contains(view->geometry())) << view->metaObject()->className();
    // QRect::bottom() is the last row inside the rectangle. A view at y 20 that is 30 high has
    // bottom 49, and the next one may start at 50.
    for (qsizetype i = 1; i < column.size(); ++i)
        EXPECT_LE(column[i - 1]->geometry().bottom(), column[i]->y()) << i;
    EXPECT_TRUE(content.contains(w.sendButton()->geometry()));
    EXPECT_EQ(w.okButton()->y(), w.sendButton()->y());
    EXPECT_LT(w.sendButton()->geometry().right(), w.okButton()->x());
    // The gap below the button, allowing for bottom() being inclusive on both sides. In a window
    // 300 high content.bottom() is 299; a button whose last row is 287 gives 299 + 1 - 287 - 1 =
    // 12.
    EXPECT_EQ(content.bottom() + 1 - w.okButton()->geometry().bottom() - 1, 12);
    for (QTextEdit* text : {w.headingView(), w.messageView()}) {
        if (!text)
            continue;
        // idealWidth() is the width the text really takes up. A long word that was not broken
        // would make it wider than the viewport.
        EXPECT_LE(text->document()->idealWidth(), text->viewport()->width()) << "no text runs under the edge";
        // The document's height is fractional and int() cuts it off, hence the two pixels of
        // tolerance.
        EXPECT_LE(text->viewport()->height(), int(text->document()->size().height()) + 2) << "no empty room below";
        // Text that does not fit is reachable by scrolling.
        const int hidden = int(text->document()->size().height()) - text->viewport()->height();
        // One pixel may be rounding. A document 400 high in a viewport of 150 hides 250, and then
        // the scroll bar must be allowed to appear.
        if (hidden > 1) {
            EXPECT_NE(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
    }
    // primaryScreen() is null when the platform offers no screen, and there is then no height to
    // compare with.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        EXPECT_LT(w.window()->height(), screen->availableGeometry().height());
    }
}

} // namespace

// A controller made on the spot has the built-in icon, whatever earlier tests did to the thread's
// shared one.
TEST_F(ErrorWindow, TheDefaultIconShowsTheStylesWarningSymbol)
{
    Controller fresh;
    const QImage icon = fresh.errorIcon();
    ASSERT_FALSE(icon.isNull()) << "start-up hands the engine the style's warning symbol";
    EXPECT_EQ(icon.size(), QSize(64, 64));
}

// What a person reads names the program as it calls itself, not by its file's name.
TEST_F(ErrorWindow, TheBuiltInHeadingNamesTheProgramByItsDisplayName)
{
    // The executable's name differs from the display name only in its first letter, so a
    // lower-case "lyrwell" in the heading would give away that the file's name was used.
    const ScopedBundleValue executable(QStringLiteral("CFBundleExecutable"), QStringLiteral("lyrwell"));
    Controller fresh;
    ASSERT_TRUE(fresh.masterError());
    EXPECT_EQ(fresh.masterError()->value(QStringLiteral("title")).toString(),
              QStringLiteral("Lyrwell encountered the following error(s):"));
    fresh.addErrorWithTitle(QStringLiteral("One"), QString(), QString(), QImage(), false);
    fresh.addErrorWithTitle(QStringLiteral("Two"), QString(), QString(), QImage(), false);
    QKErrorWindow window(fresh);
    EXPECT_EQ(window.headingView()->toPlainText(), QStringLiteral("Lyrwell encountered the following error(s):"));
    // The notification's title has to be the very text the window shows as its heading.
    EXPECT_EQ(window.notificationTitle(), window.headingView()->toPlainText());
}

// The warning symbol is drawn for the screen, never a small bitmap made larger: its outline is as
// sharp at 64 pixels as a drawing can be.
TEST_F(ErrorWindow, TheIconIsSharp)
{
    Controller fresh;
    const QImage icon = fresh.errorIcon();
    // QImage::size() counts device pixels, so on a screen with a ratio of 2 the picture has to be
    // 128 by 128.
    ASSERT_EQ(icon.size(), QSize(64, 64) * icon.devicePixelRatio());
    // The limit is 384 pixels, out of the 4096 of a 64 by 64 picture.
    EXPECT_LT(partlyTransparentPixels(icon), 64 * 6);
}

// The two windows sit at either end of the report's growth: one error, where the report is as high
// as its text, and sixty, where it stops at 480 and scrolls.
TEST_F(ErrorWindow, FullFormShowsTheHeadingAndAReportThatGrowsUpTo480)
{
    recordNestedErrors();
    QKErrorWindow small(*controller);
    expectLaidOutWithoutClipping(small);
    EXPECT_EQ(small.headingView()->toPlainText(), QStringLiteral("Lyrwell encountered the following error(s):"));
    EXPECT_EQ(small.messageView(), nullptr) << "the default master error has no message";
    ASSERT_NE(small.reportView(), nullptr);
    EXPECT_TRUE(small.reportView()->toPlainText().contains(QStringLiteral("Reading the chapters")));
    EXPECT_TRUE(small.reportView()->toPlainText().contains(QStringLiteral("The file could not be read 0")));
    EXPECT_LT(small.reportView()->viewport()->height(), 200);
    EXPECT_LE(small.reportView()->viewport()->height(), int(small.reportView()->document()->size().height()) + 2);
    // A maximum of 0 means the scroll bar has no range: the whole text is in view.
    EXPECT_EQ(small.reportView()->verticalScrollBar()->maximum(), 0) << "a short report needs no scrolling";
    EXPECT_EQ(small.window()->width(), 475);
    // Checked a second time now that the window has been shown and its texts read; the layout must
    // not have moved.
    expectLaidOutWithoutClipping(small);

    // The small window stays open while its errors are removed, because its height is compared
    // with the large window's further down.
    controller->removeAllErrors();
    recordNestedErrors(60);
    QKErrorWindow large(*controller);
    expectLaidOutWithoutClipping(large);
    // Exactly the limit, not merely below it: sixty errors ask for more than 480, so the report
    // has to use all of it.
    EXPECT_EQ(large.reportView()->viewport()->height(), 480);
    EXPECT_GT(large.reportView()->verticalScrollBar()->maximum(), 0) << "the rest scrolls";
    EXPECT_GT(large.window()->height(), small.window()->height());
    expectLaidOutWithoutClipping(large);
}

// Each case records errors with missing, unbroken or very long texts and has to pass the same
// layout checks as an ordinary window.
TEST_F(ErrorWindow, BadInputLaysOutWithoutClipping)
{
    // After the last slash come 3000 letters with no space, so wrapping at word ends alone cannot
    // fit them into the window.
    const QString longWord = QStringLiteral("/home/user/") + QString(3000, QLatin1Char('x'));
    struct Case {
        const char* what;
        std::function<void(Controller&)> record;
    };
    const QList<Case> cases{
        {"empty texts", [](Controller& c) { c.addErrorWithTitle(QString(), QString(), QString(), QImage(), false); }},
        {"single error without master, long unbroken details",
         [&](Controller& c) {
             // No master error goes by this key, so a lone error is shown in the single-error
             // form, with its own title as the heading and no report.
             c.setMasterError(QStringLiteral("no such error"));
             c.addErrorWithTitle(QStringLiteral("Failed"), QString(), longWord, QImage(), false);
         }},
        {"single error with empty texts",
         [](Controller& c) {
             c.setMasterError(QStringLiteral("no such error"));
             c.addErrorWithTitle(QString(), QString(), QString(), QImage(), false);
         }},
        {"long master title and message",
         [&](Controller& c) {
             c.setMasterError(QStringLiteral("no such error"));
             c.addErrorWithTitle(QStringLiteral("A"), QString(), QString(), QImage(), false);
             c.addErrorWithTitle(QStringLiteral("B"), QString(), QString(), QImage(), false);
         }},
        {"forty nested scopes",
         [](Controller& c) {
             QKErrorItemPtr outer;
             for (int i = 0; i < 40; ++i) {
                 QKErrorItemPtr scope = c.beginErrorScopeWithTitle(QStringLiteral("Scope %1 ").arg(i).repeated(6));
                 // Keeps the first scope only. The other 39 lie inside it, and ending it is all
                 // the case does to close them.
                 if (!outer)
                     outer = scope;
             }
             c.addErrorWithTitle(QStringLiteral("Deep"), QString(200, QLatin1Char('m')), QString(), QImage(), false);
             c.endErrorScope(outer);
         }},
        {"a thousand errors with long texts",
         [&](Controller& c) {
             // left(300) is the 11 characters of "/home/user/" and 289 letters, still one unbroken
             // word; left(200) has 189 letters.
             for (int i = 0; i < 1000; ++i)
                 c.addErrorWithTitle(QStringLiteral("E%1").arg(i), longWord.left(300), longWord.left(200), QImage(), false);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The temporary window lives until the end of the full expression, so it outlasts the
        // checks and is gone before the next case clears the controller.
        expectLaidOutWithoutClipping(*windowFor(c.record));
    }
}

// A window too small for the texts (a sheet on a small window) takes the report's height first, then
// the message's, then the heading's; what no longer shows scrolls, and the buttons keep their place. Room
// enough gives back the sizes the texts ask for.
TEST_F(ErrorWindow, FitsIntoASmallerHeightTheReportGivingWayFirst)
{
    const QString longWord = QStringLiteral("/home/user/") + QString(3000, QLatin1Char('x'));
    struct Case {
        const char* what;
        std::function<void(Controller&)> record;
        int height;
    };
    // One case has a report to shrink. The other is in the single-error form, where only the
    // message can give up much height.
    const QList<Case> cases{
        {"a long report under a master message",
         [this](Controller& c) {
             c.setMasterError(QStringLiteral("fileError"));
             // Records on the fixture's controller, which is the same object windowFor passes in
             // as c.
             recordNestedErrors(60);
         },
         300},
        {"a single error's long details",
         [&](Controller& c) {
             c.setMasterError(QStringLiteral("no such error"));
             c.addErrorWithTitle(QStringLiteral("Failed"), QStringLiteral("Why"), longWord, QImage(), false);
         },
         250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::unique_ptr<QKErrorWindow> window = windowFor(c.record);
        QKErrorWindow& w = *window;
        // The sizes the texts ask for, taken before any squeezing. They are the reference for what
        // may shrink and for what must come back.
        const int headingBefore = w.headingView()->height();
        const int messageBefore = w.messageView() ? w.messageView()->height() : 0;
        const int heightBefore = w.window()->height();
        // Without this a case that already fits would pass without testing anything.
        ASSERT_GT(heightBefore, c.height);
        w.fitIntoHeight(c.height);
        EXPECT_LE(w.window()->height(), c.height);
        expectLaidOutWithoutClipping(w);
        // While the report still has more than 60 pixels, neither the heading nor the message may
        // have lost any. Below that they may have begun to give way, so nothing is asserted.
        if (w.reportView() && w.reportView()->height() > 60) {
            EXPECT_EQ(w.headingView()->height(), headingBefore) << "the report gives way first";
            EXPECT_EQ(w.messageView() ? w.messageView()->height() : 0, messageBefore);
        }
        if (w.messageView() && w.messageView()->height() < messageBefore) {
            EXPECT_NE(w.messageView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        }
        // Far more than any window needs. The window must return to its own height and not stretch
        // to the one offered.
        w.fitIntoHeight(100000);
        EXPECT_EQ(w.window()->height(), heightBefore) << "room enough gives the texts their sizes back";
        EXPECT_EQ(w.headingView()->height(), headingBefore);
        expectLaidOutWithoutClipping(w);
    }
}

// The blank line between message and details appears only when both exist; with one of them empty
// the other stands alone, and with both empty there is no message view at all.
TEST_F(ErrorWindow, SingleErrorFormJoinsMessageAndDetails)
{
    struct Case {
        QString message, details, shown;
    };
    const QList<Case> cases{
        {QStringLiteral("M"), QStringLiteral("D"), QStringLiteral("M\n\nD")},
        {QString(), QStringLiteral("D"), QStringLiteral("D")},
        {QStringLiteral("M"), QString(), QStringLiteral("M")},
        {QString(), QString(), QString()},
    };
    for (const Case& c : cases) {
        controller->removeAllErrors();
        controller->setMasterError(QStringLiteral("no such error"));
        controller->addErrorWithTitle(QStringLiteral("T"), c.message, c.details, QImage(), false);
        QKErrorWindow w(*controller);
        EXPECT_EQ(w.reportView(), nullptr);
        EXPECT_EQ(w.headingView()->toPlainText(), QStringLiteral("T"));
        if (c.shown.isEmpty()) {
            EXPECT_EQ(w.messageView(), nullptr);
            // With no message the height comes from the button alone: a button 30 high makes a
            // window of 30 + 90 + 12 = 132. The 12 is the gap under the buttons that the layout
            // check also expects.
            EXPECT_EQ(w.window()->height(), w.okButton()->height() + 90 + 12);
        } else {
            ASSERT_NE(w.messageView(), nullptr);
            EXPECT_EQ(w.messageView()->toPlainText(), c.shown);
        }
        // right() is the last column inside, hence the extra 1: in a window 475 wide a button
        // ending at column 450 leaves 475 - 450 - 1 = 24.
        EXPECT_EQ(w.window()->width() - w.okButton()->geometry().right() - 1, 24);
        // The notification carries the same joined text, and an empty one where the window shows
        // no message.
        EXPECT_EQ(w.notificationText(), c.shown);
    }
}

TEST_F(ErrorWindow, ReturnClosesItClearsTheErrorsAndNotifies)
{
    recordNestedErrors();
    bool wasShown = false;
    // Arranged before the display call, which does not come back until the window is closed. The
    // key press at the end of this function is what lets it return.
    whileModalRuns([&] {
        TAVOWindow* window = shownWindow();
        ASSERT_NE(window, nullptr);
        wasShown = window->isVisible();
        // A second request while it is up changes nothing.
        controller->_displayErrorsForParentWindow(nullptr);
        EXPECT_EQ(shownWindow(), window);
        QTest::keyClick(window, Qt::Key_Return);
    });
    controller->displayErrorsForParentWindow(nullptr);
    // Also proves that the function above ran at all; had it not, the flag would still be false.
    EXPECT_TRUE(wasShown);
    EXPECT_EQ(controller->errorWindow(), nullptr);
    EXPECT_FALSE(controller->hasActualErrors());
    // One notification, although the errors were asked for twice.
    ASSERT_EQ(notifications.size(), 1);
    EXPECT_EQ(notifications[0].title, QStringLiteral("Lyrwell encountered the following error(s):"));
    EXPECT_TRUE(notifications[0].informativeText.startsWith(QStringLiteral("Lyrwell " LYRWELL_SHORT_VERSION " (")))
        << "without a master message the text is the report alone: " << notifications[0].informativeText.toStdString();
    // Closing with Return must not send the report as well.
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(ErrorWindow, SendMailsTheReportAndCloses)
{
    // The details hold the characters that have a meaning in a mailto address. Left unencoded, the
    // & would start a second field named cc, and the bare % would be taken for an escape.
    recordNestedErrors(1, QStringLiteral("a&cc=someone@example.com?x=1\nsecond line 100%"));
    whileModalRuns([&] {
        // The buttons come in the order they were added, OK at 0 and Send at 1. The check of the
        // text below catches a change of that order.
        auto* send = shownWindow()->findChildren<QPushButton*>().at(1);
        ASSERT_EQ(send->text(), QStringLiteral("Send to Example Maker..."));
        QTest::mouseClick(send, Qt::LeftButton);
    });
    controller->displayErrorsForParentWindow(nullptr);
    EXPECT_FALSE(controller->hasActualErrors());
    ASSERT_EQ(opened.size(), 1);
    const QUrl url = opened[0];
    EXPECT_EQ(url.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(url.path(), QStringLiteral("reports@example.org"));
    const QUrlQuery query(url);
    // Subject and body. An unencoded & from the details would raise the count.
    EXPECT_EQ(query.queryItems().size(), 2) << "texts of the report add no fields";
    EXPECT_EQ(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded),
              QStringLiteral("Lyrwell %1 (%2) Error Report").arg(QStringLiteral(LYRWELL_SHORT_VERSION), QStringLiteral(LYRWELL_BUILD_VERSION)));
    const QString body = query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded);
    EXPECT_TRUE(body.contains(QStringLiteral("a&cc=someone@example.com?x=1\nsecond line 100%"))) << body.toStdString();
    // Qt puts this character into the plain text of a document wherever a picture stands, and a
    // mail body has no use for it.
    EXPECT_FALSE(body.contains(QChar::ObjectReplacementCharacter));
}

// The address and the maker's name come from the information list; without an address nothing is offered.
TEST_F(ErrorWindow, TheSendButtonFollowsTheReportSettings)
{
    const struct {
        const char* address;
        const char* maker;
        const char* title; // nullptr: no button
    } cases[] = {
        {"reports@example.org", "Example Maker", "Send to Example Maker..."},
        {"reports@example.org", "", "Send Report..."},
        {"", "Example Maker", nullptr},
        {"", "", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.address) + " / " + c.maker);
        // Has to come before the window is built below, as the window takes the address and the
        // maker from these settings.
        report.emplace(QString::fromUtf8(c.address), QString::fromUtf8(c.maker));
        recordNestedErrors();
        QKErrorWindow w(*controller);
        if (c.title) {
            ASSERT_NE(w.sendButton(), nullptr);
            EXPECT_EQ(w.sendButton()->text(), QString::fromUtf8(c.title));
            EXPECT_EQ(QKErrorWindow::reportMailURL(QStringLiteral("x")).path(), QString::fromUtf8(c.address));
        } else {
            EXPECT_EQ(w.sendButton(), nullptr);
            // Counted in the whole window, so a Send button that was made but merely hidden would
            // be found as well.
            EXPECT_EQ(w.window()->findChildren<QPushButton*>().size(), 1) << "only OK";
            EXPECT_TRUE(QKErrorWindow::reportMailURL(QStringLiteral("x")).isEmpty());
        }
        w.window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(w.window()));
        // The shared layout check cannot be used here, because it reads the Send button, which two
        // of the cases do not have. OK must still lie inside the window.
        EXPECT_TRUE(w.window()->rect().contains(w.okButton()->geometry()));
        // The fixture clears only between tests, so without this each round would add its errors
        // to those of the rounds before.
        controller->removeAllErrors();
    }
    // Return still closes the window without the button.
    report.emplace(QString(), QString());
    recordNestedErrors();
    whileModalRuns([&] { QTest::keyClick(shownWindow(), Qt::Key_Return); });
    controller->displayErrorsForParentWindow(nullptr);
    EXPECT_FALSE(controller->hasActualErrors());
    // Covers the whole test: asking for the mail address in the loop must not open it either.
    EXPECT_TRUE(opened.isEmpty());
}

// The program as built ships no report address: nothing offers to mail a made-up one.
TEST(ErrorWindowAsShipped, OffersNoReport)
{
    // A plain test without the fixture, whose report settings would hide what the build itself
    // contains.
    EXPECT_TRUE(platform::Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKSupportMailAddress")).toString().isEmpty());
    const std::shared_ptr<Controller> controller = QKErrorController::errorControllerForCurrentThread();
    controller->removeAllErrors();
    controller->addErrorWithTitle(QStringLiteral("Failed"), QStringLiteral("Why"), QString(), QImage(), false);
    QKErrorWindow w(*controller);
    EXPECT_EQ(w.sendButton(), nullptr);
    // There is no TearDown here to take the error off the thread's controller.
    controller->removeAllErrors();
}

TEST_F(ErrorWindow, SheetOnAFreeParentCentredWindowOtherwise)
{
    TAVOWindow parent;
    parent.resize(700, 600);
    parent.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));

    recordNestedErrors();
    bool wasSheet = false;
    whileModalRuns([&] {
        // The null check matters: with no sheet and no window the comparison alone would be true.
        wasSheet = parent.attachedSheet() == shownWindow() && shownWindow() != nullptr;
        QTest::mouseClick(shownWindow()->findChildren<QPushButton*>().at(0), Qt::LeftButton);
    });
    controller->displayErrorsForParentWindow(&parent);
    EXPECT_TRUE(wasSheet);
    EXPECT_EQ(parent.attachedSheet(), nullptr);

    TAVOWindow other;
    other.resize(200, 100);
    // Takes the parent's place for a sheet, so the error window has to find another way to appear.
    TAVOApplication::shared()->beginSheet(&other, &parent);
    recordNestedErrors();
    bool wasTopLevel = false;
    whileModalRuns([&] {
        // The error window is a window of its own and the first sheet is still attached, neither
        // replaced nor closed.
        wasTopLevel = shownWindow() && shownWindow()->isWindow() && parent.attachedSheet() == &other;
        // Key_Enter is the key on the numeric pad, which has to close the window just as
        // Key_Return does.
        QTest::keyClick(shownWindow(), Qt::Key_Enter);
    });
    controller->displayErrorsForParentWindow(&parent);
    EXPECT_TRUE(wasTopLevel);
    // Ends the sheet while both windows still exist; they are destroyed right after this.
    TAVOApplication::shared()->endSheet(&other);
}
