// The project window through the application's menu bar and keys: Show Details by its key and by its
// words, Save As, the Edit menu on the chapter outline and on the cover well, and Quit while a run goes.
#include "MenuBarFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookImageView.h"
#include "projectwindow/LYRBookAdding.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/LYRRunGuard.h"
#include "shell/QKAlert.h"
#include "shell/QKAlertButton.h"
#include "support/AudioFixtures.h"
#include "support/VisibleAlert.h"
#include "views/TAVOInputBlocker.h"
#include "views/TAVOOutlineView.h"

#include <QClipboard>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>

namespace {

// The warnings Qt logs while it lives.
class WarningCapture {
public:
    WarningCapture()
    {
        s_warnings.clear();
        m_previous = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type == QtWarningMsg)
                s_warnings.append(text);
        });
    }
    ~WarningCapture() { qInstallMessageHandler(m_previous); }
    static bool contains(const QString& text)
    {
        return std::any_of(s_warnings.begin(), s_warnings.end(), [&](const QString& w) { return w.contains(text); });
    }

private:
    static inline QStringList s_warnings;
    QtMessageHandler m_previous = nullptr;
};

class ProjectWindowMenusTest : public MenuBarTest {
protected:
    void open()
    {
        document = openProject(QStringLiteral("Book"));
        ASSERT_TRUE(document);
        controller = LYRAudioBookController::of(document);
        window = controller->window();
        ui = controller->ui();
    }
    void showPage(qint64 page)
    {
        LYRPageSegmentedControl* pages = ui->window_Navigation_Segmented;
        QTest::mouseClick(pages->childAt(pages->tabRect(int(page)).center()), Qt::LeftButton);
        drainEvents();
        ASSERT_EQ(controller->currentView(), page);
    }
    // The Chapters page with the outline focused and its first row selected.
    TAVOOutlineView* focusedOutline()
    {
        showPage(LYRAudioBookController::ChaptersPage);
        TAVOOutlineView* outline = ui->window_AudioBook_Outline;
        outline->setFocus();
        outline->selectRows({0});
        drainEvents();
        EXPECT_TRUE(outline->hasFocus());
        return outline;
    }
    // Where the window system sends a key: the focus, else the active window.
    static QWidget* keyTarget()
    {
        QWidget* focus = QApplication::focusWidget();
        return focus ? focus : QApplication::activeWindow();
    }
    // Clicks the sheet's button of that title once the sheet is up.
    void answerSheetWith(const QString& title)
    {
        auto* watch = new QTimer(window);
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, title] {
            TAVOWindow* sheet = window->attachedSheet();
            if (!sheet || !sheet->isVisible())
                return;
            watch->stop();
            watch->deleteLater();
            ++m_sheetsAnswered;
            for (QAbstractButton* button : sheet->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text() == title) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            ADD_FAILURE() << "no button " << title.toStdString();
        });
        watch->start();
    }

    // Clicks the button of that title in the next application-modal alert that comes up.
    void answerAlertWith(const QString& title)
    {
        auto* watch = new QTimer(window);
        watch->setInterval(5);
        QObject::connect(watch, &QTimer::timeout, watch, [this, watch, title] {
            QKAlertWindow* alert = visibleAlert();
            if (!alert)
                return;
            watch->stop();
            watch->deleteLater();
            ++m_alertsAnswered;
            if (auto* statement = alert->findChild<QLabel*>(QStringLiteral("statementField")))
                m_alertStatement = statement->text();
            for (QAbstractButton* button : alert->findChildren<QAbstractButton*>())
                if (button->isVisible() && button->text() == title) {
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            ADD_FAILURE() << "no button " << title.toStdString();
        });
        watch->start();
    }

    std::shared_ptr<LYRAudioBookProject> document;
    LYRAudioBookController* controller = nullptr;
    TAVOWindow* window = nullptr;
    Ui::AudioBookController* ui = nullptr;
    int m_sheetsAnswered = 0;
    int m_alertsAnswered = 0;
    QString m_alertStatement;
};

