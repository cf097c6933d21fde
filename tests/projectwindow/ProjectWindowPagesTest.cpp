// The project window's pages: switching by the page switch, Previous and Next and the View menu, the
// Cover page that cannot be left without a title, the window's size per page, the Cover page's edits.
#include "ProjectWindowFixtures.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/Contrast.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Drives a live project window with simulated clicks, keys and menu triggers, then compares three
// things: what the widgets show, what the book holds, and what the user defaults hold. Every case
// opens the window through the fixture. Defaults that the window reads while opening have to be
// written before that. Geometry and page checks follow a run of the event loop wherever the change
// has to travel through the window system. The parameterised suites take their rows from small
// structs or plain values, and the last suite also changes the application's palette, which it has
// to put back.
struct PageCase {
    const char* name;
    // One number serves as page tag, index in the View menu and index in the page switch, so the
    // three have to keep the same order.
    qint64 tag;
    bool previousShown;
    bool nextShown;
    // False expects equal minimum and maximum sizes; true expects them to differ, with a maximum
    // width of 9000.
    bool resizable;
};

class ProjectWindowPageTest : public ProjectWindowTest, public ::testing::WithParamInterface<PageCase> {};

// The starting frame is taken on the Cover page, which is what a new window shows, so the later
// geometry checks measure the change from Cover to the page under test.
TEST_P(ProjectWindowPageTest, ViewMenuShowsThePageWithItsButtonsTickAndSize)
{
    openWindow();
    const PageCase& page = GetParam();
    const QRect before = window->geometry();
    QAction* item = controller->viewMenu()->actions().at(int(page.tag));
    // The menu is not really popped up, so the signal is emitted by hand; whatever is connected to
    // it runs before the item's enabled state is read.
    emit controller->viewMenu()->aboutToShow();
    ASSERT_TRUE(item->isEnabled());
    item->trigger();
    QCoreApplication::processEvents();

    EXPECT_EQ(controller->currentView(), page.tag);
    EXPECT_EQ(ui->window_Navigation_Segmented->currentIndex(), int(page.tag));
    EXPECT_EQ(tickedViewItems(), QList<qint64>{page.tag});
    EXPECT_EQ(ui->window_Navigation_Previous_Button->isVisible(), page.previousShown);
    EXPECT_EQ(ui->window_Navigation_Next_Button->isVisible(), page.nextShown);
    EXPECT_EQ(window->minimumSize() != window->maximumSize(), page.resizable);
    // A fixed page has its maximum width pinned to its minimum, while the Chapters page may be
    // widened up to 9000.
    EXPECT_EQ(window->maximumWidth(), page.resizable ? 9000 : window->minimumWidth());
    // The page's view is the one in the window, and the window is at least its size.
    const QSize pageSize = controller->pageMinimumSize(page.tag);
    EXPECT_EQ(shownPage()->size().width(), pageSize.width());
    // Cover is already showing, so its case has no move to check. The centre gets one pixel of
    // slack because QRect::center() works in whole pixels: a span of 0 to 499 has its middle at
    // 249.5 and gives 249.
    if (page.tag != 0) {
        // About the horizontal centre, bottom edge in place.
        EXPECT_NEAR(window->geometry().center().x(), before.center().x(), 1);
        EXPECT_EQ(window->geometry().bottom(), before.bottom());
    }
}

// The names become part of the test names, so gtest needs them unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(Pages, ProjectWindowPageTest,
                         ::testing::Values(PageCase{"Cover", 0, false, true, false}, PageCase{"Chapters", 1, true, true, true},
                                           PageCase{"Build", 2, true, false, false}),
                         [](const ::testing::TestParamInfo<PageCase>& page) { return std::string(page.param.name); });

