#pragma once
// One add run of the project window: the progress sheet, the counters it shows, the advance copier and
// the import of each source into chapters. Runs on the main thread; only the copier works beside it.
// The window keeps the last run until the next one starts or the window goes, so that the copier can
// let go of its copies off the main thread after its run has ended.
#include "projectwindow/LYRAddedPaths.h"
#include "projectwindow/LYRImportSourceFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>
#include <optional>
#include <thread>

class LYRAddFilesProgressSheet;
class LYRAudioBookChapter;
class LYRAddFilesRunHost;

class LYRAddFilesRun : public LYRImportSourceFileHost {
public:
    // The run reaches its window only through its host.
    explicit LYRAddFilesRun(LYRAddFilesRunHost& host) : m_host(host) {}
    // Joins the copier, which ends soon after its run does; one that does not end in time (a read stuck
    // in the kernel) is left to finish alone, as it shares nothing but the copies.
    ~LYRAddFilesRun() override;
    LYRAddFilesRun(const LYRAddFilesRun&) = delete;
    LYRAddFilesRun& operator=(const LYRAddFilesRun&) = delete;

    // The chapters made of the sources and put into the book at `atChapter` (-1: the end); nothing when
    // the user cancelled. `refused` is told with the run's errors. Once per run object.
    QList<std::shared_ptr<LYRAudioBookChapter>> run(const QStringList& files, const QVariantList& timeRanges,
                                                    const QStringList& names, const QVariantList& images,
                                                    qint64 atChapter, const LYRAddedPaths::Refusals& refused = {});
    // The user stopped the run.
    void cancel() { m_canceled = true; }
    // The Command and Option keys were held as the run began: the file-type test is skipped.
    bool forceOpen() const { return m_forceOpen; }
    bool showsProgress() const;
    // The sheet's bar, 0 without a sheet.
    float progressValue() const;

    // --- What the import of one source asks of the run ---
    bool importUserCanceled() const override { return m_canceled; }
    QString importPackagePath() const override;
    QString importHiddenNamePrefix() const override;
    QString importFilesFolderPath() const override;
    QSet<QString> importListedFiles() const override;
    int importConstructNecessaryFileStructure() override;
    LYRAddFilesPrecacheEntryPtr importPrecacheEntry(const QString& path) const override;
    void importBeginPiece(int index, int count) override;
    bool importShouldContinue(float fraction) override;
    bool importFileTypeCanBeOpened(const QString& path) const override;
    QStringList importRecursiveFilePaths(const QStringList& paths) const override;

private:
    // What the run shares with its copier thread.
    struct AdvanceCopies;
    // The run's record from its first step to its last (empty before and after): the count of sources,
    // the source and the piece of it being imported, and the advance copies of the sources by path.
    struct AddFilesDictionary {
        qint64 numFiles = 0;
        int currentFileIndex = 0;
        int currentSubFileIndex = 0;
        int currentFileNumSubFiles = 1;
        std::shared_ptr<LYRAddFilesPrecacheMap> filesToPrecache;
    };
    // Makes the advance copies' entries of the sources and starts the copier on them.
    std::shared_ptr<LYRAddFilesPrecacheMap> precacheFiles(const QStringList& files);
    // The copier, on a thread of its own: reads each source once ahead of its import (a source on a
    // volume that is not local into its temporary copy), in the order of the sources, until the run
    // ends; then lets go of the copies.
    static void precacheFiles_Worker(const std::shared_ptr<AdvanceCopies>& copies, const QStringList& files);
    // Deletes the temporary copies (as the last reference to each goes).
    static void addFiles_ReleasePrecachedFiles(const LYRAddFilesPrecacheMap& filesToPrecache);
    // (f + s / n + p / n) / N of the counters and the piece's fraction `p`.
    void addFiles_UpdateProgressPercentage(float percent);
    // The progress sheet over the host's window, with nothing else taking input while it is up.
    void addFiles_Open();
    void addFiles_Close();

    LYRAddFilesRunHost& m_host;
    std::optional<AddFilesDictionary> m_addFilesDictionary;
    bool m_canceled = false;
    bool m_forceOpen = false;
    QPointer<LYRAddFilesProgressSheet> m_sheet;
    QElapsedTimer m_nextPump;
    std::shared_ptr<AdvanceCopies> m_copies;
    std::thread m_copier;
};