TEST_F(ProjectWindowMenusTest, ShowDetailsAnswersItsKeyAndItsWords)
{
    open();
    // No key is claimed by two items of the window's menus (the desktop's scheme may add keys to the
    // standard ones: under X11 Delete's include Ctrl+D); a key claimed twice does nothing at all.
    QHash<QString, QString> owners;
    for (QAction* action : itemsOf(barOf(window)))
        for (const QKeySequence& key : action->shortcuts()) {
            const QString text = key.toString();
            EXPECT_FALSE(owners.contains(text)) << text.toStdString() << ": " << owners.value(text).toStdString() << " and "
                                                << action->text().toStdString();
            owners.insert(text, action->text());
        }
    showPage(LYRAudioBookController::ChaptersPage);
    WarningCapture warnings;
    ASSERT_FALSE(controller->inspectorIsVisible());
    QTest::keyClick(keyTarget(), Qt::Key_D, Qt::ControlModifier);
    drainEvents();
    EXPECT_TRUE(controller->inspectorIsVisible()) << "Ctrl+D did nothing";
    EXPECT_FALSE(warnings.contains(QStringLiteral("Ambiguous shortcut")));
    EXPECT_EQ(audioBookItem(LYRAudioBookMenus::ShowHideDetails)->text(), QStringLiteral("Hide Details"));

    QLabel* words = ui->window_Chapters_ShowHideAudioBook_Label;
    QTest::mouseClick(words, Qt::LeftButton);
    drainEvents();
    EXPECT_FALSE(controller->inspectorIsVisible()) << "a click on the words did nothing";
    EXPECT_EQ(words->text(), QStringLiteral("Show Details"));
    QTest::mouseClick(words, Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(controller->inspectorIsVisible());
    EXPECT_EQ(words->text(), QStringLiteral("Hide Details"));
}

TEST_F(ProjectWindowMenusTest, SaveAsFollowsSaveAndWritesTheChosenPackage)
{
    open();
    QList<QAction*> file = m_controller->file_Menu()->actions();
    const qsizetype save = file.indexOf(item(window, QStringLiteral("save_MenuItem")));
    ASSERT_GE(save, 0);
    QAction* saveAs = item(window, QStringLiteral("saveAs_MenuItem"));
    ASSERT_TRUE(saveAs);
    EXPECT_EQ(file.value(save + 1), saveAs) << "Save As comes right after Save";
    EXPECT_EQ(saveAs->text().remove(QLatin1Char('&')), QStringLiteral("Save As…"));
    EXPECT_EQ(saveAs->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+S")));
    EXPECT_TRUE(saveAs->isEnabled()) << "an unchanged project can be saved elsewhere";

    const QString first = path(QStringLiteral("Copy.lyrproj"));
    m_savePanelAnswers = {first};
    // As a user reaches it: the File menu's item.
    m_controller->file_Menu()->popup(window->mapToGlobal(QPoint(10, 10)));
    ASSERT_TRUE(waitFor([this] { return m_controller->file_Menu()->isVisible(); }));
    m_controller->file_Menu()->setActiveAction(saveAs);
    QTest::keyClick(m_controller->file_Menu(), Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(first + QStringLiteral("/Audiobook.plist")); }));
    EXPECT_EQ(m_savePanels.size(), 1);
    EXPECT_EQ(document->fileURL(), first);

    // And by its key, once the menu has gone and the window is active again.
    if (QWidget* popup = QApplication::activePopupWidget())
        popup->close();
    window = LYRAudioBookController::of(document)->window();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    drainEvents();
    const QString second = path(QStringLiteral("Another.lyrproj"));
    m_savePanelAnswers = {second};
    QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(second + QStringLiteral("/Audiobook.plist")); }));
    EXPECT_EQ(document->fileURL(), second);

    // Not while a build reads the book.
    controller->setBuildStateForTesting(true);
    EXPECT_FALSE(item(window, QStringLiteral("saveAs_MenuItem")) && enabledNamesAsShown(window).contains(QStringLiteral("saveAs_MenuItem")));
    controller->setBuildStateForTesting(false);
}

