/*
 * Runs a project window: makes it on demand, ties it to a document and a book, and hands adding,
 * building, folders, menus and the inspector to helper objects. window() builds the controls,
 * calls awakeFromNib() to wire them, then tells the document. A document or book may be set
 * earlier, so methods that touch controls first test m_ui, which exists only while the window
 * does. A close asked for by the user is passed to the document; the document's will-close
 * notification then calls close(), which raises m_closing so that the window's own close event is
 * let through.
 */
#include "projectwindow/LYRAudioBookController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookImageView.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRAudioBookOutlineDataSource.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRBookAdding.h"
#include "projectwindow/LYRBookAddingWindowHost.h"
#include "projectwindow/LYRBookCommands.h"
#include "projectwindow/LYRBookDelivery.h"
#include "projectwindow/LYRBookFolders.h"
#include "projectwindow/LYRBookInspectorLink.h"
#include "projectwindow/LYRBuildPage.h"
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/LYRRunGuard.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/TAVOApplication.h"
#include "ui_AudioBookController.h"
#include "views/TAVOImageAndTextCell.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QCloseEvent>
#include <QHash>
#include <QHeaderView>
#include <QMenuBar>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextDocument>
#include <QToolButton>

namespace {

// "{x, y}" as the platform writes points; anything else reads as (0, 0).
QPoint pointFromString(const QString& text)
{
    // Anchored at both ends, so text before or after the braces makes the whole string fail.
    // Spaces are allowed around the braces, the numbers and the comma.
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*\{\s*(-?[0-9.]+)\s*,\s*(-?[0-9.]+)\s*\}\s*$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {};
    // Fractions are rounded to whole points: "{100, 250.6}" is captured as "100" and "250.6" and
    // gives (100, 251).
    return QPoint(qRound(match.captured(1).toDouble()), qRound(match.captured(2).toDouble()));
}

// Values that cannot become text are dropped and duplicates stay. The order is by character code,
// not by language, so "Zola" comes before "adams".
QStringList sortedStrings(const QVariantList& values)
{
    QStringList list;
    for (const QVariant& value : values)
        if (value.canConvert<QString>())
            list.append(value.toString());
    std::sort(list.begin(), list.end());
    return list;
}

// The Add Music controls and items name the music application of this desktop.
void nameMusicApplication(Ui::AudioBookController& ui, LYRAudioBookMenus& menus)
{
    // The provider may be unset, in which case "Music" is used. A provider that returns an empty
    // name leaves the menus and the form's texts as they are.
    const std::function<QString()>& musicApplicationName = LYRMusicApplicationNameProvider();
    const QString musicName = musicApplicationName ? musicApplicationName() : QStringLiteral("Music");
    if (musicName.isEmpty())
        return;
    // The word is replaced in the texts as they now stand, so a translation that does not contain
    // it stays unchanged.
    const QString iTunes = QStringLiteral("iTunes");
    menus.setMusicApplicationName(musicName);
    ui.window_AddMusic_Label->setText(ui.window_AddMusic_Label->text().replace(iTunes, musicName));
    ui.window_AddMusic_Button->setText(ui.window_AddMusic_Button->text().replace(iTunes, musicName));
    ui.window_AddMusic_Button->setToolTip(ui.window_AddMusic_Button->toolTip().replace(iTunes, musicName));
    ui.window_AddMusic_Button->setAccessibleName(ui.window_AddMusic_Button->accessibleName().replace(iTunes, musicName));
}

// Gives the bottom bar a plain grey picture as its background. The picture becomes a child of the
// bar, so its geometry is in the bar's coordinates, which eventFilter() relies on when the bar is
// resized; lower() keeps it behind the bar's other widgets.
void setUpBottomBar(Ui::AudioBookController& ui)
{
    QImage bar(32, 32, QImage::Format_ARGB32_Premultiplied);
    bar.fill(QColor::fromRgbF(207.0 / 255.0, 207.0 / 255.0, 207.0 / 255.0));
    ui.window_BottomBar_Image_View->setPixmap(QPixmap::fromImage(bar));
    ui.window_BottomBar_Image_View->setParent(ui.window_Chapters_BottomBar);
    ui.window_BottomBar_Image_View->lower();
}

// Each tab carries its page's tag as data, so a page can be found from the tab without relying on
// the tab's position.
void layoutNavigationBar(Ui::AudioBookController& ui)
{
    using Controller = LYRAudioBookController;
    LYRPageSegmentedControl* pages = ui.window_Navigation_Segmented;
    for (const auto& [tag, title] : {std::pair{Controller::CoverPage, Controller::tr("Cover")},
                                     {Controller::ChaptersPage, Controller::tr("Chapters")},
                                     {Controller::BuildPage, Controller::tr("Build")}}) {
        const int index = pages->addTab(title);
        pages->setTabData(index, tag);
    }
    // Cover was added first, so index 0 is Cover. This agrees with the page awakeFromNib() starts
    // on, and setAudioBook() also uses index 0 for Cover; a new tab order must change these
    // together.
    pages->setCurrentIndex(0);
}

void setUpCoverWells(Ui::AudioBookController& ui)
{
    LYRAudioBookImageView* cover = ui.window_Cover_Image_View;
    cover->setAttribute(Qt::WA_MacShowFocusRect, false);
    QTextDocument placeholder;
    // Sizes in drawing points, as the placeholder texts are measured everywhere in the window. No colour:
    // the well gives the text its placeholder colour for the palette in use when it draws.
    placeholder.setHtml(QStringLiteral("<div align=\"center\" style=\"font-size:24px; font-weight:bold; line-height:140%\">%1</div>")
                            .arg(LYRAudioBookController::tr("Drag Cover\nArtwork Here")
                                     .toHtmlEscaped()
                                     .replace(QLatin1Char('\n'), QStringLiteral("<br>"))));
    placeholder.setDefaultTextOption(QTextOption(Qt::AlignCenter));
    cover->setDefaultImageAttributedString(&placeholder);
    cover->setDrawsDefaultImage(true);

    // The well on the Build page only shows the cover: it takes no edits and no keyboard focus,
    // and has a placeholder text of its own.
    LYRAudioBookImageView* build = ui.window_Build_AudioBook_Image_View;
    build->setDefaultImageString(LYRAudioBookController::tr("No Cover Artwork"));
    build->setDrawsDefaultImage(true);
    build->setEditable(false);
    build->setFocusPolicy(Qt::NoFocus);
}

void loadAuthorsAndGenres(Ui::AudioBookController& ui)
{
    platform::UserDefaults& defaults = platform::UserDefaults::standard();
    ui.window_Cover_Author_Box->addItems(sortedStrings(defaults.arrayForKey(QStringLiteral("authors"))));
    ui.window_Cover_Genre_Box->addItems(sortedStrings(defaults.arrayForKey(QStringLiteral("genres"))));
    // Filling an empty combo box can select its first item. Clearing the selection keeps the first
    // stored author or genre from looking like the book's own.
    ui.window_Cover_Author_Box->setCurrentIndex(-1);
    ui.window_Cover_Genre_Box->setCurrentIndex(-1);
}

// The name column draws each row's image in front of its name: a chapter's own image when it has one,
// else the row's mark from the outline's model.
void setUpOutlineNameCell(TAVOOutlineView* outline, const std::function<const LYRAudioBook*()>& book)
{
    // The outline does not take ownership of a column delegate, so the cell is made its child and
    // goes with it.
    auto* cell = new TAVOImageAndTextCell(outline);
    cell->setImageSize(QSizeF(12, 12));
    // Small copies of the chapter images, by file and content, so the file is read once per change.
    auto thumbnails = std::make_shared<QHash<QString, QImage>>();
    // The book is asked for at each call, so the cell follows a change of book. An empty image
    // means the chapter has none to show, and the row's mark is used instead.
    cell->setImageProvider([book, outline, thumbnails](const QModelIndex& index) -> QImage {
        const LYRAudioBook* audioBook = book();
        // Chapters are the top-level rows. Child rows, and a row number not in the book's list,
        // get no chapter image.
        if (!audioBook || !index.isValid() || index.parent().isValid() || index.row() >= audioBook->chapters().size())
            return QImage();
        const LYRAudioBookChapterPtr& chapter = audioBook->chapters().at(index.row());
        if (chapter->imagePath().isEmpty())
            return QImage();
        // The content hash is part of the key, so a picture replaced under the same path gets a
        // new key and is read again.
        const QString key = chapter->absoluteImagePath() + QLatin1Char('#') + QString::number(chapter->imageHash());
        auto found = thumbnails->constFind(key);
        if (found != thumbnails->constEnd())
            return *found;
        // The copy is made in device pixels and then marked with the ratio, so it stays sharp. At
        // a ratio of 2, a 600 x 300 image becomes 24 x 12 pixels and is drawn as 12 x 6 points.
        const double ratio = outline->devicePixelRatioF();
        QImage thumbnail = chapter->image();
        if (!thumbnail.isNull()) {
            thumbnail = thumbnail.scaled(QSize(int(12 * ratio), int(12 * ratio)), Qt::KeepAspectRatio, Qt::SmoothTransformation);
            thumbnail.setDevicePixelRatio(ratio);
        }
        // A null image is stored too, so a picture that cannot be read is not tried again at every
        // redraw.
        thumbnails->insert(chapter->absoluteImagePath() + QLatin1Char('#') + QString::number(chapter->imageHash()), thumbnail);
        return thumbnail;
    });
    outline->setItemDelegateForColumn(LYRAudioBookOutlineModel::NameColumn, cell);
}

} // namespace

