#pragma once
// The import of one source file into the project: checks, zip archives, opening with its repairs,
// the cut at the source's own chapter markers and the pass-through export of each piece into the
// package's "Files" folder. Runs on the main thread inside the add run, which it reaches through
// LYRImportSourceFileHost.
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRCompositionDelegate.h"
#include "foundation/TAVOFileManager_CategoryArchives.h"
#include "platform/core/Error.h"
#include "platform/media/Asset.h"
#include "platform/media/MediaTime.h"

#include <QHash>
#include <QImage>
#include <QSet>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

class QKTemporaryFilePath;
namespace platform {
class ReservedFileName;
}

// One advance copy of the add run. Every field after creation is read and written under `lock`; the
// worker tells `settled` once the copy is whole or has failed.
struct LYRAddFilesPrecacheEntry {
    std::mutex lock;
    std::condition_variable settled;
    bool isSettled() const { return precached || initError || writeError; }
    bool precached = false;
    std::shared_ptr<QKTemporaryFilePath> temporaryFilePathObject; // only for files on non-local volumes
    std::optional<platform::Error> initError;
    std::optional<platform::Error> writeError;
};
using LYRAddFilesPrecacheEntryPtr = std::shared_ptr<LYRAddFilesPrecacheEntry>;
using LYRAddFilesPrecacheMap = QHash<QString, LYRAddFilesPrecacheEntryPtr>;

// What the import asks of the add run.
class LYRImportSourceFileHost {
public:
    virtual ~LYRImportSourceFileHost() = default;
    virtual bool importUserCanceled() const = 0;
    // The package and its "Files" folder.
    virtual QString importPackagePath() const = 0;
    virtual QString importFilesFolderPath() const = 0;
    // The files the project names, there or not, as paths inside the Files folder ("voice.mov"); none
    // of these names is given to a new file.
    virtual QSet<QString> importListedFiles() const = 0;
    // What the hidden names of the files being written into the package begin with: the adding copy's
    // own, so that what a kill leaves of them is known as this copy's.
    virtual QString importHiddenNamePrefix() const = 0;
    // Makes sure the folders the window writes into are there; a result code of the project window's
    // folder check (50: the Files folder cannot be made, 51: it is not writable).
    virtual int importConstructNecessaryFileStructure() = 0;
    // The advance copy of a source path; nullptr when the run made none.
    virtual LYRAddFilesPrecacheEntryPtr importPrecacheEntry(const QString& path) const = 0;
    // Piece `index` of `count` begins: progress 0 of it, and one turn of the window.
    virtual void importBeginPiece(int index, int count) = 0;
    // The progress hook of an export; false stops it.
    virtual bool importShouldContinue(float fraction) = 0;
    virtual bool importFileTypeCanBeOpened(const QString& path) const = 0;
    virtual QStringList importRecursiveFilePaths(const QStringList& paths) const = 0;
};

// One piece of a source: its range in the asset's time and its chapter's name and image.
struct LYRImportPiece {
    platform::MediaTimeRange duration;
    QString chapterName;
    QImage chapterImage;
};

// One exported piece.
struct LYRImportResult {
    std::shared_ptr<LYRAudioBookFile> file;
    QImage image;
    bool derivedFromChapterInSourceFile = false;
};

class LYRImportSourceFile : public LYRCompositionDelegate {
public:
    explicit LYRImportSourceFile(LYRImportSourceFileHost& host) : m_host(host) {}

    // The entries of the pieces; nullopt when the source cannot be imported (an error naming it is
    // recorded in the current error scope). `timeRange`: "start", "stop" and optional "duration" in
    // seconds; without "start" the whole file.
    std::optional<QList<LYRImportResult>> openFile(const QString& path, const QVariantMap& timeRange = {});

    // The pieces that the markers give for the window [windowStart, windowEnd] seconds of an asset of
    // timescale `timescale`: markers shorter than a tenth of a second join their neighbour; untitled
    // ones are named "<baseName> <n>". Empty when no marker falls in the window.
    static QList<LYRImportPiece> piecesFromMarkers(const QList<platform::ChapterMarker>& markers, double windowStart,
                                                   double windowEnd, qint32 timescale, const QString& baseName);

    bool compositionShouldContinueOperationWithStatus(LYRComposition* composition, qint64 status,
                                                      float percent) override;

private:
    // One source's import, step by step (LYRImportSourceFile.cpp); each step answers false once the
    // source cannot be imported, its error recorded.
    struct Run;
    bool sourceIsReadable(Run& run);
    bool advanceCopyIsTaken(Run& run);
    bool assetIsOpen(Run& run);
    bool filesFolderIsReady(Run& run);
    bool timeWindowIsSet(Run& run);
    bool piecesAreCut(Run& run);
    bool piecesAreExported(Run& run);
    bool pieceIsExported(Run& run, qsizetype index);
    // The name the piece's copy takes, held; none, with the error recorded, when no name can be had.
    std::unique_ptr<platform::ReservedFileName> reservedName(const Run& run);
    bool pieceIsFlattened(Run& run, const LYRImportPiece& piece, const platform::ReservedFileName& reserved);
    bool pieceIsEntered(Run& run, const LYRImportPiece& piece, const QString& destination);
    std::optional<QList<LYRImportResult>> openCollection(const QString& path);
    LYRImportSourceFileHost& m_host;
    // The nest of the archive being imported, when there is one.
    TAVOFileManager_Category::ArchiveNest m_archiveNest;
};
