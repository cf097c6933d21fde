// The import of one disc into one chapter: measuring the tracks, the disc's folder, encoding, the
// chapter, and the progress pane.
#include "projectwindow/TAVOImportCDController.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRComposition.h"
#include "audiobook/LYRStringByRemovingLeadingTrackNumber.h"
#include "foundation/QKClock.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKErrorScope.h"
#include "foundation/QKKitText.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "shell/QKSoundPlay.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AudioSettings.h"
#include "platform/system/SystemLog.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "projectwindow/LYRImportSourceFile.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/TAVOController.h"
#include "ui_AudioBookController.h"
#include "ui_ImportCD.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QStorageInfo>

#include <cmath>
#include <optional>

namespace {

QString localized(const char* text)
{
    return QCoreApplication::translate("TAVOImportCDController", text);
}

QString detail(const char* label, const QString& value)
{
    return QStringLiteral("%1:  %2").arg(localized(label), value);
}

// Process-wide, surviving from one import to the next.
double g_nextProgressRefresh = 0;      // seconds since the reference date
double g_lastIconFraction = 0;

QString fileNameSafe(QString name)
{
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

bool isScratchedDiscError(const platform::Error& error)
{
    for (qint64 code : {qint64(5), qint64(-12780)}) {
        if (error.code() == code || !QKNSErrorAdditions::underlyingErrorsWithCode(error, code).isEmpty())
            return true;
    }
    return false;
}

// "\n\n" and the hint for a disc that reads badly, or the error's own texts; nothing without an error.
QString errorTail(const platform::Error& error)
{
    if (error.isNull())
        return {};
    if (isScratchedDiscError(error)) {
        const QString music = TAVOController::musicApplicationName().isEmpty() ? QStringLiteral("Music")
                                                                                : TAVOController::musicApplicationName();
        return QStringLiteral("\n\n") +
            localized("This error is usually related to a disc that is dirty, scratched or partially unreadable. If cleaning "
               "the disc doesn't help you might try importing into %1 (you may need to enable error-correction) and "
               "adding to Lyrwell from %2.")
                .arg(music, music);
    }
    return QStringLiteral("\n\n") + QKNSErrorAdditions::localizedDescriptionAndFailureReason(error);
}

} // namespace

// --- progress pane -------------------------------------------------------------------------------------------

void TAVOImportCDController::importProgress_Enter()
{
    enterFixedPane(importProgress_View(), m_importProgress_View_MinSize, m_importProgress_View_MaxSize);
}

void TAVOImportCDController::importProgress_UpdateProgress(double fraction)
{
    m_progressPercentage = fraction;
    m_ui->importProgress_Progress_Indicator->setValue(int(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000)));
    const QString name = m_importCD ? m_importCD->name : QString();
    m_ui->importProgress_Title_Field->setText(QStringLiteral("%1 \"%2\"").arg(localized("Importing from"), name));
    QString step;
    if (m_importCD && m_ui->selectCD_ImportAs_Matrix->checkedId() == 0)
        step = QStringLiteral("%1 \"%2\"").arg(localized("Processing"), trackDisplayName(*m_importCD, m_importCD->currentFileIndex));
    m_ui->importProgress_Step_Field->setText(step);
    if (fraction < g_lastIconFraction || fraction >= g_lastIconFraction + 0.02) {
        LYRShowApplicationIconProgress(float(fraction));
        g_lastIconFraction = fraction;
    }
}

bool TAVOImportCDController::compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status,
                                                                         float percent)
{
    Q_UNUSED(composition);
    Q_UNUSED(status);
    double fraction = percent;
    if (m_importCD && m_ui->selectCD_ImportAs_Matrix->checkedId() == 0 && m_importCD->importDuration > 0) {
        const int i = m_importCD->currentFileIndex;
        if (i >= 0 && i < m_importCD->fileCompletedWeights.size() && i < m_importCD->fileDurations.size())
            fraction = m_importCD->fileCompletedWeights[i] + m_importCD->fileDurations[i] * percent / m_importCD->importDuration;
    }
    emit importProgressed(fraction);
    if (QKClock::absolute().now() >= g_nextProgressRefresh) {
        importProgress_UpdateProgress(fraction);
        pumpModalSession(0.001);
        g_nextProgressRefresh = QKClock::absolute().now() + 0.25;
    }
    return !importStops();
}

// --- the import --------------------------------------------------------------------------------------------------

