#pragma once
// A project document with a saved package of four chapters of short tones, its window loaded and shown
// and active, offscreen. Pages, menus and the Cover page are driven through the real widgets. The
// controller is only declared here: a test that calls it includes its header.
#include "FourChapterBook.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookImageView.h"
#include "projectwindow/LYRAudioBookMenus.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "shell/LYRAudioBookProject.h"
#include "shell/LYRDocumentServices.h"
#include "foundation/TAVOPreferences.h"
#include "support/AudioFixtures.h"
#include "ui_AudioBookController.h"
#include "views/TAVOOutlineView.h"
#include "views/TAVOWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QItemSelectionModel>
#include <QMenu>
#include "projectwindow/LYRPageSegmentedControl.h"
#include "projectwindow/LYRBookCommands.h"
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

class LYRAudioBookController;

class ProjectWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2].
    std::shared_ptr<LYRAudioBook> makeBook();
    // Adds a chapter of mono 8 kHz tones, one WAV file in the package for each (name, tone).
    void addToneChapter(LYRAudioBook& book, const QString& name, const QList<std::pair<QString, AudioFixtures::Tone>>& files);
    // The book of the layout ("A[a1,a2] *X[x1]", ChapterLayout.h) in the package, titled "A Book", each
    // file a short tone stored as "<name>.mov", the form added files take in a project.
    std::shared_ptr<LYRAudioBook> toneBook(const QString& layout);
    // Opens the window over the book (a new four-chapter book when none is given).
    void openWindow(std::shared_ptr<LYRAudioBook> book = nullptr);

    void clickPage(qint64 tag);
    // The same, and then waits until the page has given out the keyboard: the Chapters page gives it to
    // the chapter list a moment after it shows.
    void clickPageAndWaitForItsKeyboard(qint64 tag);
    QWidget* shownPage() const;
    QAction* menuItem(qint64 tag) const;
    // The tags of the Audiobook menu's enabled items, as the menu shows them now.
    QList<qint64> enabledTags() const;
    // The tags whose enabling rule holds now.
    QList<qint64> ruleTags() const;
    QList<qint64> tickedViewItems() const;

    void selectNames(const QStringList& names);
    TAVOOutlineView* outline() const { return ui->window_AudioBook_Outline; }
    // The names of the outline's selected rows, in row order.
    QStringList selectedNames() const;

    QTemporaryDir m_dir;
    QString m_package;
    std::shared_ptr<LYRAudioBookProject> project;
    LYRAudioBookController* controller = nullptr;
    TAVOWindow* window = nullptr;
    Ui::AudioBookController* ui = nullptr;
};
