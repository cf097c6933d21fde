// The help offer: when it is due, when it waits, and what it says and does.
#include "support/FakeDesktop.h"
#include "platform/core/UserDefaults.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVOControllerFolders.h"
#include "foundation/TAVOPreferences.h"
#include "support/FakeClock.h"
#include "support/ModalRun.h"
#include "support/ScopedBundleValue.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

using platform::UserDefaults;

// Every test starts from a state in which the offer is due and the user counts as idle, so a test
// only has to change the condition it is about.
class HelpOffer : public testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        UserDefaults& defaults = UserDefaults::standard();
        // Five launches, one build and an unset flag, together with the missing folder, make the
        // offer due. The FifthLaunchAfterABuild case proves this by changing nothing.
        defaults.setInteger(QStringLiteral("useCount"), 5);
        defaults.setInteger(QStringLiteral("buildCount"), 1);
        defaults.setBool(QStringLiteral("showedHelpOffer"), false);
        // The application's folder is kept out of the way while the tests decide whether it exists.
        m_folder = TAVOControllerFolders().applicationSupportFolder();
        m_aside = m_folder + QStringLiteral(".aside");
        if (QFileInfo::exists(m_folder)) {
            ASSERT_TRUE(QDir().rename(m_folder, m_aside));
        }
        // The idle time is measured from the last event, so the clock is set relative to it. Five
        // seconds is enough for the offer to appear, while half a second postpones it.
        m_clock.seconds = TAVOApplication::shared()->lastEventTimestamp() + 5;
        m_controller.setHelpOfferClock(m_clock);
    }
    void TearDown() override
    {
        // A test may have created the folder, and QDir::rename fails when the target exists, so it
        // has to go before the one set aside can move back.
        QDir(m_folder).removeRecursively();
        if (QFileInfo::exists(m_aside))
            QDir().rename(m_aside, m_folder);
        UserDefaults& defaults = UserDefaults::standard();
        for (const char* key : {"useCount", "buildCount", "showedHelpOffer"})
            defaults.removeObject(QString::fromLatin1(key));
    }
    // Finds the alert among the top-level widgets, skipping hidden ones, and gives null when none
    // is on screen.
    static QKAlertWindow* shownAlert()
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* alert = qobject_cast<QKAlertWindow*>(w); alert && alert->isVisible())
                return alert;
        return nullptr;
    }

    // Declared before the controller, so it is destroyed after the controller that was given it.
    FakeClock m_clock;
    TAVOController m_controller;
    QString m_folder;
    QString m_aside;
    FakeDesktop desktop;
    // Bound to the list inside desktop, so desktop must stay declared above it.
    QList<QUrl>& m_opened = desktop.opened;
};

// One change to the due state from SetUp, and the answer expected after it. The folder path is
// passed in for cases that need the folder to exist.
struct DueCase {
    const char* name;
    std::function<void(const QString& folder)> arrange;
    bool due;
};

class HelpOfferDue : public HelpOffer, public testing::WithParamInterface<DueCase> {};

TEST_P(HelpOfferDue, OnlyAfterFiveLaunchesABuildAndFiveDays)
{
    GetParam().arrange(m_folder);
    EXPECT_EQ(m_controller.shouldShowHelpOffer(), GetParam().due);
}

// Each false case breaks a single condition, such as 4 launches instead of 5, so a failure points
// to that condition. The case names become part of the test names, so they may hold only letters
// and digits.
INSTANTIATE_TEST_SUITE_P(
    Conditions, HelpOfferDue,
    testing::Values(DueCase{"FifthLaunchAfterABuild", [](const QString&) {}, true},
                    DueCase{"FourthLaunch", [](const QString&) { UserDefaults::standard().setInteger(QStringLiteral("useCount"), 4); }, false},
                    DueCase{"NoBuildYet", [](const QString&) { UserDefaults::standard().setInteger(QStringLiteral("buildCount"), 0); }, false},
                    DueCase{"AlreadyShown", [](const QString&) { UserDefaults::standard().setBool(QStringLiteral("showedHelpOffer"), true); }, false},
                    DueCase{"FolderMadeToday", [](const QString& folder) { QDir().mkpath(folder); }, false}),
    [](const testing::TestParamInfo<DueCase>& param) { return std::string(param.param.name); });

TEST_F(HelpOffer, WaitsWhileAModalWindowIsUpOrTheUserIsBusy)
{
    TAVOWindow modal;
    TAVOModalSession* session = TAVOApplication::shared()->beginModalSessionForWindow(&modal);
    m_controller.showHelpOffer();
    TAVOApplication::shared()->endModalSession(session);
    // The modal window is gone before the second attempt, which leaves the recent event as the
    // reason to wait.
    modal.hide();
    // The timestamp is read again because events may have moved it since SetUp.
    m_clock.seconds = TAVOApplication::shared()->lastEventTimestamp() + 0.5;
    m_controller.showHelpOffer();
    EXPECT_FALSE(UserDefaults::standard().boolForKey(QStringLiteral("showedHelpOffer"))) << "not shown, only postponed";
    EXPECT_EQ(shownAlert(), nullptr);
}

