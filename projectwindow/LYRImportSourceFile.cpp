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
#include "platform/core/FileManager.h"
#include "platform/core/StringFormat.h"
#include "platform/core/UserDefaults.h"
#include "platform/media/ExportSession.h"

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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    char buffer[1 << 16];
    while (file.read(buffer, sizeof buffer) > 0) {
    }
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
    recordError("unableToAdd", detail("File", path) + QStringLiteral("\n\n") + QKNSErrorAdditions::localizedDescriptionAndFailureReason(error));
}

} // namespace

bool LYRImportSourceFile::compositionShouldContinueOperationWithStatus(LYRComposition*, qint64, float percent)
{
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

// The whole source as the project file; false with the error recorded.
bool copyWhole(const QString& from, const QString& source, const QString& destination, const QString& filesFolder)
{
    if (!enoughSpace(filesFolder, quint64(QFileInfo(from).size())))
        return false;
    QFile file(from);
    if (file.copy(destination))
        return true;
    QFile::remove(destination);
    recordError("unableToLoadMovie", detail("File", source) + QLatin1Char('\n') + detail("Destination", destination) +
                                         QStringLiteral("\n\n") + file.errorString());
    return false;
}

std::shared_ptr<LYRAsset> openAsset(const QString& path)
{
    const QVariantMap options{{platform::AVURLAssetPreferPreciseDurationAndTimingKey, true}};
    return LYRAsset::assetWithURL(path, options);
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

std::optional<QList<LYRImportResult>> LYRImportSourceFile::openFile(const QString& givenPath, const QVariantMap& timeRange)
{
    // 1. Source checks. Symbolic links stand for aliases.
    QString path = givenPath;
    const QString resolved = QFileInfo(givenPath).canonicalFilePath();
    if (!resolved.isEmpty() && !TAVOFileManager_Category::fileReferencedByURL(givenPath, resolved)) {
        if (!TAVOFileManager_Category::isAccessibleFileAtPath(resolved)) {
            recordError("fileIsNotAccessible", detail("File", givenPath) + QLatin1Char('\n') + detail("Original File", resolved));
            return std::nullopt;
        }
    }
    if (!resolved.isEmpty())
        path = resolved;
    if (!platform::FileManager::itemExistsAtPath(path) || !QFileInfo::exists(path)) {
        recordError("fileDoesNotExist", detail("File", givenPath));
        return std::nullopt;
    }
    if (!platform::FileManager::isReadableFileAtPath(path)) {
        const QFileInfo info(path);
        QKLog(QStringLiteral("\tPermissions:  %i"), qint64(info.permissions()));
        QKLog(QStringLiteral("\tOwner:  %@"), info.owner());
        QKLog(QStringLiteral("\tGroup:  %@"), info.group());
        QKLog(QStringLiteral("\tIs accessible?:  %@"),
              QString::fromLatin1(TAVOFileManager_Category::isAccessibleFileAtPath(path) ? "YES" : "NO"));
        recordError("fileIsNotReadable", detail("File", givenPath));
        return std::nullopt;
    }

    // 2. Archives.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("zip") || suffix == QLatin1String("zab"))
        return openCollection(path);

    // 3. The advance copy.
    QString openingPath = path;
    if (const LYRAddFilesPrecacheEntryPtr entry = m_host.importPrecacheEntry(givenPath)) {
        for (;;) {
            std::lock_guard<std::recursive_mutex> locked(entry->lock);
            if (entry->initError) {
                QKLog(QStringLiteral("%@"), entry->initError->description());
                recordError("unableToCopyTempFile", detail("File", path) + QStringLiteral("\n\n") + entry->initError->description());
                break;
            }
            if (entry->writeError) {
                QKLog(QStringLiteral("%@"), entry->writeError->description());
                const QString destination = entry->temporaryFilePathObject ? entry->temporaryFilePathObject->filePath() : QString();
                recordError("unableToCopyTempFile", detail("File", path) + QLatin1Char('\n') + detail("Destination", destination) +
                                                        QStringLiteral("\n\n") + entry->writeError->description());
                break;
            }
            if (entry->precached) {
                if (entry->temporaryFilePathObject)
                    openingPath = entry->temporaryFilePathObject->filePath();
                break;
            }
        }
    } else {
        readOnce(path);
    }

    // 4. Opening, with the two repairs.
    TemporaryCopies copies;
    // Pieces exported before a later one fails belong to no chapter: they go with the failure.
    TemporaryCopies exported;
    bool repairedCopyUsed = false;
    std::shared_ptr<LYRAsset> asset = openAsset(openingPath);
    if (!asset) {
        const QString repaired = LYRCopyOfMovieWithNeutralizedAtoms(openingPath);
        if (!repaired.isEmpty()) {
            copies.paths.append(repaired);
            openingPath = repaired;
            repairedCopyUsed = true;
            asset = openAsset(openingPath);
        }
        if (!asset) {
            recordError("unableToLoadMovie", detail("File", path));
            return std::nullopt;
        }
    }
    if (LYRAVAssetAdditions::audioCodec(*asset) == LYRFourCharCode(".mp3")) {
        const QString copy = LYRCopyBypassingInvalidITunSMPB(openingPath, asset->duration());
        if (!copy.isEmpty()) {
            copies.paths.append(copy);
            readOnce(copy);
            openingPath = copy;
            asset = openAsset(openingPath);
            if (!asset) {
                recordError("unableToLoadMovie", detail("File", path));
                return std::nullopt;
            }
        }
    }
    if (asset->platformAsset()->hasProtectedContent() || suffix == QLatin1String("aa") || suffix == QLatin1String("aax")) {
        QKLog(QStringLiteral("%@ is protected in some way"), path);
        recordError("protectedFile", detail("File", path));
        return std::nullopt;
    }
    if (asset->audibleTracks().isEmpty()) {
        recordError("noAudioInFile", detail("File", path));
        return std::nullopt;
    }
    const MediaTime duration = asset->duration();
    if (!duration.isValid() || duration.timescale == 0 || duration.value <= 0) {
        recordError("invalidFileDuration", detail("File", path));
        return std::nullopt;
    }
    const qint32 ts = duration.timescale;
    const QImage artwork = artworkOf(*asset);

    // 5. The Files folder.
    const QString filesFolder = m_host.importFilesFolderPath();
    switch (m_host.importConstructNecessaryFileStructure()) {
    case 50:
        recordError("unableToCreateFilesFolder", detail("Folder", filesFolder));
        return std::nullopt;
    case 51:
        recordError("filesFolderNotWritable", detail("Folder", filesFolder));
        return std::nullopt;
    default:
        break;
    }

    // 6. The time window.
    const double length = duration.seconds();
    double S = 0;
    double E = length;
    MediaTimeRange window(MediaTime(0, ts), duration);
    if (timeRange.contains(QStringLiteral("start"))) {
        S = timeRange.value(QStringLiteral("start")).toDouble();
        E = timeRange.value(QStringLiteral("stop")).toDouble();
        if (timeRange.contains(QStringLiteral("duration")) && timeRange.value(QStringLiteral("duration")).toDouble() > 0) {
            const double r = length / timeRange.value(QStringLiteral("duration")).toDouble();
            S = std::max(0.0, std::min(S * r, length));
            E = std::max(0.0, std::min(E * r, length));
        }
        const qint64 V = duration.value;
        window = MediaTimeRange(MediaTime(std::max<qint64>(0, std::min<qint64>(V, qint64(std::trunc(S * ts)))), ts),
                                MediaTime(std::max<qint64>(0, std::min<qint64>(V, qint64(std::trunc((E - S) * ts)))), ts));
    }

    // 7. Chapter markers, else one piece.
    const bool namedByTitle = platform::UserDefaults::standard().integerForKey(QStringLiteral("addingFilesNamingStyle")) != 0;
    const QString assetName = LYRAVAssetAdditions::name(*asset);
    const QString baseName = namedByTitle && !assetName.isEmpty() ? assetName : QFileInfo(path).completeBaseName();
    QList<LYRImportPiece> pieces = piecesFromMarkers(asset->platformAsset()->chapters(), S, E, ts, baseName);
    const bool derived = !pieces.isEmpty();
    if (derived) {
        for (LYRImportPiece& piece : pieces) {
            piece.chapterImage = asset->platformAsset()->imageAtTime(piece.duration.start);
            if (piece.chapterImage.isNull())
                piece.chapterImage = artwork;
        }
    } else {
        QString name = baseName;
        name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
        QImage image = asset->platformAsset()->imageAtTime(MediaTime(0, ts));
        pieces.append({window, name, image.isNull() ? artwork : image});
    }

    // Audio that a QuickTime movie cannot hold unchanged (FLAC, Vorbis, Opus) is kept in its own file:
    // the whole source is copied, as re-encoding it would lose quality.
    const bool copiesWhole = !platform::ExportSession::canCopyCodec(asset->audibleTracks().first().codecName,
                                                                    platform::ExportSession::FileType::QuickTimeMovie);
    if (copiesWhole) {
        if (window.start.value != 0 || window.duration != duration) {
            recordError("unableToLoadMovie", detail("File", path) + QStringLiteral("\n\n") +
                                                 QCoreApplication::translate("LYRImport", "Only the whole of this file can be added."));
            return std::nullopt;
        }
        if (pieces.size() > 1 || derived) {
            QString name = baseName;
            name.removeIf([](QChar c) { return c.category() == QChar::Other_Control; });
            pieces = {{window, name, artwork}};
        }
    }

    // 8. Export of the pieces.
    QList<LYRImportResult> entries;
    for (qsizetype k = 0; k < pieces.size(); ++k) {
        const LYRImportPiece& piece = pieces.at(k);
        m_host.importBeginPiece(int(k), int(pieces.size()));
        if (m_host.importUserCanceled())
            return std::nullopt;
        const QString extension = copiesWhole ? QFileInfo(path).suffix() : QStringLiteral("mov");
        const QString destination = QKUniquePathForPath(
            QDir(filesFolder).filePath(QFileInfo(path).completeBaseName() + QLatin1Char('.') + extension), true);
        const QString destinationName = QFileInfo(destination).fileName();
        bool done = copiesWhole && copyWhole(openingPath, path, destination, filesFolder);
        if (copiesWhole && !done)
            return std::nullopt;
        // A kept file is read by nothing else now: damage is told here, as a copy's is.
        if (copiesWhole)
            asset->recordDamage();
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            platform::Error error;
            std::shared_ptr<LYRAudioComposition> composition =
                LYRAudioComposition::compositionWithAsset(asset.get(), piece.duration, &error);
            if (!composition) {
                QKLog(QStringLiteral("%@"), error.description());
                recordError("unableToLoadMovie", detail("File", path) + QStringLiteral("\n\n") + error.description());
                return std::nullopt;
            }
            if (!enoughSpace(filesFolder, LYRAVAssetAdditions::totalSampleDataLength(*composition)))
                return std::nullopt;
            composition->setDelegate(this);
            bool canceled = m_host.importUserCanceled();
            done = composition->flattenToFile(destination, &canceled, &error);
            composition->setDelegate(nullptr);
            if (done)
                break;
            if (canceled || m_host.importUserCanceled())
                return std::nullopt;
            // Once per source: a copy with the atoms that trip the reader hidden.
            const QString repaired = repairedCopyUsed ? QString() : LYRCopyOfMovieWithNeutralizedAtoms(openingPath);
            repairedCopyUsed = true;
            std::shared_ptr<LYRAsset> repairedAsset = repaired.isEmpty() ? nullptr : openAsset(repaired);
            if (!repaired.isEmpty())
                copies.paths.append(repaired);
            if (!repairedAsset) {
                // A failed export belongs to no chapter: nothing is left behind for it.
                platform::FileManager::removeItemAtPath(destination);
                QKLog(QStringLiteral("%@"), error.description());
                recordError("unableToLoadMovie", detail("File", path) + QLatin1Char('\n') + detail("Destination", destination) +
                                                     QStringLiteral("\n\n") + error.description());
                return std::nullopt;
            }
            asset = repairedAsset;
            openingPath = repaired;
        }
        exported.paths.append(destination);
        const std::shared_ptr<LYRAudioBookFile> file =
            LYRAudioBookFile::fileWithFilePath(destinationName, m_host.importPackagePath());
        if (!file)
            return std::nullopt;
        if (pieces.size() >= 2 && !piece.chapterName.isEmpty())
            file->setName(piece.chapterName);
        else if (pieces.size() == 1)
            file->setName(baseName);
        entries.append({file, piece.chapterImage, derived});
    }
    exported.paths.clear();
    return entries;
}
