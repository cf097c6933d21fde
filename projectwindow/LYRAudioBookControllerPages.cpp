// The project window's pages: the page switch, Previous and Next, the View menu, the window taking each
// page's size, and the Cover page's own controls.
#include "audiobook/LYRAudioBook.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookImageView.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/LYRMoreMetadataController.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKAlert.h"
#include "shell/TAVOApplication.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>

namespace {

// Upper limit of the Chapters page in both directions. The other two pages have one fixed size and
// do not use it.
constexpr int kMaximumContentSize = 9000;

// Null for an unknown tag, which the page switch takes as a tab without a page and ignores.
QWidget* pageView(const Ui::AudioBookController& ui, qint64 tag)
{
    switch (tag) {
    case LYRAudioBookController::CoverPage: return ui.window_Cover_View;
    case LYRAudioBookController::ChaptersPage: return ui.window_Chapters_View;
    case LYRAudioBookController::BuildPage: return ui.window_Build_View;
    default: return nullptr;
    }
}

// Each page passes its own pair on entry: Cover false and true, Chapters true and true, Build true
// and false.
void setPageButtons(Ui::AudioBookController& ui, bool previous, bool next)
{
    ui.window_Navigation_Previous_Button->setEnabled(previous);
    ui.window_Navigation_Previous_Button->setVisible(previous);
    ui.window_Navigation_Next_Button->setEnabled(next);
    ui.window_Navigation_Next_Button->setVisible(next);
    // Hidden buttons keep their room, so the page switch stays centred.
    for (QWidget* button : {static_cast<QWidget*>(ui.window_Navigation_Previous_Button), static_cast<QWidget*>(ui.window_Navigation_Next_Button)}) {
        // sizePolicy() returns a copy, so the changed policy has to be set again to take effect.
        QSizePolicy policy = button->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        button->setSizePolicy(policy);
    }
}

} // namespace

// A tag that is neither Cover nor Chapters gets the Build page's size.
QSize LYRAudioBookController::pageMinimumSize(qint64 tag) const
{
    switch (tag) {
    case CoverPage: return m_window_Cover_View_MinSize;
    case ChaptersPage: return m_window_Chapters_View_MinSize;
    default: return m_window_Build_View_MinSize;
    }
}

// False means that the page refuses to be left, and the switch is then called off. Of the three
// pages only Cover does this, when its title is empty.
bool LYRAudioBookController::exitPage(qint64 tag)
{
    switch (tag) {
    case CoverPage: return window_Cover_Exit();
    case ChaptersPage: return window_Chapters_Exit();
    case BuildPage: return window_Build_Exit();
    default: return true;
    }
}

void LYRAudioBookController::enterPage(qint64 tag)
{
    switch (tag) {
    case CoverPage: window_Cover_Enter(); break;
    case ChaptersPage: window_Chapters_Enter(); break;
    case BuildPage: window_Build_Enter(); break;
    default: break;
    }
}