TEST_F(HelpOffer, PointsToTheHelpMenuAndTheSupportAddressOnce)
{
    const ScopedBundleValue address(QStringLiteral("QKSupportMailAddress"), QStringLiteral("support@quoril.com"));
    QString statement, message;
    bool picture = false;
    // The lambda is handed over before showHelpOffer is called, because it has to act while the
    // alert is up. What it reads is copied into locals and checked after the call returns.
    whileModalRuns([&] {
        QKAlertWindow* alert = shownAlert();
        ASSERT_TRUE(alert);
        statement = alert->findChild<QLabel*>(QStringLiteral("statementField"))->text();
        auto* view = alert->findChild<QTextEdit*>(QStringLiteral("messageView"));
        message = view->toPlainText();
        // Qt puts the object replacement character in the text wherever an inline image stands, so
        // finding one means the picture is there.
        picture = view->document()->toPlainText().contains(QChar::ObjectReplacementCharacter);
        for (QKAlertButton* button : alert->findChildren<QKAlertButton*>())
            if (button->text() == QStringLiteral("Send us a message..."))
                QTest::mouseClick(button, Qt::LeftButton);
    });
    m_controller.showHelpOffer();
    EXPECT_EQ(statement, QStringLiteral("Good help isn't so hard to come by."));
    for (const char* part : {"We hope you're enjoying Lyrwell!", "Help menu", "Lyrwell Help:", "Forum:", "Support Page:",
                             "support@quoril.com"})
        EXPECT_TRUE(message.contains(QString::fromUtf8(part))) << part;
    EXPECT_TRUE(picture) << "the picture of the Help menu";
    EXPECT_EQ(m_opened, QList<QUrl>{QUrl(QStringLiteral("mailto:support@quoril.com"))});
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("showedHelpOffer")));
    // The test leaves the launch and build counts as SetUp wrote them, so the flag alone is enough
    // to turn the answer to false.
    EXPECT_FALSE(m_controller.shouldShowHelpOffer()) << "never again";
}

// A build that names no support address offers no message: neither the sentence nor the button.
TEST_F(HelpOffer, WithoutASupportAddressNoMessageIsOffered)
{
    // An invalid QVariant stands for a missing bundle value.
    const ScopedBundleValue address(QStringLiteral("QKSupportMailAddress"), QVariant());
    QString message;
    QStringList buttons;
    whileModalRuns([&] {
        QKAlertWindow* alert = shownAlert();
        ASSERT_TRUE(alert);
        message = alert->findChild<QTextEdit*>(QStringLiteral("messageView"))->toPlainText();
        for (QKAlertButton* button : alert->findChildren<QKAlertButton*>())
            if (!button->isHidden())
                buttons.append(button->text());
        QTest::keyClick(alert, Qt::Key_Return);
    });
    m_controller.showHelpOffer();
    EXPECT_TRUE(message.contains(QStringLiteral("Support Page:")));
    EXPECT_FALSE(message.contains(QStringLiteral("hear from you")));
    EXPECT_EQ(buttons, QStringList{QStringLiteral("OK")});
    EXPECT_TRUE(m_opened.isEmpty());
}

TEST_F(HelpOffer, OKOnlyClosesIt)
{
    whileModalRuns([&] {
        QKAlertWindow* alert = shownAlert();
        ASSERT_TRUE(alert);
        QTest::keyClick(alert, Qt::Key_Return);
    });
    m_controller.showHelpOffer();
    EXPECT_TRUE(m_opened.isEmpty());
    // Dismissing the offer without following it still counts as having shown it.
    EXPECT_TRUE(UserDefaults::standard().boolForKey(QStringLiteral("showedHelpOffer")));
}

TEST_F(HelpOffer, TheAddressInTheTextOpensAMessage)
{
    const ScopedBundleValue supportAddress(QStringLiteral("QKSupportMailAddress"), QStringLiteral("support@quoril.com"));
    whileModalRuns([&] {
        QKAlertWindow* alert = shownAlert();
        ASSERT_TRUE(alert);
        auto* view = alert->findChild<QTextEdit*>(QStringLiteral("messageView"));
        QTextCursor address = view->document()->find(QStringLiteral("support@quoril.com"));
        ASSERT_FALSE(address.isNull());
        // Moves from the start of the match to three characters in and drops the selection, so the
        // click lands inside the address and not on its edge.
        address.setPosition(address.selectionStart() + 3);
        // cursorRect is in viewport coordinates, so the click goes to the viewport and not to the
        // text view itself.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->cursorRect(address).center());
        // Checked before Return is pressed, so the message can only come from the click on the
        // text.
        EXPECT_EQ(m_opened, QList<QUrl>{QUrl(QStringLiteral("mailto:support@quoril.com"))});
        QTest::keyClick(alert, Qt::Key_Return);
    });
    m_controller.showHelpOffer();
}

TEST_F(HelpOffer, ThePictureShowsAMenu)
{
    const QImage image = TAVOController::helpMenuImage();
    // A null QImage has zero width and height, so these bounds also catch a picture that was never
    // drawn. They are lower limits only, leaving the exact size free.
    EXPECT_GT(image.width(), 60);
    EXPECT_GT(image.height(), 40);
}

} // namespace
