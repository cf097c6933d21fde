#pragma once
// A project package with an empty book, its window controller, the error window replaced by a
// recorder, and sources made with ffmpeg from short generated tones. The controller is only declared
// here: a test that calls it includes its header.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "projectwindow/LYRBookAdding.h"
#include "shell/LYRAudioBookProject.h"
#include "foundation/TAVOPreferences.h"
#include "support/AudioFixtures.h"
#include "support/ErrorWindowRecorder.h"
#include "support/Ffprobe.h"
#include "support/QtPrinters.h"
#include "platform/system/Volumes.h"
#include "views/TAVOWindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class LYRAudioBookController;

class AddingTest : public ::testing::Test {
public:
    AddingTest();
    ~AddingTest() override;
    void SetUp() override;
    void TearDown() override;

    QStringList errorNames() const;
    bool errorNames(const QString& name, const QString& file) const;

    QString source(const QString& name) const { return dir.path() + QStringLiteral("/in/") + name; }
    // A tone of `seconds` encoded with the arguments into in/<name>.
    QString tone(const QString& name, const QStringList& arguments, double seconds = 1.5);

    // A network share mounted at in/<folder>: its files count as not local, and are copied ahead of a run.
    platform::FileSystemStatistics networkShare(const QString& folder) const;

    QStringList filesInPackage() const;
    QStringList chapterNames() const;

    // The frames our own reader delivers of a file decoded at `rate` and `channels`; -1 when it fails.
    static qint64 framesOurReaderDelivers(const QString& path, int rate, int channels);
    // A book of two chapters of `copy`, built as AAC-LC at `rate` into build/.part0: the frames of the
    // first chapter (where the second begins, by ffprobe); -1 when the build fails.
    qint64 chapterFramesInABuild(const LYRAudioBookFilePtr& copy, int rate);
    QString builtPart() const { return dir.path() + QStringLiteral("/build/.part0"); }

    QTemporaryDir dir;
    QString package;
    std::shared_ptr<LYRAudioBookProject> project;
    std::unique_ptr<LYRAudioBookController> controller;
    QList<std::pair<QString, QString>> shownErrors;
};

// The same with the error window replaced by a recorder of all it would show, warnings of damage too
// (titled items, which the recorder of named errors leaves out): a titled item as "TITLE|MESSAGE", any
// other by its name.
class AddingWithWarningsTest : public AddingTest {
public:
    void SetUp() override;
    QStringList shown;
};