TEST_F(ProjectWindowTest, PageSwitchPreviousAndNextWalkThePages)
{
    openWindow();
    EXPECT_EQ(shownPage(), ui->window_Cover_View);
    QTest::mouseClick(ui->window_Navigation_Next_Button, Qt::LeftButton);
    EXPECT_EQ(shownPage(), ui->window_Chapters_View);
    clickPage(2);
    EXPECT_EQ(shownPage(), ui->window_Build_View);
    // Nothing was typed in this case, so the Build page has to take the title from the book
    // itself.
    EXPECT_EQ(ui->window_Build_AudioBook_Title_Field->text(), QStringLiteral("A Book"));
    QTest::mouseClick(ui->window_Navigation_Previous_Button, Qt::LeftButton);
    EXPECT_EQ(controller->currentView(), 1);
    // The page already shown: nothing happens.
    const QRect frame = window->geometry();
    clickPage(1);
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_EQ(tickedViewItems(), QList<qint64>{1});
}

// The keyboard presses the focused Previous or Next button: Space as Qt does, Return and Enter too where
// no default button takes them (the Build page's Build button does).
struct PageKeyCase {
    const char* name;
    // The page the case starts on; for 0 the click lands on the page already shown.
    qint64 from;
    // Chooses the button that gets the focus: true for Next, false for Previous.
    bool next;
    Qt::Key key;
    qint64 to;
};

// gtest finds this by argument-dependent lookup when it prints a parameter, so it has to stay in
// the struct's namespace. Without it a failing case shows the struct as raw bytes.
void PrintTo(const PageKeyCase& c, std::ostream* out)
{
    *out << c.name;
}

class PageButtonKeyTest : public ProjectWindowTest, public ::testing::WithParamInterface<PageKeyCase> {};

TEST_P(PageButtonKeyTest, TheFocusedButtonIsPressed)
{
    const PageKeyCase& c = GetParam();
    openWindow();
    clickPage(c.from);
    ASSERT_EQ(controller->currentView(), c.from);
    QPushButton* button = c.next ? ui->window_Navigation_Next_Button : ui->window_Navigation_Previous_Button;
    button->setFocus(Qt::TabFocusReason);
    // keyClick() hands the key straight to the widget it is given, so this check is what proves
    // that the button could also be reached by a user's key press.
    ASSERT_TRUE(button->hasFocus());
    QTest::keyClick(button, c.key);
    QCoreApplication::processEvents();
    EXPECT_EQ(controller->currentView(), c.to);
}

INSTANTIATE_TEST_SUITE_P(Keys, PageButtonKeyTest,
                         ::testing::Values(PageKeyCase{"NextByReturn", 0, true, Qt::Key_Return, 1},
                                           PageKeyCase{"NextByEnter", 1, true, Qt::Key_Enter, 2},
                                           PageKeyCase{"NextBySpace", 0, true, Qt::Key_Space, 1},
                                           PageKeyCase{"PreviousByReturn", 1, false, Qt::Key_Return, 0},
                                           PageKeyCase{"PreviousBySpace", 1, false, Qt::Key_Space, 0}),
                         [](const ::testing::TestParamInfo<PageKeyCase>& c) { return std::string(c.param.name); });

// The parameter is the way of leaving the page, numbered as in the switch below.
class EmptyTitleTest : public ProjectWindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(EmptyTitleTest, CoverPageWithoutTitleIsNotLeft)
{
    openWindow();
    QLineEdit* title = ui->window_Cover_Title_Field;
    // clear() changes the text without ending an edit, so the book still has its old title when
    // the page change is attempted.
    title->clear();
    switch (GetParam()) {
    case 0: clickPage(1); break;
    case 1: clickPage(2); break;
    case 2: QTest::mouseClick(ui->window_Navigation_Next_Button, Qt::LeftButton); break;
    case 3: controller->viewMenu()->actions().at(1)->trigger(); break;
    }
    QCoreApplication::processEvents();
    // A refused change has to leave every sign of the current page in agreement. In ways 0 and 1
    // the click lands on the page switch itself, so its index has to be put back to 0 and not
    // merely left alone. The focus goes to the empty field, and the book keeps its last title.
    EXPECT_EQ(controller->currentView(), 0);
    EXPECT_EQ(ui->window_Navigation_Segmented->currentIndex(), 0);
    EXPECT_EQ(shownPage(), ui->window_Cover_View);
    EXPECT_EQ(QApplication::focusWidget(), title);
    EXPECT_EQ(tickedViewItems(), QList<qint64>{0});
    EXPECT_EQ(project->audioBook()->title(), QStringLiteral("A Book"));
}

