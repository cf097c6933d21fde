// The import of one disc into one chapter: measuring the tracks, the disc's folder, encoding, the chapter.
#include "projectwindow/TAVOImportCDRun.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRComposition.h"
#include "audiobook/LYRStringByRemovingLeadingTrackNumber.h"
#include "foundation/QKClock.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKKitText.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "platform/core/RunLoop.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/AudioSettings.h"
#include "platform/system/SystemLog.h"
#include "projectwindow/LYRFileStructureResult.h"
#include "projectwindow/TAVOImportCDDisc.h"
#include "projectwindow/TAVOImportCDRunHost.h"
#include "shell/LYRApplicationIconWithProgress.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/QKSoundPlay.h"
#include "shell/TAVOController.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <algorithm>

namespace {

// The texts are the import window's.
QString localized(const char* text)
{
    return QCoreApplication::translate("TAVOImportCDController", text);
}

QString detail(const char* label, const QString& value)
{
    // The value goes in untranslated after the label, giving lines such as "Source:  /path".
    return QStringLiteral("%1:  %2").arg(localized(label), value);
}

// Process-wide, surviving from one import to the next.
double g_nextProgressRefresh = 0; // seconds since the reference date

// Makes a disc or track name usable as a single path component: a slash would otherwise be read as
// a folder separator. "Part 1/2: End" becomes "Part 1-2- End".
QString fileNameSafe(QString name)
{
    name.replace(QLatin1Char(':'), QLatin1Char('-'));
    name.replace(QLatin1Char('/'), QLatin1Char('-'));
    return name;
}

bool isScratchedDiscError(const platform::Error& error)
{
    // The error's own code is compared first, then the errors nested under it, because a read
    // failure may arrive wrapped in a more general one. The error's domain is not looked at.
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
        // Falls back to "Music" when the controller has no name for the application, so the
        // sentence below has no gap in it.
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

QVariantMap outputSettingsFor(const QVariantMap& options)
{
    // Encoder 0 selects plain AAC and any other value the HE variant. A missing key reads as 0 and
    // so gives plain AAC.
    const qint64 encoder = options.value(QStringLiteral("importingAudioEncoder")).toLongLong();
    return {
        {platform::AVFormatIDKey, encoder == 0 ? qint64(platform::AudioFormat::MPEG4AAC) : qint64(platform::AudioFormat::MPEG4AAC_HE)},
        {platform::AVSampleRateKey, options.value(QStringLiteral("importingAudioSampleRate"))},
        {platform::AVNumberOfChannelsKey, options.value(QStringLiteral("importingAudioChannels"))},
        {platform::AVEncoderBitRateKey, options.value(QStringLiteral("importingAudioDataRate"))},
    };
}

} // namespace

TAVOImportCDRun::TAVOImportCDRun(TAVOImportCDRunHost& host, std::shared_ptr<TAVOImportCDDisc> disc)
    : m_host(host), m_disc(std::move(disc))
{
    // Starts with the object rather than with run(), and is read in finish() for the logged total
    // time.
    m_started.start();
}

TAVOImportCDRun::~TAVOImportCDRun()
{
    // Placed in the destructor so that success, failure and cancel all give the icon back.
    LYRRestoreApplicationIcon();
}

bool TAVOImportCDRun::stops() const
{
    // Both conditions can change during a host turn, so the steps ask again after turning the
    // window or after a failed write.
    return m_host.importCanceled() || m_discLeft;
}

void TAVOImportCDRun::volumeLeft(const QString& path)
{
    // Just sets a flag: the paths must match exactly, and the clean-up is left to the step that
    // next asks stops(), not done inside this call.
    if (m_disc->path == path)
        m_discLeft = true;
}

// Turns one file's progress into the disc's, lets the window handle events now and then, and
// answers whether to go on encoding. A false answer ends the write, after which the encoding step
// asks stops() to tell a cancel from a real error.
bool TAVOImportCDRun::compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status, float percent)
{
    Q_UNUSED(composition);
    Q_UNUSED(status);
    double fraction = percent;
    if (m_host.importsEachTrack() && m_disc->importDuration > 0) {
        const int i = m_disc->currentFileIndex;
        // Share of the earlier tracks plus this track's part of the total. With tracks of 100 s
        // and 300 s, the second one half done gives 0.25 + 300 * 0.5 / 400 = 0.625. For a
        // whole-disc file, percent is already the disc's fraction and is passed on unchanged.
        if (i >= 0 && i < m_disc->fileCompletedWeights.size() && i < m_disc->fileDurations.size())
            fraction = m_disc->fileCompletedWeights[i] + m_disc->fileDurations[i] * percent / m_disc->importDuration;
    }
    m_host.importMadeProgress(fraction);
    // The host hears of the fraction at each callback, but drawing and turning the window are held
    // to about four times a second so that they don't slow the encoding.
    if (QKClock::absolute().now() >= g_nextProgressRefresh) {
        m_host.importShowProgress(fraction);
        m_host.importTurn(0.001);
        // The clock is read again so that the quarter second counts from the end of the turn,
        // however long the turn took.
        g_nextProgressRefresh = QKClock::absolute().now() + 0.25;
    }
    // Asked after the turn, so a Cancel clicked during it takes effect in this same callback.
    return !stops();
}