// One disc's import: what each step finds and hands on to the next.
struct TAVOImportCDController::ImportRun {
    ImportRun(TAVOImportCDController& owner, TAVOImportCDDisc& imported) : controller(owner), disc(imported)
    {
        controller.m_import = this;
        started.start();
    }
    ~ImportRun()
    {
        controller.m_import = nullptr;
        LYRRestoreApplicationIcon();
    }
    ImportRun(const ImportRun&) = delete;
    ImportRun& operator=(const ImportRun&) = delete;

    TAVOImportCDController& controller;
    TAVOImportCDDisc& disc;
    QElapsedTimer started;
    // Open from the start of the import until it ends, however it ends.
    std::optional<QKErrorScope> errors;
    // The disc left its drive during the import.
    bool discLeft = false;
    QString filesFolder;
    // The disc's own folder in the Files folder, once made; a failed or cancelled import removes it.
    QString discFolder;
    QStringList relativePaths;
};

bool TAVOImportCDController::importStops() const
{
    return m_userCanceledImport || (m_import && m_import->discLeft);
}

void TAVOImportCDController::importDiscLeft(const QString& path)
{
    if (m_import && m_importCD && m_importCD->path == path)
        m_import->discLeft = true;
}

bool TAVOImportCDController::importFailed(ImportRun& run, const QString& name, const QString& details, bool closeWindow)
{
    run.errors.reset();
    QKErrorController::addErrorNamed(name, details);
    // A half-imported disc is no use to the book and would only take room in the package.
    if (!run.discFolder.isEmpty())
        QDir(run.discFolder).removeRecursively();
    if (closeWindow)
        close();
    QKErrorController::displayErrorsForParentWindow(m_controller ? m_controller->window() : nullptr);
    return false;
}

bool TAVOImportCDController::importCanceled(ImportRun& run)
{
    run.errors.reset();
    if (!run.discFolder.isEmpty())
        QDir(run.discFolder).removeRecursively();
    if (run.discLeft && !m_userCanceledImport) {
        // The disc left the drive: nothing of it is kept, and the user hears why.
        QKErrorController::addErrorNamed(QStringLiteral("unableToImport"),
                                         detail("Source", run.disc.path) + QStringLiteral("\n\n") +
                                             localized("The disc was removed from the drive during the import."));
        QKErrorController::displayErrorsForParentWindow(m_controller ? m_controller->window() : nullptr);
    }
    return false;
}

bool TAVOImportCDController::import()
{
    if (!m_importCD)
        return false;
    ImportRun run(*this, *m_importCD);
    beginImport(run);
    return filesFolderIsReady(run) && tracksAreMeasured(run) && spaceIsEnough(run) && discFolderIsMade(run)
        && tracksAreEncoded(run) && finishImport(run);
}

void TAVOImportCDController::beginImport(ImportRun& run)
{
    QKErrorController::removeAllErrors();
    run.errors.emplace(QStringLiteral("importing"));
    m_progressPercentage = 0;
    importProgress_UpdateProgress(0);
    LYRShowApplicationIconProgress(0);
    m_userCanceledImport = false;
    importProgress_UpdateProgress(0);
    importProgress_Enter();
    platform::RunLoop::runFor(0.1);
}

bool TAVOImportCDController::filesFolderIsReady(ImportRun& run)
{
    LYRAudioBookProject* document = m_controller ? m_controller->document() : nullptr;
    run.filesFolder = document ? document->filesFolderPath() : QString();
    // Only the Files folder matters to an import; the application's own folders are the build's concern.
    switch (m_controller ? m_controller->constructNecessaryFileStructure() : int(LYRAudioBookController::UnableToCreateFilesFolder)) {
    case LYRAudioBookController::UnableToCreateFilesFolder:
        return importFailed(run, QStringLiteral("unableToCreateFilesFolder"), detail("Folder", run.filesFolder), true);
    case LYRAudioBookController::FilesFolderNotWritable:
        return importFailed(run, QStringLiteral("filesFolderNotWritable"), detail("Folder", run.filesFolder), true);
    default:
        return true;
    }
}