// Each name stands at the index of its case in the switch above, so 2 gives NextButton. A new
// value in the suite needs an entry here too, or the lookup runs past the array.
std::string wayName(const ::testing::TestParamInfo<int>& way)
{
    static const char* const ways[] = {"ChaptersSegment", "BuildSegment", "NextButton", "ViewMenu"};
    return ways[way.param];
}

INSTANTIATE_TEST_SUITE_P(Ways, EmptyTitleTest, ::testing::Values(0, 1, 2, 3), wayName);

TEST_F(ProjectWindowTest, CoverFieldsEditTheBookAndMarkOnlyRealChanges)
{
    openWindow();
    QLineEdit* title = ui->window_Cover_Title_Field;
    title->setFocus();
    title->selectAll();
    // Typing the title the book already has still ends in a finished edit, so the field's handler
    // has to compare before it marks the document as edited.
    QTest::keyClicks(title, QStringLiteral("A Book"));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_FALSE(project->isDocumentEdited());

    title->selectAll();
    // The tags are typed as plain characters and have to reach the book unchanged, not read as
    // rich text.
    QTest::keyClicks(title, QStringLiteral("Another <b>Book</b>"));
    QTest::keyClick(title, Qt::Key_Return);
    EXPECT_EQ(project->audioBook()->title(), QStringLiteral("Another <b>Book</b>"));
    EXPECT_TRUE(project->isDocumentEdited());

    // Clears the edited mark left by the title, so that the check further down can only be met by
    // the author's edit.
    project->updateChangeCount(false);
    QComboBox* author = ui->window_Cover_Author_Box;
    author->lineEdit()->setFocus();
    QTest::keyClicks(author->lineEdit(), QStringLiteral("Ann Author"));
    // Here the edit ends by the focus moving on, where the title's ended with Return; both have to
    // store the text.
    QTest::keyClick(author->lineEdit(), Qt::Key_Tab);
    EXPECT_EQ(project->audioBook()->author(), QStringLiteral("Ann Author"));
    EXPECT_TRUE(project->isDocumentEdited());

    // Leaving the page takes what the title field holds.
    title->setText(QStringLiteral("Typed, not entered"));
    // setText() does not emit editingFinished, so it is the page change that has to carry this
    // title into the book.
    clickPage(1);
    EXPECT_EQ(project->audioBook()->title(), QStringLiteral("Typed, not entered"));
}

TEST_F(ProjectWindowTest, AuthorAndGenreListsComeSortedFromTheUserDefaults)
{
    auto& defaults = platform::UserDefaults::standard();
    // Sorting without regard to case would give Alpha, beta, Zed, so this list tells the two kinds
    // of sorting apart. It is stored before the window opens, since the boxes are expected to be
    // filled by then.
    defaults.setObject(QStringLiteral("authors"), QVariantList{QStringLiteral("beta"), QStringLiteral("Zed"), QStringLiteral("Alpha")});
    defaults.setObject(QStringLiteral("genres"), QVariantList{QStringLiteral("Drama"), QStringLiteral("Crime")});
    openWindow();
    QStringList authors, genres;
    for (int i = 0; i < ui->window_Cover_Author_Box->count(); ++i)
        authors.append(ui->window_Cover_Author_Box->itemText(i));
    for (int i = 0; i < ui->window_Cover_Genre_Box->count(); ++i)
        genres.append(ui->window_Cover_Genre_Box->itemText(i));
    // Case-sensitive: capitals first.
    EXPECT_EQ(authors, (QStringList{QStringLiteral("Alpha"), QStringLiteral("Zed"), QStringLiteral("beta")}));
    EXPECT_EQ(genres, (QStringList{QStringLiteral("Crime"), QStringLiteral("Drama")}));
}

