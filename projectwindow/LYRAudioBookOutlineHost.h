#pragma once
// What the chapter outline's data source hands to the project window. The window's controller
// implements it; tests record the calls.
#include "projectwindow/LYRAddedPaths.h"

#include <QStringList>

class LYRAudioBookOutlineHost {
public:
    virtual ~LYRAudioBookOutlineHost() = default;

    // The add-files entry: local paths dropped from the desktop, to be added as chapters at the
    // chapter index (-1 appends), and the dropped items that cannot be added by their names, to be
    // told. Called on a later turn of the event loop, never inside the drop.
    virtual void openDraggedFiles(const QStringList& paths, qint64 index, const LYRAddedPaths::Refusals& refused = {}) = 0;
    // True when at least one path is a file the add run opens, or a folder that holds one.
    virtual bool containsFileTypesThatCanBeOpened(const QStringList& paths) const;
    // True for a file whose type is audio, video or a zip archive, or whose name ends in ".zab".
    static bool isOpenableFile(const QString& path);
    // The same judged by the name's extension alone; the file is not read.
    static bool isOpenableFileName(const QString& name);
    // The file-name patterns ("*.mp3") of those types, sorted, for a file dialog's filter.
    static QStringList openableFileNamePatterns();

    // The window's state and commands that the outline triggers.
    virtual bool hasAttachedSheet() const { return false; }
    virtual void windowPopulateForSelection() {}
    virtual void documentChanged() {}
    virtual void windowRemove() {}
    virtual void chapterPreview() {}
    virtual void filePreview() {}
};
