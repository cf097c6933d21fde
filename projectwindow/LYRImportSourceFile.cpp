#include "projectwindow/LYRImportSourceFile.h"

#include "audiobook/LYRAsset.h"
#include "audiobook/LYRAudioComposition.h"
#include "audiobook/LYRAudioFormats.h"
#include "audiobook/LYRMP4Repairs.h"
#include "foundation/QKErrorController.h"
#include "foundation/QKLog.h"
#include "foundation/QKNSErrorAdditions.h"
#include "foundation/QKTemporaryFilePath.h"
#include "foundation/QKKitUtilities.h"
#include "foundation/TAVOFileManager_Category.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "foundation/QKTemporaryDirectoryManager.h"
#include "platform/core/FileCopy.h"
#include "platform/core/FaultInjection.h"
#include "platform/core/FileManager.h"
#include "platform/core/ReservedFileName.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/ExportSession.h"
#include "projectwindow/LYRImportCopyFailures.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <cmath>

namespace {

using platform::MediaTime;
using platform::MediaTimeRange;

QString detail(const char* label, const QString& value)
{
    return platform::stringWithFormat(QStringLiteral("%@:  %@"), QCoreApplication::translate("LYRImport", label), value);
}

void recordError(const char* name, const QString& details)
{
    QKErrorController::addErrorNamed(QString::fromLatin1(name), details);
}

// Reading the whole file once puts it in the file-system cache for the export that follows.
void readOnce(const QString& path)
{
    QFile file;
    if (!platform::FileManager::openRegularFileForReading(file, path))
        return;
    platform::copyInChunks(file, nullptr);
}

// Deletes the import's temporary copies on every way out.
struct TemporaryCopies {
    QStringList paths;
    ~TemporaryCopies()
    {
        for (const QString& p : std::as_const(paths))
            platform::FileManager::removeItemAtPath(p);
    }
};

// The archive at `path` cannot be unpacked, for the reason `error` gives.
void recordUnableToAdd(const QString& path, const platform::Error& error)
{
    QKLog(QStringLiteral("Unable to get contents of a potential collection or archive.\n\n%@"), error.description());
    // What the user can do follows what happened.
    const QString advice = error.localizedRecoverySuggestion();
    recordError("unableToAdd", detail("File", path) + QStringLiteral("\n\n") + QKNSErrorAdditions::localizedDescriptionAndFailureReason(error)
                                   + (advice.isEmpty() ? QString() : QStringLiteral("\n\n") + advice));
}

} // namespace

bool LYRImportSourceFile::compositionShouldContinueOperationWithStatus(LYRComposition*, qint64, float percent)
{
    platform::FaultInjection::reach("add: writing");
    return m_host.importShouldContinue(percent);
}

std::optional<QList<LYRImportResult>> LYRImportSourceFile::openCollection(const QString& path)
{
    // An archive found among the files of another belongs to its nest: the nest is unpacked with one
    // budget and one depth limit, and a refusal anywhere in it refuses the outermost archive whole.
    const bool outermost = m_archiveNest.depth == 0;
    if (outermost)
        m_archiveNest = {};
    const QKErrorItemPtr scope = QKErrorController::beginErrorScope(QStringLiteral("addingFileCollection"));
    platform::Error error;
    const auto contents = TAVOFileManager_Category::contentsOfFileArchiveAtPath(path, true, &error, &m_archiveNest);
    std::optional<QList<LYRImportResult>> entries;
    QStringList expanded;
    if (contents && !contents->filePaths().isEmpty() && error.isNull()) {
        entries.emplace();
        expanded = m_host.importRecursiveFilePaths(contents->filePaths());
        ++m_archiveNest.depth;
        for (const QString& file : std::as_const(expanded)) {
            if (m_host.importUserCanceled() || m_archiveNest.refusal)
                break;
            if (!m_host.importFileTypeCanBeOpened(file))
                continue;
            if (const auto more = openFile(file))
                entries->append(*more);
        }
        --m_archiveNest.depth;
        if (entries->isEmpty() && !m_host.importUserCanceled() && !m_archiveNest.refusal)
            recordError("noAudioInFileCollection", detail("File", path));
    } else if (!m_archiveNest.refusal) {
        recordUnableToAdd(path, error);
    }
    if (m_archiveNest.refusal) {
        // A refused nest adds nothing: pieces already exported from it go.
        for (const LYRImportResult& entry : entries.value_or(QList<LYRImportResult>()))
            platform::FileManager::removeItemAtPath(entry.file->absoluteFilePath());
        entries.reset();
        if (outermost) {
            // What the archives of the nest reported before it was refused is moot: one error stands for it.
            if (scope && scope->errors)
                scope->errors->clear();
            recordUnableToAdd(path, *m_archiveNest.refusal);
        }
    }
    QKErrorController::endErrorScope(scope);
    for (const QString& file : std::as_const(expanded))
        platform::FileManager::removeItemAtPath(file);
    return entries;
}

