#pragma once
// The document controller and the one-project rule: at most one project is open. A New or Open with a
// project open closes it first and stores the request as the deferred action, which is carried out when
// the close has been announced; packages handed in from outside (arguments, a second start, the desktop)
// take the same road; with nothing open and nothing pending the launch window comes back. A project on a
// file system that is not native is offered a move before it opens. Main thread only.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

class LYRAudioBookProject;
namespace platform { struct Notification; }

inline const QString TAVODocumentOpenCanceledNotification = QStringLiteral("TAVODocumentOpenCanceledNotification");
inline const QString TAVODocumentNewCanceledNotification = QStringLiteral("TAVODocumentNewCanceledNotification");

class TAVODocumentController : public QObject {
    Q_OBJECT
public:
    // The deferred actions.
    enum DeferredAction { OpenOneFile = 1, ShowOpenPanel = 2, NewProject = 3, OpenSeveralFiles = 4, Quit = 5 };

    static TAVODocumentController& sharedDocumentController();
    TAVODocumentController();
    ~TAVODocumentController() override;

    bool reopening() const { return m_reopening; }
    const QList<std::shared_ptr<LYRAudioBookProject>>& documents() const { return m_documents; }
    // The open project, or null.
    std::shared_ptr<LYRAudioBookProject> currentDocument() const;

    void newDocument();
    void openDocument();
    // The Open panel's choice; empty (and the open-cancelled notification) when cancelled.
    QString runModalOpenPanel();
    // Every open goes through here. Null when the package could not be read, the user did not move it,
    // or the move failed (shown in the error window).
    std::shared_ptr<LYRAudioBookProject> openDocumentWithContentsOfURL(const QString& path, bool display,
                                                                       platform::Error* error = nullptr);
    // Asks for a folder and moves the project there; answers its new path, or empty.
    QString moveDocumentToAppleNativeFilesystem(const QString& path, platform::Error* error = nullptr);
    // NO for the folder that already holds the project being moved.
    bool panelShouldEnableURL(const QString& folder) const;
    // A new project, saved at once through the save panel; null when that was cancelled or failed.
    std::shared_ptr<LYRAudioBookProject> makeUntitledDocumentOfType(platform::Error* error = nullptr);
    // Save As: the project to the package chosen in the save panel. Once saved there, the window names
    // the copy and Open Recent offers it; either way the keyboard goes back where it was before the
    // panel took it. False when cancelled or failed.
    bool saveDocumentAs(const std::shared_ptr<LYRAudioBookProject>& document);
    // At quit: commits pending edits and closes every document; false when one refused.
    bool closeAllDocuments();
    // Packages opened or created lately, most recent first, those that still exist; at most ten kept.
    QStringList recentDocumentURLs() const;
    void noteNewRecentDocumentURL(const QString& path);
    // Forgets every recent project (the Open Recent menu's Clear Menu).
    void clearRecentDocuments();
    // The Open menu item is enabled only while no project is open.
    bool validateOpenMenuItem() const { return !currentDocument(); }

    // For a desktop that restores the projects of the last session (this one restores none, so nothing
    // calls these yet).
    // The project at `url` once more: reopening() turns true (so the launch sequence shows no launch
    // window), then the project is opened and displayed as asked, as every open is, or answered as it is
    // when it is open already. A package holds its own audio, so it is read only where it lies: a
    // `contentsURL` naming another place fails with an error and opens nothing (empty is `url` itself).
    // The handler hears the project (null on failure), whether it was open already, and the error.
    using ReopenCompletionHandler = std::function<void(const std::shared_ptr<LYRAudioBookProject>& document,
                                                       bool documentWasAlreadyOpen, const platform::Error& error)>;
    void reopenDocumentForURL2(const QString& url, const QString& contentsURL, bool display,
                               const ReopenCompletionHandler& completionHandler);
    // Saves the project (through the save panel when it was never saved); one that still has no package
    // afterwards is closed, any other has its window brought to the front.
    void deferredSaveDocument(const std::shared_ptr<LYRAudioBookProject>& document);
    // The answer of a project's close check for a caller that asked through a context: stored in the
    // context under "shouldClose" when the context holds the key "TAVODocumentControllerCalling";
    // nothing otherwise.
    void documentShouldClose(LYRAudioBookProject* document, bool shouldClose, QVariantMap* contextInfo) const;

    // --- The application delegate's part of the rule ----------------------------------------------------
    // Starts observing the close and cancel notifications.
    void registerObservers();
    bool applicationOpenFile(const QString& path);
    void applicationOpenFiles(const QStringList& paths);
    // Packages handed in by the bytes of their paths (the program's arguments, a second start, the
    // desktop's URLs): a path that is not text is refused with its bytes escaped, never opened as the
    // look-alike its text would name; the others go to applicationOpenFiles. With none of them to open
    // and no project open, the launch window comes back, as after any open that failed.
    void applicationOpenPaths(const QList<QByteArray>& paths);
    void deferredCloseAndOpenFilesWhileImporting(const QStringList& paths);
    void documentDidClose(const platform::Notification& notification);
    // The confirm-close sheet's OK: stops the build and closes, keeping a waiting New or Open.
    void confirmClose_OK_Button();
    // Quit waits for the project to close once the run that keeps it open has ended, then comes again.
    void quitAfterClose();

private:
    static QVariantMap deferredAction(int action, const QVariant& object = QVariant());
    // With a project open: asks for its close and stores the action; false when none is open.
    bool closeCurrentDocumentDeferring(int action);
    void displayDocument(const std::shared_ptr<LYRAudioBookProject>& document);
    void documentWillClose(const platform::Notification& notification);
    bool modalWindowIsUp() const;
    void closeLaunchWindowStoppingModal();

    bool m_reopening = false;
    QString m_movingDocumentURL;
    bool m_openingViaOpenDocument = false;
    QList<std::shared_ptr<LYRAudioBookProject>> m_documents;
    bool m_observing = false;
};
