// The import window: shared instance, modal run, panes, the selection pane and disc discovery.
#include "projectwindow/TAVOImportCDController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRStringByRemovingLeadingTrackNumber.h"
#include "controls/TAVOChiseledTextField.h"
#include "foundation/QKKitText.h"
#include "foundation/QKLog.h"
#include "foundation/QKVersion.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/apps/AudioCDDrives.h"
#include "platform/core/NotificationCenter.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/system/SystemVersion.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/TAVOImportAudioOptionsController.h"
#include "shell/QKAlert.h"
#include "shell/QKConfirmPathAccessPanel.h"
#include "shell/TAVOApplication.h"
#include "ui_ImportCD.h"
#include "views/TAVOTableDrawing.h"
#include "views/TAVOTableView.h"
#include "views/TAVOWindow.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <QIcon>
#include <QStyle>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <numeric>

namespace {

const QString kName = QStringLiteral("name");

QString localized(const char* text)
{
    return QCoreApplication::translate("TAVOImportCDController", text);
}

// Process-wide settings of the controller.
struct Shared {
    // Set once awakeFromNib has succeeded and cleared by the destructor, so a pointer found here
    // has its window and form.
    TAVOImportCDController* instance = nullptr;
    // Drives handed in by setAudioCDDrives, not owned here; while set they take precedence over
    // ownedDrives.
    platform::AudioCDDrives* drives = nullptr;
    std::unique_ptr<platform::AudioCDDrives> ownedDrives;
    // Milliseconds between two looks at the drives. With zero or less a run neither starts nor
    // stops polling.
    int pollInterval = 2000;
    TAVOImportCDController::CustomQualitySheet customQualitySheet;
};

Shared& shared()
{
    // Made on first use, so callers do not depend on the order in which static objects are
    // initialised.
    static Shared s;
    return s;
}

// A one-column table ("name") over the controller's data source; a reset is the table's reload.
class ImportCDTableModel : public QAbstractTableModel {
public:
    ImportCDTableModel(TAVOImportCDController* controller, TAVOTableView* table)
        : QAbstractTableModel(table), m_controller(controller), m_table(table)
    {
    }
    int rowCount(const QModelIndex& parent = {}) const override
    {
        // A flat table has rows under the invalid root index alone; answering a real index with 0
        // keeps views from looking for children.
        return parent.isValid() ? 0 : m_controller->numberOfRowsInTableView(m_table);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        return m_controller->tableViewObjectValue(m_table, kName, index.row(), role);
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // The two tables share this class, so the header is told apart by the object name from the
        // form. Renaming the disc table there would turn its header into "Track".
        if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
            return m_table->objectName() == QLatin1String("selectCD_CDs_Table") ? localized("Name") : localized("Track");
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }
    void reload()
    {
        // A reset makes the view ask again for the row count and the data. It empties the
        // selection model without sending selectionChanged, so whatever depends on the selection
        // has to be refreshed by the caller.
        beginResetModel();
        endResetModel();
    }

private:
    TAVOImportCDController* m_controller;
    TAVOTableView* m_table;
};

void reloadTable(QAbstractTableModel* model)
{
    // The cast is unchecked: it holds because awakeFromNib makes both models as
    // ImportCDTableModel. A null model is passed over.
    if (auto* m = static_cast<ImportCDTableModel*>(model))
        m->reload();
}

QSize biggerOf(QSize a, QSize b)
{
    // Width and height are compared separately: 400x100 and 300x150 give 400x150, which may be
    // neither of the two sizes.
    return a.expandedTo(b);
}

} // namespace

// --- class operations ------------------------------------------------------------------------------------

TAVOImportCDController* TAVOImportCDController::sharedImportCDController()
{
    // The pointer is stored after loading has succeeded. A failed instance is deleted and null
    // returned, which leaves the next call free to try again.
    Shared& s = shared();
    if (!s.instance) {
        auto* instance = new TAVOImportCDController;
        if (!instance->awakeFromNib()) {
            delete instance;
            return nullptr;
        }
        s.instance = instance;
    }
    return s.instance;
}

void TAVOImportCDController::sharedSetController(LYRAudioBookController* controller)
{
    if (TAVOImportCDController* c = sharedImportCDController())
        c->setController(controller);
}

quint64 TAVOImportCDController::sharedRunForWindow(TAVOWindow* window)
{
    TAVOImportCDController* c = sharedImportCDController();
    return c ? c->runForWindow(window) : TAVOImportCDUnavailable;
}

bool TAVOImportCDController::sharedIsRunning()
{
    // Asks the stored instance directly, so that a mere question does not load the window.
    return shared().instance && shared().instance->isRunning();
}

void TAVOImportCDController::setAudioCDDrives(platform::AudioCDDrives* drives, int pollIntervalMilliseconds)
{
    // Both values are read when a run starts and again in close(), which must stop the same drives
    // that were started. Change them between runs. A null pointer goes back to the controller's
    // own drives.
    shared().drives = drives;
    shared().pollInterval = pollIntervalMilliseconds;
}

platform::AudioCDDrives* TAVOImportCDController::audioCDDrives()
{
    Shared& s = shared();
    if (s.drives)
        return s.drives;
    // The program's own drives object is made when first needed, so a program given other drives
    // beforehand does not create it.
    if (!s.ownedDrives)
        s.ownedDrives = std::make_unique<platform::AudioCDDrives>();
    return s.ownedDrives.get();
}