namespace {

bool enoughSpace(const QString& filesFolder, quint64 needed)
{
    const QStorageInfo volume(filesFolder);
    if (!volume.isValid() || quint64(volume.bytesAvailable()) >= needed)
        return true;
    const QLocale locale;
    recordError("notEnoughDiskSpace", detail("Disk", volume.displayName()) + QLatin1Char('\n') +
                                          detail("Recommended Space", locale.formattedDataSize(qint64(needed))) + QLatin1Char('\n') +
                                          detail("Available Space", locale.formattedDataSize(volume.bytesAvailable())));
    return false;
}

// What the error of a copy of `source` in the project, at `destination` where it was to be, says of it
// and of the reason it failed.
QString copyDetails(const QString& source, const QString& destination, const QString& reason)
{
    return detail("File", source) + (destination.isEmpty() ? QString() : QLatin1Char('\n') + detail("Destination", destination))
        + QStringLiteral("\n\n") + reason;
}

// The copy of `source` in the project, at `destination` where it was to be, failed for `reason`.
void recordUnableToCopy(const QString& source, const QString& destination, const QString& reason)
{
    recordError("unableToLoadMovie", copyDetails(source, destination, reason));
}

// The whole source as the project file, written where the reservation says; false with the error recorded.
bool copyWhole(const QString& from, const QString& source, const platform::ReservedFileName& destination, const QString& filesFolder)
{
    if (!enoughSpace(filesFolder, quint64(QFileInfo(from).size())))
        return false;
    QFile file(from);
    if (file.copy(destination.writingPath()))
        return true;
    LYRImportCopyFailures::recordExportFailed(copyDetails(source, destination.path(), file.errorString()), platform::Error(),
                                              destination.path());
    return false;
}

std::shared_ptr<LYRAsset> openAsset(const QString& path, platform::Error* error = nullptr)
{
    const QVariantMap options{{platform::AVURLAssetPreferPreciseDurationAndTimingKey, true}};
    return LYRAsset::assetWithURL(path, options, error);
}

QImage artworkOf(const LYRAsset& asset)
{
    for (const platform::MetadataItem& item : asset.platformAsset()->metadataWithCommonKey(platform::MetadataCommonKey::Artwork))
        if (item.value.typeId() == QMetaType::QByteArray) {
            const QImage image = QImage::fromData(item.value.toByteArray());
            if (!image.isNull())
                return image;
        }
    return {};
}

} // namespace

// One source's import: what each step finds and hands on to the next.
struct LYRImportSourceFile::Run {
    Run(const QString& source, const QVariantMap& range) : givenPath(source), path(source), timeRange(range) {}
    const QString givenPath;
    // The source itself, aliases resolved, and its lower-case suffix.
    QString path;
    QString suffix;
    const QVariantMap timeRange;
    // What is read: the advance copy, a repaired copy, or the source.
    QString openingPath;
    TemporaryCopies copies;
    // Pieces exported before a later one fails belong to no chapter: they go with the failure.
    TemporaryCopies exported;
    bool repairedCopyUsed = false;
    std::shared_ptr<LYRAsset> asset;
    MediaTime duration;
    QImage artwork;
    QString filesFolder;
    // The window of the source in seconds and in the asset's time.
    double start = 0;
    double end = 0;
    MediaTimeRange window;
    QString baseName;
    QList<LYRImportPiece> pieces;
    bool derived = false;
    bool copiesWhole = false;
    QList<LYRImportResult> entries;

