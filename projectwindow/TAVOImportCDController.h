#pragma once
// The audio-CD import window: one shared controller, loaded from the form "ImportCD", that the Import CD
// command runs modally over a project window. It lists the audio CDs in the drives with their tracks,
// converts the chosen disc into one new chapter of the project (its own folder of AAC or HE-AAC "mp4"
// files inside the package's "Files" folder), ejects it and waits for the next disc of the set in the
// same drive. Everything runs on the main thread inside the window's modal session, whose event loop
// sleeps until something happens; the import of each disc (TAVOImportCDRun) turns the same session from
// its progress callbacks, so Cancel and disc arrivals are handled while it encodes.
#include "projectwindow/TAVOImportCDDisc.h"
#include "projectwindow/TAVOImportCDRunHost.h"
#include "views/TAVOTableViewDelegate.h"
#include "views/TAVOWindow.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

class LYRAudioBookController;
class QAbstractTableModel;
class QWidget;
class TAVOImportCDRun;
class TAVOTableView;
struct TAVOModalSession;
namespace Ui { class ImportCD; }
namespace platform { class AudioCDDrives; }

// Results of a run.
inline constexpr quint64 TAVOImportCDUnavailable = ~quint64(0); // no window, or the discs cannot be reached
inline constexpr quint64 TAVOImportCDAborted = 100;
inline constexpr quint64 TAVOImportCDSelectionCanceled = 1;
inline constexpr quint64 TAVOImportCDDone = 0;

class TAVOImportCDController : public QObject, public TAVOTableViewDelegate, public TAVOImportCDRunHost {
    Q_OBJECT
public:
    // --- class operations ---
    // The shared instance; made and loaded from its form on the first call.
    static TAVOImportCDController* sharedImportCDController();
    static void sharedSetController(LYRAudioBookController* controller);
    static quint64 sharedRunForWindow(TAVOWindow* window);
    // Whether a run shows its window now (false when the shared instance was never made).
    static bool sharedIsRunning();

    // The drives the controller finds discs in. Until one is set, the system's drives, polled every
    // `pollIntervalMilliseconds` during a run. Tests hand their own (not owned) and poll it themselves
    // with an interval of 0.
    static void setAudioCDDrives(platform::AudioCDDrives* drives, int pollIntervalMilliseconds);
    static platform::AudioCDDrives* audioCDDrives();

    // Replaces the custom-quality options window (tests): given the encoder, channels, bit rate and
    // sample rate, answers whether OK ended it and the values chosen. Empty: the audio options window.
    using CustomQualitySheet = std::function<bool(qint64 encoder, qint64* channels, qint64* dataRate, qint64* sampleRate)>;
    static void setCustomQualitySheet(CustomQualitySheet sheet);

    TAVOImportCDController();
    ~TAVOImportCDController() override;

    // The disc loop's pauses: between two looks at the drive while waiting for the next disc, and
    // between two attempts to eject a disc. Events are handled throughout both.
    struct Pauses {
        int lookAtDriveMilliseconds = 3000;
        int ejectRetryMilliseconds = 1000;
    };
    void setPauses(const Pauses& pauses) { m_pauses = pauses; }

    // --- used from outside ---
    void setController(LYRAudioBookController* controller);
    LYRAudioBookController* controller() const;
    quint64 runForWindow(TAVOWindow* parent);
    bool isRunning() const;
    void abort();
    // The current run was aborted (the project is closing).
    bool aborted() const { return m_aborted; }
    void close();

    // --- the window and its panes (outlets) ---
    TAVOWindow* mainWindow() const { return m_window; }
    Ui::ImportCD* ui() const { return m_ui.get(); }
    QWidget* selectCD_View() const;
    QWidget* importProgress_View() const;
    QWidget* waitForNextCD_View() const;
    QWidget* askUserWhetherToImportAgain_View() const;
    // The pane in the window's content now, or nullptr.
    QWidget* shownPane() const { return m_shownPane; }

    // --- state ---
    const QList<TAVOImportCDDiscPtr>& availableCDs() const { return m_availableCDs; }
    const QList<TAVOImportCDDiscPtr>& importedCDs() const { return m_importedCDs; }
    TAVOImportCDDiscPtr importCD() const { return m_importCD; }
    QString importDevice() const { return m_importDevice; }
    QVariantMap options() const { return m_options; }
    double progressPercentage() const { return m_progressPercentage; }
    bool askingUserWhetherToImportAgain() const { return m_askingUserWhetherToImportAgain; }

    // --- selection pane (actions and operations) ---
    void selectCD_Import_Button();
    void selectCD_ImportMultiple_Button();
    void selectCD_Cancel_Button() { selectCD_Cancel(); }
    void selectCD_Table();
    void selectCD_Eject_Button() { selectCD_Eject(); }
    void selectCD_Audio_Button();
    void selectCD_AudioEncoder_Button();
    void selectCD_Enter();
    void selectCD_Exit() {}
    void selectCD_RefreshInterface();
    void selectCD_ReloadData();
    void selectCD_EnableControls();
    void selectCD_Import() { selectCD_ImportMultiple(); }
    void selectCD_ImportMultiple();
    void selectCD_Cancel();
    void selectCD_Eject();
    void selectCD_SyncInterface();
    void selectCD_SyncAudioOptions();
    // The selected disc row, or -1.
    int selectedDiscRow() const;