void TAVOImportCDController::setCustomQualitySheet(CustomQualitySheet sheet)
{
    shared().customQualitySheet = std::move(sheet);
}

// --- making the instance ----------------------------------------------------------------------------------

TAVOImportCDController::TAVOImportCDController()
{
    auto& defaults = platform::UserDefaults::standard();
    // The user defaults are the starting point for an import without a book; setController later
    // lays a book's own five values over them.
    for (const char* key : {"importingAudioDataRate", "importingAudioChannels", "importingAudioSampleRate",
                            "importingAudioPreset", "importingAudioEncoder"}) {
        const QString k = QString::fromLatin1(key);
        m_options.insert(k, defaults.integerForKey(k));
    }
}

TAVOImportCDController::~TAVOImportCDController()
{
    // Drive signals and notifications are cut before the window goes, so that none of them reaches
    // a half-destroyed controller. Deleting the window also deletes the tables and, as their
    // children, the models that hold a plain pointer to this object.
    for (const QMetaObject::Connection& c : std::as_const(m_driveConnections))
        disconnect(c);
    platform::NotificationCenter::defaultCenter().removeObserver(this);
    delete m_window;
    if (shared().instance == this)
        shared().instance = nullptr;
}

namespace {

// A table of one "name" column, a row chosen whole, nothing edited in place.
void setUpTable(TAVOTableView* table)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->verticalHeader()->hide();
    table->horizontalHeader()->setStretchLastSection(true);
    table->setShowGrid(false);
    table->setIconSize(QSize(12, 12));
    table->setHeaderViewHeight(17);
    // Row height follows the font: a font 15 pixels high gives rows of 21.
    table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
}

// Tags of the pop-ups and of the import-mode cells.
void tagChoices(Ui::ImportCD& ui)
{
    // Tags go by position, so the form must list the presets from the highest data rate to the
    // lowest with the custom entry last. The fourth item gets -10, the value that the rest of the
    // code tests for custom settings.
    const QList<int> presetTags{0, 10, 20, -10};
    for (int i = 0; i < ui.selectCD_Audio_Button->count() && i < presetTags.size(); ++i)
        ui.selectCD_Audio_Button->setItemData(i, presetTags[i]);
    ui.selectCD_AudioEncoder_Button->setItemData(0, 0);
    ui.selectCD_AudioEncoder_Button->setItemData(1, 10);
    // These ids are the values looked up from the user default "importCDImportAs" when the window
    // opens, so changing them would change the meaning of stored settings.
    ui.selectCD_ImportAs_Matrix->setId(ui.selectCD_ImportAs_EachTrack, 0);
    ui.selectCD_ImportAs_Matrix->setId(ui.selectCD_ImportAs_Joined, 1);
}

} // namespace

void TAVOImportCDController::connectActions()
{
    Ui::ImportCD& ui = *m_ui;
    // Escape ends each pane as its Cancel, Done or No does.
    for (QAbstractButton* cancel : {static_cast<QAbstractButton*>(ui.selectCD_Cancel_Button), static_cast<QAbstractButton*>(ui.importProgress_Cancel_Button),
                                    static_cast<QAbstractButton*>(ui.waitForNextCD_Done_Button),
                                    static_cast<QAbstractButton*>(ui.askUserWhetherToImportAgain_No_Button)})
        TAVOWindow::setCancelButton(cancel);
    connect(ui.selectCD_OK_Button, &QPushButton::clicked, this, [this] { selectCD_Import_Button(); });
    connect(ui.selectCD_ImportMultiple_Button, &QPushButton::clicked, this, [this] { selectCD_ImportMultiple_Button(); });
    connect(ui.selectCD_Cancel_Button, &QPushButton::clicked, this, [this] { selectCD_Cancel_Button(); });
    connect(ui.selectCD_Eject_Button, &QPushButton::clicked, this, [this] { selectCD_Eject_Button(); });
    // The activated signal comes from a choice by the user and not from setCurrentIndex.
    // selectCD_SyncInterface can therefore set the pop-ups without starting these actions again.
    connect(ui.selectCD_Audio_Button, qOverload<int>(&QComboBox::activated), this, [this] { selectCD_Audio_Button(); });
    connect(ui.selectCD_AudioEncoder_Button, qOverload<int>(&QComboBox::activated), this,
            [this] { selectCD_AudioEncoder_Button(); });
    connect(ui.importProgress_Cancel_Button, &QPushButton::clicked, this, [this] { importProgress_Cancel_Button(); });
    connect(ui.waitForNextCD_Done_Button, &QPushButton::clicked, this, [this] { waitForNextCD_Done_Button(); });
    connect(ui.askUserWhetherToImportAgain_Yes_Button, &QPushButton::clicked, this,
            [this] { askUserWhetherToImportAgain_Yes_Button(); });
    connect(ui.askUserWhetherToImportAgain_No_Button, &QPushButton::clicked, this,
            [this] { askUserWhetherToImportAgain_No_Button(); });
}

