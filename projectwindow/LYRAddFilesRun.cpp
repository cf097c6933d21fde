// The add run: progress sheet, advance copies and the import of each source into chapters.
#include "projectwindow/LYRAddFilesRun.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKLog.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/TAVOFileManager_Category.h"
#include "platform/core/FileCopy.h"
#include "platform/core/FileManager.h"
#include "platform/core/ReservedFileName.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAddFilesRunHost.h"
#include "projectwindow/LYRBookAdding.h"
#include "projectwindow/LYRBookFolders.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKSoundPlay.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

struct LYRAddFilesRun::AdvanceCopies {
    // Complete before the copier starts and never changed; only the entries are.
    std::shared_ptr<LYRAddFilesPrecacheMap> entries;
    // Set, under `endedLock`, when the run ends: the copier stops copying and lets go of its copies.
    std::atomic<bool> ended{false};
    // Set, under `endedLock`, by the copier as it returns.
    bool copierDone = false;
    std::mutex endedLock;
    std::condition_variable endedChanged;

    void end()
    {
        {
            std::lock_guard<std::mutex> locked(endedLock);
            ended = true;
        }
        endedChanged.notify_all();
    }
    // The copier's steps: one source read ahead of its import, the wait for the run's end, and the word
    // that the copier has let go of everything.
    void readAhead(const QString& path);
    void waitForRunEnd();
    void markCopierDone();
};

namespace {

// One turn of the sheet's modal session and a short slice of the run loop.
void pumpSheet()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

platform::Error readError(const QString& path, const QString& text)
{
    return platform::Error(QStringLiteral("NSCocoaErrorDomain"), 256,
                           {{platform::NSLocalizedDescriptionKey, text.isEmpty() ? path : text}});
}

// How copying a source into its temporary copy failed: reading it, or writing the copy; neither when
// it worked (or was stopped).
struct CopyFailure {
    std::optional<platform::Error> initError;
    std::optional<platform::Error> writeError;
};

CopyFailure copyIntoTemporaryFile(QFile& source, const QString& path, const QString& copyPath, const std::atomic<bool>& stop)
{
    CopyFailure failure;
    QFile target(copyPath);
    if (!target.open(QIODevice::WriteOnly)) {
        failure.writeError = readError(copyPath, target.errorString());
        return failure;
    }
    switch (platform::copyInChunks(source, &target, &stop)) {
    case platform::ChunkedCopyEnd::ReadFailed:
        failure.initError = readError(path, source.errorString());
        break;
    case platform::ChunkedCopyEnd::WriteFailed:
        failure.writeError = readError(copyPath, target.errorString());
        break;
    default:
        break;
    }
    if (!target.flush() && !failure.writeError)
        failure.writeError = readError(copyPath, target.errorString());
    return failure;
}

// Tells the import that waits for the entry what became of its source.
void settle(LYRAddFilesPrecacheEntry& entry, const CopyFailure& failure, bool precached)
{
    {
        std::lock_guard<std::mutex> locked(entry.lock);
        entry.initError = failure.initError;
        entry.writeError = failure.initError ? std::nullopt : failure.writeError;
        entry.precached = precached;
    }
    entry.settled.notify_all();
}

} // namespace

