// The import of one disc into one chapter: measuring the tracks, the disc's folder, encoding, the
// chapter, and the progress pane.
#include "projectwindow/TAVOImportCDController.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRComposition.h"
#include "audiobook/LYRStringByRemovingLeadingTrackNumber.h"
#include "foundation/QKErrorController.h"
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
std::function<void(double)> g_progressHook;

double secondsSinceReferenceDate()
{
    static const QDateTime reference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);
    return double(reference.msecsTo(QDateTime::currentDateTimeUtc())) / 1000.0;
}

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

void TAVOImportCDController::setProgressHookForTesting(std::function<void(double)> hook)
{
    g_progressHook = std::move(hook);
}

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
    if (g_progressHook)
        g_progressHook(fraction);
    if (secondsSinceReferenceDate() >= g_nextProgressRefresh) {
        importProgress_UpdateProgress(fraction);
        pumpModalSession(0.001);
        g_nextProgressRefresh = secondsSinceReferenceDate() + 0.25;
    }
    return !m_userCanceledImport && !m_importDiscLeft;
}

// --- the import --------------------------------------------------------------------------------------------------

bool TAVOImportCDController::importFailed(const QString& name, const QString& details, bool closeWindow,
                                          const QString& discFolder)
{
    QKErrorController::addErrorNamed(name, details);
    // A half-imported disc is no use to the book and would only take room in the package.
    if (!discFolder.isEmpty())
        QDir(discFolder).removeRecursively();
    if (closeWindow)
        close();
    QKErrorController::displayErrorsForParentWindow(m_controller ? m_controller->window() : nullptr);
    return false;
}

