/*
 * Builds an application around the Settings sheet and works it with simulated mouse and key
 * events. SetUp clears the stored defaults, writes two sounds, creates the controller and then
 * replaces the document services that could put up a window; TearDown ends the sheet before it
 * takes the rest apart. Lookups in the sheet go through find(), which brings the control's tab to
 * the front so that input reaches a visible widget. Menus and folder panels are answered by a
 * zero-delay timer queued before they open. A test calls openSheet(), changes controls, then
 * presses OK or Cancel.
 */
#pragma once
// The preferences sheet's test fixture: the application delegate with the shell's document services, two
// alert sounds of the user's own, and helpers that work the sheet's controls as a person does.
#include "document/DocumentFixtures.h"

#include "controls/QKPopUpButton.h"
#include "controls/TAVOPopUpButton.h"
#include "support/FakeDesktop.h"
#include "support/StandInMimeApplications.h"
#include "platform/core/Bundle.h"
#include "shell/ColorPanel.h"
#include "shell/LYRShellDocumentServices.h"
#include "shell/TAVOApplication.h"
#include "shell/TAVOController.h"
#include "shell/TAVODocumentController.h"
#include "support/AudioFixtures.h"
#include "views/TAVOWindow.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

// The members are public because the parameter tables in the tests hold plain lambdas that work
// the fixture from outside the class.
class PreferencesSheetTest : public DocumentTest {
public:
    void SetUp() override
    {
        DocumentTest::SetUp();
        resetDefaults();
        for (const char* name : {"Chime", "Bell"}) {
            AudioFixtures::Tone tone;
            tone.seconds = 0.1;
            QDir().mkpath(QFileInfo(soundPath(name)).absolutePath());
            // A fatal failure here leaves SetUp early with m_controller still null; the test body
            // is skipped but TearDown runs.
            ASSERT_TRUE(AudioFixtures::writeToneWav(soundPath(name), tone));
        }
        QDir().mkpath(path(QStringLiteral("Books")));
        // Without an update address the sheet disables its update box, and a test could not click
        // it. TearDown takes the value away again.
        platform::Bundle::main().setInfoDictionaryValueForTesting(QStringLiteral("QKUpdateCheckUpdatesURL"),
                                                                  QStringLiteral("https://updates.example/feed.xml"));
        m_controller = std::make_unique<TAVOController>();
        // Connected before the sheet can open, so m_visibility holds the whole run of changes: one
        // open and one Cancel give {true, false}.
        QObject::connect(m_controller.get(), &TAVOController::preferencesSheetVisibilityDidChange,
                         [this](bool visible) { m_visibility.append(visible); });
        documents().registerObservers();
        LYRShellDocumentServices::install();
        LYRDocumentServices& services = LYRDocumentServices::shared();
        // These replacements come after install(), which would otherwise put its own services back
        // over them. Projects then open without a progress window, and the volume warnings are
        // answered with true.
        services.makeOpenProgress = nullptr;
        services.saveLocationVolumeWarning = [](const QString&) { return true; };
        services.documentVolumeWarning = [](const QString&) { return true; };
    }
    void TearDown() override
    {
        // A sheet left up by a failed test is cancelled first, so that its modal state does not
        // outlive the controller. The pointer is null when SetUp stopped early or was skipped.
        if (m_controller && m_controller->preferencesSheet()->isVisible())
            m_controller->preferencesSheet_Cancel_Button();
        documents().closeAllDocuments();
        drainEvents();
        platform::Bundle::main().setInfoDictionaryValueForTesting(QStringLiteral("QKUpdateCheckUpdatesURL"), QVariant());
        // Destroyed here and not by the destructor: m_controller is declared first, so it would
        // otherwise outlive desktop and m_mimeApplications.
        m_controller.reset();
        resetDefaults();
        DocumentTest::TearDown();
    }

    static TAVODocumentController& documents() { return TAVODocumentController::sharedDocumentController(); }
    // Every test starts from the registered values alone, as on a fresh machine.
    static void resetDefaults()
    {
        platform::UserDefaults::resetStandard();
        QFile::remove(platform::UserDefaults::standardFilePath());
        TAVOPreferences::load();
    }
    // The defaults read anew from disk, as at the next launch.
    static void relaunch()
    {
        // Written out before the shared instance is dropped; a change held only in memory would be
        // lost, and the reload would show the old value.
        platform::UserDefaults::standard().synchronize();
        platform::UserDefaults::resetStandard();
        TAVOPreferences::load();
    }
    static QString soundPath(const char* name)
    {
        // "Chime" gives <data folder>/sounds/Chime.wav. The tests compare this path with the
        // stored one, so both have to be built alike.
        return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/sounds/")
               + QString::fromLatin1(name) + QStringLiteral(".wav");
    }

