#pragma once
// The runs of the project window driven without one: a saved project of one chapter of tone, its
// folders, and the error window replaced by a recorder of the reports and the windows they sit on.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookDelegate.h"
#include "foundation/QKErrorController.h"
#include "foundation/TAVOPreferences.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRBookFolders.h"
#include "shell/LYRAudioBookProject.h"
#include "support/AudioFixtures.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>

// A saved project of one chapter of tone, with nothing of a window.
class RunHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        QKErrorController::removeAllErrors();
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(m_out.isValid());
        m_package = m_dir.filePath(QStringLiteral("Book.lyrproj"));
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files")));
        AudioFixtures::Tone tone;
        tone.seconds = 0.5;
        ASSERT_TRUE(AudioFixtures::writeToneWav(m_package + QStringLiteral("/Files/one.wav"), tone));
        book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("Host Book"));
        book->setAudioFormat(LYRAudioBook::AudioFormat::Audiobook);
        LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths({QStringLiteral("one.wav")}, m_package);
        ASSERT_TRUE(chapter);
        book->addChapter(chapter);
        // The window is the book's delegate; here one that lets every build go on.
        book->setDelegate(&m_goingOn);
        project = std::make_shared<LYRAudioBookProject>();
        project->setFileURL(m_package);
        project->setAudioBook(book);
        folders = std::make_unique<LYRBookFolders>([this] { return project.get(); }, [this] { return book.get(); },
                                                   [] { return nullptr; });

        auto& defaults = platform::UserDefaults::standard();
        defaults.setInteger(QStringLiteral("saveAudiobooksToLocation"), -20);
        defaults.setObject(QStringLiteral("saveAudiobooksToLocationPath"), m_out.path());
        defaults.setBool(QStringLiteral("addAudiobooksToBooks"), false);
        defaults.setInteger(QStringLiteral("buildCount"), 0);
        defaults.removeObject(QStringLiteral("T"));
        QKErrorController::setErrorWindowPresenter([this](QKErrorController::Instance& errors, QObject* parent) {
            QStringList names;
            for (const QKErrorItemPtr& item : errors.actualErrors())
                names.append(item->name());
            shownErrors.append(names);
            errorParents.append(parent);
            errors.removeAllErrors();
        });
    }
    void TearDown() override
    {
        QKErrorController::setErrorWindowPresenter({});
        QKErrorController::removeAllErrors();
    }

    QStringList outputFiles() const { return QDir(m_out.path()).entryList(QDir::Files | QDir::Hidden); }

    LYRAudioBookDelegate m_goingOn;
    QTemporaryDir m_dir;
    QTemporaryDir m_out;
    QString m_package;
    std::shared_ptr<LYRAudioBook> book;
    std::shared_ptr<LYRAudioBookProject> project;
    std::unique_ptr<LYRBookFolders> folders;
    QList<QStringList> shownErrors;
    QList<QObject*> errorParents;
    LogCapture log;
};
