#pragma once
// The adding of files to the project window: the add run (LYRAddFilesRun) and what holds from one run
// to the next, the file-type test and the expansion of folders. Each source (file, folder already
// expanded, zip archive) becomes one or more project files in the package's "Files" folder and one
// chapter per file. The window owns one; main thread only.
#include "projectwindow/LYRAddedPaths.h"

#include <QList>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <memory>

class LYRAddFilesRun;
class LYRAudioBookChapter;
class LYRBookAddingHost;

class LYRBookAdding {
public:
    using ChapterList = QList<std::shared_ptr<LYRAudioBookChapter>>;
    explicit LYRBookAdding(LYRBookAddingHost& host);
    ~LYRBookAdding();
    LYRBookAdding(const LYRBookAdding&) = delete;
    LYRBookAdding& operator=(const LYRBookAdding&) = delete;

    // The chapters go into the book at `atChapter` (-1: the end) and are answered, nothing when the user
    // cancelled or another run is on. Arrays whose count differs from the files' are ignored;
    // `timeRanges` hold "start", "stop" and optional "duration" in seconds, `images` image data
    // (anything else: no image). Runs on the main thread under the progress sheet.
    // `refused`: what the add was given that cannot be added by its name, told among the run's errors.
    ChapterList addFiles(const QStringList& files, const LYRAddedPaths::Refusals& refused = {});
    ChapterList addFiles(const QStringList& files, const QVariantList& timeRanges, const QStringList& names,
                         const QVariantList& images, qint64 atChapter, const LYRAddedPaths::Refusals& refused = {});
    static bool fileTypeCanBeOpened(const QString& path);
    // Files only, depth first, each folder in Finder order; names beginning with "." left out. An item
    // inside a folder whose name the program cannot hold, or whose path is too long for the system, is
    // left out too, and told in `refused` when given.
    static QStringList recursiveFilePathsForFilePaths(const QStringList& paths, LYRAddedPaths::Refusals* refused = nullptr);

    // Stops the add run (the project closes during it).
    void cancel();
    // The progress sheet's bar, and whether the sheet is up.
    float progressValue() const;
    bool isAddingFiles() const;
    // Where the window's selection of new chapters goes too, until the outline is part of the window.
    using SelectChaptersHook = std::function<void(const ChapterList&)>;
    const SelectChaptersHook& selectChaptersHook() const { return m_selectChaptersHook; }
    void setSelectChaptersHook(SelectChaptersHook hook) { m_selectChaptersHook = std::move(hook); }

private:
    LYRBookAddingHost& m_host;
    // The current add run, or the last one until the next starts: its copier may still be letting go
    // of its copies.
    std::unique_ptr<LYRAddFilesRun> m_run;
    SelectChaptersHook m_selectChaptersHook;
};
