#pragma once
// A package shared by copies of the program: copies opened with their window, adds through it, and
// the notes of the copies that have it open.
#include "DocumentFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "views/TAVOWindow.h"

#include <QImage>
#include <QTest>

class SharedPackageTest : public DocumentTest {
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        m_package = path(QStringLiteral("Book.lyrproj"));
        writePackage(m_package, {chapter(QStringLiteral("One"), {QStringLiteral("one.mov")})});
        addTone(m_package, QStringLiteral("one.mov"));
    }

    // A copy of the program with the package open in its window.
    std::shared_ptr<LYRAudioBookProject> openCopy()
    {
        auto project = std::make_shared<LYRAudioBookProject>();
        EXPECT_TRUE(project->readFromURL(m_package));
        project->makeWindowControllers();
        TAVOWindow* window = LYRAudioBookController::of(project)->window();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        QCoreApplication::processEvents();
        return project;
    }

    // Adds an audio file through the project window: its audio is copied into the package at once.
    LYRAudioBookChapterPtr addThroughWindow(LYRAudioBookProject& project, const QString& name)
    {
        AudioFixtures::Tone tone;
        tone.seconds = 0.2;
        tone.channels = 1;
        tone.sampleRate = 8000;
        const QString source = path(QStringLiteral("in/") + name + QStringLiteral(".wav"));
        QDir().mkpath(QFileInfo(source).absolutePath());
        EXPECT_TRUE(AudioFixtures::writeToneWav(source, tone));
        const auto added = LYRAudioBookController::of(&project)->adding().addFiles({source});
        EXPECT_EQ(added.size(), 1);
        return added.value(0);
    }

    // The same, and the chapter gets an image, written into the package at once too.
    LYRAudioBookChapterPtr addWithImageThroughWindow(LYRAudioBookProject& project, const QString& name)
    {
        const LYRAudioBookChapterPtr chapter = addThroughWindow(project, name);
        if (!chapter)
            return chapter;
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::blue);
        chapter->setImage(image);
        project.updateChangeCount(true);
        EXPECT_TRUE(QFileInfo::exists(fileOf(chapter)));
        EXPECT_TRUE(QFileInfo::exists(chapter->absoluteImagePath()));
        return chapter;
    }

    static QString fileOf(const LYRAudioBookChapterPtr& chapter)
    {
        return chapter && !chapter->files().isEmpty() ? chapter->files().first()->absoluteFilePath() : QString();
    }

    // Closes without saving.
    void closeWithoutSaving(LYRAudioBookProject& project)
    {
        m_saveChangesAnswer = 1;
        ASSERT_TRUE(project.performClose());
        drainEvents();
    }

    // Files another program puts into the package, in a subfolder or among the images, never writing the list.
    QStringList dropIn()
    {
        const QStringList dropped{QStringLiteral("Files/dropped.mov"), QStringLiteral("Files/disc/track 1.m4a"),
                                  QStringLiteral("Images/dropped.tiff")};
        for (const QString& item : dropped)
            writeFile(m_package + QLatin1Char('/') + item, "another program's");
        return dropped;
    }

    // The notes of the copies that have the project open.
    QStringList notes() const
    {
        return QDir(m_package + QLatin1Char('/') + LYRProjectCopyNote::kFolderName).entryList(QDir::Files | QDir::Hidden | QDir::System);
    }

    QString m_package;
};
