#pragma once
// The project document: one audiobook stored as a package folder "<name>.lyrproj" holding
// "Audiobook.plist", the audio in "Files" and the chapter images in "Images". It owns the book and the
// project window controller, saves without ever leaving the project half-written, opens a package under
// a progress window, deletes at close the package files of its own that nothing names any more, and
// keeps the deferred action of the one-project rule. Main thread only.
#include "audiobook/LYRAudioBook.h"
#include "platform/core/Error.h"
#include "shell/LYRDocumentServices.h"
#include "shell/LYRProjectDiskState.h"
#include "shell/LYRProjectCopyNote.h"
#include "shell/LYRProjectWindow.h"

#include <QMap>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QVariantMap>
#include <memory>
#include <optional>

class LYRProjectOpenProgress;

inline const QString TAVODocumentWillCloseNotification = QStringLiteral("TAVODocumentWillCloseNotification");
inline const QString TAVODocumentDidCloseNotification = QStringLiteral("TAVODocumentDidCloseNotification");
// Posted (the document as sender) when the document goes from having no unsaved changes to having some,
// or back.
inline const QString LYRAudioBookProjectEditedDidChangeNotification = QStringLiteral("LYRAudioBookProjectEditedDidChangeNotification");
inline const QString TAVODocumentDeferredActionName = QStringLiteral("TAVODocumentDeferredActionName");
inline const QString TAVODocumentDeferredActionObject = QStringLiteral("TAVODocumentDeferredActionObject");

class LYRAudioBookProject : public QObject, public std::enable_shared_from_this<LYRAudioBookProject> {
    Q_OBJECT
public:
    static inline const QString kPackageExtension = QStringLiteral("lyrproj");
    static inline const QString kPropertyListName = QStringLiteral("Audiobook.plist");
    static inline const QString kFilesFolderName = QStringLiteral("Files");
    static inline const QString kImagesFolderName = QStringLiteral("Images");
    static inline const QString kTempFolderPrefix = QStringLiteral(".Lyrwell-Temp-");

    enum SaveOperation { NSSaveOperation = 0, NSSaveAsOperation = 1, NSSaveToOperation = 2, NSAutosaveOperation = 3 };
    enum UserInterfaceItem { RevertItem, SaveItem, CloseItem, OtherItem };

    // A new document: a new book whose genre comes from the user default "genre" when there is one.
    LYRAudioBookProject();
    ~LYRAudioBookProject() override;

    // --- Package location and state ---------------------------------------------------------------------
    QString fileURL() const { return m_fileURL; }
    // Every chapter gets the package as its resource path, so its files and image follow the package.
    void setFileURL(const QString& path);
    QString displayName() const;
    bool isDocumentEdited() const { return m_changeCount != 0; }
    // Marks a change (true) or clears the changes (false).
    void updateChangeCount(bool changeDone);
    QString filesFolderPath() const;
    QString imagesFolderPath() const;

    // --- Book -------------------------------------------------------------------------------------------
    // Takes the book and its snapshot (allFiles and the top-level chapters); hands it to the window controller.
    void setAudioBook(const std::shared_ptr<LYRAudioBook>& book);
    std::shared_ptr<LYRAudioBook> audioBook() const { return m_audioBook; }
    const QList<LYRAudioBookFilePtr>& savedAudioBookFiles() const { return m_savedAudioBookFiles; }
    // The audio files the project names, there or not, as paths inside its Files folder ("voice.mov",
    // "Disc/1.mp4"): the book's, and those of the state last loaded or saved. None of these names is
    // given to a new file, so that a chapter whose file is missing never plays another's.
    QSet<QString> listedAudioFiles() const;
    const QList<LYRAudioBookChapterPtr>& savedAudioBookChapters() const { return m_savedAudioBookChapters; }

    // --- Build temporary folders ------------------------------------------------------------------------
    bool createTempFolderAtPath(const QString& path);
    void addTempFolder(const QString& path);
    // Deletes the listed folders whose name begins with ".Lyrwell-Temp-"; the others stay.
    void removeTempFolders();
    const QStringList& tempFolders() const { return m_tempFolders; }

    // --- Window controller ------------------------------------------------------------------------------
    static QString windowNibName() { return QStringLiteral("AudioBookController"); }
    // Makes the window controller through the registered project window factory; none without one.
    void makeWindowControllers();
    LYRProjectWindowController* windowController() const { return m_windowController.get(); }
    // Posts the will-close notification, then lets the controller go.
    void removeWindowController();
    void windowControllerDidLoadNib(LYRProjectWindowController* controller);
    // Makes the window's content give up focus so a pending edit is committed; false when it refuses.
    bool commitPendingEdit();
    bool isProcessing() const;

    // --- Opening ----------------------------------------------------------------------------------------
    // Reads the package at `path` under the progress window. On failure the collected errors go to the
    // error window and the error out-parameter holds the user-cancelled error.
    bool readFromURL(const QString& path, platform::Error* error = nullptr);
    void openProject_Open();
    void openProject_Close();
    void openProject_UpdateProgressPercentage(float fraction);
    void audioBookLoadPercentCompleteNotification(const platform::Notification& notification);
    // The package's property list; with the progress window showing, read on a thread of its own while
    // the window turns, so that Cancel (which sets *cancelled) works while a long list is read.
    QVariant openProject_ReadPropertyList(const QString& path, platform::Error* error, bool* cancelled);
    // Settles what interrupted operations left in and beside the package before it is read; a wait for
    // another copy of the program shows in the progress window. False when Cancel stopped that wait.
    bool openProject_SettleInterrupted(const QString& path);
    // Reads the saved package again in place of the book in memory.
    bool revertToContentsOfURL(const QString& path, platform::Error* error = nullptr);

