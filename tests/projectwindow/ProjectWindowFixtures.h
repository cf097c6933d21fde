#pragma once
// A project document with a saved package of four chapters of short tones, its window loaded and shown
// and active, offscreen. Pages, menus and the Cover page are driven through the real widgets.
#include "FourChapterBook.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRAudioBookController.h"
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

class ProjectWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        LYRDocumentServices::reset();
        QKErrorController::removeAllErrors();
        auto& defaults = platform::UserDefaults::standard();
        for (const char* key : {"windowOrigin", "authors", "genres", "T", "autosave"})
            defaults.removeObject(QString::fromLatin1(key));
        ASSERT_TRUE(m_dir.isValid());
        m_package = m_dir.path() + QStringLiteral("/Book.lyrproj");
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files")));
    }
    void TearDown() override
    {
        if (project)
            project->removeWindowController();
        project.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        LYRDocumentServices::reset();
    }

    // Chapter 1[c1f1,c1f2] Chapter 2[c2f1,c2f2] Chapter 3[c3f1] Chapter 4[c4f1,c4f2].
    std::shared_ptr<LYRAudioBook> makeBook()
    {
        auto book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("A Book"));
        for (const auto& [name, files] : fourChapterBookLayout()) {
            QStringList paths;
            for (const QString& file : files) {
                AudioFixtures::Tone tone;
                tone.seconds = 0.2;
                tone.channels = 1;
                tone.sampleRate = 8000;
                EXPECT_TRUE(AudioFixtures::writeToneWav(m_package + QStringLiteral("/Files/") + file + QStringLiteral(".wav"), tone));
                paths.append(file + QStringLiteral(".wav"));
            }
            LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths(paths, m_package);
            EXPECT_TRUE(chapter);
            chapter->setName(name);
            book->addChapter(chapter);
        }
        return book;
    }

    // Opens the window over the book (a new four-chapter book when none is given).
    void openWindow(std::shared_ptr<LYRAudioBook> book = nullptr)
    {
        if (!project) {
            project = std::make_shared<LYRAudioBookProject>();
            project->setFileURL(m_package);
            project->setAudioBook(book ? book : makeBook());
        }
        project->makeWindowControllers();
        controller = LYRAudioBookController::of(project);
        window = controller->window();
        ui = controller->ui();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // The book's arrival re-enters the Cover page on the next turn.
        QCoreApplication::processEvents();
        project->updateChangeCount(false);
    }

    void clickPage(qint64 tag)
    {
        LYRPageSegmentedControl* pages = ui->window_Navigation_Segmented;
        QWidget* segment = pages->childAt(pages->tabRect(int(tag)).center());
        ASSERT_TRUE(segment);
        QTest::mouseClick(segment, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    QWidget* shownPage() const
    {
        QLayout* layout = ui->window_Content_View->layout();
        return layout->count() ? layout->itemAt(0)->widget() : nullptr;
    }
    QAction* menuItem(qint64 tag) const
    {
        for (QAction* a : controller->audioBook_Menu()->actions())
            if (!a->isSeparator() && a->data().toLongLong() == tag)
                return a;
        return nullptr;
    }
    // The tags of the Audiobook menu's enabled items, as the menu shows them now.
    QList<qint64> enabledTags() const
    {
        emit controller->audioBook_Menu()->aboutToShow();
        QList<qint64> tags;
        for (QAction* a : controller->audioBook_Menu()->actions())
            if (!a->isSeparator() && a->isEnabled())
                tags.append(a->data().toLongLong());
        std::sort(tags.begin(), tags.end());
        return tags;
    }
    // The tags whose enabling rule holds now.
    QList<qint64> ruleTags() const
    {
        QList<qint64> tags;
        for (QAction* a : controller->audioBook_Menu()->actions())
            if (!a->isSeparator() && controller->commands().menuItemRule(a))
                tags.append(a->data().toLongLong());
        std::sort(tags.begin(), tags.end());
        return tags;
    }
    QList<qint64> tickedViewItems() const
    {
        QList<qint64> ticked;
        for (QAction* a : controller->view_Menu()->actions())
            if (a->isChecked())
                ticked.append(a->data().toLongLong());
        return ticked;
    }

    void selectNames(const QStringList& names)
    {
        TAVOOutlineView* outline = ui->window_AudioBook_Outline;
        outline->expandAll();
        LYRAudioBookOutlineModel* model = controller->outlineModel();
        QItemSelection selection;
        for (int c = 0; c < model->rowCount(); ++c) {
            const QModelIndex chapter = model->index(c, 0);
            if (names.contains(chapter.data().toString()))
                selection.select(chapter, chapter);
            for (int f = 0; f < model->rowCount(chapter); ++f) {
                const QModelIndex file = model->index(f, 0, chapter);
                if (names.contains(file.data().toString()))
                    selection.select(file, file);
            }
        }
        outline->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    QTemporaryDir m_dir;
    QString m_package;
    std::shared_ptr<LYRAudioBookProject> project;
    LYRAudioBookController* controller = nullptr;
    TAVOWindow* window = nullptr;
    Ui::AudioBookController* ui = nullptr;
};