    bool isArchive() const { return suffix == QLatin1String("zip") || suffix == QLatin1String("zab"); }
};

std::optional<QList<LYRImportResult>> LYRImportSourceFile::openFile(const QString& givenPath, const QVariantMap& timeRange)
{
    Run run(givenPath, timeRange);
    if (!sourceIsReadable(run))
        return std::nullopt;
    if (run.isArchive())
        return openCollection(run.path);
    if (!advanceCopyIsTaken(run) || !assetIsOpen(run) || !filesFolderIsReady(run) || !timeWindowIsSet(run)
        || !piecesAreCut(run) || !piecesAreExported(run))
        return std::nullopt;
    run.exported.paths.clear();
    return run.entries;
}

bool LYRImportSourceFile::sourceIsReadable(Run& run)
{
    // Symbolic links stand for aliases.
    const QString& givenPath = run.givenPath;
    const QString resolved = QFileInfo(givenPath).canonicalFilePath();
    if (!resolved.isEmpty() && !TAVOFileManager_Category::fileReferencedByURL(givenPath, resolved)) {
        if (!TAVOFileManager_Category::isAccessibleFileAtPath(resolved)) {
            recordError("fileIsNotAccessible", detail("File", givenPath) + QLatin1Char('\n') + detail("Original File", resolved));
            return false;
        }
    }
    if (!resolved.isEmpty())
        run.path = resolved;
    const QString& path = run.path;
    run.suffix = QFileInfo(path).suffix().toLower();
    if (!platform::FileManager::itemExistsAtPath(path) || !QFileInfo::exists(path)) {
        recordError("fileDoesNotExist", detail("File", givenPath));
        return false;
    }
    // A FIFO, socket or device is never opened: reading it could wait for ever.
    if (!QFileInfo(path).isDir() && !platform::FileManager::isRegularFileAtPath(path)) {
        recordError("unableToLoadMovie", detail("File", givenPath) + QStringLiteral("\n\n")
                                             + QCoreApplication::translate("LYRImport", "It is not a regular file."));
        return false;
    }
    if (!platform::FileManager::isReadableFileAtPath(path)) {
        const QFileInfo info(path);
        QKLog(QStringLiteral("\tPermissions:  %i"), qint64(info.permissions()));
        QKLog(QStringLiteral("\tOwner:  %@"), info.owner());
        QKLog(QStringLiteral("\tGroup:  %@"), info.group());
        QKLog(QStringLiteral("\tIs accessible?:  %@"),
              QString::fromLatin1(TAVOFileManager_Category::isAccessibleFileAtPath(path) ? "YES" : "NO"));
        recordError("fileIsNotReadable", detail("File", givenPath));
        return false;
    }
    return true;
}

bool LYRImportSourceFile::advanceCopyIsTaken(Run& run)
{
    // A failed copy is told, and the source is read instead.
    run.openingPath = run.path;
    const LYRAddFilesPrecacheEntryPtr entry = m_host.importPrecacheEntry(run.givenPath);
    if (!entry) {
        readOnce(run.path);
        return true;
    }
    std::unique_lock<std::mutex> locked(entry->lock);
    // The worker takes the run's files in order and settles each: this one is whole or failed soon.
    entry->settled.wait(locked, [&entry] { return entry->isSettled(); });
    if (entry->initError) {
        QKLog(QStringLiteral("%@"), entry->initError->description());
        recordError("unableToCopyTempFile", detail("File", run.path) + QStringLiteral("\n\n") + entry->initError->description());
    } else if (entry->writeError) {
        QKLog(QStringLiteral("%@"), entry->writeError->description());
        const QString destination = entry->temporaryFilePathObject ? entry->temporaryFilePathObject->filePath() : QString();
        recordError("unableToCopyTempFile", detail("File", run.path) + QLatin1Char('\n') + detail("Destination", destination) +
                                                QStringLiteral("\n\n") + entry->writeError->description());
    } else if (entry->temporaryFilePathObject) {
        run.openingPath = entry->temporaryFilePathObject->filePath();
    }
    return true;
}