// After Save As the window names the copy, Open Recent offers it first, the book and its title field take
// its name, and the keyboard is where it was: the panel, a window of its own, took it away meanwhile.
TEST_F(ProjectWindowMenusTest, SaveAsRetitlesTheWindowListsTheCopyAndGivesTheFocusBack)
{
    open();
    // The panel comes up over the project window and takes the keyboard, as a file panel does.
    QString answer;
    LYRDocumentServices::shared().runSavePanel = [&](const LYRSavePanelOptions&) {
        QWidget panel;
        panel.setWindowTitle(QStringLiteral("Save As"));
        panel.resize(200, 100);
        panel.show();
        panel.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&panel));
        return answer;
    };
    const auto saveAs = [&](const QString& name) {
        answer = path(name + QStringLiteral(".lyrproj"));
        QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        ASSERT_TRUE(waitFor([&] { return document->fileURL() == answer; })) << "not saved as " << name.toStdString();
        drainEvents();
        EXPECT_EQ(window->windowTitle().remove(QStringLiteral("[*]")).toStdString(), name.toStdString())
            << "the title kept the old name";
        EXPECT_EQ(documents().recentDocumentURLs().value(0).toStdString(), answer.toStdString())
            << "Open Recent does not offer the copy";
        EXPECT_EQ(document->audioBook()->title().toStdString(), name.toStdString()) << "the book takes the copy's name";
        EXPECT_TRUE(waitFor([&] { return QApplication::activeWindow() == window; })) << "the project window stayed inactive";
    };

    // From the outline: its rows stay live for the arrow keys.
    TAVOOutlineView* outline = focusedOutline();
    saveAs(QStringLiteral("Copy"));
    ASSERT_EQ(QApplication::focusWidget(), outline) << "the keyboard went nowhere";
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_EQ(outline->selectedRows(), QList<int>{1}) << "Down did not move the selection";

    // From the Cover page's title field: it shows the new name, and leaving the page keeps it.
    showPage(LYRAudioBookController::CoverPage);
    QLineEdit* title = ui->window_Cover_Title_Field;
    EXPECT_EQ(title->text(), QStringLiteral("Copy"));
    title->setFocus();
    drainEvents();
    saveAs(QStringLiteral("Again"));
    EXPECT_EQ(QApplication::focusWidget(), title) << "the keyboard went nowhere";
    EXPECT_EQ(title->text().toStdString(), "Again") << "the field shows the old name";
    showPage(LYRAudioBookController::ChaptersPage);
    EXPECT_EQ(document->audioBook()->title().toStdString(), "Again") << "leaving the page stored the old name again";
}

// Saving leaves the keyboard where it was: in the title field just typed in, or in the outline.
TEST_F(ProjectWindowMenusTest, SaveLeavesTheKeyboardWhereItWas)
{
    open();
    QLineEdit* title = ui->window_Cover_Title_Field;
    title->setFocus();
    title->selectAll();
    QTest::keyClicks(title, QStringLiteral("Typed"));
    QTest::keyClick(title, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return item(window, QStringLiteral("save_MenuItem"))->isEnabled(); }));
    QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return titleOnDisk(document->fileURL()) == QStringLiteral("Typed"); })) << "the typed title was not saved";
    EXPECT_EQ(QApplication::focusWidget(), title) << "Save took the keyboard from the title field";

    TAVOOutlineView* outline = focusedOutline();
    document->updateChangeCount(true);
    drainEvents();
    QTest::keyClick(keyTarget(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return !document->isDocumentEdited(); }));
    ASSERT_EQ(QApplication::focusWidget(), outline) << "Save took the keyboard from the outline";
    QTest::keyClick(keyTarget(), Qt::Key_Down);
    EXPECT_EQ(outline->selectedRows(), QList<int>{1});
}

TEST_F(ProjectWindowMenusTest, EditDeleteAndSelectAllActOnTheFocusedOutline)
{
    open();
    TAVOOutlineView* outline = focusedOutline();
    QAction* remove = item(window, QStringLiteral("delete_MenuItem"));
    QAction* selectAll = item(window, QStringLiteral("selectAll_MenuItem"));
    EXPECT_TRUE(remove->isEnabled()) << "Delete grey with a row selected";
    EXPECT_TRUE(selectAll->isEnabled()) << "Select All grey with the outline focused";

    selectAll->trigger();
    drainEvents();
    EXPECT_EQ(outline->selectedRows().size(), outline->numberOfRows());

    // Delete is Remove, with its question: Cancel keeps the chapter, OK removes it.
    outline->selectRows({0});
    drainEvents();
    const qsizetype chapters = document->audioBook()->chapters().size();
    answerSheetWith(QStringLiteral("Cancel"));
    remove->trigger();
    ASSERT_TRUE(waitFor([this] { return m_sheetsAnswered == 1 && !window->attachedSheet(); }));
    EXPECT_EQ(document->audioBook()->chapters().size(), chapters);
    drainEvents();
    EXPECT_EQ(QApplication::focusWidget(), outline);
    ASSERT_TRUE(remove->isEnabled());
    answerSheetWith(QStringLiteral("OK"));
    remove->trigger();
    ASSERT_TRUE(waitFor([this] { return m_sheetsAnswered == 2 && !window->attachedSheet(); }));
    EXPECT_EQ(document->audioBook()->chapters().size(), chapters - 1);
}