// --- What the chapter outline hands to the window ------------------------------------------------------

bool LYRAudioBookController::hasAttachedSheet() const
{
    return m_window && m_window->attachedSheet();
}

void LYRAudioBookController::windowPopulateForSelection() { window_PopulateForSelection(); }

void LYRAudioBookController::documentChanged()
{
    if (LYRAudioBookProject* project = document())
        project->updateChangeCount(true);
}

void LYRAudioBookController::windowRemove() { window_Remove(); }

LYRAudioBookController* LYRAudioBookController::of(const LYRAudioBookProject* project)
{
    // The result is null for no project, and also for a project whose window controller is of
    // another class, so callers must test it.
    return project ? dynamic_cast<LYRAudioBookController*>(project->windowController()) : nullptr;
}

// No window is made here. The helpers get functions instead of pointers because the document, the
// book and the window come later and can change; each call reads the current one. The folders'
// window function goes through window(), so calling it makes the window if there is none.
LYRAudioBookController::LYRAudioBookController(const QString& windowNibName)
    : m_runs(std::make_unique<LYRRunGuard>(*this, LYRRunGuard::Hooks{
          .validateMenus = [this] { validateMenus(); },
          .cancelAddFiles = [this] { m_adding->cancel(); },
          .cancelBuild = [this] { if (isProcessing()) window_Build_Process_Cancel(); },
          .document = [this] { return m_document; },
      })),
      m_addingHost(std::make_unique<LYRBookAddingWindowHost>(*this)), m_adding(std::make_unique<LYRBookAdding>(*m_addingHost)),
      m_buildPage(std::make_unique<LYRBuildPage>(*this)), m_delivery(std::make_unique<LYRBookDelivery>()),
      m_folders(std::make_unique<LYRBookFolders>([this] { return m_document; }, [this] { return m_audioBook.get(); },
                                                 [this] { return window(); })),
      m_commands(std::make_unique<LYRBookCommands>(*this)), m_windowNibName(windowNibName)
{
}

