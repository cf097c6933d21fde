#pragma once
// What the import of one disc asks of the windows it runs for, and what it tells them: the import
// window (its settings, its progress pane and Cancel, the turns of its modal session) and the project
// the disc's chapter goes into. The import window is the one host and answers for its project window;
// a test can be another, without a window. Main thread only.
#include <QString>
#include <QVariantMap>

#include <memory>

class LYRAudioBook;
class LYRAudioBookChapter;
class LYRAudioBookProject;
class QWidget;

class TAVOImportCDRunHost {
public:
    virtual ~TAVOImportCDRunHost() = default;

    // --- The import window ---
    // The audio settings chosen: "importingAudioDataRate", "importingAudioChannels" and the other
    // "importingAudio…" keys.
    virtual QVariantMap importOptions() const = 0;
    // Each track becomes a file of its own, rather than the whole disc one file.
    virtual bool importsEachTrack() const = 0;
    // The user cancelled the import.
    virtual bool importCanceled() const = 0;
    // The import begins: the progress shows at nothing done, and nothing is cancelled yet.
    virtual void importBegins() = 0;
    // The fraction of the disc done (0 to 1): told from every progress callback, shown when asked.
    virtual void importMadeProgress(double fraction) = 0;
    virtual void importShowProgress(double fraction) = 0;
    // One turn of the window's events, then `seconds` of the run loop: Cancel and a disc that leaves
    // its drive are seen here.
    virtual void importTurn(double seconds) = 0;
    // A failure that no other disc would mend (the Files folder, the room for the audio) ends the window.
    virtual void importCloseWindow() = 0;

    // --- The project ---
    // The book the disc's chapter goes into and its project; null once the project has gone.
    virtual std::shared_ptr<LYRAudioBook> importBook() const = 0;
    virtual LYRAudioBookProject* importDocument() const = 0;
    // The check of the project's folders (a LYRFileStructureResult; only the Files folder's codes stop
    // an import). Without a project, UnableToCreateFilesFolder.
    virtual int importFileStructure() = 0;
    // The window the import's reports sit on; null while there is none.
    virtual QWidget* importParentWindow() = 0;
    // The disc's chapter goes in after the book's last chapter.
    virtual void importInsertChapter(const std::shared_ptr<LYRAudioBookChapter>& chapter) = 0;
    // After the chapter went in (or failed to be made: null), the book is shown again with it selected.
    virtual void importShowChapter(const std::shared_ptr<LYRAudioBookChapter>& chapter) = 0;
    // Saves the project: the user asked for a save after each import.
    virtual void importAutosave() = 0;
    // The sound of a finished import; empty for none (and without a project).
    virtual QString importCompleteSoundPath() const = 0;
};