bool TAVOImportCDController::import()
{
    if (!m_importCD)
        return false;
    TAVOImportCDDisc& disc = *m_importCD;
    QElapsedTimer started;
    started.start();
    m_importing = true;
    m_importDiscLeft = false;
    struct AtExit {
        TAVOImportCDController* c;
        ~AtExit()
        {
            c->m_importing = false;
            LYRRestoreApplicationIcon();
        }
    } atExit{this};

    QKErrorController::removeAllErrors();
    const QKErrorItemPtr invisible = QKErrorController::beginInvisibleErrorScope();
    QKErrorController::beginErrorScope(QStringLiteral("importing"));
    // Every failure below ends the invisible scope before it shows what went wrong.
    const auto fail = [&](const QString& name, const QString& details, bool closeWindow, const QString& folder = {}) {
        QKErrorController::endErrorScope(invisible);
        return importFailed(name, details, closeWindow, folder);
    };
    const auto canceled = [&](const QString& folder = {}) {
        QKErrorController::endErrorScope(invisible);
        if (!folder.isEmpty())
            QDir(folder).removeRecursively();
        if (m_importDiscLeft && !m_userCanceledImport) {
            // The disc left the drive: nothing of it is kept, and the user hears why.
            QKErrorController::addErrorNamed(QStringLiteral("unableToImport"),
                                             detail("Source", disc.path) + QStringLiteral("\n\n") +
                                                 localized("The disc was removed from the drive during the import."));
            QKErrorController::displayErrorsForParentWindow(m_controller ? m_controller->window() : nullptr);
        }
        return false;
    };

    m_progressPercentage = 0;
    importProgress_UpdateProgress(0);
    LYRShowApplicationIconProgress(0);
    m_userCanceledImport = false;
    importProgress_UpdateProgress(0);
    importProgress_Enter();
    platform::RunLoop::runFor(0.1);

    LYRAudioBookProject* document = m_controller ? m_controller->document() : nullptr;
    const QString filesFolder = document ? document->filesFolderPath() : QString();
    // Only the Files folder matters to an import; the application's own folders are the build's concern.
    switch (m_controller ? m_controller->constructNecessaryFileStructure() : int(LYRAudioBookController::UnableToCreateFilesFolder)) {
    case LYRAudioBookController::UnableToCreateFilesFolder:
        return fail(QStringLiteral("unableToCreateFilesFolder"), detail("Folder", filesFolder), true);
    case LYRAudioBookController::FilesFolderNotWritable:
        return fail(QStringLiteral("filesFolderNotWritable"), detail("Folder", filesFolder), true);
    default:
        break;
    }

    const qint64 encoder = m_options.value(QStringLiteral("importingAudioEncoder")).toLongLong();
    const QVariantMap outputSettings{
        {platform::AVFormatIDKey, encoder == 0 ? qint64(platform::AudioFormat::MPEG4AAC) : qint64(platform::AudioFormat::MPEG4AAC_HE)},
        {platform::AVSampleRateKey, m_options.value(QStringLiteral("importingAudioSampleRate"))},
        {platform::AVNumberOfChannelsKey, m_options.value(QStringLiteral("importingAudioChannels"))},
        {platform::AVEncoderBitRateKey, m_options.value(QStringLiteral("importingAudioDataRate"))},
    };
    disc.fileDurations.clear();

    // Durations; a track that does not open is left out.
    double total = 0;
    for (qsizetype i = 0; i < disc.files.size();) {
        const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(disc.files[i]);
        if (!asset) {
            // The sizes stay whole: they are the disc's identity.
            disc.files.removeAt(i);
            continue;
        }
        pumpModalSession(0.01);
        if (m_userCanceledImport || m_importDiscLeft)
            return canceled();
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

    // Free space: the encoded audio and a margin.
    const qint64 dataRate = m_options.value(QStringLiteral("importingAudioDataRate")).toLongLong();
    const quint64 needed = quint64(total * double(int(dataRate)) * 0.125) + 67108864ULL;
    const QStorageInfo storage(filesFolder);
    if (quint64(std::max<qint64>(storage.bytesAvailable(), 0)) < needed)
        return fail(QStringLiteral("notEnoughDiskSpace"), QString(), true);

    const QString discFolder = QKUniquePathForPath(QDir(filesFolder).filePath(fileNameSafe(disc.name)), true);
    if (discFolder.isEmpty() || !QDir().mkdir(discFolder))
        return fail(QStringLiteral("unableToCreateFilesFolder"), detail("Folder", discFolder.isEmpty() ? filesFolder : discFolder), true);
    const QString discFolderName = QFileInfo(discFolder).fileName();

    disc.currentFileIndex = 0;
    importProgress_UpdateProgress(0);
    QStringList relativePaths;
    const bool eachTrack = m_ui->selectCD_ImportAs_Matrix->checkedId() == 0;
    if (eachTrack) {
        for (qsizetype i = 0; i < disc.files.size(); ++i) {
            disc.currentFileIndex = int(i);
            const QString& track = disc.files[i];
            platform::Error error;
            const std::shared_ptr<LYRComposition> composition = LYRComposition::compositionWithURL(track, {}, &error);
            if (!composition) {
                QKLog(QStringLiteral("Unable to import %@.  %@"), track, error.description());
                if (m_userCanceledImport || m_importDiscLeft)
                    return canceled(discFolder);
                return fail(QStringLiteral("unableToImport"), detail("Source", track) + errorTail(error), false, discFolder);
            }
            composition->setDelegate(this);
            QString name = QFileInfo(track).completeBaseName() + QStringLiteral(".mp4");
            if (!disc.genericTrackNames)
                name = LYRStringByRemovingLeadingTrackNumber(name);
            name = fileNameSafe(name);
            const QString target = QKUniquePathForPath(QDir(discFolder).filePath(name), true);
            if (composition->writeToFile(target, platform::AVFileTypeMPEG4, outputSettings, nullptr, &error)) {
                relativePaths.append(discFolderName + QLatin1Char('/') + QFileInfo(target).fileName());
                continue;
            }
            if (m_userCanceledImport || m_importDiscLeft)
                return canceled(discFolder);
            QKLog(QStringLiteral("Unable to import %@.  %@"), track, error.description());
            return fail(QStringLiteral("unableToImport"),
                        detail("Source", track) + QLatin1Char('\n') + detail("Destination", target) + errorTail(error), false,
                        discFolder);
        }
    } else {
        LYRComposition composition;
        for (const QString& track : std::as_const(disc.files)) {
            const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(track);
            if (!asset) {
                QKLog(QStringLiteral("Unable to import %@."), track);
                return fail(QStringLiteral("unableToImport"), detail("Source", track), false, discFolder);
            }
            const platform::MediaTime length = asset->duration();
            composition.insertTimeRange(platform::MediaTimeRange(platform::MediaTime(0, length.timescale), length), *asset,
                                        composition.duration());
        }
        disc.currentFileIndex = 0;
        composition.setDelegate(this);
        const QString name = fileNameSafe(disc.name + QStringLiteral(".mp4"));
        const QString target = QDir(discFolder).filePath(name);
        platform::Error error;
        if (composition.writeToFile(target, platform::AVFileTypeMPEG4, outputSettings, nullptr, &error)) {
            relativePaths.append(discFolderName + QLatin1Char('/') + name);
        } else {
            if (m_userCanceledImport || m_importDiscLeft)
                return canceled(discFolder);
            QKLog(QStringLiteral("Unable to import CD %@.  %@"), disc.name, error.description());
            const QString source = disc.files.isEmpty() ? disc.path : QFileInfo(disc.files.first()).path();
            return fail(QStringLiteral("unableToImport"),
                        detail("Source", source) + QLatin1Char('\n') + detail("Destination", target) + errorTail(error), false,
                        discFolder);
        }
    }

    addChapter(relativePaths);
    storeImportSettings();
    if (platform::UserDefaults::standard().boolForKey(QStringLiteral("autosaveAfterImporting")) && m_controller)
        m_controller->autosave();
    QKErrorController::endErrorScope(invisible);
    platform::SystemLog::write(platform::SystemLog::Channel::Unified, QStringLiteral("Total import time:  %1").arg(QKFormatTimeHMS(double(started.elapsed()) / 1000.0)));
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
        book.addChapter(chapter);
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
