/*
 * Gives each test a fresh book package on disk, opens a project window over a book and drives it
 * by clicks and selections. SetUp makes the package directory that makeBook and toneBook write
 * their tones into. openWindow then fills project, controller, window and ui; the page, menu and
 * selection helpers read these members, so they can be called only after it. TearDown lets the
 * window controller go before the project, and delivers pending deletions before the document
 * services are reset.
 */
#include "ProjectWindowFixtures.h"

#include "ChapterLayout.h"
#include "projectwindow/LYRAudioBookController.h"

#include <QSignalSpy>

void ProjectWindowTest::SetUp()
{
    TAVOPreferences::load();
    LYRDocumentServices::reset();
    QKErrorController::removeAllErrors();
    // Values an earlier test stored under these keys would otherwise carry over into this one.
    auto& defaults = platform::UserDefaults::standard();
    for (const char* key : {"windowOrigin", "authors", "genres", "T", "autosave"})
        defaults.removeObject(QString::fromLatin1(key));
    // A fatal failure here makes GoogleTest skip the test body, so no test runs without its
    // package directory.
    ASSERT_TRUE(m_dir.isValid());
    m_package = m_dir.path() + QStringLiteral("/Book.lyrproj");
    ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files")));
}

void ProjectWindowTest::TearDown()
{
    if (project)
        project->removeWindowController();
    project.reset();
    // No event loop runs here, so objects waiting in deleteLater are destroyed by delivering their
    // events by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    LYRDocumentServices::reset();
}

std::shared_ptr<LYRAudioBook> ProjectWindowTest::makeBook()
{
    auto book = std::make_shared<LYRAudioBook>();
    book->setTitle(QStringLiteral("A Book"));
    for (const auto& [name, files] : fourChapterBookLayout()) {
        QList<std::pair<QString, AudioFixtures::Tone>> tones;
        for (const QString& file : files) {
            AudioFixtures::Tone tone;
            tone.seconds = 0.2;
            tones.append({file, tone});
        }
        addToneChapter(*book, name, tones);
    }
    return book;
}

void ProjectWindowTest::addToneChapter(LYRAudioBook& book, const QString& name,
                                       const QList<std::pair<QString, AudioFixtures::Tone>>& files)
{
    QStringList paths;
    // The binding is a copy, so fixing the format here leaves the caller's tones alone. At 8000
    // frames a second, makeBook's 0.2 s tone has 1600 frames.
    for (auto [file, tone] : files) {
        tone.channels = 1;
        tone.sampleRate = 8000;
        EXPECT_TRUE(AudioFixtures::writeToneWav(m_package + QStringLiteral("/Files/") + file + QStringLiteral(".wav"), tone));
        paths.append(file + QStringLiteral(".wav"));
    }
    LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths(paths, m_package);
    EXPECT_TRUE(chapter);
    chapter->setName(name);
    book.addChapter(chapter);
}

std::shared_ptr<LYRAudioBook> ProjectWindowTest::toneBook(const QString& layout)
{
    auto book = bookOfLayout(layout, m_package, [this](const QString& name) {
        AudioFixtures::Tone tone;
        tone.seconds = 0.2;
        tone.channels = 1;
        tone.sampleRate = 8000;
        const QString path = name + QStringLiteral(".mov");
        EXPECT_TRUE(AudioFixtures::writeToneWav(m_package + QStringLiteral("/Files/") + path, tone));
        LYRAudioBookFilePtr file = LYRAudioBookFile::fileWithFilePath(path, m_package);
        EXPECT_TRUE(file) << path.toStdString();
        return file;
    });
    book->setTitle(QStringLiteral("A Book"));
    return book;
}

void ProjectWindowTest::openWindow(std::shared_ptr<LYRAudioBook> book)
{
    // A project the test has set beforehand is opened as it is, and the book argument is then
    // ignored.
    if (!project) {
        project = std::make_shared<LYRAudioBookProject>();
        project->setFileURL(m_package);
        project->setAudioBook(book ? book : makeBook());
    }
    project->makeWindowControllers();
    controller = LYRAudioBookController::of(project);
    window = controller->window();
    ui = controller->ui();
    window->show();
    window->activateWindow();
    // Menu commands are off while another window is active, so their state means little until this
    // one has become active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The book's arrival re-enters the Cover page on the next turn.
    QCoreApplication::processEvents();
    project->updateChangeCount(false);
}