TEST_F(ProjectWindowMenusTest, TheCoverWellTakesTheFocusAPasteAndADelete)
{
    open();
    LYRAudioBookImageView* well = ui->window_Cover_Image_View;
    ASSERT_EQ(controller->currentView(), LYRAudioBookController::CoverPage);
    ASSERT_TRUE(document->audioBook()->image().isNull());

    // By Tab from the title field.
    ui->window_Cover_Title_Field->setFocus();
    bool reached = false;
    for (int i = 0; i < 12 && !reached; ++i) {
        QTest::keyClick(keyTarget(), Qt::Key_Tab);
        reached = well->hasFocus();
    }
    EXPECT_TRUE(reached) << "Tab never reached the well";
    // By a click.
    ui->window_Cover_Title_Field->setFocus();
    QTest::mouseClick(well, Qt::LeftButton, {}, well->rect().center());
    drainEvents();
    ASSERT_TRUE(well->hasFocus()) << "a click gave the well no focus";
    // It shows that it has the focus.
    const QImage focused = well->grab().toImage();
    ui->window_Cover_Title_Field->setFocus();
    EXPECT_NE(well->grab().toImage(), focused) << "the well looks the same with and without the focus";
    well->setFocus();

    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QApplication::clipboard()->setImage(red);
    drainEvents();
    QAction* paste = item(window, QStringLiteral("paste_MenuItem"));
    QAction* remove = item(window, QStringLiteral("delete_MenuItem"));
    EXPECT_TRUE(paste->isEnabled()) << "Paste grey with an image on the clipboard";
    EXPECT_FALSE(remove->isEnabled()) << "nothing to delete yet";

    QTest::keyClick(keyTarget(), Qt::Key_V, Qt::ControlModifier);
    drainEvents();
    EXPECT_EQ(document->audioBook()->image().size(), QSize(40, 30)) << "Ctrl+V did not reach the book";
    EXPECT_TRUE(document->isDocumentEdited());
    EXPECT_TRUE(remove->isEnabled());

    QTest::keyClick(keyTarget(), Qt::Key_Delete);
    drainEvents();
    EXPECT_TRUE(document->audioBook()->image().isNull()) << "Delete left the cover";

    paste->trigger();
    drainEvents();
    EXPECT_FALSE(document->audioBook()->image().isNull()) << "Edit ▸ Paste did not reach the book";
    QTest::keyClick(keyTarget(), Qt::Key_Backspace);
    drainEvents();
    EXPECT_TRUE(document->audioBook()->image().isNull()) << "Backspace left the cover";
}

// Quit during a run: the item and its key stay live through the run's block; the run asks whether to
// stop, and the application quits once the project has closed. Cancel keeps both going.
TEST_F(ProjectWindowMenusTest, QuitDuringABuildAsksAndQuitsOnceTheProjectHasClosed)
{
    open();
    NotificationLog quit({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});
    QAction* quitItem = item(window, QStringLiteral("quit_MenuItem"));
    {
        const LYRRunGuard::Scope run(controller->runs(), LYRRunGuard::Kind::Build);
        controller->setBuildStateForTesting(true);
        controller->runs().beginInputBlock(ui->window_Build_Process_Cancel_Button);
        drainEvents();
        EXPECT_TRUE(quitItem->isEnabled()) << "Quit grey during the build";
        EXPECT_FALSE(item(window, QStringLiteral("save_MenuItem"))->isEnabled());
        EXPECT_FALSE(item(window, QStringLiteral("close_MenuItem"))->isEnabled());

        // Cancel: the build and the application go on.
        answerSheetWith(QStringLiteral("Cancel"));
        QTest::keyClick(keyTarget(), Qt::Key_Q, Qt::ControlModifier);
        ASSERT_TRUE(waitFor([this] { return m_sheetsAnswered == 1 && !window->attachedSheet(); })) << "Ctrl+Q asked nothing";
        drainEvents();
        EXPECT_FALSE(document->isClosed());
        EXPECT_FALSE(!quit.entries.isEmpty());
        EXPECT_TRUE(controller->isProcessing());

        // Its other answer stops the build; the project closes and the application quits.
        answerSheetWith(QStringLiteral("Stop and Close"));
        quitItem->trigger();
        ASSERT_TRUE(waitFor([this] { return m_sheetsAnswered == 2; }));
        ASSERT_TRUE(waitFor([&] { return document->isClosed(); }));
    }
    EXPECT_TRUE(waitFor([&] { return !quit.entries.isEmpty(); })) << "the quit did not follow the close";
}

