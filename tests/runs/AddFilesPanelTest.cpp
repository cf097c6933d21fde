// The Add Files panel confirmed from the keyboard: a name typed into it with the completion list up,
// then Return. Keys go where the window system sends them: to an open pop-up first, else to the focus.
#include "RunFixtures.h"

#include "shell/QKErrorWindow.h"
#include "support/Screenshot.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QMessageBox>
#include <QTreeView>
#include <QTemporaryDir>
#include <QHeaderView>

namespace {

QWidget* keyTarget()
{
    if (QWidget* popup = QApplication::activePopupWidget())
        return popup;
    if (QWidget* focus = QApplication::focusWidget())
        return focus;
    return QApplication::activeWindow();
}

void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (QWidget* target = keyTarget())
        QTest::keyClick(target, Qt::Key(key), modifiers);
}

class AddFilesPanelTest : public AddRunTest {
protected:
    void TearDown() override
    {
        m_failSafe.stop();
        AddRunTest::TearDown();
    }
    // Types the name into the open panel's name field, showing the source folder, and waits for the
    // completion list; true when it came up. Return then goes to the field, which hands it on to the
    // panel while the list shows.
    bool typeIntoPanel(const QString& name)
    {
        auto* panel = qobject_cast<LYRAddFilesPanel*>(QApplication::activeModalWidget());
        if (!panel)
            return false;
        panel->setDirectory(m_sources.path());
        // The listing arrives from the file model's own thread; the completion list draws on it.
        QAbstractItemView* view = panel->itemView();
        if (!view || !waitUntil([view] { return view->model()->rowCount(view->rootIndex()) > 0; }, 5000))
            return false;
        auto* field = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!field)
            return false;
        field->setFocus();
        QTest::keyClicks(field, name);
        m_field = field;
        return waitUntil([field] { return field->completer() && field->completer()->popup()->isVisible(); }, 5000);
    }
    void confirmWithReturn()
    {
        if (m_field)
            QTest::keyClick(m_field, Qt::Key_Return);
    }
    // Should a modal loop outlive the test's steps, everything modal is closed so the test fails
    // instead of hanging.
    void armFailSafe()
    {
        m_failSafe.setSingleShot(true);
        m_failSafe.setInterval(15000);
        QObject::connect(&m_failSafe, &QTimer::timeout, [] {
            ADD_FAILURE() << "a modal loop was left running";
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            while (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
            if (TAVOApplication* app = TAVOApplication::shared(); app && app->currentModalSession())
                app->stopModalWithCode(-99);
        });
        m_failSafe.start();
    }
    QTimer m_failSafe;
    QPointer<QLineEdit> m_field;
    WindowManagerStandIn m_windowManager;
};

TEST_F(AddFilesPanelTest, ConfirmedWithReturnTheWindowTakesCommandsShortcutsAndTabAgain)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    sources(1, 0.3);
    bool completionShown = false;
    armFailSafe();
    QTimer::singleShot(0, [&] {
        completionShown = typeIntoPanel(QStringLiteral("source 1.wav"));
        confirmWithReturn();
    });
    QTest::mouseClick(ui->window_AddFile_Button, Qt::LeftButton);
    m_failSafe.stop();

    EXPECT_TRUE(completionShown);
    ASSERT_EQ(project->audioBook()->chapters().size(), 5);
    EXPECT_EQ(project->audioBook()->chapters().last()->name(), QStringLiteral("source 1"));
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr) << "the completion list outlived the panel";
    QCoreApplication::processEvents();
    // Without a menu opened first.
    const QAction* addFiles = controller->audioBookMenu()->actions().constFirst();
    EXPECT_TRUE(addFiles->isEnabled());
    QWidget* before = QApplication::focusWidget();
    press(Qt::Key_Tab);
    EXPECT_NE(QApplication::focusWidget(), before) << "Tab moved nothing";
    press(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(controller->currentView(), LYRAudioBookController::CoverPage) << "Ctrl+1 did nothing";
}