QList<LYRAudioBookChapterPtr> LYRAddFilesRun::run(const QStringList& files, const QVariantList& givenTimeRanges,
                                                  const QStringList& givenNames, const QVariantList& givenImages,
                                                  qint64 atChapter, const LYRAddedPaths::Refusals& refused)
{
    QList<LYRAudioBookChapterPtr> chapters;
    QKErrorScope errors(QStringLiteral("adding"));
    LYRAddedPaths::recordRefusals(refused);
    m_forceOpen = (QApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) ==
                  (Qt::ControlModifier | Qt::AltModifier);
    const QVariantList timeRanges = givenTimeRanges.size() == files.size() ? givenTimeRanges : QVariantList();
    const QStringList names = givenNames.size() == files.size() ? givenNames : QStringList();
    const QVariantList images = givenImages.size() == files.size() ? givenImages : QVariantList();

    m_addFilesDictionary.emplace();
    m_addFilesDictionary->numFiles = files.size();
    addFiles_Open();
    m_sheet->setStep(QString());
    const std::shared_ptr<LYRAudioBook> book = m_host.addFilesBook();
    const qint64 index = atChapter < 0 && book ? book->chapters().size() : std::max<qint64>(atChapter, 0);
    m_addFilesDictionary->filesToPrecache = precacheFiles(files);

    const QString package = importPackagePath();
    LYRImportSourceFile importer(*this);
    bool failed = !refused.isEmpty();
    for (qsizetype i = 0; i < files.size() && !m_canceled; ++i) {
        m_addFilesDictionary->currentFileIndex = int(i);
        m_addFilesDictionary->currentSubFileIndex = 0;
        m_addFilesDictionary->currentFileNumSubFiles = 1;
        addFiles_UpdateProgressPercentage(0);
        const QString& path = files.at(i);
        m_sheet->setStep(QCoreApplication::translate("LYRAudioBookController", "Adding") + QStringLiteral(" “%1”").arg(path));
        if (!m_forceOpen && !LYRBookAdding::fileTypeCanBeOpened(path)) {
            QKLog(QStringLiteral("Skipping %@ because its file type isn't supported."), path);
            continue;
        }
        const std::optional<QList<LYRImportResult>> entries =
            importer.openFile(path, timeRanges.isEmpty() ? QVariantMap() : timeRanges.at(i).toMap());
        if (!entries || entries->isEmpty()) {
            failed = true;
            if (m_canceled)
                break;
        }
        QList<LYRAudioBookChapterPtr> made;
        for (const LYRImportResult& entry : entries.value_or(QList<LYRImportResult>())) {
            if (LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFile(entry.file, package)) {
                chapter->setName(entry.file->name());
                if (!entry.image.isNull())
                    chapter->setImage(entry.image);
                made.append(chapter);
            }
        }
        if (entries && entries->size() == 1 && made.size() == 1) {
            const LYRImportResult& entry = entries->first();
            if (!names.isEmpty() && !entry.derivedFromChapterInSourceFile)
                made.first()->setName(names.at(i));
            if (!images.isEmpty() && images.at(i).typeId() == QMetaType::QByteArray &&
                !(!made.first()->image().isNull() && entry.derivedFromChapterInSourceFile)) {
                const QImage image = QImage::fromData(images.at(i).toByteArray());
                if (!image.isNull())
                    made.first()->setImage(image);
            }
        }
        chapters.append(made);
        pumpSheet();
    }

    const bool canceled = m_canceled;
    if (!canceled) {
        m_host.addFilesInsertChapters(chapters, index);
        if (LYRAudioBookProject* document = m_host.addFilesDocument(); document && !chapters.isEmpty())
            document->updateChangeCount(true);
        errors.close();
        if (const QString sound = m_host.addFilesFolders().actionCompleteSoundPath(); !sound.isEmpty())
            QKSoundPlay(sound);
    } else {
        errors.close();
        // A cancelled add leaves the package as it found it.
        for (const LYRAudioBookChapterPtr& chapter : std::as_const(chapters))
            for (const LYRAudioBookFilePtr& file : chapter->files())
                if (!file->absoluteFilePath().isEmpty())
                    QFile::remove(file->absoluteFilePath());
    }

    // What the add kept under hidden names for the files it put in the package goes now that the note
    // claims them, or took them away again.
    if (LYRAudioBookProject* document = m_host.addFilesDocument(); document && !importFilesFolderPath().isEmpty())
        document->copyNote().letGoOfAddingNames(importFilesFolderPath());
    if (LYRAddFilesProgressSheet::applicationIconProgress())
        LYRAddFilesProgressSheet::applicationIconProgress()(-1);
    // Deleting copies can take a while on a slow disk: the copier does it, and the window need not wait
    // for it now.
    m_copies->end();
    m_addFilesDictionary.reset();
    addFiles_Close();
    // Damage read past in a file that was still added is told as well.
    if (!canceled && (failed || QKErrorController::hasActualErrors()))
        QKErrorController::displayErrorsForParentWindow(m_host.addFilesParentWindow());
    if (canceled)
        return {};
    return chapters;
}