bool TAVOImportCDController::tracksAreMeasured(ImportRun& run)
{
    // Durations; a track that does not open is left out.
    TAVOImportCDDisc& disc = run.disc;
    disc.fileDurations.clear();
    double total = 0;
    for (qsizetype i = 0; i < disc.files.size();) {
        const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(disc.files[i]);
        if (!asset) {
            // The sizes stay whole: they are the disc's identity.
            disc.files.removeAt(i);
            continue;
        }
        pumpModalSession(0.01);
        if (importStops())
            return importCanceled(run);
        const double seconds = asset->duration().seconds();
        disc.fileDurations.append(seconds);
        total += seconds;
        ++i;
    }
    disc.importDuration = total;
    disc.fileCompletedWeights.clear();
    double before = 0;
    for (double seconds : std::as_const(disc.fileDurations)) {
        disc.fileCompletedWeights.append(total > 0 ? before / total : 0);
        before += seconds;
    }
    return true;
}

bool TAVOImportCDController::spaceIsEnough(ImportRun& run)
{
    // The encoded audio and a margin.
    const qint64 dataRate = m_options.value(QStringLiteral("importingAudioDataRate")).toLongLong();
    const quint64 needed = quint64(run.disc.importDuration * double(int(dataRate)) * 0.125) + 67108864ULL;
    const QStorageInfo storage(run.filesFolder);
    if (quint64(std::max<qint64>(storage.bytesAvailable(), 0)) >= needed)
        return true;
    return importFailed(run, QStringLiteral("notEnoughDiskSpace"), QString(), true);
}

bool TAVOImportCDController::discFolderIsMade(ImportRun& run)
{
    const QString discFolder = QKUniquePathForPath(QDir(run.filesFolder).filePath(fileNameSafe(run.disc.name)), true);
    if (discFolder.isEmpty() || !QDir().mkdir(discFolder))
        return importFailed(run, QStringLiteral("unableToCreateFilesFolder"),
                            detail("Folder", discFolder.isEmpty() ? run.filesFolder : discFolder), true);
    run.discFolder = discFolder;
    return true;
}

bool TAVOImportCDController::tracksAreEncoded(ImportRun& run)
{
    run.disc.currentFileIndex = 0;
    importProgress_UpdateProgress(0);
    return m_ui->selectCD_ImportAs_Matrix->checkedId() == 0 ? eachTrackIsEncoded(run) : discIsEncodedWhole(run);
}

namespace {

QVariantMap outputSettingsFor(const QVariantMap& options)
{
    const qint64 encoder = options.value(QStringLiteral("importingAudioEncoder")).toLongLong();
    return {
        {platform::AVFormatIDKey, encoder == 0 ? qint64(platform::AudioFormat::MPEG4AAC) : qint64(platform::AudioFormat::MPEG4AAC_HE)},
        {platform::AVSampleRateKey, options.value(QStringLiteral("importingAudioSampleRate"))},
        {platform::AVNumberOfChannelsKey, options.value(QStringLiteral("importingAudioChannels"))},
        {platform::AVEncoderBitRateKey, options.value(QStringLiteral("importingAudioDataRate"))},
    };
}

} // namespace

bool TAVOImportCDController::eachTrackIsEncoded(ImportRun& run)
{
    TAVOImportCDDisc& disc = run.disc;
    const QVariantMap outputSettings = outputSettingsFor(m_options);
    const QString discFolderName = QFileInfo(run.discFolder).fileName();
    for (qsizetype i = 0; i < disc.files.size(); ++i) {
        disc.currentFileIndex = int(i);
        const QString& track = disc.files[i];
        platform::Error error;
        const std::shared_ptr<LYRComposition> composition = LYRComposition::compositionWithURL(track, {}, &error);
        if (!composition) {
            QKLog(QStringLiteral("Unable to import %@.  %@"), track, error.description());
            if (importStops())
                return importCanceled(run);
            return importFailed(run, QStringLiteral("unableToImport"), detail("Source", track) + errorTail(error), false);
        }
        composition->setDelegate(this);
        QString name = QFileInfo(track).completeBaseName() + QStringLiteral(".mp4");
        if (!disc.genericTrackNames)
            name = LYRStringByRemovingLeadingTrackNumber(name);
        name = fileNameSafe(name);
        const QString target = QKUniquePathForPath(QDir(run.discFolder).filePath(name), true);
        if (composition->writeToFile(target, platform::AVFileTypeMPEG4, outputSettings, nullptr, &error)) {
            run.relativePaths.append(discFolderName + QLatin1Char('/') + QFileInfo(target).fileName());
            continue;
        }
        if (importStops())
            return importCanceled(run);
        QKLog(QStringLiteral("Unable to import %@.  %@"), track, error.description());
        return importFailed(run, QStringLiteral("unableToImport"),
                            detail("Source", track) + QLatin1Char('\n') + detail("Destination", target) + errorTail(error), false);
    }
    return true;
}