// The genre and author boxes as a user types into them: completion from the items ignoring case, the
// item's spelling stored when the edit ends, and Escape putting back what the box held.
TEST_F(ProjectWindowTest, CoverBoxesCompleteStoreTheItemsSpellingAndRestoreOnEscape)
{
    auto& defaults = platform::UserDefaults::standard();
    defaults.setObject(QStringLiteral("authors"), QVariantList{QStringLiteral("Ann Author")});
    defaults.setObject(QStringLiteral("genres"), QVariantList{QStringLiteral("Drama"), QStringLiteral("Crime")});
    openWindow();
    QComboBox* genre = ui->window_Cover_Genre_Box;
    genre->setFocus(Qt::TabFocusReason);
    genre->lineEdit()->selectAll();
    QTest::keyClicks(genre, QStringLiteral("cr"));
    // The typed letters keep their case and only the rest of the item is added: "cr" plus "ime"
    // from "Crime". The added part is selected, so the next key typed would replace it.
    EXPECT_EQ(genre->currentText(), QStringLiteral("crime"));
    EXPECT_EQ(genre->lineEdit()->selectedText(), QStringLiteral("ime"));
    QTest::keyClick(genre, Qt::Key_Tab);
    // Ending the edit swaps the typed "crime" for the item's own "Crime", and that spelling is
    // what the book gets.
    EXPECT_EQ(genre->currentText(), QStringLiteral("Crime"));
    EXPECT_EQ(project->audioBook()->genre(), QStringLiteral("Crime"));

    QComboBox* author = ui->window_Cover_Author_Box;
    author->setFocus(Qt::TabFocusReason);
    const QString before = author->currentText();
    author->lineEdit()->selectAll();
    QTest::keyClicks(author, QStringLiteral("Somebody Else"));
    QTest::keyClick(author, Qt::Key_Escape);
    EXPECT_EQ(author->currentText(), before);
    // Escape only restores the text in the box. Ending the edit afterwards shows that the
    // abandoned name is not kept somewhere and stored after all.
    QTest::keyClick(author, Qt::Key_Tab);
    EXPECT_EQ(project->audioBook()->author(), before) << "what Escape put back is what is stored";
}

TEST_F(ProjectWindowTest, WindowOriginIsStoredAndUsedByTheNextWindow)
{
    openWindow();
    window->move(window->pos() + QPoint(40, 30));
    // Lets the move be delivered, since the stored origin is read straight afterwards.
    QCoreApplication::processEvents();
    const QString stored = platform::UserDefaults::standard().stringForKey(QStringLiteral("windowOrigin"));
    // The stored value is the content's top left, from geometry(), whereas pos() includes the
    // window manager's frame. The reopened window is compared by pos(), so the restore has to
    // convert between them.
    EXPECT_EQ(stored, QStringLiteral("{%1, %2}").arg(window->geometry().x()).arg(window->geometry().y()));
    const QPoint origin = window->pos();
    project->removeWindowController();
    // processEvents() does not carry out a deleteLater() issued at the same loop level, so the
    // deferred deletions are sent explicitly, before the next window opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    openWindow();
    EXPECT_EQ(window->pos(), origin);
}