// --- the steps ---------------------------------------------------------------------------------------------------

bool TAVOImportCDRun::run()
{
    begin();
    // The chain stops at the first false, and the order matters: the space check needs the Files
    // folder path and the measured duration, the encoding needs the disc's folder, and the chapter
    // needs the paths the encoding collected.
    return filesFolderIsReady() && tracksAreMeasured() && spaceIsEnough() && discFolderIsMade() && tracksAreEncoded()
        && finish();
}

// Common exit for errors: it records the error, removes what was written, closes the window if
// asked, then reports. It returns false so that a step can end with "return failed(...)".
bool TAVOImportCDRun::failed(const QString& name, const QString& details, bool closeWindow)
{
    // The "importing" scope is closed before the error is added, so this error is recorded outside
    // it.
    m_errors.reset();
    QKErrorController::addErrorNamed(name, details);
    // A half-imported disc is no use to the book and would only take room in the package.
    if (!m_discFolder.isEmpty())
        QDir(m_discFolder).removeRecursively();
    if (closeWindow)
        m_host.importCloseWindow();
    // The report comes last, and its parent window is asked for at that point, after any closing
    // of the import window.
    displayErrors();
    return false;
}

void TAVOImportCDRun::displayErrors()
{
    QKErrorController::displayErrorsForParentWindow(m_host.importParentWindow());
}

// Exit for a stop that is not an encoding error. A user's own cancel is silent; a disc that left
// is reported, unless the user had cancelled as well. Either way the disc's folder goes and false
// is returned.
bool TAVOImportCDRun::canceled()
{
    m_errors.reset();
    if (!m_discFolder.isEmpty())
        QDir(m_discFolder).removeRecursively();
    if (m_discLeft && !m_host.importCanceled()) {
        // The disc left the drive: nothing of it is kept, and the user hears why.
        QKErrorController::addErrorNamed(QStringLiteral("unableToImport"),
                                         detail("Source", m_disc->path) + QStringLiteral("\n\n") +
                                             localized("The disc was removed from the drive during the import."));
        displayErrors();
    }
    return false;
}

void TAVOImportCDRun::begin()
{
    // Errors left from before are dropped first, so that a report from this run does not show them
    // too.
    QKErrorController::removeAllErrors();
    m_errors.emplace(QStringLiteral("importing"));
    m_host.importBegins();
    // Gives the run loop a moment after the progress has been reset, before the measuring starts.
    platform::RunLoop::runFor(0.1);
}

bool TAVOImportCDRun::filesFolderIsReady()
{
    LYRAudioBookProject* document = m_host.importDocument();
    // Read before the check so that the error texts below can name the folder. Without a project
    // it stays empty, and the host's answer then ends the import.
    m_filesFolder = document ? document->filesFolderPath() : QString();
    // Only the Files folder matters to an import; the application's own folders are the build's concern.
    switch (m_host.importFileStructure()) {
    case UnableToCreateFilesFolder:
        return failed(QStringLiteral("unableToCreateFilesFolder"), detail("Folder", m_filesFolder), true);
    case FilesFolderNotWritable:
        return failed(QStringLiteral("filesFolderNotWritable"), detail("Folder", m_filesFolder), true);
    default:
        return true;
    }
}

// Opens each track to get its length, then works out where on the disc's progress scale each one
// begins. It drops unreadable tracks from disc.files itself, so the encoding steps later see the
// shortened list.
bool TAVOImportCDRun::tracksAreMeasured()
{
    // Durations; a track that does not open is left out.
    TAVOImportCDDisc& disc = *m_disc;
    disc.fileDurations.clear();
    double total = 0;
    for (qsizetype i = 0; i < disc.files.size();) {
        const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(disc.files[i]);
        if (!asset) {
            // The sizes stay whole: they are the disc's identity.
            disc.files.removeAt(i);
            continue;
        }
        // Opening tracks can take a while, so the window gets a turn after each one that opened; a
        // cancel or a removed disc is noticed here.
        m_host.importTurn(0.01);
        if (stops())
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
        // The fraction of the disc that lies before this track: lengths of 100 s and 300 s give 0
        // and 0.25. A total of 0 gives 0 rather than a division by zero.
        disc.fileCompletedWeights.append(total > 0 ? before / total : 0);
        before += seconds;
    }
    return true;
}