TEST_F(AddFilesPanelTest, ANameThatDoesNotExistGetsAMessageThatReturnAnswers)
{
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    sources(1, 0.3);
    bool completionShown = false;
    bool messageShown = false;
    bool completionOverMessage = true;
    bool messageAnswered = false;
    armFailSafe();
    QTimer::singleShot(0, [&] {
        // "source" does not exist; the list offers "source 1.wav".
        completionShown = typeIntoPanel(QStringLiteral("source"));
        QTimer::singleShot(100, [&] {
            auto* message = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            messageShown = message != nullptr;
            completionOverMessage = QApplication::activePopupWidget() || (m_field && m_field->completer()->popup()->isVisible());
            press(Qt::Key_Return);
            messageAnswered = !qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // Back in the panel, Escape ends it.
            QTimer::singleShot(100, [] { press(Qt::Key_Escape); });
        });
        confirmWithReturn();
    });
    QTest::mouseClick(ui->window_AddFile_Button, Qt::LeftButton);
    m_failSafe.stop();

    EXPECT_TRUE(completionShown);
    EXPECT_TRUE(messageShown);
    EXPECT_FALSE(completionOverMessage) << "the completion list stayed over the message";
    EXPECT_TRUE(messageAnswered) << "Return did not answer the message";
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "Escape did not end the panel";
    EXPECT_EQ(project->audioBook()->chapters().size(), 4);
}

TEST_F(AddFilesPanelTest, AFileThatCannotBeAddedGetsAnErrorWindowThatReturnAnswers)
{
    // The real error window, with its own modal session.
    QKErrorController::setErrorWindowPresenter(&QKErrorWindow::display);
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    QFile broken(m_sources.filePath(QStringLiteral("broken.wav")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("RIFF, but nothing a reader can decode");
    broken.close();
    bool completionShown = false;
    bool errorShown = false;
    bool completionOverError = true;
    armFailSafe();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TAVOApplication* app = TAVOApplication::shared();
        if (errorShown || !app->currentModalSession())
            return;
        errorShown = true;
        completionOverError = QApplication::activePopupWidget() != nullptr;
        QTimer::singleShot(100, [] { press(Qt::Key_Return); });
    });
    poll.start();
    QTimer::singleShot(0, [&] {
        completionShown = typeIntoPanel(QStringLiteral("broken.wav"));
        confirmWithReturn();
    });
    QTest::mouseClick(ui->window_AddFile_Button, Qt::LeftButton);
    poll.stop();
    m_failSafe.stop();

    EXPECT_TRUE(completionShown);
    EXPECT_TRUE(errorShown);
    EXPECT_FALSE(completionOverError) << "the completion list stayed over the error window";
    EXPECT_EQ(TAVOApplication::shared()->currentModalSession(), nullptr);
    EXPECT_EQ(project->audioBook()->chapters().size(), 4);
}

// A folder typed into the panel, then Return: the panel opens that folder, as every file dialog does,
// and adds nothing; Escape then ends it. Every spelling of a folder counts: its name, a relative path,
// a full path, with or without the closing slash, and folders above or beside the one shown. The user
// first goes to the folder shown by typing its full path, so the list's selection has followed the
// typing through the folders on the way, as it does for a person.
struct TypedFolderCase {
    const char* name;
    const char* shown; // the folder the panel shows, inside the sources
    const char* typed; // "@" stands for the sources' full path
    const char* opens; // the folder that must open, inside the sources
};

class AddFilesPanelTypedFolder : public AddFilesPanelTest, public ::testing::WithParamInterface<TypedFolderCase> {};