bool TAVOImportCDController::awakeFromNib()
{
    // Made without a parent, so the destructor has to delete it. A project window closed under it
    // does not take it along.
    m_window = new TAVOWindow(nullptr, Qt::Dialog);
    m_ui = std::make_unique<Ui::ImportCD>();
    m_ui->setupUi(m_window);
    m_window->setWindowTitle(localized("Import CD"));
    // Resizes of the window are seen in eventFilter, which fits the shown pane to the window and
    // remembers the height of the selection pane.
    m_window->installEventFilter(this);
    Ui::ImportCD& ui = *m_ui;

    // The disc table and the track table read this controller; both show one "name" column.
    for (TAVOTableView* table : {ui.selectCD_CDs_Table, ui.selectCD_Tracks_Table}) {
        auto* model = new ImportCDTableModel(this, table);
        // The model belongs to its table and is deleted with it; the controller keeps a plain
        // pointer for reloading.
        table->setModel(model);
        table->setTableDelegate(this);
        setUpTable(table);
        (table == ui.selectCD_CDs_Table ? m_cdsModel : m_tracksModel) = model;
    }
    ui.selectCD_CDs_Table->setPreservesSelectionAfterReloadData(true);
    ui.selectCD_CDs_Table->setEmptyString(localized("Insert an audio CD"));
    // The track list is for looking at: it takes no focus and no selection, and
    // tableViewShouldSelectRow refuses its rows too.
    ui.selectCD_Tracks_Table->setFocusPolicy(Qt::NoFocus);
    ui.selectCD_Tracks_Table->setSelectionMode(QAbstractItemView::NoSelection);
    // setModel gives the view a new selection model, so this connection has to be made after the
    // loop above; made earlier it would listen to the wrong object.
    connect(ui.selectCD_CDs_Table->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { selectCD_Table(); });

    tagChoices(ui);
    ui.askUserWhetherToImportAgain_Icon->setPixmap(
        m_window->style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));

    connectActions();

    // Each pane's size in the form, grown to what its content needs here (fonts differ between desktops).
    m_selectCD_View_MinSize = biggerOf(ui.selectCD_View->size(), ui.selectCD_View->minimumSizeHint());
    // Equal minimum and maximum sizes make this pane and the two below fixed. The selection pane
    // has a minimum alone, since its height is the user's to choose.
    m_importProgress_View_MinSize = m_importProgress_View_MaxSize =
        biggerOf(ui.importProgress_View->size(), ui.importProgress_View->minimumSizeHint());
    m_waitForNextCD_View_MinSize = m_waitForNextCD_View_MaxSize =
        biggerOf(ui.waitForNextCD_View->size(), ui.waitForNextCD_View->minimumSizeHint());
    m_askUserWhetherToImportAgain_View_MinSize = m_askUserWhetherToImportAgain_View_MaxSize =
        biggerOf(ui.askUserWhetherToImportAgain_View->size(), ui.askUserWhetherToImportAgain_View->minimumSizeHint());
    for (QWidget* pane : {ui.selectCD_View, ui.importProgress_View, ui.waitForNextCD_View, ui.askUserWhetherToImportAgain_View})
        pane->hide();
    ui.selectCD_View->resize(m_selectCD_View_MinSize);

    auto& defaults = platform::UserDefaults::standard();
    // The stored height is used if there is one, but not below what the pane needs: with a minimum
    // of 360, a stored 200 gives 360 and a stored 500 gives 500. selectCD_Enter later takes the
    // window's height from the pane.
    if (!defaults.objectForKey(QStringLiteral("selectCDViewHeight")).isNull()) {
        const int height = int(defaults.integerForKey(QStringLiteral("selectCDViewHeight")));
        ui.selectCD_View->resize(ui.selectCD_View->width(), std::max(height, m_selectCD_View_MinSize.height()));
    }

    // Two ways of quitting lead to the same handler. When both arrive, the second writes the same
    // height once more.
    platform::NotificationCenter::defaultCenter().addObserver(
        this, QKApplicationWillMaybeKindaSortaTerminateButYeahItsGonnaTerminate, nullptr,
        [this](const platform::Notification&) { applicationWillTerminate(); });
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] { applicationWillTerminate(); });
    return true;
}

// The four pane accessors read m_ui without a check, so they may be called once awakeFromNib has
// made the form.
QWidget* TAVOImportCDController::selectCD_View() const { return m_ui->selectCD_View; }
QWidget* TAVOImportCDController::importProgress_View() const { return m_ui->importProgress_View; }
QWidget* TAVOImportCDController::waitForNextCD_View() const { return m_ui->waitForNextCD_View; }
QWidget* TAVOImportCDController::askUserWhetherToImportAgain_View() const { return m_ui->askUserWhetherToImportAgain_View; }

LYRAudioBookController* TAVOImportCDController::controller() const
{
    return m_controller.data();
}

void TAVOImportCDController::setController(LYRAudioBookController* controller)
{
    // The previous controller's end must no longer abort a run that belongs to the new one.
    disconnect(m_controllerGone);
    m_controller = controller;
    // A project closed during its import destroys its controller; the run is then aborted through
    // the pane that is showing.
    if (controller)
        m_controllerGone = connect(controller, &QObject::destroyed, this, [this] {
            if (isRunning())
                abort();
        });
    // Without a controller or a book the options stay as they were, from the user defaults or from
    // the book before.
    if (!controller || !controller->audioBook())
        return;
    const LYRAudioBook& book = *controller->audioBook();
    m_options.insert(QStringLiteral("importingAudioChannels"), qint64(book.importingAudioChannels()));
    m_options.insert(QStringLiteral("importingAudioDataRate"), qint64(book.importingAudioDataRate()));
    m_options.insert(QStringLiteral("importingAudioSampleRate"), qint64(book.importingAudioSampleRate()));
    m_options.insert(QStringLiteral("importingAudioPreset"), qint64(book.importingAudioPreset()));
    m_options.insert(QStringLiteral("importingAudioEncoder"), qint64(book.importingAudioEncoder()));
}

