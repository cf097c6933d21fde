#pragma once
// What the project window gives the adding of files and its runs: its book, project, folders and window,
// the guard of its runs, and the input block while the progress sheet is up. The window's controller
// owns one and hands it to its LYRBookAdding. Main thread only.
#include "projectwindow/LYRBookAddingHost.h"

class LYRAudioBookController;

class LYRBookAddingWindowHost : public LYRBookAddingHost {
public:
    explicit LYRBookAddingWindowHost(LYRAudioBookController& controller) : m_controller(controller) {}

    std::shared_ptr<LYRAudioBook> addFilesBook() const override;
    LYRAudioBookProject* addFilesDocument() const override;
    LYRBookFolders& addFilesFolders() const override;
    QWidget* addFilesParentWindow() override;
    void addFilesSheetOpened(QWidget* sheet) override;
    void addFilesSheetClosed() override;
    void addFilesInsertChapters(const QList<std::shared_ptr<LYRAudioBookChapter>>& chapters, qint64 index) override;
    LYRRunGuard& addingRuns() const override;

private:
    LYRAudioBookController& m_controller;
};
