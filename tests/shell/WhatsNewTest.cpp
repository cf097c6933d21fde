// The what's-new window and the presentation panel: the application's own pages in Qt's rich-text
// browser, web addresses handed to the browser, and nothing read from outside the pages' folder.
#include "support/FakeDesktop.h"
#include "shell/QKWebPresentationController.h"
#include "shell/QKWhatsNewController.h"
#include "shell/TAVOController.h"
#include "ui_AudioBookController.h"
#include "support/LogCapture.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

// The controller and its window are shared by the tests, whereas each test gets a fresh fake
// desktop that records the addresses handed to it.
class WhatsNew : public testing::Test {
protected:
    void SetUp() override
    {
    }
    void TearDown() override
    {
        // The window outlives the test, so it is hidden here to let the next one start without it
        // on the screen.
        controller()->window()->hide();
    }
    static QKWhatsNewController* controller() { return QKWhatsNewController::sharedWhatsNewController(); }
    static ResourcePageView* view() { return controller()->webView(); }

    FakeDesktop desktop;
    // Must stay declared after desktop: members are initialised in the order of declaration, and
    // this reference binds to part of it.
    QList<QUrl>& opened = desktop.opened;
};

TEST_F(WhatsNew, ShowsTheIndexPageInOneWindowAndLoadsItAfreshEachTime)
{
    controller()->showWhatsNew();
    TAVOWindow* window = controller()->window();
    ASSERT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("What's New in Lyrwell"));
    EXPECT_EQ(view()->source(), QKWhatsNewController::indexPageURL());
    EXPECT_TRUE(view()->toPlainText().contains(QStringLiteral("Lyrwell 1.0")));

    // Replacing the text makes a second call that merely raised the window fail, since the version
    // line would be missing.
    view()->setHtml(QStringLiteral("<p>scribbled over</p>"));
    controller()->showWhatsNew();
    EXPECT_TRUE(view()->toPlainText().contains(QStringLiteral("Lyrwell 1.0"))) << "the page again, not what was there";
    // Each visible top-level window with this title adds one, so a second window made by the
    // second call would give 2.
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += w->isVisible() && w->windowTitle() == window->windowTitle();
    EXPECT_EQ(windows, 1);
}

