#pragma once
// What an add run asks of the window it runs for, and what it tells it. The project window is the one
// host; a test can be another, without a window. Main thread only.
#include <QList>

#include <memory>

class LYRAudioBook;
class LYRAudioBookChapter;
class LYRAudioBookProject;
class LYRBookFolders;
class QWidget;

class LYRAddFilesRunHost {
public:
    virtual ~LYRAddFilesRunHost() = default;

    // The book the new chapters go into; null before the window has one.
    virtual std::shared_ptr<LYRAudioBook> addFilesBook() const = 0;
    // Its project: the package the sources are imported into, changed by the chapters; null without one.
    virtual LYRAudioBookProject* addFilesDocument() const = 0;
    // The project's Files folder and its check, and the sound of a finished add.
    virtual LYRBookFolders& addFilesFolders() const = 0;
    // The window the progress sheet and the report sit on.
    virtual QWidget* addFilesParentWindow() = 0;
    // The sheet is up: nothing but it takes input until addFilesSheetClosed().
    virtual void addFilesSheetOpened(QWidget* sheet) = 0;
    virtual void addFilesSheetClosed() = 0;
    // The chapters made go into the book before the chapter `index`.
    virtual void addFilesInsertChapters(const QList<std::shared_ptr<LYRAudioBookChapter>>& chapters, qint64 index) = 0;
};