LYRAudioBookController::~LYRAudioBookController()
{
    // The menus are released only when this controller is their target; otherwise another window's
    // hold on them would be cut.
    if (isMenuTarget()) {
        m_commands->menus().setTarget(nullptr);
        LYRAudioBookMenus::notifyValidated();
    }
    destroyAutosaveTimer();
    unregisterForNotifications();
    // Also drops the observer setDocument() added for the document's closing, which
    // unregisterForNotifications() does not remove.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    // The data source is closed while its outline still exists, so this must stay ahead of
    // deleting the window.
    if (m_outlineDataSource)
        m_outlineDataSource->close();
    // The book is released only if it still reports to this controller; another delegate may have
    // been set since.
    if (m_audioBook && m_audioBook->delegate() == this)
        m_audioBook->setDelegate(nullptr);
    // The window lets go of this controller as its destruction begins (willBeDestroyed).
    if (m_window)
        delete m_window.data();
    // The last add run's copier is letting go of its copies; it goes no further than its window.
    m_adding.reset();
}

bool LYRAudioBookController::isProcessing() const
{
    return m_buildPage->isProcessing();
}

bool LYRAudioBookController::window_Process()
{
    return m_buildPage->window_Process();
}

void LYRAudioBookController::window_Build_Process_Cancel()
{
    m_buildPage->window_Build_Process_Cancel();
}