bool LYRImportSourceFile::assetIsOpen(Run& run)
{
    // Opening, with the two repairs.
    const QString& path = run.path;
    platform::Error openError;
    run.asset = openAsset(run.openingPath, &openError);
    if (!run.asset) {
        const QString repaired = LYRCopyOfMovieWithNeutralizedAtoms(run.openingPath);
        if (!repaired.isEmpty()) {
            run.copies.paths.append(repaired);
            run.openingPath = repaired;
            run.repairedCopyUsed = true;
            run.asset = openAsset(run.openingPath, &openError);
        }
        if (!run.asset) {
            // What is wrong with the file, when the reader could tell; its codes go to the log only.
            const QString reason = openError.localizedFailureReason();
            recordError("unableToLoadMovie", detail("File", path) + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason));
            if (!openError.isNull())
                QKLog(QStringLiteral("\t%@"), openError.codes());
            return false;
        }
    }
    if (LYRAVAssetAdditions::audioCodec(*run.asset) == LYRFourCharCode(".mp3")) {
        const QString copy = LYRCopyBypassingInvalidITunSMPB(run.openingPath, run.asset->duration());
        if (!copy.isEmpty()) {
            run.copies.paths.append(copy);
            readOnce(copy);
            run.openingPath = copy;
            run.asset = openAsset(run.openingPath);
            if (!run.asset) {
                recordError("unableToLoadMovie", detail("File", path));
                return false;
            }
        }
    }
    if (run.asset->platformAsset()->hasProtectedContent() || run.suffix == QLatin1String("aa") || run.suffix == QLatin1String("aax")) {
        QKLog(QStringLiteral("%@ is protected in some way"), path);
        recordError("protectedFile", detail("File", path));
        return false;
    }
    if (run.asset->audibleTracks().isEmpty()) {
        recordError("noAudioInFile", detail("File", path));
        return false;
    }
    run.duration = run.asset->duration();
    if (!run.duration.isValid() || run.duration.timescale == 0 || run.duration.value <= 0) {
        recordError("invalidFileDuration", detail("File", path));
        return false;
    }
    run.artwork = artworkOf(*run.asset);
    return true;
}

bool LYRImportSourceFile::filesFolderIsReady(Run& run)
{
    run.filesFolder = m_host.importFilesFolderPath();
    return LYRImportCopyFailures::filesFolderTakesCopies(m_host.importConstructNecessaryFileStructure(), run.filesFolder,
                                                         m_host.importPackagePath());
}

bool LYRImportSourceFile::timeWindowIsSet(Run& run)
{
    const MediaTime& duration = run.duration;
    const qint32 ts = duration.timescale;
    const double length = duration.seconds();
    run.start = 0;
    run.end = length;
    run.window = MediaTimeRange(MediaTime(0, ts), duration);
    const QVariantMap& timeRange = run.timeRange;
    if (!timeRange.contains(QStringLiteral("start")))
        return true;
    double S = timeRange.value(QStringLiteral("start")).toDouble();
    double E = timeRange.value(QStringLiteral("stop")).toDouble();
    if (timeRange.contains(QStringLiteral("duration")) && timeRange.value(QStringLiteral("duration")).toDouble() > 0) {
        const double r = length / timeRange.value(QStringLiteral("duration")).toDouble();
        S = std::max(0.0, std::min(S * r, length));
        E = std::max(0.0, std::min(E * r, length));
    }
    const qint64 V = duration.value;
    run.window = MediaTimeRange(MediaTime(std::max<qint64>(0, std::min<qint64>(V, qint64(std::trunc(S * ts)))), ts),
                                MediaTime(std::max<qint64>(0, std::min<qint64>(V, qint64(std::trunc((E - S) * ts)))), ts));
    run.start = S;
    run.end = E;
    return true;
}