// --- the modal run -----------------------------------------------------------------------------------------

quint64 TAVOImportCDController::runForWindow(TAVOWindow* parent)
{
    // The run lists the discs, connects the drives, shows the window and then turns events here
    // until close() sets m_quit. Flags set on the way decide the result. The early returns come
    // before anything is connected or polled, so they have nothing to undo.
    if (!parent)
        return TAVOImportCDUnavailable;
    m_aborted = false;
    m_userCanceledSelectCD = false;
    platform::AudioCDDrives* drives = audioCDDrives();
    // The drives are idle here: nothing of this program reads them outside a run.
    drives->poll();
    if (!refreshAvailableCDs())
        return TAVOImportCDUnavailable;
    m_importedCDs.clear();
    // Connected after the first poll and listing: discs already in the drives come from
    // refreshAvailableCDs, while later arrivals and removals come through these two signals.
    // close() disconnects them, otherwise a second run would handle each notice twice.
    m_driveConnections.append(connect(drives, &platform::AudioCDDrives::volumeMounted, this,
                                      [this](const QString& path) { mountedDevice(path); }));
    m_driveConnections.append(connect(drives, &platform::AudioCDDrives::volumeUnmounted, this,
                                      [this](const QString& path) { unmountedDevice(path); }));
    if (shared().pollInterval > 0)
        drives->startPolling(shared().pollInterval);

    // The pane gives the window its size, and openForWindow centres the window by that size, so
    // this order matters.
    selectCD_Enter();
    openForWindow(parent);
    // close() left this set at the end of the previous run; without the reset the loop below would
    // not be entered.
    m_quit = false;
    // Until close(): the window's own buttons and the drives' notices do the work meanwhile.
    TAVOApplication* app = TAVOApplication::shared();
    while (!m_quit) {
        // The two waits take opposite conditions: the session goes on while its function is true,
        // the run loop stops when its function becomes true. Without an application object the
        // comma expression yields the continue code, so the stop handling below is passed over.
        const qint64 code = app ? app->runModalSessionUntilStopped(m_mainModalSession, [this] { return !m_quit; })
                                : (platform::RunLoop::runUntil([this] { return m_quit; }), NSModalResponseContinue);
        // A stop meant for a question over the window does not end the window's own session.
        if (!m_quit && code != NSModalResponseContinue && m_mainModalSession)
            m_mainModalSession->stopCode.reset();
    }
    // The session ends here rather than in close(), which runs inside one of its turns.
    if (app)
        app->endModalSession(m_mainModalSession);
    m_mainModalSession = nullptr;
    // One more short turn lets events left over from the closing be handled before the caller goes
    // on.
    platform::RunLoop::runFor(0.01);
    // Tested before the cancel flag because abort() on the selection pane goes through
    // selectCD_Cancel, which sets both; the caller must then hear of the abort.
    if (m_aborted)
        return TAVOImportCDAborted;
    return m_userCanceledSelectCD ? TAVOImportCDSelectionCanceled : TAVOImportCDDone;
}

void TAVOImportCDController::openForWindow(TAVOWindow* parent)
{
    // The tables are filled before the controls are synchronised, because enabling the controls
    // depends on the selected disc.
    selectCD_ReloadData();
    selectCD_SyncInterface();
    // The stored number is a button id: 1 checks the joined cell, while a number without a button,
    // such as 7, falls back to one file for each track.
    const int mode = int(platform::UserDefaults::standard().integerForKey(QStringLiteral("importCDImportAs")));
    if (QAbstractButton* cell = m_ui->selectCD_ImportAs_Matrix->button(mode))
        cell->setChecked(true);
    else
        m_ui->selectCD_ImportAs_EachTrack->setChecked(true);
    // The project window takes no input while its import runs (it does not work when modal): a command
    // started there would run inside the import.
    // A child window over the project window, placed where a sheet would be: top-centred under the
    // parent's title bar.
    // The window stays a window of its own, so that it outlives a project window closed under it.
    const QRect p = parent->frameGeometry();
    const QRect inner = parent->geometry();
    // Centred across the frame but placed at the top of the inner area, below the title bar. A
    // parent frame at x 100 and 900 wide puts a window 500 wide at 100 + (900 - 500) / 2 = 300.
    m_window->move(p.x() + (p.width() - m_window->width()) / 2, inner.y());
    // Asking for the id makes the native window exist; before that windowHandle() is null and the
    // transient parent could not be set.
    m_window->winId();
    if (QWindow* handle = m_window->windowHandle())
        handle->setTransientParent(parent->windowHandle());
    m_parentWindow = parent;
    if (TAVOApplication* app = TAVOApplication::shared())
        m_mainModalSession = app->beginModalSessionForWindow(m_window, TAVOUserAttentionNone);
    else
        m_window->show();
}