    // --- discs ---
    bool refreshAvailableCDs();
    bool ejectCDNamed(const QString& name, const QString& path);
    TAVOImportCDDiscPtr CDWithDevice(const QString& device) const;
    bool CDHasBeenImported(const TAVOImportCDDisc& disc) const;
    void mountedDevice(const QString& path);
    void unmountedDevice(const QString& path);
    bool getSandboxedAccessToVolumesWithTestPath(const QString& path);

    // --- the wait and the question ---
    void waitForNextCD_Done_Button() { m_userCanceledMultipleImport = true; }
    bool waitForNextCD();
    void waitForNextCD_Enter();
    void waitForNextCD_Exit() {}
    void askUserWhetherToImportAgain_Yes_Button();
    void askUserWhetherToImportAgain_No_Button();
    void askUserWhetherToImportAgain_DiscEjected();
    qint8 askUserWhetherToImportAgain();

    // --- the import ---
    void importProgress_Cancel_Button() { importProgress_Cancel(); }
    void importProgress_Enter();
    // The progress pane shown at nothing done, its Cancel not clicked yet.
    void importProgress_Begin();
    void importProgress_Cancel() { m_userCanceledImport = true; }
    bool userCanceledImport() const { return m_userCanceledImport; }
    void importProgress_UpdateProgress(double fraction);
    // Each track becomes a file of its own, rather than the whole disc one file.
    bool importsEachTrack() const override;
    // Imports the chosen disc (importCD()) with a run of its own.
    bool import();
    // One turn of the window's modal session, then `seconds` of the run loop.
    void pumpModalSession(double seconds);
    // What each disc's import asks of this window and of the project window it imports into
    // (TAVOImportCDRunHost); the project's answers are empty once it has gone.
    QVariantMap importOptions() const override { return m_options; }
    bool importCanceled() const override { return m_userCanceledImport; }
    void importBegins() override { importProgress_Begin(); }
    void importMadeProgress(double fraction) override { emit importProgressed(fraction); }
    void importShowProgress(double fraction) override { importProgress_UpdateProgress(fraction); }
    void importTurn(double seconds) override { pumpModalSession(seconds); }
    void importCloseWindow() override { close(); }
    std::shared_ptr<LYRAudioBook> importBook() const override;
    LYRAudioBookProject* importDocument() const override;
    int importFileStructure() override;
    QWidget* importParentWindow() override;
    void importInsertChapter(const std::shared_ptr<LYRAudioBookChapter>& chapter) override;
    void importShowChapter(const std::shared_ptr<LYRAudioBookChapter>& chapter) override;
    void importAutosave() override;
    QString importCompleteSoundPath() const override;

    // --- tables ---
    int numberOfRowsInTableView(const TAVOTableView* table) const;
    QVariant tableViewObjectValue(const TAVOTableView* table, const QString& column, int row, int role) const;
    std::optional<bool> tableViewShouldSelectRow(TAVOTableView* table, int row) override;
    std::optional<bool> tableViewReturnKey(TAVOTableView* table) override;

    void windowDidResize();
    void applicationWillTerminate();

signals:
    // From every progress callback of the file being written: the fraction of the disc done.
    void importProgressed(double fraction);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool awakeFromNib();
    // The panes' buttons and pop-ups reach their actions; Escape ends each pane as its Cancel, Done or No does.
    void connectActions();
    void openForWindow(TAVOWindow* parent);
    // The progress, wait and question panes keep their own size.
    void enterFixedPane(QWidget* pane, QSize minSize, QSize maxSize);
    void showPane(QWidget* pane, QSize minSize, QSize maxSize, QSize size);
    QString trackDisplayName(const TAVOImportCDDisc& disc, int index) const;

    // Not owned; a controller that goes away during a run aborts it.
    QPointer<LYRAudioBookController> m_controller;
    QMetaObject::Connection m_controllerGone;
    QPointer<TAVOWindow> m_window;
    QPointer<TAVOWindow> m_parentWindow;
    std::unique_ptr<Ui::ImportCD> m_ui;
    TAVOModalSession* m_mainModalSession = nullptr;
    QAbstractTableModel* m_cdsModel = nullptr;
    QAbstractTableModel* m_tracksModel = nullptr;
    QWidget* m_shownPane = nullptr;
    QSize m_selectCD_View_MinSize;
    QSize m_importProgress_View_MinSize, m_importProgress_View_MaxSize;
    QSize m_waitForNextCD_View_MinSize, m_waitForNextCD_View_MaxSize;
    QSize m_askUserWhetherToImportAgain_View_MinSize, m_askUserWhetherToImportAgain_View_MaxSize;

    QList<TAVOImportCDDiscPtr> m_availableCDs;
    QList<TAVOImportCDDiscPtr> m_importedCDs;
    TAVOImportCDDiscPtr m_importCD;
    QString m_importDevice;
    bool m_userCanceledSelectCD = false;
    bool m_userCanceledImport = false;
    bool m_userCanceledMultipleImport = false;
    bool m_aborted = false;
    double m_progressPercentage = 0;
    QVariantMap m_options;
    bool m_askingUserWhetherToImportAgain = false;
    bool m_quit = true;
    Pauses m_pauses;
    // The running import, while a disc is being imported.
    TAVOImportCDRun* m_import = nullptr;
    QList<QMetaObject::Connection> m_driveConnections;
};
