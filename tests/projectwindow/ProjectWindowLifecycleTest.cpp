// The project window's life: the appearance change, the closing order, another project's close, and
// files that could not be opened shown as missing.
#include "ProjectWindowFixtures.h"

#include "platform/core/NotificationCenter.h"
#include "projectwindow/LYRAudioBookController.h"
#include "shell/TAVOApplication.h"

#include <QFile>

namespace {

TEST_F(ProjectWindowTest, BottomBarImageShowsOnlyInTheLightAppearance)
{
    openWindow();
    clickPage(1);
    const QPalette light = QApplication::palette();
    EXPECT_TRUE(ui->window_BottomBar_Image_View->isVisible());
    QPalette dark = light;
    dark.setColor(QPalette::Window, QColor(40, 40, 40));
    QApplication::setPalette(dark);
    // The palette alone is not relied on to reach the window: the notification is posted by hand.
    // No events are processed before the check, so the image has to be hidden by the time post
    // returns.
    platform::NotificationCenter::defaultCenter().post(TAVOApplicationEffectiveAppearanceDidChange, qApp);
    EXPECT_FALSE(ui->window_BottomBar_Image_View->isVisible());
    // The palette belongs to the whole application, so it has to be put back before the next test
    // runs.
    QApplication::setPalette(light);
    platform::NotificationCenter::defaultCenter().post(TAVOApplicationEffectiveAppearanceDidChange, qApp);
    EXPECT_TRUE(ui->window_BottomBar_Image_View->isVisible());
}

TEST_F(ProjectWindowTest, AnotherProjectsCloseLeavesTheWindowAndItsOwnDetachesTheOutline)
{
    openWindow();
    // The notification carries the closing project as its sender, and that is all that tells the
    // two posts in this test apart. The first must leave the four chapter rows in place.
    LYRAudioBookProject other;
    platform::NotificationCenter::defaultCenter().post(TAVODocumentWillCloseNotification, &other);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(controller->outlineModel()->rowCount(), 4);

    controller->setShouldCloseDocument(false);
    platform::NotificationCenter::defaultCenter().post(TAVODocumentWillCloseNotification, project.get());
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(controller->outlineModel()->rowCount(), 0);
    EXPECT_EQ(ui->window_AudioBook_Outline->outlineDelegate(), nullptr);
    // The document lets the controller go: no timer or book is left behind.
    std::weak_ptr<LYRAudioBook> book = project->audioBook();
    // The weak pointer can expire only when the last owner is gone. The controller goes through a
    // posted deletion and the project through the reset, so both must happen before the check.
    // TearDown then finds no project and skips its own removal.
    project->removeWindowController();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    project.reset();
    EXPECT_TRUE(book.expired());
}

// A window destroyed by someone other than its controller: the controller lets go of it as the
// destruction begins, and what it does afterwards (validating menus, closing) finds no window.
TEST_F(ProjectWindowTest, AWindowDestroyedFromOutsideIsLetGoOf)
{
    openWindow();
    ASSERT_TRUE(controller->isWindowLoaded());
    delete window;
    // The fixture's pointer would dangle after the delete.
    window = nullptr;
    EXPECT_FALSE(controller->isWindowLoaded());
    EXPECT_EQ(controller->ui(), nullptr);
    controller->validateMenus();
    // The project is still set when the test ends, so TearDown asks for this removal a second
    // time.
    project->removeWindowController();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST_F(ProjectWindowTest, FilesThatCannotBeOpenedAreListedAsMissing)
{
    auto book = makeBook();
    // The dictionary is taken while all seven files are intact, so it still names the two that are
    // spoiled next: c3f1 is deleted, while c4f2 stays on disk with contents that are not audio.
    // Reading the book back must keep both as rows.
    const QVariantMap stored = book->asDictionary();
    ASSERT_TRUE(QFile::remove(m_package + QStringLiteral("/Files/c3f1.wav")));
    QFile damaged(m_package + QStringLiteral("/Files/c4f2.wav"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("not audio");
    damaged.close();
    auto reopened = LYRAudioBook::initWithDictionary(stored, m_package);
    ASSERT_TRUE(reopened);
    openWindow(reopened);
    clickPage(1);
    LYRAudioBookOutlineModel* model = controller->outlineModel();
    QStringList missing;
    for (int c = 0; c < model->rowCount(); ++c) {
        const QModelIndex chapter = model->index(c, 0);
        for (int f = 0; f < model->rowCount(chapter); ++f) {
            const QModelIndex length = model->index(f, LYRAudioBookOutlineModel::LengthColumn, chapter);
            if (length.data().toString() == QStringLiteral("Missing")) {
                missing.append(model->index(f, 0, chapter).data().toString());
                EXPECT_FALSE(model->index(f, 0, chapter).data(Qt::ToolTipRole).toString().isEmpty());
            }
        }
    }
    // The names come in outline order, chapter by chapter, so the deleted file of Chapter 3
    // precedes the damaged one of Chapter 4.
    EXPECT_EQ(missing, (QStringList{QStringLiteral("c3f1"), QStringLiteral("c4f2")}));
}

} // namespace