void ProjectWindowTest::clickPage(qint64 tag)
{
    LYRPageSegmentedControl* pages = ui->window_Navigation_Segmented;
    // The tag serves as the tab index. The click goes straight to the child widget under the tab's
    // centre, because QTest delivers it to the widget it is given.
    QWidget* segment = pages->childAt(pages->tabRect(int(tag)).center());
    ASSERT_TRUE(segment);
    QTest::mouseClick(segment, Qt::LeftButton);
    QCoreApplication::processEvents();
}

void ProjectWindowTest::clickPageAndWaitForItsKeyboard(qint64 tag)
{
    // Listening starts before the click, since the signal may already arrive while clickPage
    // processes events; a spy made afterwards would miss it and time out.
    QSignalSpy given(window, &TAVOWindow::delayedFirstResponderDone);
    clickPage(tag);
    if (tag == LYRAudioBookController::ChaptersPage) {
        ASSERT_TRUE(!given.isEmpty() || given.wait(5000)) << "the Chapters page never gave out the keyboard";
    }
}

QWidget* ProjectWindowTest::shownPage() const
{
    QLayout* layout = ui->window_Content_View->layout();
    return layout->count() ? layout->itemAt(0)->widget() : nullptr;
}

QAction* ProjectWindowTest::menuItem(qint64 tag) const
{
    for (QAction* a : controller->audioBookMenu()->actions())
        if (!a->isSeparator() && a->data().toLongLong() == tag)
            return a;
    return nullptr;
}

QList<qint64> ProjectWindowTest::enabledTags() const
{
    // Announces the menu without opening it, so whatever refreshes the items on showing runs
    // first. The tags are sorted below, so callers compare against ascending lists, not menu
    // order.
    emit controller->audioBookMenu()->aboutToShow();
    QList<qint64> tags;
    for (QAction* a : controller->audioBookMenu()->actions())
        if (!a->isSeparator() && a->isEnabled())
            tags.append(a->data().toLongLong());
    std::sort(tags.begin(), tags.end());
    return tags;
}

QList<qint64> ProjectWindowTest::ruleTags() const
{
    QList<qint64> tags;
    for (QAction* a : controller->audioBookMenu()->actions())
        if (!a->isSeparator() && controller->commands().menuItemRule(a))
            tags.append(a->data().toLongLong());
    std::sort(tags.begin(), tags.end());
    return tags;
}

QList<qint64> ProjectWindowTest::tickedViewItems() const
{
    QList<qint64> ticked;
    for (QAction* a : controller->viewMenu()->actions())
        if (a->isChecked())
            ticked.append(a->data().toLongLong());
    return ticked;
}

// Chapters and files are matched by name alike, names not found are passed over, and an empty list
// clears the selection. The rows are gathered first and set in one step that replaces the old
// selection.
void ProjectWindowTest::selectNames(const QStringList& names)
{
    TAVOOutlineView* outline = ui->window_AudioBook_Outline;
    outline->expandAll();
    LYRAudioBookOutlineModel* model = controller->outlineModel();
    QItemSelection selection;
    for (int c = 0; c < model->rowCount(); ++c) {
        const QModelIndex chapter = model->index(c, 0);
        if (names.contains(chapter.data().toString()))
            selection.select(chapter, chapter);
        for (int f = 0; f < model->rowCount(chapter); ++f) {
            const QModelIndex file = model->index(f, 0, chapter);
            if (names.contains(file.data().toString()))
                selection.select(file, file);
        }
    }
    outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

QStringList ProjectWindowTest::selectedNames() const
{
    QStringList names;
    for (int row : outline()->selectedRows())
        names.append(outline()->itemAtRow(row).data().toString());
    return names;
}