// Undoes what the run set up and asks its loop to end. This is called from button handlers inside
// that loop, so it must not end the modal session itself; runForWindow does so once it sees
// m_quit.
void TAVOImportCDController::close()
{
    for (const QMetaObject::Connection& c : std::as_const(m_driveConnections))
        disconnect(c);
    m_driveConnections.clear();
    // Tests the same setting as the start of polling, so drives that were not started are not
    // stopped.
    if (shared().pollInterval > 0)
        audioCDDrives()->stopPolling();
    if (m_parentWindow)
        m_parentWindow->setWorksWhenModal(false);
    m_parentWindow.clear();
    m_window->hide();
    // The window lives on for the next run, perhaps over another project, so its tie to this
    // parent is released.
    if (QWindow* handle = m_window->windowHandle())
        handle->setTransientParent(nullptr);
    m_quit = true;
}

bool TAVOImportCDController::isRunning() const
{
    // Running means that the window is visible. After close() this is already false, although
    // runForWindow may still be on its way out.
    return m_window && m_window->isVisible();
}

// Ends the run by the way out of the pane that is showing, so that the pane's own ending is done.
// The flag is set first and stays set, which makes runForWindow report an abort whatever the
// pane's ending records.
void TAVOImportCDController::abort()
{
    m_aborted = true;
    if (m_shownPane == selectCD_View())
        selectCD_Cancel();
    else if (m_shownPane == importProgress_View())
        importProgress_Cancel();
    else if (m_shownPane == waitForNextCD_View())
        waitForNextCD_Done_Button();
    else if (m_shownPane == askUserWhetherToImportAgain_View() && m_askingUserWhetherToImportAgain) {
        // The project is closing: the question and the wait end with it.
        waitForNextCD_Done_Button();
        askUserWhetherToImportAgain_DiscEjected();
    }
}

void TAVOImportCDController::pumpModalSession(double seconds)
{
    // The session is absent while the Custom Quality window shows and when there is no application
    // object; then the run loop alone is turned.
    if (TAVOApplication* app = TAVOApplication::shared(); app && m_mainModalSession)
        app->runModalSession(m_mainModalSession);
    platform::RunLoop::runFor(seconds);
}

// --- panes ---------------------------------------------------------------------------------------------------

void TAVOImportCDController::showPane(QWidget* pane, QSize minSize, QSize maxSize, QSize size)
{
    for (QWidget* other : {selectCD_View(), importProgress_View(), waitForNextCD_View(), askUserWhetherToImportAgain_View()})
        if (other != pane)
            other->hide();
    // The pane is the window's content before the window takes its size, so that the resize is its own.
    m_shownPane = pane;
    // The limits come before the size because resize() is held within them: with a fixed pane's
    // old maximum still in force, the taller selection pane would be cut off.
    m_window->setMinimumSize(minSize);
    m_window->setMaximumSize(maxSize);
    m_window->resize(size);
    // A window that already has the wanted size sends no resize event, so the pane is placed here
    // as well as in eventFilter.
    pane->setGeometry(QRect(QPoint(0, 0), m_window->size()));
    pane->show();
    m_window->setFocus(Qt::OtherFocusReason);
}

void TAVOImportCDController::selectCD_Enter()
{
    // The window keeps its top edge and width and takes the pane's height; it can only grow taller.
    const int height = std::max(selectCD_View()->height(), m_selectCD_View_MinSize.height());
    // Minimum and maximum width are equal, so the user can change the height alone. With a minimum
    // of 360, a pane 420 high opens at 420 and one 300 high opens at 360.
    showPane(selectCD_View(), m_selectCD_View_MinSize, QSize(m_selectCD_View_MinSize.width(), 10000),
             QSize(m_selectCD_View_MinSize.width(), height));
    selectCD_RefreshInterface();
}

void TAVOImportCDController::enterFixedPane(QWidget* pane, QSize minSize, QSize maxSize)
{
    // Opens at the minimum size. For panes whose two limits are equal this is the one size they
    // can have.
    showPane(pane, minSize, maxSize, minSize);
}

bool TAVOImportCDController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Resize) {
        if (m_shownPane)
            m_shownPane->setGeometry(QRect(QPoint(0, 0), m_window->size()));
        // The height is stored for the selection pane alone. showPane changes m_shownPane before
        // it resizes the window, so the shrinking to a fixed pane is not recorded as the user's
        // choice.
        if (m_shownPane == selectCD_View())
            windowDidResize();
    }
    return QObject::eventFilter(watched, event);
}

void TAVOImportCDController::windowDidResize()
{
    platform::UserDefaults::standard().setInteger(QStringLiteral("selectCDViewHeight"), qint64(selectCD_View()->height()));
}

void TAVOImportCDController::applicationWillTerminate()
{
    // A hidden pane keeps its size, so the selection pane's height is right here even if another
    // pane is showing at the end.
    if (m_ui)
        windowDidResize();
}

// --- the selection pane ------------------------------------------------------------------------------------

int TAVOImportCDController::selectedDiscRow() const
{
    // Gives -1 for no selection and also for a row beyond the list, since the table may still hold
    // a selection from before m_availableCDs became shorter. Callers can index the list with a
    // result that is not negative.
    const QList<int> rows = m_ui->selectCD_CDs_Table->selectedRows();
    const int row = rows.isEmpty() ? -1 : rows.first();
    return row >= 0 && row < m_availableCDs.size() ? row : -1;
}

void TAVOImportCDController::selectCD_RefreshInterface()
{
    // Reloading may select the first disc, so the controls are enabled or disabled afterwards.
    selectCD_ReloadData();
    selectCD_EnableControls();
}