bool TAVOImportCDController::discIsEncodedWhole(ImportRun& run)
{
    TAVOImportCDDisc& disc = run.disc;
    LYRComposition composition;
    for (const QString& track : std::as_const(disc.files)) {
        const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(track);
        if (!asset) {
            QKLog(QStringLiteral("Unable to import %@."), track);
            return importFailed(run, QStringLiteral("unableToImport"), detail("Source", track), false);
        }
        const platform::MediaTime length = asset->duration();
        composition.insertTimeRange(platform::MediaTimeRange(platform::MediaTime(0, length.timescale), length), *asset,
                                    composition.duration());
    }
    disc.currentFileIndex = 0;
    composition.setDelegate(this);
    const QString name = fileNameSafe(disc.name + QStringLiteral(".mp4"));
    const QString target = QDir(run.discFolder).filePath(name);
    platform::Error error;
    if (composition.writeToFile(target, platform::AVFileTypeMPEG4, outputSettingsFor(m_options), nullptr, &error)) {
        run.relativePaths.append(QFileInfo(run.discFolder).fileName() + QLatin1Char('/') + name);
        return true;
    }
    if (importStops())
        return importCanceled(run);
    QKLog(QStringLiteral("Unable to import CD %@.  %@"), disc.name, error.description());
    const QString source = disc.files.isEmpty() ? disc.path : QFileInfo(disc.files.first()).path();
    return importFailed(run, QStringLiteral("unableToImport"),
                        detail("Source", source) + QLatin1Char('\n') + detail("Destination", target) + errorTail(error), false);
}

bool TAVOImportCDController::finishImport(ImportRun& run)
{
    addChapter(run.relativePaths);
    storeImportSettings();
    if (platform::UserDefaults::standard().boolForKey(QStringLiteral("autosaveAfterImporting")) && m_controller)
        m_controller->autosave();
    run.errors.reset();
    platform::SystemLog::write(platform::SystemLog::Channel::Unified,
                               QStringLiteral("Total import time:  %1").arg(QKFormatTimeHMS(double(run.started.elapsed()) / 1000.0)));
    if (const QString sound = m_controller ? m_controller->actionCompleteSoundPath() : QString(); !sound.isEmpty())
        QKSoundPlay(sound);
    return true;
}

void TAVOImportCDController::addChapter(const QStringList& relativePaths)
{
    if (!m_controller || !m_controller->audioBook() || !m_controller->document())
        return;
    LYRAudioBookProject* document = m_controller->document();
    const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths(relativePaths, document->fileURL());
    LYRAudioBook& book = *m_controller->audioBook();
    if (chapter) {
        for (const LYRAudioBookFilePtr& file : chapter->files())
            file->setName(QFileInfo(file->filePath()).completeBaseName());
        chapter->setName(m_importCD->name);
        m_controller->insertChapters({chapter}, book.chapters().size());
        document->updateChangeCount(true);
    }
    if (!m_controller->isWindowLoaded() || !m_controller->ui())
        return;
    TAVOOutlineView* outline = m_controller->ui()->window_AudioBook_Outline;
    outline->reloadData();
    if (chapter) {
        const int index = int(book.chapters().indexOf(chapter));
        const QModelIndex item = m_controller->outlineModel()->index(index, 0);
        const int row = outline->rowForItem(item);
        if (row >= 0) {
            outline->selectRows({row});
            outline->scrollTo(item);
        }
        m_controller->window_PopulateForSelection();
    }
}

void TAVOImportCDController::storeImportSettings()
{
    const auto value = [this](const char* key) { return m_options.value(QString::fromLatin1(key)).toLongLong(); };
    if (m_controller && m_controller->audioBook()) {
        LYRAudioBook& book = *m_controller->audioBook();
        book.setImportingAudioPreset(qint32(value("importingAudioPreset")));
        book.setImportingAudioDataRate(qint32(value("importingAudioDataRate")));
        book.setImportingAudioChannels(qint32(value("importingAudioChannels")));
        book.setImportingAudioSampleRate(qint32(value("importingAudioSampleRate")));
        book.setImportingAudioEncoder(qint32(value("importingAudioEncoder")));
    }
    auto& defaults = platform::UserDefaults::standard();
    for (const char* key : {"importingAudioPreset", "importingAudioDataRate", "importingAudioChannels",
                            "importingAudioSampleRate", "importingAudioEncoder"})
        defaults.setInteger(QString::fromLatin1(key), value(key));
}