// Closing and reopening a project puts its window back where it was, however often: the origin saved is
// the one restored (the content's top left), not a position that counts the window manager's frame.
TEST_F(ProjectWindowTest, TheWindowComesBackWhereItWasAfterEveryReopening)
{
    // Runs the event loop for 300 ms of real time, because a window manager answers moves and new
    // windows asynchronously and a single pass could come too early.
    const auto settle = [] {
        QElapsedTimer clock;
        clock.start();
        while (!clock.hasExpired(300))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    };
    auto& defaults = platform::UserDefaults::standard();
    openWindow();
    // A place where the whole window fits: one partly off the screen is brought inside when restored.
    window->setFrame(QRect(QPoint(120, 90), window->size()), false);
    settle();
    // Both positions are kept because they differ by the frame's margins. If saving and restoring
    // mixed them up, the window would drift at each reopening: with a title bar of 28 pixels,
    // three cycles would put it 84 pixels away.
    const QRect placed = window->geometry();
    const QPoint framePosition = window->pos();
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        // From the second cycle on, this reads the value left after a reopening, so restoring a
        // window must not itself alter the saved origin.
        EXPECT_EQ(defaults.stringForKey(QStringLiteral("windowOrigin")),
                  QStringLiteral("{%1, %2}").arg(placed.x()).arg(placed.y()));
        window->close();
        settle();
        project->removeWindowController();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        openWindow();
        settle();
        EXPECT_EQ(window->geometry().topLeft(), placed.topLeft());
        EXPECT_EQ(window->pos(), framePosition);
    }
    // An origin on no screen (the screen it was on has gone) centres the window instead.
    window->close();
    project->removeWindowController();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Written once the old window is gone, so that nothing it saves while closing can replace this
    // value.
    defaults.setObject(QStringLiteral("windowOrigin"), QStringLiteral("{-30000, -30000}"));
    openWindow();
    // screenAt() returns null for a point that lies on no screen.
    EXPECT_NE(QGuiApplication::screenAt(window->geometry().center()), nullptr);
}

// A window that grows stays on its screen: its frame (title bar included) is kept inside the screen's
// free area wherever it was, when a page needs more room or the details open.
struct GrowthCase {
    const char* name;
    qint64 fromPage;
    Qt::Edges edges; // the screen edges the window is put against before it grows
    bool details;    // opens the details instead of switching to the Chapters page
};

class WindowGrowthTest : public ProjectWindowTest, public ::testing::WithParamInterface<GrowthCase> {};

// Puts the window's frame against the edges of the free area, makes the window grow, and checks
// the frame again. The sizes are not fixed here, so the case works on whatever screen the tests
// run on.
TEST_P(WindowGrowthTest, TheGrownWindowStaysOnTheScreen)
{
    const GrowthCase& growth = GetParam();
    openWindow();
    if (growth.fromPage != 0)
        clickPage(growth.fromPage);
    const QRect visible = window->screen()->availableGeometry();
    // The frame is moved, not the content, so the title bar counts towards the edges.
    // QWidget::move() also takes the frame's top left, so the result can be passed on as it is.
    QRect frame = window->frameGeometry();
    if (growth.edges & Qt::TopEdge)
        frame.moveTop(visible.top());
    if (growth.edges & Qt::BottomEdge)
        frame.moveBottom(visible.bottom());
    if (growth.edges & Qt::LeftEdge)
        frame.moveLeft(visible.left());
    if (growth.edges & Qt::RightEdge)
        frame.moveRight(visible.right());
    window->move(frame.topLeft());
    QCoreApplication::processEvents();
    // A window that was outside before growing would say nothing about the growth, so the case
    // stops here.
    ASSERT_TRUE(visible.contains(window->frameGeometry())) << "the window did not fit before it grew";
    const QSize before = window->size();

    if (growth.details)
        QTest::mouseClick(ui->window_Chapters_ShowHideAudioBook_Label, Qt::LeftButton);
    else
        clickPage(LYRAudioBookController::ChaptersPage);
    QCoreApplication::processEvents();

    const QRect grown = window->frameGeometry();
    // Without real growth the checks below would pass on an unmoved window.
    ASSERT_GT(window->height(), before.height()) << "the window did not grow";
    EXPECT_GE(grown.top(), visible.top()) << "the title bar left the screen";
    EXPECT_GE(grown.left(), visible.left());
    // Top and left are required unconditionally, right and bottom only when the frame can fit. On
    // a screen too small for the window, the overflow therefore has to go to the right and below,
    // where it leaves the title bar in reach.
    if (grown.width() <= visible.width()) {
        EXPECT_LE(grown.right(), visible.right());
    }
    if (grown.height() <= visible.height()) {
        EXPECT_LE(grown.bottom(), visible.bottom());
    }
}