void TAVOImportCDController::selectCD_ReloadData()
{
    // The discs come first, then the selection, then the tracks, because the track table shows the
    // files of the selected disc. The tracks are reloaded explicitly since a model reset sends no
    // selectionChanged.
    reloadTable(m_cdsModel);
    // A disc listed alone or first is the one the user most likely means.
    if (selectedDiscRow() < 0 && !m_availableCDs.isEmpty())
        m_ui->selectCD_CDs_Table->selectRow(0);
    reloadTable(m_tracksModel);
}

void TAVOImportCDController::selectCD_Table()
{
    // Runs for the user's choice and also when selectCD_ReloadData selects the first row, so it
    // may do no more than refresh what depends on the selection.
    reloadTable(m_tracksModel);
    selectCD_EnableControls();
}

void TAVOImportCDController::selectCD_EnableControls()
{
    // The buttons for importing several discs and for cancelling are left out of the list below,
    // so they stay usable while no disc is there.
    const bool enable = selectedDiscRow() >= 0;
    Ui::ImportCD& ui = *m_ui;
    for (QWidget* control : std::initializer_list<QWidget*>{ui.selectCD_OK_Button, ui.selectCD_Eject_Button,
                                                            ui.selectCD_ImportAs_EachTrack, ui.selectCD_ImportAs_Joined,
                                                            ui.selectCD_Audio_Button, ui.selectCD_AudioEncoder_Button})
        control->setEnabled(enable);
    ui.selectCD_AudioDescription_Field->setEnabled(enable);
}

void TAVOImportCDController::selectCD_Import_Button()
{
    // The delay lets the click or key handler return before the import begins. With this object as
    // the timer's context, the call is dropped if the controller is destroyed first.
    QTimer::singleShot(1, this, [this] { selectCD_Import(); });
}

void TAVOImportCDController::selectCD_ImportMultiple_Button()
{
    QTimer::singleShot(1, this, [this] { selectCD_ImportMultiple(); });
}

void TAVOImportCDController::selectCD_Cancel()
{
    // Tells runForWindow to report a cancelled selection and not a finished import.
    m_userCanceledSelectCD = true;
    close();
}

namespace {

void selectItemWithTag(QComboBox* box, qint64 tag)
{
    // A tag that no item has leaves the pop-up as it is; findData gives -1, and setting that index
    // would empty the box.
    const int index = box->findData(int(tag));
    if (index >= 0)
        box->setCurrentIndex(index);
}

qint64 tagOfSelectedItem(const QComboBox* box)
{
    // With no current item the data is invalid and this gives 0, which is also the tag of the
    // first preset and the first encoder.
    return box->currentData().toLongLong();
}

} // namespace

// Carries the options to the controls. The preset pop-up must be set before
// selectCD_SyncAudioOptions, which reads the preset from it, and the description comes last
// because it shows the values just filled in. Custom settings (-10) skip that step, so the user's
// numbers stay.
void TAVOImportCDController::selectCD_SyncInterface()
{
    const qint64 preset = m_options.value(QStringLiteral("importingAudioPreset")).toLongLong();
    selectItemWithTag(m_ui->selectCD_Audio_Button, preset);
    selectItemWithTag(m_ui->selectCD_AudioEncoder_Button, m_options.value(QStringLiteral("importingAudioEncoder")).toLongLong());
    selectCD_EnableControls();
    if (preset != -10)
        selectCD_SyncAudioOptions();
    m_ui->selectCD_AudioDescription_Field->setStringValue(
        LYRAudioSettingsDescription(m_options.value(QStringLiteral("importingAudioChannels")).toLongLong(),
                                    m_options.value(QStringLiteral("importingAudioSampleRate")).toLongLong(),
                                    m_options.value(QStringLiteral("importingAudioDataRate")).toLongLong(), false));
}

void TAVOImportCDController::selectCD_SyncAudioOptions()
{
    struct Row {
        qint64 encoder, preset, channels, dataRate, sampleRate;
    };
    // One row for each pair of encoder and preset. Encoder 10 with preset 10 gives 1 channel,
    // 40000 bits per second and 32000 Hz. The pairs are distinct, so at most one row matches; for
    // a pair not listed the options keep their values.
    static const Row table[] = {
        {0, 0, 2, 128000, 44100},  {0, 10, 1, 64000, 32000},  {0, 20, 1, 32000, 22050},
        {10, 0, 2, 80000, 44100},  {10, 10, 1, 40000, 32000}, {10, 20, 1, 20000, 22050},
    };
    const qint64 encoder = m_options.value(QStringLiteral("importingAudioEncoder")).toLongLong();
    const qint64 preset = tagOfSelectedItem(m_ui->selectCD_Audio_Button);
    for (const Row& row : table) {
        if (row.encoder == encoder && row.preset == preset) {
            m_options.insert(QStringLiteral("importingAudioChannels"), row.channels);
            m_options.insert(QStringLiteral("importingAudioDataRate"), row.dataRate);
            m_options.insert(QStringLiteral("importingAudioSampleRate"), row.sampleRate);
        }
    }
}