TEST_P(AddFilesPanelTypedFolder, ReturnOpensTheFolder)
{
    const TypedFolderCase& c = GetParam();
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    sources(1, 0.3);
    const QString root = QDir(m_sources.path()).absolutePath();
    const auto inSources = [&root](const char* relative) {
        return QDir::cleanPath(root + QLatin1Char('/') + QString::fromUtf8(relative));
    };
    AudioFixtures::Tone tone;
    tone.seconds = 0.3;
    for (const char* folder : {"Sub/Deeper", "Other"}) {
        ASSERT_TRUE(QDir().mkpath(inSources(folder)));
        ASSERT_TRUE(AudioFixtures::writeToneWav(inSources(folder) + QStringLiteral("/inside.wav"), tone));
    }
    ASSERT_TRUE(AudioFixtures::writeToneWav(inSources("Sub/inside.wav"), tone));
    const QString typed = QString::fromUtf8(c.typed).replace(QLatin1Char('@'), root);
    const QString expected = inSources(c.opens);
    QString shownAfterReturn;
    QString fieldAfterReturn;
    bool stillOpen = false;
    armFailSafe();
    QTimer::singleShot(0, [&] {
        typeIntoPanel(inSources(c.shown) + QLatin1Char('/'));
        press(Qt::Key_Return);
        if (auto* panel = qobject_cast<LYRAddFilesPanel*>(QApplication::activeModalWidget()); panel && !QApplication::activeWindow())
            QApplication::setActiveWindow(panel);
        m_field->setFocus();
        QTest::keyClicks(m_field, typed);
        press(Qt::Key_Return);
        QTimer::singleShot(50, [&] {
            auto* panel = qobject_cast<LYRAddFilesPanel*>(QApplication::activeModalWidget());
            stillOpen = panel != nullptr;
            if (panel) {
                shownAfterReturn = panel->directory().absolutePath();
                fieldAfterReturn = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
            }
            if (QWidget* popup = QApplication::activePopupWidget())
                popup->close();
            // The offscreen platform leaves no window active after a pop-up has closed, where the
            // window system gives the panel its activation back.
            if (panel && !QApplication::activeWindow())
                QApplication::setActiveWindow(panel);
            press(Qt::Key_Escape);
        });
    });
    QTest::mouseClick(ui->window_AddFile_Button, Qt::LeftButton);
    m_failSafe.stop();

    EXPECT_TRUE(stillOpen) << "Return ended the panel";
    EXPECT_EQ(shownAfterReturn.toStdString(), expected.toStdString()) << "typed " << typed.toStdString();
    EXPECT_EQ(fieldAfterReturn, QString());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_EQ(project->audioBook()->chapters().size(), 4) << "the folder was added";
}

