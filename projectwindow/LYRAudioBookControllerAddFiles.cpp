// The add run of the project window: progress sheet, advance copies, file-type test, folder expansion,
// the outline's drop entry and the selection of the new chapters.
#include "projectwindow/LYRAudioBookController.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "controls/TAVONSViewAdditions.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKKitText.h"
#include "foundation/QKLog.h"
#include "shell/QKSoundPlay.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "platform/core/FileManager.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "shell/LYRAudioBookProject.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// One turn of the sheet's modal session and a short slice of the run loop.
void pumpSheet()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

bool finderLess(const QString& a, const QString& b)
{
    return QKFinderCompareStrings(a, b) < 0;
}

bool isHiddenName(const QString& path)
{
    return QFileInfo(path).fileName().startsWith(QLatin1Char('.'));
}

platform::Error readError(const QString& path, const QString& text)
{
    return platform::Error(QStringLiteral("NSCocoaErrorDomain"), 256,
                           {{platform::NSLocalizedDescriptionKey, text.isEmpty() ? path : text}});
}

} // namespace

// What the import of one file asks of the running add.
class LYRAddFilesRun : public LYRImportSourceFileHost {
public:
    explicit LYRAddFilesRun(LYRAudioBookController& c) : m_c(c) {}
    bool importUserCanceled() const override { return m_c.m_addFilesDictionary && m_c.m_addFilesDictionary->canceled; }
    QString importPackagePath() const override { return m_c.m_document ? m_c.m_document->fileURL() : QString(); }
    QString importFilesFolderPath() const override { return m_c.importedFilesFolder(); }
    int importConstructNecessaryFileStructure() override { return m_c.constructNecessaryFileStructure(); }
    LYRAddFilesPrecacheEntryPtr importPrecacheEntry(const QString& path) const override
    {
        const auto& run = m_c.m_addFilesDictionary;
        return run && run->filesToPrecache ? run->filesToPrecache->value(path) : nullptr;
    }
    void importBeginPiece(int index, int count) override
    {
        if (const auto& run = m_c.m_addFilesDictionary) {
            run->currentSubFileIndex = index;
            run->currentFileNumSubFiles = std::max(count, 1);
        }
        m_c.addFiles_UpdateProgressPercentage(0);
        pumpSheet();
    }
    bool importShouldContinue(float fraction) override
    {
        if (importUserCanceled())
            return false;
        if (!m_nextPump.isValid() || m_nextPump.hasExpired(330)) {
            m_c.addFiles_UpdateProgressPercentage(fraction);
            pumpSheet();
            m_nextPump.start();
        }
        return !importUserCanceled();
    }
    bool importFileTypeCanBeOpened(const QString& path) const override { return m_c.fileTypeCanBeOpened(path); }
    QStringList importRecursiveFilePaths(const QStringList& paths) const override
    {
        return LYRAudioBookController::recursiveFilePathsForFilePaths(paths);
    }

private:
    LYRAudioBookController& m_c;
    QElapsedTimer m_nextPump;
};

QList<LYRAudioBookChapterPtr> LYRAudioBookController::addFiles(const QStringList& files)
{
    return addFiles(files, {}, {}, {}, -1);
}