bool TAVOImportCDRun::spaceIsEnough()
{
    // The encoded audio and a margin.
    const qint64 dataRate = m_host.importOptions().value(QStringLiteral("importingAudioDataRate")).toLongLong();
    // Seconds times bits per second, divided by eight for bytes, plus 64 MiB of margin. An hour at
    // 128000 bits per second needs 57,600,000 + 67,108,864 = 124,708,864 bytes.
    const quint64 needed = quint64(m_disc->importDuration * double(int(dataRate)) * 0.125) + 67108864ULL;
    const QStorageInfo storage(m_filesFolder);
    // QStorageInfo answers -1 for a volume it cannot read. Clamping to 0 first keeps that from
    // turning into a huge unsigned number that would pass the check.
    if (quint64(std::max<qint64>(storage.bytesAvailable(), 0)) >= needed)
        return true;
    // Closes the window, unlike an encoding error, because another disc would meet the same lack
    // of room.
    return failed(QStringLiteral("notEnoughDiskSpace"), QString(), true);
}

bool TAVOImportCDRun::discFolderIsMade()
{
    // A folder the project names files in is taken, whether they are there or not: a chapter whose
    // files are missing never plays this disc's.
    const LYRAudioBookProject* document = m_host.importDocument();
    const QSet<QString> listed = document ? document->listedAudioFiles() : QSet<QString>();
    const auto isListed = [&listed](const QString& candidate) {
        // The slash at the end makes the match a whole folder name: "Disc 1/" does not match files
        // listed under "Disc 10/".
        const QString inside = QFileInfo(candidate).fileName() + QLatin1Char('/');
        return std::any_of(listed.cbegin(), listed.cend(), [&inside](const QString& path) { return path.startsWith(inside); });
    };
    const QString discFolder = QKUniquePathForPath(QDir(m_filesFolder).filePath(fileNameSafe(m_disc->name)), true, isListed);
    if (discFolder.isEmpty() || !QDir().mkdir(discFolder))
        return failed(QStringLiteral("unableToCreateFilesFolder"), detail("Folder", discFolder.isEmpty() ? m_filesFolder : discFolder),
                      true);
    // Set only once mkdir has succeeded. failed() and canceled() delete whatever folder this
    // names, so it must not point at one the run did not create.
    m_discFolder = discFolder;
    return true;
}

bool TAVOImportCDRun::tracksAreEncoded()
{
    // Progress is computed from the current index, so it goes back to the first track before the
    // pane is drawn.
    m_disc->currentFileIndex = 0;
    m_host.importShowProgress(0);
    return m_host.importsEachTrack() ? eachTrackIsEncoded() : discIsEncodedWhole();
}

// Writes one file a track into the disc's folder and collects the relative paths in track order,
// which is the order the chapter gets them in. The first track that fails ends the import, and the
// files already written go with the folder.
bool TAVOImportCDRun::eachTrackIsEncoded()
{
    TAVOImportCDDisc& disc = *m_disc;
    const QVariantMap outputSettings = outputSettingsFor(m_host.importOptions());
    const QString discFolderName = QFileInfo(m_discFolder).fileName();
    for (qsizetype i = 0; i < disc.files.size(); ++i) {
        // Must be set before the write: the progress callback uses it to pick this track's weight
        // and length, and the pane to show its name.
        disc.currentFileIndex = int(i);
        const QString& track = disc.files[i];
        platform::Error error;
        const std::shared_ptr<LYRComposition> composition = LYRComposition::compositionWithURL(track, {}, &error);
        if (!composition) {
            QKLog(QStringLiteral("Unable to import %@.  %@"), track, error.description());
            // A removed disc can also make opening fail, so stopping is checked before the failure
            // is blamed on the track.
            if (stops())
                return canceled();
            return failed(QStringLiteral("unableToImport"), detail("Source", track) + errorTail(error), false);
        }
        composition->setDelegate(this);
        // completeBaseName() cuts at the last dot only, so "1.5 Intro.aiff" becomes "1.5
        // Intro.mp4".
        QString name = QFileInfo(track).completeBaseName() + QStringLiteral(".mp4");
        if (!disc.genericTrackNames)
            name = LYRStringByRemovingLeadingTrackNumber(name);
        name = fileNameSafe(name);
        // Different tracks can end up with the same name once numbers are removed and characters
        // replaced, hence a unique path for each.
        const QString target = QKUniquePathForPath(QDir(m_discFolder).filePath(name), true);
        if (composition->writeToFile(target, platform::AVFileTypeMPEG4, outputSettings, nullptr, &error)) {
            // Taken from the target, not from name, because the unique path may differ from the
            // name asked for. Paths are relative to the Files folder, as in "Disc/Intro.mp4".
            m_relativePaths.append(discFolderName + QLatin1Char('/') + QFileInfo(target).fileName());
            continue;
        }
        // A write ended by the progress callback's false also lands here, and is a cancel rather
        // than an encoding error.
        if (stops())
            return canceled();
        QKLog(QStringLiteral("Unable to import %@.  %@"), track, error.description());
        return failed(QStringLiteral("unableToImport"),
                      detail("Source", track) + QLatin1Char('\n') + detail("Destination", target) + errorTail(error), false);
    }
    return true;
}