bool LYRAudioBookController::audiobookShouldContinueWithPhase(LYRAudioBook*, qint64, const QString& phaseDescription, double percent)
{
    return m_buildPage->audiobookShouldContinueWithPhase(phaseDescription, percent);
}

bool LYRAudioBookController::isRunning() const
{
    return m_runs->isRunning();
}

bool LYRAudioBookController::closeWaitsForRun()
{
    return m_runs->closeWaitsForRun();
}

int LYRAudioBookController::constructNecessaryFileStructure()
{
    return m_folders->constructNecessaryFileStructure();
}

QString LYRAudioBookController::actionCompleteSoundPath() const
{
    return m_folders->actionCompleteSoundPath();
}

// The inspector link is made in awakeFromNib() and dropped with the window. Without one the
// inspector counts as hidden, and the two preview commands below do nothing.
bool LYRAudioBookController::inspectorIsVisible() const
{
    return m_inspectorLink && m_inspectorLink->window_AudioBookInspector_IsVisible();
}

void LYRAudioBookController::chapterPreview()
{
    if (m_inspectorLink)
        m_inspectorLink->chapterPreview();
}

void LYRAudioBookController::filePreview()
{
    if (m_inspectorLink)
        m_inspectorLink->filePreview();
}

QMenu* LYRAudioBookController::audioBookMenu() const
{
    return m_commands->menus().audioBookMenu();
}

QMenu* LYRAudioBookController::viewMenu() const
{
    return m_commands->menus().viewMenu();
}

TAVOWindow* LYRAudioBookController::window()
{
    if (!m_window) {
        // The member is set before awakeFromNib() runs, so a call of window() made during the
        // setup returns this window and does not start building a second one.
        m_window = new TAVOWindow();
        m_windowObject = m_window;
        // A window destroyed by anyone else: its last events are no business of this controller's.
        connect(m_window, &TAVOWindow::willBeDestroyed, this, [this] {
            if (m_ui)
                m_ui->window_Chapters_BottomBar->removeEventFilter(this);
            m_window->removeEventFilter(this);
            m_window = nullptr;
            m_windowObject = nullptr;
            m_inspectorLink.reset();
            m_ui.reset(); // its widgets go with the window
        });
        m_ui = std::make_unique<Ui::AudioBookController>();
        m_ui->setupUi(m_window);
        awakeFromNib();
        // The document is told last, when the controls, the outline and the commands are in place
        // and it can use them.
        if (m_document)
            m_document->windowControllerDidLoadNib(this);
    }
    return m_window;
}