void TAVOImportCDController::selectCD_Audio_Button()
{
    const qint64 tag = tagOfSelectedItem(m_ui->selectCD_Audio_Button);
    // A named preset needs no more than its tag: selectCD_SyncInterface then fills in the three
    // values that belong to it.
    if (tag != -10) {
        m_options.insert(QStringLiteral("importingAudioPreset"), tag);
        selectCD_SyncInterface();
        return;
    }
    // Working copies, so that a cancelled choice leaves the options untouched.
    qint64 channels = m_options.value(QStringLiteral("importingAudioChannels")).toLongLong();
    qint64 dataRate = m_options.value(QStringLiteral("importingAudioDataRate")).toLongLong();
    qint64 sampleRate = m_options.value(QStringLiteral("importingAudioSampleRate")).toLongLong();
    const qint64 encoder = m_options.value(QStringLiteral("importingAudioEncoder")).toLongLong();
    bool accepted = false;
    if (const CustomQualitySheet& sheet = shared().customQualitySheet) {
        accepted = sheet(encoder, &channels, &dataRate, &sampleRate);
    } else if (TAVOImportAudioOptionsController* sheetController = TAVOImportAudioOptionsController::sharedController()) {
        // The options window is shared and keeps its last values, so it is given the current ones
        // before each showing. If it cannot be loaded, accepted stays false and the pop-up goes
        // back below.
        sheetController->setAudioEncoder(encoder);
        sheetController->setChannels(channels);
        sheetController->setDataRate(dataRate);
        sheetController->setSampleRate(sampleRate);
        sheetController->setTitle(localized("Custom Quality"));
        // The run's session keeps input from every window but the import window; the options window
        // is application-modal itself, so the session makes way for it while it shows.
        TAVOApplication* app = TAVOApplication::shared();
        if (app && m_mainModalSession) {
            app->endModalSession(m_mainModalSession);
            m_mainModalSession = nullptr;
        }
        accepted = sheetController->run(m_window);
        // The run may have been closed while the options window was up, for instance because the
        // project went away. A new session is then not begun for the hidden import window.
        if (app && !m_quit)
            m_mainModalSession = app->beginModalSessionForWindow(m_window, TAVOUserAttentionNone);
        if (accepted) {
            channels = sheetController->channels();
            dataRate = sheetController->dataRate();
            sampleRate = sheetController->sampleRate();
        }
    }
    if (accepted) {
        m_options.insert(QStringLiteral("importingAudioChannels"), channels);
        m_options.insert(QStringLiteral("importingAudioDataRate"), dataRate);
        m_options.insert(QStringLiteral("importingAudioSampleRate"), sampleRate);
        // The preset is marked custom together with the values; with a named preset still stored,
        // the call below would overwrite them from the table.
        m_options.insert(QStringLiteral("importingAudioPreset"), qint64(-10));
        selectCD_SyncInterface();
        return;
    }
    // The pop-up already shows the custom entry the user picked, but nothing was accepted, so it
    // returns to the preset still in force.
    selectItemWithTag(m_ui->selectCD_Audio_Button, m_options.value(QStringLiteral("importingAudioPreset")).toLongLong());
}

void TAVOImportCDController::selectCD_AudioEncoder_Button()
{
    const qint64 encoder = tagOfSelectedItem(m_ui->selectCD_AudioEncoder_Button);
    // Stored before anything else because the values depend on it. With preset 0, changing from
    // encoder 0 to 10 makes selectCD_SyncInterface lower the data rate from 128000 to 80000.
    m_options.insert(QStringLiteral("importingAudioEncoder"), encoder);
    // Custom values have no row in the table, so they are fitted to the new encoder here.
    if (m_options.value(QStringLiteral("importingAudioPreset")).toLongLong() == -10) {
        qint64 dataRate = m_options.value(QStringLiteral("importingAudioDataRate")).toLongLong();
        qint64 channels = m_options.value(QStringLiteral("importingAudioChannels")).toLongLong();
        qint64 sampleRate = m_options.value(QStringLiteral("importingAudioSampleRate")).toLongLong();
        // The data rate comes before the channels here, while the Custom Quality sheet takes the
        // channels first. The pointers have the same type, so a swapped pair would compile
        // unnoticed.
        if (LYRSnapToValidEncoderSetting(encoder, &dataRate, &channels, &sampleRate)) {
            m_options.insert(QStringLiteral("importingAudioDataRate"), dataRate);
            m_options.insert(QStringLiteral("importingAudioChannels"), channels);
            m_options.insert(QStringLiteral("importingAudioSampleRate"), sampleRate);
        }
    }
    selectCD_SyncInterface();
}

// --- discovery -------------------------------------------------------------------------------------------------