// Carries out a page change once the tab has moved: the old page agrees to go and is stored away,
// the window is resized, then the new page is filled, given its limits and shown. Tab clicks,
// Previous, Next and the View menu all end here.
void LYRAudioBookController::window_Navigation_Segmented()
{
    if (!m_ui)
        return;
    LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
    const qint64 wanted = pages->tabData(pages->currentIndex()).toLongLong();
    // Also stops the second call from Previous, Next and the View menu: they move the tab, whose
    // signal has already made the change, and then call this directly.
    if (wanted == m_window_Navigation_CurrentView || !pageView(*m_ui, wanted))
        return;
    if (!exitPage(m_window_Navigation_CurrentView)) {
        // The tab goes back without a signal, as no page has changed. The page's tag serves as the
        // tab index here, so the tabs have to stand in the order of the tags.
        const QSignalBlocker blocker(pages);
        pages->setCurrentIndex(int(m_window_Navigation_CurrentView));
        return;
    }
    QWidget* leaving = pageView(*m_ui, m_window_Navigation_CurrentView);
    // Taking a widget out of a layout neither hides it nor changes its parent. Both follow here,
    // so the page waits in the store with its contents until it is wanted again.
    m_ui->window_Content_View->layout()->removeWidget(leaving);
    leaving->hide();
    leaving->setParent(m_ui->window_PageStore);
    // The View menu can be shared by several project windows, so a window that is not its target
    // leaves the ticks alone. The new page's tick is set when it is entered.
    if (isMenuTarget()) {
        for (QAction* item : m_commands->menus().viewItems())
            item->setChecked(false);
    }

    // The window takes the page's size about its horizontal centre; the bottom edge stays in place. The
    // change starts from where the user left the window, not from where the screen's edges last pushed
    // it, so that going to a page and back puts the window back where it was.
    QWidget* page = pageView(*m_ui, wanted);
    const QRect frame = m_window->placedFrame();
    const int extra = heightBesidesPage();
    // The size the user gave the Chapters page is kept without the bar heights, in the same
    // measure as the minimum sizes. It has to be read before the frame changes.
    if (m_window_Navigation_CurrentView == ChaptersPage)
        m_chaptersPageSize = QSize(frame.width(), frame.height() - extra);
    const QSize size = pageSize(wanted);
    const int dw = size.width() - frame.width();
    const int dh = size.height() + extra - frame.height();
    // Half the change in width goes to each side and the whole change in height goes to the top.
    // With a frame at (100, 200) of 600 x 500, 40 for the bars and a page of 700 x 560, dw is 100
    // and dh is 560 + 40 - 500 = 100. The new frame is (50, 100) with 700 x 600, and its bottom
    // stays at 700.
    const QRect next(frame.x() - dw / 2, frame.y() - dh, frame.width() + dw, frame.height() + dh);
    // The old page's limits are opened first, or they would clamp the new frame: a fixed page has
    // equal minimum and maximum. Entering the new page sets its own limits.
    fixContentSize(QSize(0, 0), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    m_window->setPlacedFrame(next);

    // Filled before it is shown, so the page does not appear with old contents. While this runs,
    // m_window_Navigation_CurrentView still names the page being left.
    enterPage(wanted);
    m_ui->window_Content_View->layout()->addWidget(page);
    page->show();
    m_window_Navigation_CurrentView = wanted;
    validateMenus();
}

void LYRAudioBookController::window_Navigation_Previous_Button()
{
    LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
    if (pages->currentIndex() <= 0)
        return;
    // If the current page refuses to go, the handler of the tab's signal puts the index back, and
    // the call below then finds nothing to change.
    pages->setCurrentIndex(pages->currentIndex() - 1);
    window_Navigation_Segmented();
}

void LYRAudioBookController::window_Navigation_Next_Button()
{
    LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
    if (pages->currentIndex() >= pages->count() - 1)
        return;
    pages->setCurrentIndex(pages->currentIndex() + 1);
    window_Navigation_Segmented();
}

void LYRAudioBookController::window_Navigation_Menu(QAction* sender)
{
    if (!sender || !m_ui)
        return;
    LYRPageSegmentedControl* pages = m_ui->window_Navigation_Segmented;
    // The tab is found by the tag in its data. If none matches, the index stays and the switch
    // below does nothing.
    const qint64 tag = LYRAudioBookMenus::tagOf(sender);
    for (int i = 0; i < pages->count(); ++i)
        if (pages->tabData(i).toLongLong() == tag)
            pages->setCurrentIndex(i);
    window_Navigation_Segmented();
    // The item's own toggle must not leave a second tick or take the tick away.
    m_commands->tickViewMenuItem(m_window_Navigation_CurrentView);
}

// Only the enabled state changes here; which buttons are visible stays as the page set it.
void LYRAudioBookController::window_Navigation_Disable()
{
    m_ui->window_Navigation_Segmented->setEnabled(false);
    m_ui->window_Navigation_Previous_Button->setEnabled(false);
    m_ui->window_Navigation_Next_Button->setEnabled(false);
}

// Enables both buttons whatever the page. The one a page has hidden stays hidden, so it still
// cannot be clicked.
void LYRAudioBookController::window_Navigation_Enable()
{
    m_ui->window_Navigation_Segmented->setEnabled(true);
    m_ui->window_Navigation_Previous_Button->setEnabled(true);
    m_ui->window_Navigation_Next_Button->setEnabled(true);
}

QSize LYRAudioBookController::pageSize(qint64 tag) const
{
    // Until a Chapters size has been stored, the page opens at its minimum. A stored size is
    // raised to the minimum in each direction: 900 x 400 with a minimum of 800 x 500 gives 900 x
    // 500.
    if (tag == ChaptersPage && m_chaptersPageSize.isValid())
        return m_chaptersPageSize.expandedTo(m_window_Chapters_View_MinSize);
    return pageMinimumSize(tag);
}

// What the window needs in height on top of the page: the navigation strip and, if the window's
// layout holds one, the menu bar. Page sizes are converted to window sizes with this one figure,
// so both directions have to use it.
int LYRAudioBookController::heightBesidesPage() const
{
    const QMenuBar* bar = qobject_cast<const QMenuBar*>(m_window->layout()->menuBar());
    return m_ui->window_Navigation_View->height() + (bar ? bar->sizeHint().height() : 0);
}

// A page's sizes, within what the screen can show: on a screen smaller than a page (a high scale on a
// small display) the window is as large as the screen's free area and the page gives way.
void LYRAudioBookController::fixContentSize(QSize min, QSize max)
{
    const int extra = heightBesidesPage();
    // Turns a page size into a window size. An unlimited height stays as it is and the sum is
    // capped, because Qt accepts no widget size above QWIDGETSIZE_MAX.
    auto grow = [extra](QSize size) {
        return size.height() >= QWIDGETSIZE_MAX ? size : QSize(size.width(), std::min(size.height() + extra, QWIDGETSIZE_MAX));
    };
    const QSize room = m_window->largestContentSizeOnScreen();
    // Equal limits mean a page of fixed size, and both window limits then become the same. A page
    // of 700 x 560 with 40 for the bars asks for 700 x 600; where the screen has room for 1280 x
    // 570, both limits are 700 x 570.
    const bool fixed = min == max;
    const QSize smallest = grow(min).boundedTo(room);
    m_window->setMinimumSize(smallest);
    // For a resizable page the maximum is raised to the minimum where it would fall below it.
    m_window->setMaximumSize(fixed ? smallest : grow(max).expandedTo(smallest));
}

void LYRAudioBookController::markDocumentChanged()
{
    if (m_document)
        m_document->updateChangeCount(true);
}

// --- Cover page ------------------------------------------------------------------------------------------

void LYRAudioBookController::synchronizeWindowTitleWithDocumentName()
{
    if (!m_window || !m_document)
        return;
    // Qt replaces the "[*]" with the mark for unsaved changes, or with nothing, according to
    // setWindowModified.
    m_window->setWindowTitle(m_document->displayName() + QStringLiteral("[*]"));
    m_window->setWindowModified(m_document->isDocumentEdited());
    // A save under a new name gives the book that name: the title field shows it, or leaving the Cover
    // page would store the old title again.
    if (m_ui && m_audioBook)
        m_ui->window_Cover_Title_Field->setText(m_audioBook->title());
}

// Setting the texts from code does not emit editingFinished or activated, so filling the page does
// not mark the project as changed.
void LYRAudioBookController::window_Cover_Enter()
{
    if (!m_ui)
        return;
    if (m_audioBook) {
        m_ui->window_Cover_Title_Field->setText(m_audioBook->title());
        m_ui->window_Cover_Author_Box->setEditText(m_audioBook->author());
        m_ui->window_Cover_Genre_Box->setEditText(m_audioBook->genre());
        // The well's value is the real cover, the display image is what it draws. Setting only one
        // would leave the other from before.
        m_ui->window_Cover_Image_View->setImage(m_audioBook->image());
        m_ui->window_Cover_Image_View->setDisplayImage(m_audioBook->processedImage());
    }
    fixContentSize(m_window_Cover_View_MinSize, m_window_Cover_View_MinSize);
    setPageButtons(*m_ui, false, true);
    m_commands->tickViewMenuItem(CoverPage);
}

bool LYRAudioBookController::window_Cover_Exit()
{
    // The page stays and the focus goes to the empty title, so the user sees what is wanted.
    if (m_ui->window_Cover_Title_Field->text().isEmpty()) {
        m_window->makeFirstResponder(m_ui->window_Cover_Title_Field);
        return false;
    }
    // Ends editing in progress; the fields' own actions store what was typed.
    window_Cover_Title_Field();
    window_Cover_Author_Box();
    window_Cover_Genre_Box();
    // Taking the focus from a field can emit editingFinished again. The texts are stored by now,
    // so those handlers find no difference and do not mark the project a second time.
    m_window->makeFirstResponder(m_window);
    if (m_audioBook)
        m_audioBook->setTitle(m_ui->window_Cover_Title_Field->text());
    return true;
}

// editingFinished also comes when the focus merely leaves the field, so an unchanged text has to
// return before the project is marked as changed.
void LYRAudioBookController::window_Cover_Title_Field()
{
    const QString text = m_ui->window_Cover_Title_Field->text();
    // An empty title is never stored: the page cannot be left without one.
    if (!m_audioBook || text.isEmpty() || text == m_audioBook->title())
        return;
    m_audioBook->setTitle(text);
    markDocumentChanged();
}

// Unlike the title, an empty author is stored: this is how the user clears it. The genre below
// works the same way.
void LYRAudioBookController::window_Cover_Author_Box()
{
    const QString text = m_ui->window_Cover_Author_Box->currentText();
    if (!m_audioBook || text == m_audioBook->author())
        return;
    m_audioBook->setAuthor(text);
    markDocumentChanged();
}

void LYRAudioBookController::window_Cover_Genre_Box()
{
    const QString text = m_ui->window_Cover_Genre_Box->currentText();
    if (!m_audioBook || text == m_audioBook->genre())
        return;
    m_audioBook->setGenre(text);
    markDocumentChanged();
}

void LYRAudioBookController::window_Cover_More_Button()
{
    LYRMoreMetadataController* more = LYRMoreMetadataController::sharedController();
    if (!more || !m_audioBook)
        return;
    // The shared window may last have served another book, so it is given this one before each
    // run.
    more->setAudiobook(m_audioBook.get());
    if (more->run(m_window))
        markDocumentChanged();
}

void LYRAudioBookController::window_Cover_Image_View()
{
    if (!m_audioBook)
        return;
    LYRAudioBookImageView* well = m_ui->window_Cover_Image_View;
    QImage image = well->image();
    // cacheKey tells whether both share the same image data, without comparing pixels. The same
    // picture loaded anew has another key and counts as a change.
    if (image.cacheKey() == m_audioBook->image().cacheKey())
        return;
    if (!image.isNull()) {
        // One point per pixel, whatever resolution the dropped image carried.
        image.setDevicePixelRatio(1.0);
        // 72 dots per inch, with 0.0254 metres to the inch: 72 / 0.0254 is about 2834.6, rounded
        // to 2835 dots per metre.
        image.setDotsPerMeterX(qRound(72.0 / 0.0254));
        image.setDotsPerMeterY(qRound(72.0 / 0.0254));
    }
    m_audioBook->setImage(image);
    // Both pages' wells take the image back from the book instead of the local copy, so they show
    // what the book now holds along with its processed form.
    for (LYRAudioBookImageView* view : {well, m_ui->window_Build_AudioBook_Image_View}) {
        view->setImage(m_audioBook->image());
        view->setDisplayImage(m_audioBook->processedImage());
    }
    markDocumentChanged();
}

void LYRAudioBookController::window_Cover_Image_Refused(const QString& why)
{
    // After the drop has ended: the drag's source is not kept waiting on the question.
    QTimer::singleShot(0, this, [self = QPointer<LYRAudioBookController>(this), why] {
        // Tested when the timer fires, not when the drop came: by then the window may be gone or
        // may show another sheet, and the message is dropped.
        if (!self || !self->m_window || !TAVOApplication::shared() || self->m_window->attachedSheet())
            return;
        QKAlert alert(QString(), tr("This can't be used as the cover."), why, QImage(), QStringList{tr("OK")});
        alert.runAsSheetForWindow(self->m_window);
    });
}

// --- Chapters and Build pages ---------------------------------------------------------------------------

void LYRAudioBookController::window_Chapters_Enter()
{
    // The rows are brought up to date first, because the inspector and the commands read the
    // selection from them.
    m_outlineModel->refresh();
    window_PopulateForSelection();
    // The one page with room between minimum and maximum, so the user can resize the window here.
    fixContentSize(m_window_Chapters_View_MinSize, QSize(kMaximumContentSize, kMaximumContentSize));
    setPageButtons(*m_ui, true, true);
    m_commands->tickViewMenuItem(ChaptersPage);
    QWidget* focus = m_window->focusWidget();
    // A focus already inside the page is left where it is. The window holding the focus itself
    // counts as no focus.
    if (!focus || focus == m_window || !m_ui->window_Chapters_View->isAncestorOf(focus))
        m_window->makeFirstResponderAfterDelay(m_ui->window_AudioBook_Outline, 10,
                                               [self = QPointer<LYRAudioBookController>(this)] {
                                                   // Asked after the delay, when the page switch has
                                                   // recorded the new page. If the user has moved on
                                                   // meanwhile, the outline does not take the focus.
                                                   return self && self->m_ui && self->m_window_Navigation_CurrentView == ChaptersPage;
                                               });
}

// Resets the inspector's preview, so that it is not carried on to a page without its buttons.
bool LYRAudioBookController::window_Chapters_Exit()
{
    m_ui->window_AudioBook_Inspector->preview_Reset();
    return true;
}

void LYRAudioBookController::window_Build_Enter()
{
    window_Build_PopulateForAudioBook();
    // Equal limits: the Build page, like Cover, cannot be resized.
    fixContentSize(m_window_Build_View_MinSize, m_window_Build_View_MinSize);
    setPageButtons(*m_ui, true, false);
    m_commands->tickViewMenuItem(BuildPage);
}

bool LYRAudioBookController::window_Build_Exit()
{
    return true;
}