bool LYRImportSourceFile::piecesAreCut(Run& run)
{
    // Chapter markers, else one piece.
    const LYRAsset& asset = *run.asset;
    const qint32 ts = run.duration.timescale;
    const bool namedByTitle = platform::UserDefaults::standard().integerForKey(QStringLiteral("addingFilesNamingStyle")) != 0;
    QString assetName = LYRAVAssetAdditions::name(asset);
    // A copy read in place of the source (the advance copy, a repaired copy) has a made-up file name: a
    // name that came from the file's name is the source's.
    if (run.openingPath != run.path && assetName == QFileInfo(run.openingPath).completeBaseName())
        assetName = QFileInfo(run.path).completeBaseName();
    run.baseName = namedByTitle && !assetName.isEmpty() ? assetName : QFileInfo(run.path).completeBaseName();
    run.pieces = piecesFromMarkers(asset.platformAsset()->chapters(), run.start, run.end, ts, run.baseName);
    run.derived = !run.pieces.isEmpty();
    const auto wholeName = [&run] {
        QString name = run.baseName;
        name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        return name;
    };
    if (run.derived) {
        for (LYRImportPiece& piece : run.pieces) {
            piece.chapterImage = asset.platformAsset()->imageAtTime(piece.duration.start);
            if (piece.chapterImage.isNull())
                piece.chapterImage = run.artwork;
        }
    } else {
        const QImage image = asset.platformAsset()->imageAtTime(MediaTime(0, ts));
        run.pieces.append({run.window, wholeName(), image.isNull() ? run.artwork : image});
    }

    // Audio that a QuickTime movie cannot hold unchanged (FLAC, Vorbis, Opus) is kept in its own file:
    // the whole source is copied, as re-encoding it would lose quality.
    run.copiesWhole = !platform::ExportSession::canCopyCodec(asset.audibleTracks().first().codecName,
                                                             platform::ExportSession::FileType::QuickTimeMovie);
    if (!run.copiesWhole)
        return true;
    if (run.window.start.value != 0 || run.window.duration != run.duration) {
        recordError("unableToLoadMovie", detail("File", run.path) + QStringLiteral("\n\n") +
                                             QCoreApplication::translate("LYRImport", "Only the whole of this file can be added."));
        return false;
    }
    if (run.pieces.size() > 1 || run.derived)
        run.pieces = {{run.window, wholeName(), run.artwork}};
    return true;
}

bool LYRImportSourceFile::piecesAreExported(Run& run)
{
    for (qsizetype k = 0; k < run.pieces.size(); ++k)
        if (!pieceIsExported(run, k))
            return false;
    return true;
}

std::unique_ptr<platform::ReservedFileName> LYRImportSourceFile::reservedName(const Run& run)
{
    // Held at once: another copy of the program adding a file of the same name takes the next name.
    // A source named with a leading dot (a player may hand one over) must not make a hidden copy.
    const QString extension = run.copiesWhole ? QFileInfo(run.path).suffix() : QStringLiteral("mov");
    const QString wanted =
        QDir(run.filesFolder).filePath(QKVisibleFileName(QFileInfo(run.path).completeBaseName() + QLatin1Char('.') + extension));
    const QSet<QString> listed = m_host.importListedFiles();
    const auto isListed = [&listed](const QString& candidate) { return listed.contains(QFileInfo(candidate).fileName()); };
    platform::Error error;
    auto reserved = std::make_unique<platform::ReservedFileName>(
        wanted, [&] { return QKUniquePathForPath(wanted, true, isListed); }, &error, m_host.importHiddenNamePrefix());
    if (reserved->isValid())
        return reserved;
    LYRImportCopyFailures::recordCopyNotWritten(
        copyDetails(run.path, wanted, QKNSErrorAdditions::localizedDescriptionAndFailureReason(error)), error, wanted);
    return nullptr;
}