// The details cases start on page 1 because the label that opens them is on the Chapters page. At
// the bottom edge there is no room below, so the window has to grow upwards.
INSTANTIATE_TEST_SUITE_P(
    Growths, WindowGrowthTest,
    ::testing::Values(GrowthCase{"ChaptersPageAtTheTop", 0, Qt::TopEdge, false},
                      GrowthCase{"ChaptersPageAtTheTopLeft", 0, Qt::TopEdge | Qt::LeftEdge, false},
                      GrowthCase{"ChaptersPageAtTheBottomRight", 0, Qt::BottomEdge | Qt::RightEdge, false},
                      GrowthCase{"DetailsAtTheBottom", 1, Qt::BottomEdge, true},
                      GrowthCase{"DetailsAtTheTop", 1, Qt::TopEdge, true}),
    [](const ::testing::TestParamInfo<GrowthCase>& growth) { return std::string(growth.param.name); });

TEST_F(ProjectWindowTest, CoverWellDropsReplaceAndClearTheCover)
{
    openWindow();
    LYRAudioBookImageView* well = ui->window_Cover_Image_View;
    QImage dropped(300, 200, QImage::Format_RGB32);
    dropped.fill(Qt::red);
    dropped.setDotsPerMeterX(11811); // 300 dpi
    dropped.setDotsPerMeterY(11811);
    // 300 / 72 is about 4.17, which makes the image 72 x 48 in device-independent units. The book
    // has to hold the same 300 x 200 pixels with a ratio of one.
    dropped.setDevicePixelRatio(300.0 / 72.0);
    well->setImage(dropped);
    // The signal is emitted by hand in place of a real drop; it is what tells the window to take
    // the well's image into the book.
    emit well->action(well);
    const QImage cover = project->audioBook()->image();
    ASSERT_FALSE(cover.isNull());
    EXPECT_EQ(cover.size(), QSize(300, 200));
    // One point per pixel.
    EXPECT_EQ(cover.deviceIndependentSize(), QSizeF(300, 200));
    EXPECT_TRUE(project->isDocumentEdited());
    // Equal cache keys mean the same image data, so the Build page has to show the very image the
    // book holds and not a converted copy.
    EXPECT_EQ(ui->window_Build_AudioBook_Image_View->image().cacheKey(), cover.cacheKey());

    // The image the book already holds changes nothing.
    project->updateChangeCount(false);
    well->setImage(project->audioBook()->image());
    // The signal is the same as for a real drop, so the handler has to notice that the image is
    // the book's own before it marks a change.
    emit well->action(well);
    EXPECT_FALSE(project->isDocumentEdited());

    // Deleting it from the well removes the cover.
    well->setFocus();
    // No signal is emitted by hand here: the well has to handle the key and report the removal
    // itself.
    QTest::keyClick(well, Qt::Key_Delete);
    EXPECT_TRUE(project->audioBook()->image().isNull());
    EXPECT_TRUE(project->isDocumentEdited());
}

TEST_F(ProjectWindowTest, CoverWellDrawsTheDisplayImageAndKeepsItsValue)
{
    openWindow();
    LYRAudioBookImageView* well = ui->window_Cover_Image_View;
    QImage real(64, 64, QImage::Format_RGB32);
    real.fill(Qt::blue);
    QImage display(64, 64, QImage::Format_RGB32);
    display.fill(Qt::green);
    well->setImage(real);
    // The display image only replaces what is painted; image() goes on returning the blue one,
    // which is the well's value.
    well->setDisplayImage(display);
    const QImage drawn = well->grab().toImage();
    EXPECT_EQ(well->image().cacheKey(), real.cacheKey());
    const QColor centre = drawn.pixelColor(drawn.rect().center());
    // Pure green against pure blue leaves a wide gap, so loose limits are enough and small shifts
    // from scaling or painting do not matter.
    EXPECT_GT(centre.green(), 200);
    EXPECT_LT(centre.blue(), 60);
}