    // --- Saving -----------------------------------------------------------------------------------------
    // The save of the Save command and the autosave: to the package's own place, or through the save
    // panel for a project never saved. False when it failed or was cancelled.
    bool saveDocument();
    bool saveDocumentAs();
    LYRSavePanelOptions prepareSavePanel() const;
    // YES unless the location's file system is not native and the user chose "Go Back".
    bool panelValidateURL(const QString& path) const;
    bool saveToURL(const QString& path, SaveOperation operation, platform::Error* error = nullptr);
    // Writes the package at `path`, carrying over the audio and images of the package at `original`
    // (empty for a project never saved). The project at `original` stays whole whatever fails.
    bool writeToURL(const QString& path, SaveOperation operation, const QString& original, platform::Error* error = nullptr);
    void setSavingPath(const QString& path) { m_savingPath = path; }
    QString savingPath() const { return m_savingPath; }
    // The package on disk as the project last loaded or saved it.
    const LYRProjectDiskState& diskState() const { return m_diskState; }
    // This copy's note in the package, which tells the other copies with the project open which files
    // this one put there; there from the open (or the first save) to the close.
    const LYRProjectCopyNote& copyNote() const { return m_copyNote; }

    // --- Closing ----------------------------------------------------------------------------------------
    // The close check: clears the deferred action, commits the pending edit, refuses during a build
    // (showing the confirm-close sheet) and asks whether to save changes. True when the close may go on.
    bool canCloseDocument();
    // The check followed by the close when it allows it; answers whether the project closed.
    bool performClose();
    // Clean-up, temporary folders, the window controller's removal and the close notifications.
    void close();
    bool isClosed() const { return m_closed; }
    void postDocumentWillCloseNotification();
    void postDocumentDidCloseNotification();
    void cleanUpOrphanedProjectFiles();
    // What copies that have ended left in the package (see cleanUpOrphanedProjectFiles), as the open does.
    void removeWhatEndedCopiesLeft();

    void showInFinder();
    bool validateUserInterfaceItem(UserInterfaceItem item) const;

    // --- The one-project rule's deferred action ---------------------------------------------------------
    static std::optional<QVariantMap> deferredActionInfo();
    static void setDeferredActionInfo(const std::optional<QVariantMap>& info);

    // Recent texts: the first entry equal to `text` ignoring case keeps its place; otherwise `text` goes
    // in front, dropping the last entry of a list of ten or more.
    static QStringList updatedRecentList(const QStringList& list, const QString& text);

private:
    bool writePackage(const QString& package, platform::Error* error);
    bool carryOverToNewPlace(const QString& path, const QString& original, platform::Error* error);
    // The checks before a save to a new place: its folder can be written (and read, with room for the
    // package at `original` when there is one) and nothing locked stands at `path`.
    bool mayCarryOverToNewPlace(const QString& path, const QString& original, platform::Error* error);
    // Before a save over the project's own package: when another program changed it since the last
    // load or save, the user chooses. True when the save may go on.
    bool mayOverwriteChangedPackage(const QString& path, platform::Error* error);
    // The absolute paths of the audio and images the book in memory names.
    QSet<QString> namedPaths() const;
    // The audio and images the book names that are not in the package at `package`: each path relative
    // to the package, with the line that tells which chapter names it.
    QMap<QString, QString> missingNamedFiles(const QString& package) const;
    // After a save to `package`: adds the error that the list written names files that are not there,
    // unless each of them was told of before. True when it added it.
    bool reportMissingNamedFiles(const QString& package);
    // The named error with a message of its own for the case at hand, in place of the general one.
    static void addErrorWithMessage(const QString& name, const QString& message, const QString& details = QString());
    // What a progress window says while the open or the save waits for another copy of the program.
    static QString journalWaitingText();
    void takeSnapshot();
    void updateRecentAuthorsAndGenres();
    // Puts the files this copy put in the package in its note there: those it knows as its own that
    // no list it read named, or that its book names no more.
    void noteKnownFiles();
    // At the open: this copy's note, and the clean-up of what ended copies left. A notes' folder that
    // keeps the note out is told of.
    void noteOpenedPackage();
    // The clean-up of files no list names: those of ended copies, and with `ownToo` this copy's own.
    void removeUnnamedFiles(bool ownToo);
    // What stays: the paths `stored` (those the list on disk names) and those the book last loaded or
    // saved names.
    QSet<QString> keptPaths(const QSet<QString>& stored) const;
    // Claims the files about to be removed (absolute paths; `prefixLength` is the package's, with its
    // slash) in this copy's note, with those it claims already.
    void claimBeforeRemoving(const QStringList& doomed, qsizetype prefixLength);

    std::shared_ptr<LYRAudioBook> m_audioBook;
    bool m_savingNewDocument = false;
    QString m_savingPath;
    QList<LYRAudioBookFilePtr> m_savedAudioBookFiles;
    QList<LYRAudioBookChapterPtr> m_savedAudioBookChapters;
    QStringList m_tempFolders;
    std::unique_ptr<LYRProjectOpenProgress> m_progressWindow;
    bool m_openProjectModalSession = false;
    double m_nextProgressTime = 0;
    QString m_lastProgressFile;

    QString m_fileURL;
    LYRProjectDiskState m_diskState;
    LYRProjectCopyNote m_copyNote;
    // The files (relative to the package) that the lists this copy read named.
    QSet<QString> m_listedFiles;
    quint64 m_notedGeneration = 0;
    QTimer m_noteRenewal;
    // The files missing from the package that the user has been told of (relative to the package).
    QStringList m_reportedMissing;
    bool m_askingAboutOtherWriter = false;
    bool m_saving = false;
    qint64 m_changeCount = 0;
    std::unique_ptr<LYRProjectWindowController> m_windowController;
    bool m_closed = false;
};