// Joins the tracks end to end in one composition and writes a single file named after the disc.
bool TAVOImportCDRun::discIsEncodedWhole()
{
    TAVOImportCDDisc& disc = *m_disc;
    LYRComposition composition;
    for (const QString& track : std::as_const(disc.files)) {
        const std::shared_ptr<LYRAsset> asset = LYRAsset::assetWithURL(track);
        if (!asset) {
            QKLog(QStringLiteral("Unable to import %@."), track);
            return failed(QStringLiteral("unableToImport"), detail("Source", track), false);
        }
        const platform::MediaTime length = asset->duration();
        // Inserting at the composition's present duration appends: after a 60 s track, the next
        // one starts at 60 s.
        composition.insertTimeRange(platform::MediaTimeRange(platform::MediaTime(0, length.timescale), length), *asset,
                                    composition.duration());
    }
    disc.currentFileIndex = 0;
    composition.setDelegate(this);
    const QString name = fileNameSafe(disc.name + QStringLiteral(".mp4"));
    // No unique path is needed, as this is the one file written into a folder this run has just
    // made.
    const QString target = QDir(m_discFolder).filePath(name);
    platform::Error error;
    if (composition.writeToFile(target, platform::AVFileTypeMPEG4, outputSettingsFor(m_host.importOptions()), nullptr, &error)) {
        m_relativePaths.append(QFileInfo(m_discFolder).fileName() + QLatin1Char('/') + name);
        return true;
    }
    if (stops())
        return canceled();
    QKLog(QStringLiteral("Unable to import CD %@.  %@"), disc.name, error.description());
    // The report names the folder holding the tracks, since no single track can be blamed here.
    const QString source = disc.files.isEmpty() ? disc.path : QFileInfo(disc.files.first()).path();
    return failed(QStringLiteral("unableToImport"),
                  detail("Source", source) + QLatin1Char('\n') + detail("Destination", target) + errorTail(error), false);
}

// The chapter and the settings are put in place before the optional autosave, so that the save
// includes them.
bool TAVOImportCDRun::finish()
{
    addChapter();
    storeImportSettings();
    if (platform::UserDefaults::standard().boolForKey(QStringLiteral("autosaveAfterImporting")))
        m_host.importAutosave();
    m_errors.reset();
    platform::SystemLog::write(platform::SystemLog::Channel::Unified,
                               QStringLiteral("Total import time:  %1").arg(QKFormatTimeHMS(double(m_started.elapsed()) / 1000.0)));
    if (const QString sound = m_host.importCompleteSoundPath(); !sound.isEmpty())
        QKSoundPlay(sound);
    return true;
}

void TAVOImportCDRun::addChapter()
{
    const std::shared_ptr<LYRAudioBook> book = m_host.importBook();
    LYRAudioBookProject* document = m_host.importDocument();
    if (!book || !document)
        return;
    // The paths are relative, so the chapter is also given the project's URL.
    const LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths(m_relativePaths, document->fileURL());
    if (chapter) {
        // Each file is named after what is on disk, without the extension. The chapter takes the
        // disc's name as it stands, including characters that were replaced in the folder name.
        for (const LYRAudioBookFilePtr& file : chapter->files())
            file->setName(QFileInfo(file->filePath()).completeBaseName());
        chapter->setName(m_disc->name);
        m_host.importInsertChapter(chapter);
        // The project is marked as changed only when a chapter was really inserted.
        document->updateChangeCount(true);
    }
    // Runs for a null chapter too; the host accepts that and shows the book again.
    m_host.importShowChapter(chapter);
}

// Keeps the chosen audio settings in two places: in the book, when there is one, and in the user
// defaults, which are written either way. A key missing from the options is stored as 0.
void TAVOImportCDRun::storeImportSettings()
{
    const QVariantMap options = m_host.importOptions();
    const auto value = [&options](const char* key) { return options.value(QString::fromLatin1(key)).toLongLong(); };
    if (const std::shared_ptr<LYRAudioBook> imported = m_host.importBook()) {
        LYRAudioBook& book = *imported;
        // The book's setters take 32-bit values, so the 64-bit option is narrowed here; the
        // defaults below get it in full.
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