TEST_F(ProjectWindowTest, DamagedCoverOpensWithAnEmptyWellAndARecordedProblem)
{
    auto book = makeBook();
    QVariantMap map = book->asDictionary();
    // The data begins like a PNG file but cannot be decoded. The book still has to load, without a
    // cover and with an error recorded, so that damaged art does not keep the project from
    // opening.
    map.insert(QStringLiteral("image"), QByteArray("\x89PNG not really a picture", 24));
    auto reopened = LYRAudioBook::initWithDictionary(map, m_package);
    ASSERT_TRUE(reopened);
    EXPECT_TRUE(reopened->image().isNull());
    EXPECT_TRUE(QKErrorController::hasActualErrors());
    openWindow(reopened);
    EXPECT_TRUE(ui->window_Cover_Image_View->image().isNull());
    EXPECT_TRUE(ui->window_Cover_Image_View->displayImage().isNull());
    EXPECT_EQ(ui->window_Cover_Title_Field->text(), reopened->title());
}

} // namespace

// --- The cover wells read in light and dark palettes ---------------------------------------------------------

class CoverWellContrast : public ProjectWindowTest, public ::testing::WithParamInterface<bool> {
protected:
    void TearDown() override
    {
        // The palette belongs to the application and outlives the window, so a dark case would
        // otherwise carry over into later tests.
        QApplication::setPalette(Contrast::lightPalette());
        ProjectWindowTest::TearDown();
    }
    // Text 4.5 : 1 and frame 3 : 1 against the page, on the pixels the window shows.
    void expectReadable(LYRAudioBookImageView* well)
    {
        ASSERT_TRUE(well->isVisible());
        // Grabbed from the window and not from the well, so that the page shows through wherever
        // the well paints nothing.
        const QImage shot = window->grab(QRect(well->mapTo(window, QPoint()), well->size())).toImage().convertToFormat(QImage::Format_RGB32);
        // This pixel stands for the page's colour, so the check relies on the well leaving its
        // corner unpainted.
        const QRgb background = shot.pixel(1, 1);
        if (GetParam()) {
            EXPECT_EQ(QColor(background), Contrast::darkPalette().color(QPalette::Window)) << "the dark palette's window colour";
        }
        // The inset of 12 pixels keeps the frame out, so a strong frame cannot make up for faint
        // text.
        EXPECT_GE(Contrast::highest(shot, shot.rect().adjusted(12, 12, -12, -12), background), 4.5) << "text";
        // A strip three pixels wide along the left side, 20 pixels short of the top and bottom, so
        // that only the straight part of the frame is measured.
        EXPECT_GE(Contrast::highest(shot, QRect(1, 20, 3, shot.height() - 40), background), 3.0) << "frame";
    }
};

TEST_P(CoverWellContrast, PlaceholdersOfTheCoverAndBuildPages)
{
    // The palette changes while the window is open, as a desktop switching to dark does.
    openWindow();
    // Cover is already on screen at this point, so its well has to repaint in the new colours,
    // while the Build page is first shown after the change.
    QApplication::setPalette(GetParam() ? Contrast::darkPalette() : Contrast::lightPalette());
    QCoreApplication::processEvents();
    clickPage(LYRAudioBookController::CoverPage);
    expectReadable(ui->window_Cover_Image_View);
    clickPage(LYRAudioBookController::BuildPage);
    expectReadable(ui->window_Build_AudioBook_Image_View);
}

// The parameter is true for the dark palette and false for the light one.
INSTANTIATE_TEST_SUITE_P(Palettes, CoverWellContrast, ::testing::Values(false, true),
                         [](const auto& caseInfo) { return std::string(caseInfo.param ? "Dark" : "Light"); });
