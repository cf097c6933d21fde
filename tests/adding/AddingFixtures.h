#pragma once
// A project package with an empty book, its window controller, the error window replaced by a
// recorder, and sources made with ffmpeg from short generated tones.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "shell/LYRAudioBookProject.h"
#include "foundation/TAVOPreferences.h"
#include "support/AudioFixtures.h"
#include "support/ErrorWindowRecorder.h"
#include "support/Ffprobe.h"
#include "support/QtPrinters.h"
#include "views/TAVOWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class AddingTest : public ::testing::Test {
public:
    void SetUp() override
    {
        TAVOPreferences::load();
        QKErrorController::removeAllErrors();
        shownErrors.clear();
        ErrorWindowRecorder::install(shownErrors);
        ASSERT_TRUE(dir.isValid());
        package = dir.path() + QStringLiteral("/Book.lyrproj");
        ASSERT_TRUE(QDir().mkpath(package));
        project = std::make_shared<LYRAudioBookProject>();
        project->setFileURL(package);
        controller = std::make_unique<LYRAudioBookController>(QStringLiteral("AudioBookController"));
        controller->setDocument(project.get());
        controller->setAudioBook(project->audioBook());
    }
    void TearDown() override
    {
        ErrorWindowRecorder::uninstall();
        controller.reset();
    }

    QStringList errorNames() const
    {
        QStringList names;
        for (const auto& e : shownErrors)
            names.append(e.first + QLatin1Char(' ') + e.second);
        return names;
    }
    bool errorNames(const QString& name, const QString& file) const
    {
        for (const auto& e : shownErrors)
            if (e.first == name && e.second.contains(file))
                return true;
        return false;
    }

    QString source(const QString& name) const { return dir.path() + QStringLiteral("/in/") + name; }
    // A tone of `seconds` encoded with the arguments into in/<name>.
    QString tone(const QString& name, const QStringList& arguments, double seconds = 1.5)
    {
        AudioFixtures::Tone t;
        t.seconds = seconds;
        t.sampleRate = 44100;
        t.channels = 2;
        QString log;
        const QString made = AudioFixtures::makeTone(QFileInfo(name).fileName(), arguments, t, &log);
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        QDir().mkpath(QFileInfo(source(name)).absolutePath());
        QFile::remove(source(name));
        EXPECT_TRUE(QFile::copy(made, source(name)));
        return source(name);
    }

    QStringList filesInPackage() const
    {
        QStringList out;
        QDirIterator it(package, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            out.append(QDir(package).relativeFilePath(it.next()));
        out.sort();
        return out;
    }
    QStringList chapterNames() const
    {
        QStringList out;
        for (const LYRAudioBookChapterPtr& c : project->audioBook()->chapters())
            out.append(c->name());
        return out;
    }

    QTemporaryDir dir;
    QString package;
    std::shared_ptr<LYRAudioBookProject> project;
    std::unique_ptr<LYRAudioBookController> controller;
    QList<std::pair<QString, QString>> shownErrors;
};