void LYRAudioBookController::awakeFromNib()
{
    Ui::AudioBookController& ui = *m_ui;
    // Must be set before setAudioBook() runs below, which compares the current page with Cover.
    m_window_Navigation_CurrentView = CoverPage;
    m_window->layout()->setMenuBar(m_commands->menus().makeMenuBar(m_window));
    m_window->addActions(m_commands->menus().audioBookItems() + m_commands->menus().viewItems());
    layoutNavigationBar(ui);
    // The sizes are read before any page is put into the window, while the views still have the
    // size the form gave them. Cover's size fixes the content and sizes the window below.
    m_window_Cover_View_MinSize = ui.window_Cover_View->size();
    m_window_Chapters_View_MinSize = ui.window_Chapters_View->size();
    m_window_Build_View_MinSize = ui.window_Build_View->size();
    ui.window_Build_Process_View->hide();

    // Makes m_outlineModel, which the inspector link below takes by reference and setAudioBook()
    // fills, so it has to come before both.
    setUpOutline();
    setUpCoverWells(ui);
    ui.window_AudioBook_Inspector->awakeFromNib();
    ui.window_AudioBook_Inspector->setDelegate(this);
    m_inspectorLink = std::make_unique<LYRBookInspectorLink>(ui, *m_window, *m_outlineModel, [this] { return m_audioBook.get(); },
                                                             [this] { markDocumentChanged(); });
    setUpOutlineNameCell(ui.window_AudioBook_Outline, [this] { return m_audioBook.get(); });
    ui.window_AudioBook_Inspector->inspectSelection(nullptr);
    ui.addFiles_Cancel_Button->setFocusPolicy(Qt::NoFocus);

    nameMusicApplication(ui, m_commands->menus());
    ui.window_AudioBook_Inspector->hide();
    m_folders->setTempFolderPath(QString());
    m_buildPage->forgetBuild();
    // A timer may already run if the document was set before the window was made. It starts afresh
    // here only with a document and the preference on.
    destroyAutosaveTimer();
    if (m_document && platform::UserDefaults::standard().boolForKey(QStringLiteral("autosave")))
        initAutosaveTimer();

    setUpBottomBar(ui);
    ui.window_Chapters_BottomBar->installEventFilter(this);
    ui.window_Chapters_ShowHideAudioBook_Label->installEventFilter(this);

    loadAuthorsAndGenres(ui);
    m_commands->makeCommands();
    connectActions();

    // Takes up the document's book now that there are controls to show it; a setAudioBook() made
    // before this point could only store the book.
    if (m_document)
        setAudioBook(m_document->audioBook());
    setShouldCloseDocument(true);
    ui.window_Content_View->layout()->addWidget(ui.window_Cover_View);
    ui.window_Cover_View->show();
    fixContentSize(m_window_Cover_View_MinSize, m_window_Cover_View_MinSize);
    // The window holds the page and the navigation view: a page of 600 x 400 with a navigation
    // view 40 high gives 600 x 440.
    m_window->resize(m_window_Cover_View_MinSize + QSize(0, ui.window_Navigation_View->height()));

    // The window is centred when no place was saved or the saved one cannot be restored. Text that
    // cannot be read as a point counts as (0, 0), not as missing.
    const QString origin = platform::UserDefaults::standard().stringForKey(QStringLiteral("windowOrigin"));
    if (origin.isEmpty() || !m_window->restoreSavedOrigin(pointFromString(origin)))
        m_window->center();
    // A place saved on a larger screen or at another scale may not fit this one.
    m_window->keepInsideScreen();
    // Closing only hides the window; it stays until the controller's destructor deletes it.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    // From here on eventFilter() sees the window's events: moves are saved, activation takes over
    // the menus, and a close is passed to the document.
    m_window->installEventFilter(this);
    registerForNotifications();
    m_commands->becomeMenuTarget();
    window_Cover_Enter();
}

void LYRAudioBookController::setUpOutline()
{
    TAVOOutlineView* outline = m_ui->window_AudioBook_Outline;
    m_outlineModel = new LYRAudioBookOutlineModel(this);
    m_outlineDataSource = new LYRAudioBookOutlineDataSource(outline, m_outlineModel, this, this);
    // Edits made through the outline reach the document's change mark by this signal.
    connect(m_outlineModel, &LYRAudioBookOutlineModel::documentChanged, this, [this] { markDocumentChanged(); });
    outline->setEmptyAttributedString(QStringLiteral("<p align=\"center\" style=\"font-size:20px; font-weight:bold; color:#808080\">%1</p>")
                                          .arg(tr("Drag Audio Files Here").toHtmlEscaped()));
    outline->setHighlightStyle(TAVOHighlightStyleRounded);
    outline->setAttribute(Qt::WA_MacShowFocusRect, false);
    outline->setReturnKeyBehavior(0);
    // The outline's context menu is the same object as the menu bar's, so the aboutToShow
    // connection below refreshes its items wherever it is opened.
    outline->setMenu(audioBookMenu());
    outline->setIconSize(QSize(12, 12));
    // The name column is to take the spare width; a stretched last column would claim it as well.
    outline->header()->setStretchLastSection(false);
    outline->header()->setSectionResizeMode(LYRAudioBookOutlineModel::NameColumn, QHeaderView::Stretch);
    connect(audioBookMenu(), &QMenu::aboutToShow, this, &LYRAudioBookController::validateMenus);
    connect(viewMenu(), &QMenu::aboutToShow, this, &LYRAudioBookController::validateMenus);
}

void LYRAudioBookController::registerForNotifications()
{
    // The flag makes repeated calls harmless: a second one would add another defaults observation
    // and lose the token needed to remove the first.
    if (m_registered)
        return;
    m_registered = true;
    m_defaultsObservation = platform::UserDefaults::standard().observe(QString(), [this](const QString&, const QVariant&) {
        // Other threads' changes are taken on the main thread.
        QMetaObject::invokeMethod(this, [this] { preferencesDidChange(); }, Qt::AutoConnection);
    });
    platform::NotificationCenter::defaultCenter().addObserver(
        this, TAVOApplicationEffectiveAppearanceDidChange, nullptr,
        [this](const platform::Notification&) { effectiveAppearanceDidChange(); });
    // The notification tells only of later changes, so the present appearance is applied once by
    // hand.
    effectiveAppearanceDidChange();
}

