#pragma once
// Copies a time range of a source file into a self-contained QuickTime movie (or MPEG-4 file) without
// re-encoding: the packets of its audio (and, unless audio only, video) tracks are copied as they are,
// with the source's metadata. Progress is reported to a callback that can stop the export; a cancelled or
// failed export removes its unfinished file. An existing file at the output path is never replaced.
#include "platform/core/Error.h"
#include "platform/media/AssetReader.h"
#include "platform/media/MediaTime.h"

#include <QString>

#include <functional>
#include <memory>

namespace platform {

class ExportSession {
public:
    // Numbered as the platform's export session numbers its statuses.
    enum class Status { Unknown = 0, Waiting = 1, Exporting = 2, Completed = 3, Failed = 4, Cancelled = 5 };
    enum class FileType { QuickTimeMovie, MPEG4 };
    // True when packets of the codec (libavcodec's short name) can be copied unchanged into a file of
    // the type.
    static bool canCopyCodec(const QString& codecName, FileType fileType);
    // Called on the exporting thread with the status and the fraction done (0 to 1); answer false to cancel.
    using ProgressHandler = std::function<bool(Status status, float progress)>;

    ExportSession(const QString& sourcePath, const QString& outputPath);
    ~ExportSession(); // waits for an asynchronous export to end
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    QString sourcePath() const;
    QString outputPath() const;

    // The part of the source to export, in the source's time; an invalid or empty range means the whole.
    void setTimeRange(const MediaTimeRange& range);
    MediaTimeRange timeRange() const;
    void setOutputFileType(FileType type); // QuickTimeMovie unless set
    FileType outputFileType() const;
    // Copy only the tracks that can be heard.
    void setAudioOnly(bool audioOnly);
    bool isAudioOnly() const;
    // Put the movie header before the media data (a second pass over the file when writing ends).
    void setShouldOptimizeForNetworkUse(bool optimize);
    bool shouldOptimizeForNetworkUse() const;
    void setProgressHandler(ProgressHandler handler);

    // Runs the export on the calling thread; true when it completed.
    bool exportSynchronously(Error* error = nullptr);
    // Runs the export on a thread of its own and then calls `completion` there. Poll status() or wait for
    // the completion; the session must outlive the export (its destructor waits).
    void exportAsynchronously(std::function<void()> completion);
    // Asks a running export to stop; callable from any thread.
    void cancelExport();

    Status status() const;
    float progress() const;
    Error error() const;
    // Damage the export went past (data that could not be read, audio ending before the length the
    // source states), gathered since the last call; callable from any thread.
    QList<ReadWarning> takeWarnings();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace platform