bool LYRImportSourceFile::pieceIsExported(Run& run, qsizetype k)
{
    const QString& path = run.path;
    const LYRImportPiece& piece = run.pieces.at(k);
    m_host.importBeginPiece(int(k), int(run.pieces.size()));
    if (m_host.importUserCanceled())
        return false;
    const std::unique_ptr<platform::ReservedFileName> reserved = reservedName(run);
    if (!reserved)
        return false;
    if (run.copiesWhole) {
        if (!copyWhole(run.openingPath, path, *reserved, run.filesFolder))
            return false;
        // A kept file is read by nothing else now: damage is told here, as a copy's is.
        run.asset->recordDamage();
    } else if (!pieceIsFlattened(run, piece, *reserved)) {
        return false;
    }
    platform::Error placing;
    if (!reserved->commit(&placing)) {
        LYRImportCopyFailures::recordCopyNotWritten(
            copyDetails(path, reserved->path(), QKNSErrorAdditions::localizedDescriptionAndFailureReason(placing)), placing,
            reserved->path());
        return false;
    }
    run.exported.paths.append(reserved->path());
    return pieceIsEntered(run, piece, reserved->path());
}

bool LYRImportSourceFile::pieceIsFlattened(Run& run, const LYRImportPiece& piece, const platform::ReservedFileName& reserved)
{
    const QString& path = run.path;
    for (int attempt = 0; attempt < 2; ++attempt) {
        platform::Error error;
        std::shared_ptr<LYRAudioComposition> composition =
            LYRAudioComposition::compositionWithAsset(run.asset.get(), piece.duration, &error);
        if (!composition) {
            QKLog(QStringLiteral("%@"), error.description());
            recordUnableToCopy(path, QString(), error.description());
            return false;
        }
        if (!enoughSpace(run.filesFolder, LYRAVAssetAdditions::totalSampleDataLength(*composition)))
            return false;
        composition->setDelegate(this);
        bool canceled = m_host.importUserCanceled();
        // A first attempt that failed leaves nothing for the second to meet.
        QFile::remove(reserved.writingPath());
        const bool done = composition->flattenToFile(reserved.writingPath(), &canceled, &error);
        composition->setDelegate(nullptr);
        if (done)
            return true;
        if (canceled || m_host.importUserCanceled())
            return false;
        // Once per source: a copy with the atoms that trip the reader hidden.
        const QString repaired = run.repairedCopyUsed ? QString() : LYRCopyOfMovieWithNeutralizedAtoms(run.openingPath);
        run.repairedCopyUsed = true;
        std::shared_ptr<LYRAsset> repairedAsset = repaired.isEmpty() ? nullptr : openAsset(repaired);
        if (!repaired.isEmpty())
            run.copies.paths.append(repaired);
        if (!repairedAsset) {
            // A failed export belongs to no chapter: the reservation leaves nothing behind for it.
            QKLog(QStringLiteral("%@"), error.description());
            LYRImportCopyFailures::recordExportFailed(copyDetails(path, reserved.path(), error.description()), error, reserved.path());
            return false;
        }
        run.asset = repairedAsset;
        run.openingPath = repaired;
    }
    return false;
}

bool LYRImportSourceFile::pieceIsEntered(Run& run, const LYRImportPiece& piece, const QString& destination)
{
    const QString& path = run.path;
    const std::shared_ptr<LYRAudioBookFile> file =
        LYRAudioBookFile::fileWithStoredPath(QFileInfo(destination).fileName(), m_host.importPackagePath());
    if (!file || file->isMissing()) {
        // The copy is what the project plays: one that does not open is no project file.
        const QString why = file ? file->missingDetail() : QString();
        recordUnableToCopy(path, destination,
                           QCoreApplication::translate("LYRImport", "Its copy in the project can’t be opened.")
                               + (why.isEmpty() ? QString() : QLatin1Char(' ') + why));
        return false;
    }
    // An MP3 whose header counts fewer frames than follow it: the copy of its end goes on to its last.
    if (piece.duration.end() >= run.duration && file->duration() > piece.duration.duration
        && run.asset->audibleTracks().first().codecName == QLatin1String("mp3"))
        QKLog(QStringLiteral("%@ plays %@ where it states %@."), path,
              (run.duration + (file->duration() - piece.duration.duration)).description(), run.duration.description());
    if (run.pieces.size() >= 2 && !piece.chapterName.isEmpty())
        file->setName(piece.chapterName);
    else if (run.pieces.size() == 1)
        file->setName(run.baseName);
    run.entries.append({file, piece.chapterImage, run.derived});
    return true;
}