TEST_F(WhatsNew, WebLinksOpenInTheBrowserAndThePageStays)
{
    controller()->showWhatsNew();
    // The second address has its scheme in capitals and must reach the browser just the same.
    // Emitting the signal stands for a click on the link, with no need to find the link's place on
    // the page.
    for (const QString& address : {QStringLiteral("https://www.example.org/a"), QStringLiteral("HTTP://www.example.org/b")}) {
        emit view()->anchorClicked(QUrl(address));
        EXPECT_EQ(view()->source(), QKWhatsNewController::indexPageURL());
    }
    EXPECT_EQ(opened, (QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/a")), QUrl(QStringLiteral("HTTP://www.example.org/b"))}));
}

TEST_F(WhatsNew, ARelativeLinkOpensTheOtherPageInTheWindow)
{
    controller()->showWhatsNew();
    // A bare file name is resolved against the page being shown, so formats.html becomes
    // qrc:/whatsnew/formats.html.
    emit view()->anchorClicked(QUrl(QStringLiteral("formats.html")));
    EXPECT_EQ(view()->source(), QUrl(QStringLiteral("qrc:/whatsnew/formats.html")));
    EXPECT_TRUE(view()->toPlainText().contains(QStringLiteral("Audio Formats")));
    EXPECT_TRUE(opened.isEmpty());
}

struct RefusedLink {
    const char* name;
    QString link;
};

// Takes the window and the fake desktop from the fixture and adds the link as a parameter; TEST_P
// needs both bases.
class WhatsNewRefused : public WhatsNew, public testing::WithParamInterface<RefusedLink> {};

TEST_P(WhatsNewRefused, LinksOutsideThePagesFolderAreNotFollowed)
{
    controller()->showWhatsNew();
    LogCapture log;
    emit view()->anchorClicked(QUrl(GetParam().link));
    EXPECT_EQ(view()->source(), QKWhatsNewController::indexPageURL());
    // Refusing means more than staying on the page: the link must not be passed to the desktop
    // either, and that holds for the mail address too.
    EXPECT_TRUE(opened.isEmpty());
}

// Each link tests a different way out. "../errors.plist" resolves to qrc:/errors.plist, one level
// above the pages, and qrc:/Info.plist has the right scheme but the wrong folder. "xhttp" contains
// "http", so a loose comparison of schemes would let it through. nowhere.html stays inside the
// folder but names no page, and the current page must remain.
INSTANTIATE_TEST_SUITE_P(Links, WhatsNewRefused,
                         testing::Values(RefusedLink{"LocalFile", QStringLiteral("file:///etc/passwd")},
                                         RefusedLink{"UpAndOut", QStringLiteral("../errors.plist")},
                                         RefusedLink{"OtherResource", QStringLiteral("qrc:/Info.plist")},
                                         RefusedLink{"Mail", QStringLiteral("mailto:someone@example.org")},
                                         RefusedLink{"LookAlikeScheme", QStringLiteral("xhttp://example.org/")},
                                         RefusedLink{"MissingPage", QStringLiteral("nowhere.html")}),
                         [](const testing::TestParamInfo<RefusedLink>& param) { return std::string(param.param.name); });

TEST_F(WhatsNew, APageReadsNoFilesItNamesOutsideItsFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file really exists and is readable, so an invalid result below comes from where it lies
    // and not from its absence.
    const QString secret = dir.filePath(QStringLiteral("secret.css"));
    QFile file(secret);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("p { color: red; }");
    file.close();
    controller()->showWhatsNew();
    // The names cover a local file, a resource outside the folder by full and by relative address,
    // and a web address; loadResource answers each with an invalid QVariant.
    for (const QUrl& name : {QUrl::fromLocalFile(secret), QUrl(QStringLiteral("qrc:/errors.plist")),
                             QUrl(QStringLiteral("../errors.plist")), QUrl(QStringLiteral("https://example.org/x.png"))}) {
        SCOPED_TRACE(name.toString().toStdString());
        EXPECT_FALSE(view()->loadResource(QTextDocument::StyleSheetResource, name).isValid());
    }
    // The counter-check: a view that refused everything would pass the loop above but fail here.
    EXPECT_TRUE(view()->loadResource(QTextDocument::StyleSheetResource, QUrl(QStringLiteral("whatsnew.css"))).isValid())
        << "the page's own style sheet";
}

// The page names commands as the menus and buttons name them, and promises nothing that is built.
TEST_F(WhatsNew, ThePageNamesTheCommandsAsTheWindowsDo)
{
    controller()->showWhatsNew();
    const QString page = view()->toPlainText();
    // The form is set up on a plain widget just to read the button's text, so the page is compared
    // with the real label without opening a project.
    QWidget projectWindow;
    Ui::AudioBookController form;
    form.setupUi(&projectWindow);
    for (const QString& command : {TAVOController::preferencesMenuItemTitle(), form.window_Cover_More_Button->text()})
        EXPECT_TRUE(page.contains(command)) << command.toStdString();
    // Pins the title itself: the loop above would also pass if the menu and the page changed
    // together.
    EXPECT_EQ(TAVOController::preferencesMenuItemTitle(), QStringLiteral("Settings…"));
    EXPECT_FALSE(page.contains(QStringLiteral("Preferences")));
    EXPECT_FALSE(page.contains(QStringLiteral("later version"))) << page.toStdString();
}

// Escape and Ctrl+W put the window away, as they do the About and Credits windows.
class WhatsNewKeys : public WhatsNew, public testing::WithParamInterface<QKeyCombination> {};

TEST_P(WhatsNewKeys, PutTheWindowAway)
{
    controller()->showWhatsNew();
    // Key shortcuts depend on the active window, so the key is sent only once the window has
    // become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(controller()->window()));
    QTest::keyClick(view(), GetParam().key(), GetParam().keyboardModifiers());
    EXPECT_FALSE(controller()->window()->isVisible());
}

// The names come from the key alone: whatever is not Escape is called CtrlW. A third combination
// needs a name of its own, because GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Close, WhatsNewKeys,
                         testing::Values(QKeyCombination(Qt::Key_Escape), QKeyCombination(Qt::ControlModifier, Qt::Key_W)),
                         [](const auto& p) { return std::string(p.param.key() == Qt::Key_Escape ? "Escape" : "CtrlW"); });

TEST_F(WhatsNew, APresentedPageSitsInAFixedPanelAndGoesWhenItCloses)
{
    QKWebPresentationController* presentation = QKWebPresentationController::sharedWebPresentationController();
    presentation->presentURL(QStringLiteral("qrc:/whatsnew/formats.html"), QSize(400, 300), QStringLiteral("Formats"));
    TAVOWindow* panel = presentation->window();
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowTitle(), QStringLiteral("Formats"));
    // Equal minimum and maximum sizes are what keep the user from resizing the panel.
    EXPECT_EQ(panel->minimumSize(), QSize(400, 300));
    EXPECT_EQ(panel->maximumSize(), QSize(400, 300));
    EXPECT_TRUE(presentation->webView()->toPlainText().contains(QStringLiteral("Audio Formats")));
    panel->close();
    // Closing must empty the view as well as hide the panel, so that no old page is left in it.
    EXPECT_TRUE(presentation->webView()->toPlainText().isEmpty());

    // The same controller is used again after its panel was closed. A web address must leave that
    // panel hidden and go to the desktop instead.
    presentation->presentURL(QStringLiteral("https://www.example.org/"), QSize(400, 300), QStringLiteral("Web"));
    EXPECT_FALSE(panel->isVisible()) << "no web engine: the browser shows web pages";
    EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("https://www.example.org/"))});
}

} // namespace
