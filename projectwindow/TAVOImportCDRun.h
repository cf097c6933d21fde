#pragma once
// The import of one audio CD into one new chapter of the project: the Files folder, measuring the tracks,
// the disc's own folder in it, encoding and the chapter. Runs on the main thread inside the import window's
// modal session, which it turns from its progress callbacks through its host, so that Cancel and a disc
// leaving its drive are seen while it encodes. The window starts one run a disc and keeps what it shows
// of it; the run reaches the windows only through the host.
#include "audiobook/LYRCompositionDelegate.h"
#include "foundation/QKErrorScope.h"

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class TAVOImportCDRunHost;
struct TAVOImportCDDisc;

class TAVOImportCDRun : public LYRCompositionDelegate {
public:
    // The disc is the window's chosen one, whose measuring fields the run writes.
    TAVOImportCDRun(TAVOImportCDRunHost& host, std::shared_ptr<TAVOImportCDDisc> disc);
    // Gives the application its own icon back.
    ~TAVOImportCDRun() override;
    TAVOImportCDRun(const TAVOImportCDRun&) = delete;
    TAVOImportCDRun& operator=(const TAVOImportCDRun&) = delete;

    // Imports the disc: true once its chapter is in the book. Otherwise the user was told why, or
    // cancelled, and nothing of the disc is left in the package. Once per run object.
    bool run();
    // A disc left the drive at `path`: when it is this run's disc, the run stops at its next look.
    void volumeLeft(const QString& path);
    // Whether the run should stop now: the user cancelled, or its disc left the drive.
    bool stops() const;

    // Every progress callback of the file being written.
    bool compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status, float percent) override;

private:
    // The steps, in the order run() takes them; each answers false once the import cannot go on, having
    // told the user why (failed) or cleaned up after a cancel (canceled).
    void begin();
    bool filesFolderIsReady();
    bool tracksAreMeasured();
    bool spaceIsEnough();
    bool discFolderIsMade();
    bool tracksAreEncoded();
    bool eachTrackIsEncoded();
    bool discIsEncodedWhole();
    bool finish();
    bool failed(const QString& name, const QString& details, bool closeWindow);
    bool canceled();
    void addChapter();
    void storeImportSettings();
    // Reports the errors collected on the host's window.
    void displayErrors();

    TAVOImportCDRunHost& m_host;
    std::shared_ptr<TAVOImportCDDisc> m_disc;
    QElapsedTimer m_started;
    // Open from the start of the import until it ends, however it ends.
    std::optional<QKErrorScope> m_errors;
    // The disc left its drive during the import.
    bool m_discLeft = false;
    QString m_filesFolder;
    // The disc's own folder in the Files folder, once made; a failed or cancelled import removes it.
    QString m_discFolder;
    QStringList m_relativePaths;
};