void LYRAudioBookController::unregisterForNotifications()
{
    if (!m_registered)
        return;
    m_registered = false;
    platform::UserDefaults::standard().removeObservation(m_defaultsObservation);
    platform::NotificationCenter::defaultCenter().removeObserver(this, TAVOApplicationEffectiveAppearanceDidChange, nullptr);
}

void LYRAudioBookController::effectiveAppearanceDidChange()
{
    // The picture is a fixed light grey, so it is hidden in dark mode.
    if (m_ui)
        m_ui->window_BottomBar_Image_View->setVisible(!TAVOApplication::isDarkMode());
}

void LYRAudioBookController::preferencesDidChange()
{
    if (m_ui)
        m_buildPage->window_Build_PopulateForAudioBook();
}

void LYRAudioBookController::setDocument(LYRAudioBookProject* document)
{
    auto& center = platform::NotificationCenter::defaultCenter();
    // The old observer is removed by its sender, so this must happen while m_document still holds
    // the old document. Setting the same document again leaves one observer, not two.
    if (m_document)
        center.removeObserver(this, TAVODocumentWillCloseNotification, m_document);
    if (document) {
        center.addObserver(this, TAVODocumentWillCloseNotification, document,
                           [this](const platform::Notification& n) { documentWillCloseNotification(n); });
        if (platform::UserDefaults::standard().boolForKey(QStringLiteral("autosave")))
            initAutosaveTimer();
    } else {
        destroyAutosaveTimer();
    }
    m_document = document;
}

void LYRAudioBookController::documentWillCloseNotification(const platform::Notification& notification)
{
    if (notification.sender == m_document)
        close();
}

void LYRAudioBookController::setAudioBook(const std::shared_ptr<LYRAudioBook>& book)
{
    // The old book is released before the new one is stored, and only if it still reports here, so
    // a delegate set by someone else is kept.
    if (m_audioBook && m_audioBook->delegate() == this)
        m_audioBook->setDelegate(nullptr);
    m_audioBook = book;
    if (m_audioBook)
        m_audioBook->setDelegate(this);
    // Without controls, storing the book is all that can be done; awakeFromNib() calls this method
    // again for the document's book.
    if (!m_ui)
        return;
    m_ui->window_AudioBook_Inspector->setAudioBook(book);
    // The Cover page's fixed size would shrink the window about its top left; from another page the page
    // switch enters Cover instead, moving the window as every page change does (a Revert from Chapters).
    if (m_window_Navigation_CurrentView == CoverPage)
        window_Cover_Enter();
    m_ui->window_Navigation_Segmented->setCurrentIndex(0);
    // The page handler runs on the next turn of the event loop, after the outline has its new
    // book. With this object as context, the call is dropped if the controller is gone by then.
    QTimer::singleShot(0, this, [this] { window_Navigation_Segmented(); });
    // The selection is cleared before the model changes books, so that it does not point at rows
    // of the old one.
    if (m_ui->window_AudioBook_Outline->selectionModel())
        m_ui->window_AudioBook_Outline->selectionModel()->clear();
    m_outlineModel->setAudioBook(book);
    validateMenus();
}

void LYRAudioBookController::insertChapters(const QList<LYRAudioBookChapterPtr>& chapters, qint64 index)
{
    if (!m_audioBook)
        return;
    // An index out of range is moved to the nearest end: with 5 chapters, 9 becomes 5 (append) and
    // -1 becomes 0.
    index = std::clamp<qint64>(index, 0, m_audioBook->chapters().size());
    // Goes through the model when it shows this book, so the outline learns of the new rows.
    // Before the window is made, or after close() has emptied the model, the chapters go straight
    // into the book.
    if (m_outlineModel && m_outlineModel->audioBook() == m_audioBook)
        m_outlineModel->insertChapters(chapters, int(index));
    else
        m_audioBook->addChapters(chapters, index);
}