INSTANTIATE_TEST_SUITE_P(Typed, AddFilesPanelTypedFolder,
                         ::testing::Values(TypedFolderCase{"Name", "", "Sub", "Sub"},
                                           TypedFolderCase{"NameWithSlash", "", "Sub/", "Sub"},
                                           TypedFolderCase{"FullPath", "", "@/Sub", "Sub"},
                                           TypedFolderCase{"FullPathWithSlash", "", "@/Sub/", "Sub"},
                                           TypedFolderCase{"ParentFullPath", "Sub/Deeper", "@/Sub", "Sub"},
                                           TypedFolderCase{"ParentFullPathWithSlash", "Sub/Deeper", "@/Sub/", "Sub"},
                                           TypedFolderCase{"ParentOfSubFullPath", "Sub", "@", "."},
                                           TypedFolderCase{"OtherFullPath", "Sub/Deeper", "@/Other", "Other"},
                                           TypedFolderCase{"ParentRelative", "Sub/Deeper", "..", "Sub"},
                                           TypedFolderCase{"OtherRelative", "Sub", "../Other", "Other"},
                                           TypedFolderCase{"GrandparentFullPath", "Sub/Deeper", "@", "."}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(AddFilesPanelFilters, TheFormatsReadComeFirstThenEveryFile)
{
    LYRAddFilesPanel panel;
    const QStringList filters = panel.nameFilters();
    ASSERT_EQ(filters.size(), 2);
    const QString first = filters.first();
    const QStringList patterns = first.mid(first.indexOf(u'(') + 1).chopped(1).split(u' ');
    for (const char* pattern : {"*.wav", "*.mp3", "*.m4a", "*.m4b", "*.flac", "*.ogg", "*.opus", "*.aac", "*.mov",
                                "*.mp4", "*.zip", "*.zab"})
        EXPECT_TRUE(patterns.contains(QLatin1String(pattern))) << pattern;
    for (const char* pattern : {"*.txt", "*.png", "*.pdf", "*"})
        EXPECT_FALSE(patterns.contains(QLatin1String(pattern))) << pattern;
    EXPECT_EQ(filters.last(), QStringLiteral("All Files (*)"));
    // Shown by its name alone: the list of patterns is long.
    EXPECT_TRUE(first.startsWith(panel.selectedNameFilter())) << panel.selectedNameFilter().toStdString();
}

// The details list shows a file's size, kind and date whole; the name takes the rest of the width.
TEST(AddFilesPanelColumns, SizeKindAndDateAreShownWhole)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AudioFixtures::Tone tone;
    tone.seconds = 0.3;
    ASSERT_TRUE(AudioFixtures::writeToneWav(folder.filePath(QStringLiteral("a source with a name.wav")), tone));
    LYRAddFilesPanel panel;
    panel.setViewMode(QFileDialog::Detail);
    panel.setDirectory(folder.path());
    panel.show();
    auto* details = qobject_cast<QTreeView*>(panel.itemView());
    ASSERT_TRUE(details);
    ASSERT_TRUE(waitUntil([details] { return details->model()->rowCount(details->rootIndex()) > 0; }, 5000));
    QCoreApplication::processEvents();
    QHeaderView* header = details->header();
    for (int column = 1; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        SCOPED_TRACE(column);
        int widest = 0;
        for (int row = 0; row < details->model()->rowCount(details->rootIndex()); ++row)
            widest = std::max(widest, details->sizeHintForIndex(details->model()->index(row, column, details->rootIndex())).width());
        EXPECT_GE(header->sectionSize(column), widest) << "the column cuts its text short";
    }
    EXPECT_GT(header->sectionSize(0), header->sectionSize(1)) << "the name has the most room";
}

// The panel for a person to judge (see support/Screenshot.h): a folder with sources, a subfolder and a
// file the add does not read, under the first filter, then with the filter list open.
TEST_F(AddFilesPanelTest, Screenshot)
{
    const QString prefix = screenshotPrefix();
    if (prefix.isEmpty())
        GTEST_SKIP() << "LYRWELL_SCREENSHOT not set";
    applyScreenshotPalette();
    openWindow();
    clickPage(LYRAudioBookController::ChaptersPage);
    sources(2, 0.3);
    ASSERT_TRUE(QDir().mkpath(m_sources.filePath(QStringLiteral("Disc 2"))));
    QFile notes(m_sources.filePath(QStringLiteral("notes.txt")));
    ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
    notes.write("not audio");
    notes.close();
    armFailSafe();
    QTimer::singleShot(0, [&] {
        auto* panel = qobject_cast<LYRAddFilesPanel*>(QApplication::activeModalWidget());
        if (!panel)
            return;
        panel->setDirectory(m_sources.path());
        QAbstractItemView* view = panel->itemView();
        waitUntil([view] { return view && view->model()->rowCount(view->rootIndex()) >= 3; }, 5000);
        captureScreen(prefix + QStringLiteral("-addfiles.png"));
        if (auto* filters = panel->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"))) {
            filters->showPopup();
            captureScreen(prefix + QStringLiteral("-addfiles-filters.png"));
            filters->hidePopup();
        }
        panel->reject();
    });
    QTest::mouseClick(ui->window_AddFile_Button, Qt::LeftButton);
    m_failSafe.stop();
}

} // namespace