bool TAVOImportCDController::refreshAvailableCDs()
{
    // Builds the list anew with fresh disc objects, so a disc still in the drive is a different
    // object after a refresh. A result of false means that access was refused; the list then holds
    // just the discs added before that.
    m_availableCDs.clear();
    for (const platform::AudioCDVolume& volume : audioCDDrives()->volumes()) {
        // Volumes with any other type of file system are passed over without an error.
        if (TAVOFileManager_Category::fileSystemTypeOfItemAtPath(volume.path) != QLatin1String("cddafs"))
            continue;
        if (!getSandboxedAccessToVolumesWithTestPath(volume.path))
            return false;
        auto disc = std::make_shared<TAVOImportCDDisc>();
        disc->path = volume.path;
        disc->name = QFileInfo(volume.path).fileName();
        // The track files exist only for this program's readers: the volume names them.
        QList<qsizetype> order(volume.files.size());
        std::iota(order.begin(), order.end(), 0);
        // Positions are sorted instead of the files, so that each size stays with its file. If the
        // files "10 B" and "2 A" have sizes 50 and 70 and the second sorts first, the order is 1,
        // 0 and the sizes are added as 70, 50.
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return QKFinderCompareStrings(QFileInfo(volume.files[a]).fileName(), QFileInfo(volume.files[b]).fileName()) < 0;
        });
        QStringList stripped;
        for (qsizetype i : order) {
            const QString file = volume.files[i];
            // Hidden files are left out of the names, the sizes and the comparison alike, so the
            // lists keep the same positions.
            if (QFileInfo(file).fileName().startsWith(QLatin1Char('.')))
                continue;
            disc->files.append(file);
            // The drives may report fewer sizes than files; a missing one counts as 0.
            disc->fileSizes.append(i < volume.fileSizes.size() ? volume.fileSizes[i] : 0);
            stripped.append(LYRStringByRemovingLeadingTrackNumber(QFileInfo(file).completeBaseName()));
        }
        // Names are generic when nothing but the number tells them apart: "01 Track" and "02
        // Track" both reduce to "Track". At least two tracks are needed, since a single name would
        // always equal itself.
        disc->genericTrackNames = stripped.size() >= 2 &&
            std::all_of(stripped.begin(), stripped.end(), [&](const QString& s) { return s == stripped.first(); });
        disc->BSDDevice = TAVOFileManager_Category::fileSystemBSDDeviceOfItemAtPath(volume.path);
        // The device the drives reported stands in when the file system gives none.
        if (disc->BSDDevice.isEmpty())
            disc->BSDDevice = volume.device;
        m_availableCDs.append(disc);
    }
    return true;
}

bool TAVOImportCDController::getSandboxedAccessToVolumesWithTestPath(const QString& path)
{
    // This program is never confined: every volume it lists is readable by it.
    Q_UNUSED(path);
    // With this fixed answer refreshAvailableCDs does not take its early way out.
    return true;
}

// --- tables -----------------------------------------------------------------------------------------------------

int TAVOImportCDController::numberOfRowsInTableView(const TAVOTableView* table) const
{
    if (table == m_ui->selectCD_CDs_Table)
        return int(m_availableCDs.size());
    if (table == m_ui->selectCD_Tracks_Table) {
        // The number of tracks follows the disc selection, so the track table must be reloaded
        // whenever that changes. No selected disc means no rows.
        const int row = selectedDiscRow();
        return row >= 0 ? int(m_availableCDs[row]->files.size()) : 0;
    }
    return 0;
}

QString TAVOImportCDController::trackDisplayName(const TAVOImportCDDisc& disc, int index) const
{
    if (index < 0 || index >= disc.files.size())
        return {};
    const QString base = QFileInfo(disc.files[index]).completeBaseName();
    // Generic names keep their number, or the rows would look alike: "01 Track" stays so, while
    // "01 Prelude" on a disc with distinct titles shows as "Prelude".
    return disc.genericTrackNames ? base : LYRStringByRemovingLeadingTrackNumber(base);
}

QVariant TAVOImportCDController::tableViewObjectValue(const TAVOTableView* table, const QString& column, int row, int role) const
{
    // An unknown column shows empty text; for the other roles an invalid value leaves the look to
    // the view's defaults.
    if (column != kName)
        return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
    if (table == m_ui->selectCD_CDs_Table) {
        if (row < 0 || row >= m_availableCDs.size())
            return {};
        if (role == Qt::DisplayRole)
            return m_availableCDs[row]->name;
        if (role == Qt::DecorationRole)
            return QIcon(QPixmap::fromImage(TAVONamedImage(QStringLiteral("cd_12"))));
        return {};
    }
    if (table == m_ui->selectCD_Tracks_Table) {
        const int disc = selectedDiscRow();
        if (disc < 0)
            return role == Qt::DisplayRole ? QVariant(QString()) : QVariant();
        switch (role) {
        case Qt::DisplayRole:
            // The row is not checked here, because trackDisplayName answers an index out of range
            // with an empty string.
            return trackDisplayName(*m_availableCDs[disc], row);
        case Qt::DecorationRole:
            return QIcon(QPixmap::fromImage(TAVONamedImage(QStringLiteral("file_12"))));
        case Qt::FontRole: {
            // The outline's file look: slanted text in the file colour.
            QFont font = table->font();
            font.setItalic(true);
            return font;
        }
        case Qt::ForegroundRole: {
            // Light grey on a dark background and dark grey on a light one, chosen anew whenever
            // the view asks.
            const float grey = TAVOApplication::isDarkMode() ? 0.7f : 0.3f;
            return QColor::fromRgbF(grey, grey, grey, 1.0f);
        }
        default:
            return {};
        }
    }
    return {};
}

std::optional<bool> TAVOImportCDController::tableViewShouldSelectRow(TAVOTableView* table, int row)
{
    Q_UNUSED(row);
    return table != m_ui->selectCD_Tracks_Table;
}

std::optional<bool> TAVOImportCDController::tableViewReturnKey(TAVOTableView* table)
{
    Q_UNUSED(table);
    // Return does the same as the import button, but that button is disabled without a disc while
    // the key is not, so the selection is tested here.
    if (selectedDiscRow() < 0)
        return false;
    // Like the buttons: the import starts after the key has been handled, not inside the key's handler.
    selectCD_Import_Button();
    return true;
}