// Close during a build: the item is grey and its key Ctrl+W closes nothing, so the item says why and
// what closes the project then; once the build has ended, Close and its key close it as ever.
TEST_F(ProjectWindowMenusTest, CloseDuringABuildIsGreyAndSaysWhy)
{
    open();
    QAction* closeItem = item(window, QStringLiteral("close_MenuItem"));
    {
        const LYRRunGuard::Scope run(controller->runs(), LYRRunGuard::Kind::Build);
        controller->setBuildStateForTesting(true);
        controller->runs().beginInputBlock(ui->window_Build_Process_Cancel_Button);
        drainEvents();
        QTest::keyClick(keyTarget(), Qt::Key_W, Qt::ControlModifier);
        drainEvents();
        EXPECT_FALSE(document->isClosed()) << "Ctrl+W closed the project under a running build";
        EXPECT_TRUE(controller->isProcessing());
        EXPECT_FALSE(closeItem->isEnabled());
        EXPECT_TRUE(closeItem->toolTip().contains(QStringLiteral("build"))) << "the grey Close says nothing: "
                                                                            << closeItem->toolTip().toStdString();
        EXPECT_TRUE(m_controller->file_Menu()->toolTipsVisible()) << "the File menu shows no tool tips";
        controller->setBuildStateForTesting(false);
    }
    drainEvents();
    EXPECT_TRUE(closeItem->isEnabled());
    EXPECT_TRUE(closeItem->toolTip().isEmpty() || closeItem->toolTip() == closeItem->text().remove(u'&'))
        << "Close still speaks of a build: " << closeItem->toolTip().toStdString();
    QTest::keyClick(keyTarget(), Qt::Key_W, Qt::ControlModifier);
    EXPECT_TRUE(waitFor([&] { return document->isClosed(); })) << "Ctrl+W did not close the project after the build";
}

// Quit during an add asks, as during a build. Keep Adding lets the add end as it would have and the
// application run on; Close Project stops the add (nothing of it is added), closes the project and
// quits. The question comes by the key and by the File menu, which the add's sheet leaves in reach.
TEST_F(ProjectWindowMenusTest, QuitDuringAnAddAsksAndQuitsOnceTheProjectHasClosed)
{
    open();
    showPage(LYRAudioBookController::ChaptersPage);
    NotificationLog quit({QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate});
    QStringList sources;
    for (const char* name : {"one.wav", "two.wav", "three.wav"}) {
        sources.append(path(QString::fromLatin1(name)));
        ASSERT_TRUE(AudioFixtures::writeToneWav(sources.last()));
    }
    const qsizetype before = document->audioBook()->chapters().size();

    // By its key, once the add runs; the answer keeps it going.
    answerAlertWith(QStringLiteral("Keep Adding"));
    QTimer::singleShot(0, window, [] { QTest::keyClick(keyTarget(), Qt::Key_Q, Qt::ControlModifier); });
    EXPECT_EQ(controller->adding().addFiles(sources).size(), 3) << "the add stopped though the user kept it going";
    EXPECT_EQ(m_alertsAnswered, 1) << "Ctrl+Q asked nothing";
    EXPECT_EQ(m_alertStatement.toStdString(), "Files are being added. Do you want to stop adding them and close the project?");
    drainEvents();
    EXPECT_FALSE(document->isClosed());
    EXPECT_TRUE(quit.entries.isEmpty());
    EXPECT_EQ(document->audioBook()->chapters().size(), before + 3);

    // By the File menu, opened with a click on the menu bar above the add's sheet; the answer stops it.
    answerAlertWith(QStringLiteral("Close Project"));
    QTimer::singleShot(0, window, [this] {
        QMenuBar* bar = barOf(window);
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m_controller->file_Menu()->menuAction()).center());
        QMenu* file = m_controller->file_Menu();
        if (!waitFor([file] { return file->isVisible(); })) {
            ADD_FAILURE() << "a click on the menu bar opened no menu during the add";
            return;
        }
        QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(item(window, QStringLiteral("quit_MenuItem"))).center());
    });
    EXPECT_TRUE(controller->adding().addFiles(sources).isEmpty()) << "the add went on after Close Project";
    EXPECT_EQ(m_alertsAnswered, 2) << "Quit from the menu asked nothing";
    EXPECT_TRUE(waitFor([&] { return document->isClosed(); }));
    EXPECT_TRUE(waitFor([&] { return !quit.entries.isEmpty(); })) << "the quit did not follow the close";
}

} // namespace