// --- The advance copier ----------------------------------------------------------------------------------

std::shared_ptr<LYRAddFilesPrecacheMap> LYRAddFilesRun::precacheFiles(const QStringList& files)
{
    auto entries = std::make_shared<LYRAddFilesPrecacheMap>();
    for (const QString& path : files) {
        auto entry = std::make_shared<LYRAddFilesPrecacheEntry>();
        if (!TAVOFileManager_Category::volumeOfItemAtPathIsLocal(path))
            entry->temporaryFilePathObject = std::make_shared<QKTemporaryFilePath>(QFileInfo(path).fileName());
        entries->insert(path, entry);
    }
    m_copies = std::make_shared<AdvanceCopies>();
    m_copies->entries = entries;
    // The copier shares nothing with the run but the copies.
    m_copier = std::thread(&LYRAddFilesRun::precacheFiles_Worker, m_copies, files);
    return entries;
}

void LYRAddFilesRun::precacheFiles_Worker(const std::shared_ptr<AdvanceCopies>& copies, const QStringList& files)
{
    for (const QString& path : std::as_const(files)) {
        if (copies->ended)
            break;
        copies->readAhead(path);
    }
    // The copies serve the run until it ends; then they go here, off the main thread.
    copies->waitForRunEnd();
    addFiles_ReleasePrecachedFiles(*copies->entries);
    copies->markCopierDone();
}

void LYRAddFilesRun::AdvanceCopies::readAhead(const QString& path)
{
    const LYRAddFilesPrecacheEntryPtr entry = entries->value(path);
    if (!entry)
        return;
    // Held for the whole copy: the release may drop the entry's own reference meanwhile.
    std::shared_ptr<QKTemporaryFilePath> copy;
    {
        std::lock_guard<std::mutex> locked(entry->lock);
        copy = entry->temporaryFilePathObject;
    }
    // Only a regular file is read: opening a FIFO or a device could wait for ever, and the run,
    // the next run and the window's close would wait on this copier.
    QFile source;
    platform::Error openError;
    const bool opened = platform::FileManager::openRegularFileForReading(source, path, &openError);
    if (!copy) {
        if (opened)
            platform::copyInChunks(source, nullptr, &ended);
        settle(*entry, {}, true);
        return;
    }
    const CopyFailure failure = opened ? copyIntoTemporaryFile(source, path, copy->filePath(), ended)
                                       : CopyFailure{readError(path, openError.localizedDescription()), std::nullopt};
    settle(*entry, failure, !failure.initError && !failure.writeError && !ended);
}

void LYRAddFilesRun::AdvanceCopies::waitForRunEnd()
{
    std::unique_lock<std::mutex> locked(endedLock);
    endedChanged.wait(locked, [this] { return ended.load(); });
}

void LYRAddFilesRun::AdvanceCopies::markCopierDone()
{
    {
        std::lock_guard<std::mutex> locked(endedLock);
        copierDone = true;
    }
    endedChanged.notify_all();
}

void LYRAddFilesRun::addFiles_ReleasePrecachedFiles(const LYRAddFilesPrecacheMap& filesToPrecache)
{
    for (const LYRAddFilesPrecacheEntryPtr& entry : filesToPrecache) {
        std::lock_guard<std::mutex> locked(entry->lock);
        entry->temporaryFilePathObject.reset();
    }
}

LYRAddFilesRun::~LYRAddFilesRun()
{
    if (!m_copier.joinable())
        return;
    // The run has ended: the copier stops at its next block and only lets go of its copies.
    m_copies->end();
    bool done = false;
    {
        std::unique_lock<std::mutex> locked(m_copies->endedLock);
        done = m_copies->endedChanged.wait_for(locked, std::chrono::seconds(3), [this] { return m_copies->copierDone; });
    }
    if (done) {
        m_copier.join();
    } else {
        QKLog(QStringLiteral("The advance copies of the last add are still being read; they are left to finish alone."));
        m_copier.detach();
    }
}

// --- What the import asks of the run ---------------------------------------------------------------------