QList<LYRAudioBookChapterPtr> LYRAudioBookController::addFiles(const QStringList& files, const QVariantList& givenTimeRanges,
                                                               const QStringList& givenNames, const QVariantList& givenImages,
                                                               qint64 atChapter)
{
    // One run at a time: nothing the window offers can start another meanwhile.
    if (isRunning())
        return {};
    const RunScope scope(*this, RunKind::AddFiles);
    QList<LYRAudioBookChapterPtr> chapters;
    const QKErrorItemPtr invisible = QKErrorController::beginInvisibleErrorScope();
    QKErrorController::beginErrorScope(QStringLiteral("adding"));
    forceOpen = (QApplication::queryKeyboardModifiers() & (Qt::ControlModifier | Qt::AltModifier)) ==
        (Qt::ControlModifier | Qt::AltModifier);
    const QVariantList timeRanges = givenTimeRanges.size() == files.size() ? givenTimeRanges : QVariantList();
    const QStringList names = givenNames.size() == files.size() ? givenNames : QStringList();
    const QVariantList images = givenImages.size() == files.size() ? givenImages : QVariantList();
    joinPrecacheWorker();

    auto run = std::make_shared<AddFilesState>();
    run->numFiles = files.size();
    {
        std::lock_guard<std::recursive_mutex> locked(m_addFilesLock);
        m_addFilesDictionary = run;
    }
    addFiles_Open();
    m_addFilesSheet->setStep(QString());
    const qint64 index = atChapter < 0 && m_audioBook ? m_audioBook->chapters().size() : std::max<qint64>(atChapter, 0);
    precacheFiles(files, run);

    const QString package = m_document ? m_document->fileURL() : QString();
    LYRAddFilesRun host(*this);
    LYRImportSourceFile importer(host);
    bool failed = false;
    for (qsizetype i = 0; i < files.size() && !run->canceled; ++i) {
        run->currentFileIndex = int(i);
        run->currentSubFileIndex = 0;
        run->currentFileNumSubFiles = 1;
        addFiles_UpdateProgressPercentage(0);
        const QString& path = files.at(i);
        m_addFilesSheet->setStep(QCoreApplication::translate("LYRAudioBookController", "Adding") +
                                 QStringLiteral(" \"%1\"").arg(path));
        if (!forceOpen && !fileTypeCanBeOpened(path)) {
            QKLog(QStringLiteral("Skipping %@ because its file type isn't supported."), path);
            continue;
        }
        const std::optional<QList<LYRImportResult>> entries =
            importer.openFile(path, timeRanges.isEmpty() ? QVariantMap() : timeRanges.at(i).toMap());
        if (!entries || entries->isEmpty()) {
            failed = true;
            if (run->canceled)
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

    const bool canceled = run->canceled;
    if (!canceled) {
        insertChapters(chapters, index);
        if (!chapters.isEmpty() && m_document)
            m_document->updateChangeCount(true);
        QKErrorController::endErrorScope(invisible);
        if (const QString sound = actionCompleteSoundPath(); !sound.isEmpty())
            QKSoundPlay(sound);
    } else {
        QKErrorController::endErrorScope(invisible);
        // A cancelled add leaves the package as it found it.
        for (const LYRAudioBookChapterPtr& chapter : std::as_const(chapters))
            for (const LYRAudioBookFilePtr& file : chapter->files())
                if (!file->absoluteFilePath().isEmpty())
                    QFile::remove(file->absoluteFilePath());
    }

    if (LYRAddFilesProgressSheet::applicationIconProgress())
        LYRAddFilesProgressSheet::applicationIconProgress()(-1);
    {
        std::lock_guard<std::recursive_mutex> locked(m_addFilesLock);
        // Deleting copies can take a while on a slow disk: the worker does it, and the window need not
        // wait for it now.
        run->end();
        m_addFilesDictionary.reset();
    }
    addFiles_Close();
    // Damage read past in a file that was still added is told as well.
    if (!canceled && (failed || QKErrorController::hasActualErrors()))
        QKErrorController::displayErrorsForParentWindow(addFilesParentWindow ? addFilesParentWindow : window());
    if (canceled)
        return {};
    return chapters;
}

std::shared_ptr<LYRAddFilesPrecacheMap> LYRAudioBookController::precacheFiles(const QStringList& files,
                                                                              const std::shared_ptr<AddFilesState>& run)
{
    auto entries = std::make_shared<LYRAddFilesPrecacheMap>();
    for (const QString& path : files) {
        auto entry = std::make_shared<LYRAddFilesPrecacheEntry>();
        if (!TAVOFileManager_Category::volumeOfItemAtPathIsLocal(path))
            entry->temporaryFilePathObject = std::make_shared<QKTemporaryFilePath>(QFileInfo(path).fileName());
        entries->insert(path, entry);
    }
    run->filesToPrecache = entries;
    // The worker shares nothing with the controller but the run; the controller joins it.
    m_precacheRun = run;
    m_precacheWorker = std::thread([run, files]() { precacheFiles_Worker(run, files); });
    return entries;
}

void LYRAudioBookController::precacheFiles_Worker(std::shared_ptr<AddFilesState> run, QStringList files)
{
    // The map is complete before the worker starts and never changes; only the entries do.
    const std::shared_ptr<LYRAddFilesPrecacheMap> entries = run->filesToPrecache;
    for (const QString& path : std::as_const(files)) {
        if (run->ended)
            break;
        const LYRAddFilesPrecacheEntryPtr entry = entries ? entries->value(path) : nullptr;
        if (!entry)
            continue;
        std::shared_ptr<QKTemporaryFilePath> copy;
        {
            std::lock_guard<std::mutex> locked(entry->lock);
            copy = entry->temporaryFilePathObject;
        }
        // Only a regular file is read: opening a FIFO or a device could wait for ever, and the run,
        // the next run and the window's close would wait on this worker.
        QFile source;
        platform::Error openError;
        const bool opened = platform::FileManager::openRegularFileForReading(source, path, &openError);
        if (copy) {
            std::optional<platform::Error> initError;
            std::optional<platform::Error> writeError;
            if (!opened) {
                initError = readError(path, openError.localizedDescription());
            } else {
                QFile target(copy->filePath());
                if (!target.open(QIODevice::WriteOnly)) {
                    writeError = readError(copy->filePath(), target.errorString());
                } else {
                    char buffer[1 << 16];
                    qint64 n = 0;
                    while (!writeError && !run->ended && (n = source.read(buffer, sizeof buffer)) > 0)
                        if (target.write(buffer, n) != n)
                            writeError = readError(copy->filePath(), target.errorString());
                    if (n < 0)
                        initError = readError(path, source.errorString());
                    if (!target.flush() && !writeError)
                        writeError = readError(copy->filePath(), target.errorString());
                }
            }
            {
                std::lock_guard<std::mutex> locked(entry->lock);
                entry->initError = initError;
                entry->writeError = initError ? std::nullopt : writeError;
                entry->precached = !initError && !writeError && !run->ended;
            }
            entry->settled.notify_all();
        } else {
            if (opened) {
                char buffer[1 << 16];
                while (!run->ended && source.read(buffer, sizeof buffer) > 0) {
                }
            }
            {
                std::lock_guard<std::mutex> locked(entry->lock);
                entry->precached = true;
            }
            entry->settled.notify_all();
        }
    }
    // The copies serve the run until it ends; then they go here, off the main thread.
    {
        std::unique_lock<std::mutex> locked(run->endedLock);
        run->endedChanged.wait(locked, [&run] { return run->ended.load(); });
    }
    addFiles_ReleasePrecachedFiles(run);
    {
        std::lock_guard<std::mutex> locked(run->endedLock);
        run->workerDone = true;
    }
    run->endedChanged.notify_all();
}

void LYRAudioBookController::AddFilesState::end()
{
    {
        std::lock_guard<std::mutex> locked(endedLock);
        ended = true;
    }
    endedChanged.notify_all();
}

void LYRAudioBookController::joinPrecacheWorker()
{
    const std::shared_ptr<AddFilesState> run = std::move(m_precacheRun);
    if (!m_precacheWorker.joinable())
        return;
    // Its run has ended: the worker stops at its next block and only lets go of its copies.
    bool done = !run;
    if (run) {
        run->end();
        std::unique_lock<std::mutex> locked(run->endedLock);
        done = run->endedChanged.wait_for(locked, std::chrono::seconds(3), [&run] { return run->workerDone; });
    }
    if (done) {
        m_precacheWorker.join();
    } else {
        QKLog(QStringLiteral("The advance copies of the last add are still being read; they are left to finish alone."));
        m_precacheWorker.detach();
    }
}

void LYRAudioBookController::addFiles_ReleasePrecachedFiles(std::shared_ptr<AddFilesState> run)
{
    if (!run->filesToPrecache)
        return;
    for (const LYRAddFilesPrecacheEntryPtr& entry : std::as_const(*run->filesToPrecache)) {
        std::lock_guard<std::mutex> locked(entry->lock);
        entry->temporaryFilePathObject.reset();
    }
}

bool LYRAudioBookController::fileTypeCanBeOpened(const QString& givenPath) const
{
    if (givenPath.endsWith(QLatin1String(".zab"), Qt::CaseInsensitive))
        return true;
    // Symbolic links stand for aliases: the target's type decides.
    QFileInfo info(givenPath);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        if (target.isEmpty())
            return true;
        info = QFileInfo(target);
    }
    if (!info.exists())
        return true;
    if (info.isDir())
        return true;
    // A FIFO, socket or device holds no file to add, whatever its name says.
    if (!info.isFile())
        return false;
    return isOpenableFile(info.filePath());
}

bool LYRAudioBookController::containsFileTypesThatCanBeOpened(const QStringList& paths) const
{
    return std::any_of(paths.cbegin(), paths.cend(), [this](const QString& p) { return fileTypeCanBeOpened(p); });
}

QStringList LYRAudioBookController::recursiveFilePathsForFilePaths(const QStringList& paths)
{
    QStringList sorted = paths;
    std::sort(sorted.begin(), sorted.end(), finderLess);
    QStringList out;
    for (const QString& path : std::as_const(sorted)) {
        if (isHiddenName(path))
            continue;
        if (QFileInfo(path).isDir())
            out += recursiveFilePathsForFilePath(path);
        else
            out.append(path);
    }
    return out;
}

QStringList LYRAudioBookController::recursiveFilePathsForFilePath(const QString& folder)
{
    QStringList entries = TAVOFileManager_Category::contentsOfDirectoryAtPath(folder, true);
    std::sort(entries.begin(), entries.end(), finderLess);
    QStringList out;
    for (const QString& path : std::as_const(entries)) {
        if (isHiddenName(path))
            continue;
        // A link to a folder is not followed: it could lead back up and never end.
        const QFileInfo info(path);
        if (info.isDir() && !info.isSymLink())
            out += recursiveFilePathsForFilePath(path);
        else if (!info.isDir())
            out.append(path);
    }
    return out;
}

void LYRAudioBookController::openDraggedFiles(const QStringList& paths, qint64 index)
{
    QElapsedTimer timer;
    timer.start();
    if (paths.isEmpty() || isRunning())
        return;
    // A whole audio CD is imported as the disc it is, as Add Files does with it.
    if (pathsAreWholeAudioCD(paths)) {
        QTimer::singleShot(1, this, [this] { window_ImportCD(); });
        return;
    }
    QKErrorController::removeAllErrors();
    const QStringList expanded = recursiveFilePathsForFilePaths(paths);
    const QList<LYRAudioBookChapterPtr> chapters = addFiles(expanded, {}, {}, {}, index);
    if (!chapters.isEmpty())
        selectChapters(chapters);
    QKLog(QStringLiteral("Time to add files:  %.2fs"), double(timer.elapsed()) / 1000.0);
}

void LYRAudioBookController::selectChapters(const QList<LYRAudioBookChapterPtr>& chapters)
{
    if (selectChaptersHook)
        selectChaptersHook(chapters);
    TAVOOutlineView* outline = m_ui ? m_ui->window_AudioBook_Outline : nullptr;
    if (!outline || !m_outlineModel) {
        windowPopulateForSelection();
        return;
    }
    outline->clearSelection();
    if (chapters.isEmpty())
        return;
    // Only the rows the outline shows; the first of them is scrolled to two rows below the top.
    QList<int> rows;
    for (const LYRAudioBookChapterPtr& chapter : chapters)
        if (const int row = outline->rowForItem(m_outlineModel->indexOfChapter(chapter.get())); row >= 0)
            rows.append(row);
    outline->selectRows(rows);
    window_PopulateForSelection();
    if (rows.isEmpty())
        return;
    const QRect first = outline->visualRect(outline->itemAtRow(*std::min_element(rows.cbegin(), rows.cend())));
    const int top = outline->verticalScrollBar()->value() + first.top() - 2 * first.height();
    const int target = std::clamp(top, outline->verticalScrollBar()->minimum(), outline->verticalScrollBar()->maximum());
    QKNSClipViewAdditions::smoothScrollToPoint(outline, QPoint(outline->horizontalScrollBar()->value(), target));
}

void LYRAudioBookController::addFiles_Cancel()
{
    if (m_addFilesDictionary)
        m_addFilesDictionary->canceled = true;
    QKLog(QStringLiteral("CANCELED"));
}

float LYRAudioBookController::addFilesProgressValue() const
{
    return m_addFilesSheet ? float(m_addFilesSheet->progress()) : 0.0f;
}

void LYRAudioBookController::addFiles_UpdateProgressPercentage(float percent)
{
    const auto& run = m_addFilesDictionary;
    if (!run || run->numFiles <= 0 || !m_addFilesSheet)
        return;
    const double n = std::max(run->currentFileNumSubFiles, 1);
    const float fraction = float((run->currentFileIndex + run->currentSubFileIndex / n + percent / n) / double(run->numFiles));
    m_addFilesSheet->setProgress(fraction);
    // The icon is redrawn only when the progress moved by a hundredth or went back.
    static double lastDrawn = -1.0;
    if (fraction < lastDrawn || fraction >= lastDrawn + 0.01) {
        lastDrawn = fraction;
        if (LYRAddFilesProgressSheet::applicationIconProgress())
            LYRAddFilesProgressSheet::applicationIconProgress()(fraction);
    }
}

void LYRAudioBookController::addFiles_Open()
{
    QWidget* parent = addFilesParentWindow ? addFilesParentWindow : window();
    m_addFilesSheet = new LYRAddFilesProgressSheet(parent);
    m_addFilesSheet->setProgress(0);
    connect(m_addFilesSheet, &LYRAddFilesProgressSheet::canceled, this, &LYRAudioBookController::addFiles_Cancel);
    beginRunInputBlock(m_addFilesSheet);
}

void LYRAudioBookController::addFiles_Close()
{
    endRunInputBlock();
    delete m_addFilesSheet;
    m_addFilesSheet = nullptr;
}
