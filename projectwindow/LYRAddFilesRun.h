#pragma once
// One add run of the project window: the progress sheet, the counters it shows, the advance copier and
// the import of each source into chapters. Runs on the main thread; only the copier works beside it.
// The window keeps the last run until the next one starts or the window goes, so that the copier can
// let go of its copies off the main thread after its run has ended.
#include "projectwindow/LYRImportSourceFile.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QVariantList>

#include <memory>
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
    // the user cancelled. Once per run object.
    QList<std::shared_ptr<LYRAudioBookChapter>> run(const QStringList& files, const QVariantList& timeRanges,
                                                    const QStringList& names, const QVariantList& images,
                                                    qint64 atChapter);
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
    QString importFilesFolderPath() const override;
    int importConstructNecessaryFileStructure() override;
    LYRAddFilesPrecacheEntryPtr importPrecacheEntry(const QString& path) const override;
    void importBeginPiece(int index, int count) override;
    bool importShouldContinue(float fraction) override;
    bool importFileTypeCanBeOpened(const QString& path) const override;
    QStringList importRecursiveFilePaths(const QStringList& paths) const override;

private:
    // What the run shares with its copier thread.
    struct AdvanceCopies;
    // Makes the advance copies' entries and starts the copier on them.
    void startCopier(const QStringList& files);
    // (f + s / n + p / n) / N of the counters and the piece's fraction `p`.
    void updateProgressPercentage(float percent);
    void openSheet();
    void closeSheet();

    LYRAddFilesRunHost& m_host;
    qint64 m_numFiles = 0;
    int m_currentFileIndex = 0;
    int m_currentSubFileIndex = 0;
    int m_currentFileNumSubFiles = 1;
    bool m_canceled = false;
    bool m_forceOpen = false;
    // The run is between its first and its last step.
    bool m_active = false;
    QPointer<LYRAddFilesProgressSheet> m_sheet;
    QElapsedTimer m_nextPump;
    std::shared_ptr<AdvanceCopies> m_copies;
    std::thread m_copier;
};