void LYRAudioBookController::initAutosaveTimer()
{
    destroyAutosaveTimer();
    // A missing or unreadable setting reads as 0 and is raised to one minute below: 5 gives 300
    // seconds, 0 gives 60.
    const qint64 minutes = platform::UserDefaults::standard().objectForKey(QStringLiteral("autosaveInterval")).toLongLong();
    m_autosaveTimer = new QTimer(this);
    // A zero or negative interval would save on every turn of the event loop.
    m_autosaveTimer->setInterval(std::chrono::seconds(std::max<qint64>(minutes, 1) * 60));
    connect(m_autosaveTimer, &QTimer::timeout, this, &LYRAudioBookController::autosave);
    m_autosaveTimer->start();
}

void LYRAudioBookController::destroyAutosaveTimer()
{
    // Deleting a null pointer does nothing, and the pointer is cleared at once, so this may be
    // called with no timer running and any number of times.
    delete m_autosaveTimer;
    m_autosaveTimer = nullptr;
}

void LYRAudioBookController::autosave()
{
    // An unchanged document is not written again. The document is looked up when the timer fires,
    // so one set after the timer started is the one saved.
    if (m_document && m_document->isDocumentEdited())
        m_document->saveDocument();
}

void LYRAudioBookController::close()
{
    if (m_ui) {
        m_ui->window_AudioBook_Inspector->preview_Reset();
        // The outline lets go of the book before the document goes.
        m_outlineDataSource->close();
        m_outlineModel->setAudioBook(nullptr);
    }
    if (m_window && m_window->isVisible()) {
        // The close event arrives inside close(), so the flag is needed only around this call.
        // Without it eventFilter() would send the close back to the document, whose closing
        // brought us here.
        m_closing = true;
        m_window->close();
        m_closing = false;
    }
}

void LYRAudioBookController::storeWindowOrigin()
{
    if (!m_window)
        return;
    // Written in the form pointFromString() reads back when a window is next made: x 120 and y 80
    // become "{120, 80}". Change the two together.
    const QPoint origin = m_window->savedOrigin();
    platform::UserDefaults::standard().setObject(QStringLiteral("windowOrigin"),
                                                  QStringLiteral("{%1, %2}").arg(origin.x()).arg(origin.y()));
}

bool LYRAudioBookController::eventFilter(QObject* watched, QEvent* event)
{
    // The grey picture is fitted to the bar by hand whenever the bar changes size. Returning false
    // lets the bar handle the event as well.
    if (m_ui && watched == m_ui->window_Chapters_BottomBar && event->type() == QEvent::Resize) {
        m_ui->window_BottomBar_Image_View->setGeometry(m_ui->window_Chapters_BottomBar->rect());
        return false;
    }
    // The words beside the triangle work it too.
    if (m_ui && watched == m_ui->window_Chapters_ShowHideAudioBook_Label && event->type() == QEvent::MouseButtonPress)
        return true;
    if (m_ui && watched == m_ui->window_Chapters_ShowHideAudioBook_Label && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        QToolButton* triangle = m_ui->window_Chapters_ShowHideAudioBookInspector;
        // Works as a button does: only the left button counts, and letting go outside the words
        // does nothing. The triangle's enabled state decides for both.
        if (mouse->button() == Qt::LeftButton && m_ui->window_Chapters_ShowHideAudioBook_Label->rect().contains(mouse->position().toPoint())
            && triangle->isEnabled())
            triangle->click();
        return true;
    }
    // Compared as objects, with no cast of the window.
    if (!watched || watched != m_windowObject)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Move:
        // Moves of a window that is not on screen, such as those made while placing it, are not
        // saved as the user's choice.
        if (m_window->isVisible())
            storeWindowOrigin();
        break;
    // The menus act for one controller at a time, so the window that becomes active takes them
    // over before its items are validated.
    case QEvent::WindowActivate:
        m_commands->becomeMenuTarget();
        validateMenus();
        break;
    case QEvent::WindowDeactivate:
    // A modal window over this one blocks it, and its going unblocks it; the menu items are
    // validated again at both.
    case QEvent::WindowBlocked:
    case QEvent::WindowUnblocked:
        validateMenus();
        break;
    case QEvent::Close:
        // The window's close command goes through the document's close check.
        if (!m_closing && m_shouldCloseDocument && m_document) {
            // Ignoring the event keeps the window open while the document decides. If the document
            // does close, its notification leads to close(), and the event that follows passes
            // this check because m_closing is set.
            event->ignore();
            m_document->performClose();
            return true;
        }
        // Reached when the close goes ahead, so the last place is stored even if no move was seen.
        storeWindowOrigin();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