QString LYRAddFilesRun::importPackagePath() const
{
    return m_host.addFilesDocument() ? m_host.addFilesDocument()->fileURL() : QString();
}

QString LYRAddFilesRun::importHiddenNamePrefix() const
{
    return m_host.addFilesDocument() ? m_host.addFilesDocument()->copyNote().addingPrefix() : platform::ReservedFileName::kDefaultHiddenPrefix;
}

QString LYRAddFilesRun::importFilesFolderPath() const
{
    return m_host.addFilesFolders().importedFilesFolder();
}

QSet<QString> LYRAddFilesRun::importListedFiles() const
{
    const LYRAudioBookProject* document = m_host.addFilesDocument();
    return document ? document->listedAudioFiles() : QSet<QString>();
}

int LYRAddFilesRun::importConstructNecessaryFileStructure()
{
    return m_host.addFilesFolders().constructNecessaryFileStructure();
}

LYRAddFilesPrecacheEntryPtr LYRAddFilesRun::importPrecacheEntry(const QString& path) const
{
    return m_addFilesDictionary && m_addFilesDictionary->filesToPrecache ? m_addFilesDictionary->filesToPrecache->value(path)
                                                                         : nullptr;
}

void LYRAddFilesRun::importBeginPiece(int index, int count)
{
    if (m_addFilesDictionary) {
        m_addFilesDictionary->currentSubFileIndex = index;
        m_addFilesDictionary->currentFileNumSubFiles = std::max(count, 1);
    }
    addFiles_UpdateProgressPercentage(0);
    pumpSheet();
}

bool LYRAddFilesRun::importShouldContinue(float fraction)
{
    if (importUserCanceled())
        return false;
    if (!m_nextPump.isValid() || m_nextPump.hasExpired(330)) {
        addFiles_UpdateProgressPercentage(fraction);
        pumpSheet();
        m_nextPump.start();
    }
    return !importUserCanceled();
}

bool LYRAddFilesRun::importFileTypeCanBeOpened(const QString& path) const
{
    return LYRBookAdding::fileTypeCanBeOpened(path);
}

QStringList LYRAddFilesRun::importRecursiveFilePaths(const QStringList& paths) const
{
    return LYRBookAdding::recursiveFilePathsForFilePaths(paths);
}

// --- The sheet ---------------------------------------------------------------------------------------------

bool LYRAddFilesRun::showsProgress() const
{
    return m_sheet != nullptr;
}

float LYRAddFilesRun::progressValue() const
{
    return m_sheet ? float(m_sheet->progress()) : 0.0f;
}

void LYRAddFilesRun::addFiles_UpdateProgressPercentage(float percent)
{
    if (!m_addFilesDictionary || m_addFilesDictionary->numFiles <= 0 || !m_sheet)
        return;
    const AddFilesDictionary& d = *m_addFilesDictionary;
    const double n = std::max(d.currentFileNumSubFiles, 1);
    const float fraction = float((d.currentFileIndex + d.currentSubFileIndex / n + percent / n) / double(d.numFiles));
    m_sheet->setProgress(fraction);
    // The icon is redrawn only when the progress moved by a hundredth or went back.
    static double lastDrawn = -1.0;
    if (fraction < lastDrawn || fraction >= lastDrawn + 0.01) {
        lastDrawn = fraction;
        if (LYRAddFilesProgressSheet::applicationIconProgress())
            LYRAddFilesProgressSheet::applicationIconProgress()(fraction);
    }
}

void LYRAddFilesRun::addFiles_Open()
{
    m_sheet = new LYRAddFilesProgressSheet(m_host.addFilesParentWindow());
    m_sheet->setProgress(0);
    // The sheet goes before its run does.
    QObject::connect(m_sheet.data(), &LYRAddFilesProgressSheet::canceled, m_sheet.data(), [this] {
        cancel();
        QKLog(QStringLiteral("CANCELED"));
    });
    m_host.addFilesSheetOpened(m_sheet.data());
}

void LYRAddFilesRun::addFiles_Close()
{
    m_host.addFilesSheetClosed();
    delete m_sheet.data();
    m_sheet = nullptr;
}