    TAVOWindow* sheet() { return m_controller->preferencesSheet(); }
    template <typename T>
    T* find(const QString& name, QWidget* in = nullptr)
    {
        // Looks in the sheet unless another parent is given, and changes tabs in the first case
        // alone. A miss is recorded as a non-fatal failure and returns null.
        T* found = (in ? in : static_cast<QWidget*>(sheet()))->findChild<T*>(name);
        if (!found)
            ADD_FAILURE() << "no control " << name.toStdString();
        else if (!in)
            reveal(found);
        return found;
    }
    // Brings the tab that holds the control to the front, as a person clicks it.
    void reveal(QWidget* control)
    {
        auto* tabs = sheet()->findChild<QTabWidget*>(QStringLiteral("preferencesSheet_TabView"));
        // Clicks a tab just when its page holds the control and is not already in front. OK,
        // Cancel and the tab view itself lie in no page, so for them nothing happens.
        for (int i = 0; tabs && i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(control) && tabs->currentIndex() != i)
                QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(i).center());
    }
    QKPopUpButton* popUp(const QString& name) { return find<QKPopUpButton>(name); }
    TAVOPopUpButton* soundPopUp(const QString& name) { return find<TAVOPopUpButton>(name); }
    QCheckBox* box(const QString& name) { return find<QCheckBox>(name); }
    QLineEdit* field(const QString& name) { return find<QLineEdit>(name); }

    void openSheet()
    {
        m_controller->preferences_MenuItem();
        // An ASSERT in a helper leaves the helper and not the test that called it, though the test
        // is still marked as failed.
        ASSERT_TRUE(sheet()->isVisible());
        // Focus and key input depend on an active window, so the tests wait for it here once.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet()->window()));
    }
    void pressOK() { click(find<QPushButton>(QStringLiteral("preferencesSheet_OK_Button"))); }
    void pressCancel() { click(find<QPushButton>(QStringLiteral("preferencesSheet_Cancel_Button"))); }
    static void click(QAbstractButton* button)
    {
        ASSERT_TRUE(button && button->isVisible() && button->isEnabled());
        // Aims near the left edge, at half height: a check box reacts on its indicator and label,
        // and the middle of a wide box may lie beyond both. A button 30 high is hit at (8, 15).
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }

    // Picks the item from the pop-up's list with the keyboard, as a person does.
    static void chooseItem(QKPopUpButton* button, const char* title)
    {
        // findText matches the whole text with its letter case, and gives -1 when the list lacks
        // the title.
        const int index = button->findText(QString::fromUtf8(title));
        ASSERT_GE(index, 0) << title;
        button->showPopup();
        QAbstractItemView* view = button->view();
        ASSERT_TRUE(view->isVisible()) << button->objectName().toStdString() << " visible " << button->isVisible() << " enabled " << button->isEnabled() << " window " << button->window()->objectName().toStdString() << " popup " << (QApplication::activePopupWidget() ? QApplication::activePopupWidget()->metaObject()->className() : "none") << " container " << view->parentWidget()->isVisible();
        // Makes the row current first, because Return takes the current row of the list.
        view->setCurrentIndex(button->model()->index(index, 0));
        QTest::keyClick(view, Qt::Key_Return);
    }
    // Picks the item from the sound pop-up's menu.
    static void chooseMenuItem(TAVOPopUpButton* button, const char* title)
    {
        QAction* item = nullptr;
        for (QAction* candidate : button->menu()->actions())
            if (candidate->text() == QString::fromUtf8(title))
                item = candidate;
        ASSERT_TRUE(item) << title;
        // Queued before the click, since the menu's own event loop may run inside it. The
        // zero-delay timer then fires with the menu already open.
        QTimer::singleShot(0, [item] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu) {
                ADD_FAILURE() << "no menu open";
                return;
            }
            menu->setActiveAction(item);
            QTest::keyClick(menu, Qt::Key_Return);
        });
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // "Specify Path..." in the pop-up, answered with the folder (Cancel for an empty one).
    static void chooseFolder(QKPopUpButton* button, const QString& folder)
    {
        // The modal panel opens inside chooseItem() at the end, which does not return until the
        // panel is answered. The folder is captured by value for the later call.
        QTimer::singleShot(0, [folder] {
            auto* panel = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!panel) {
                ADD_FAILURE() << "no folder panel";
                return;
            }
            EXPECT_EQ(panel->windowTitle(), QStringLiteral("Choose an Output Location"));
            if (folder.isEmpty()) {
                panel->reject();
                return;
            }
            // "fileNameEdit" is the object name in Qt's own file dialog, so this needs the Qt
            // dialog and not a native one.
            auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            auto* buttons = panel->findChild<QDialogButtonBox*>();
            if (!name || !buttons) {
                ADD_FAILURE() << "panel without its name field or buttons";
                // The panel is closed on a failure too; otherwise its event loop would go on and
                // the test would hang.
                panel->reject();
                return;
            }
            // For /x/Books the panel is set to /x and "Books" is typed as the name, which picks
            // the folder itself and does not step into it.
            panel->setDirectory(QFileInfo(folder).absolutePath());
            name->clear();
            QTest::keyClicks(name, QFileInfo(folder).fileName());
            // An open completion list would take the click meant for the button.
            if (name->completer() && name->completer()->popup())
                name->completer()->popup()->hide();
            QPushButton* choose = buttons->button(QDialogButtonBox::Open);
            EXPECT_EQ(choose ? choose->text() : QString(), QStringLiteral("Choose"));
            if (choose)
                QTest::mouseClick(choose, Qt::LeftButton);
            else
                panel->reject();
        });
        chooseItem(button, "Specify Path...");
    }

    // Writes a package with one chapter, "A", and a real sound file for it, then opens it. The
    // name "Book" becomes Book.lyrproj in the test's folder. Callers check the result for null.
    std::shared_ptr<LYRAudioBookProject> openProject(const QString& name)
    {
        const QString package = path(name + QStringLiteral(".lyrproj"));
        writePackage(package, {chapter(QStringLiteral("A"), {QStringLiteral("a.mov")})});
        addTone(package, QStringLiteral("a.mov"));
        return documents().openDocumentWithContentsOfURL(package, true);
    }

    std::unique_ptr<TAVOController> m_controller;
    FakeDesktop desktop;
    // Refers into desktop, so desktop has to stay declared above it: members are initialised in
    // the order of their declaration.
    QList<QUrl>& m_opened = desktop.opened;
    QList<bool> m_visibility;
    // A desktop with an audiobook player, whatever this machine has.
    StandInMimeApplications m_mimeApplications{{{QStringLiteral("audio/x-m4b"), QStringLiteral("org.example.Player.desktop")}}};
};
