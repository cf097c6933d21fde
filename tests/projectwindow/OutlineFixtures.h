/*
 * SetUp writes the tones to a temporary folder, makes chapters from them and then joins the parts:
 * outline, model with its book, tester on the model, data source over outline, model and host, and
 * last a shown window. What the outline asks of its window ends in the recording host, whose lists
 * and counters the tests compare. Tests address rows by name: item() finds them, while
 * bookLayout() and selectedNames() turn the state back into text. Meanwhile a Qt message handler
 * collects the tester's messages in a static list, which TearDown checks after taking the data
 * source and tester down.
 */
#pragma once
// A project package with a book of four chapters of short tones, shown in a chapter outline with its
// model, data source and a host that records what the outline hands on. Every test runs the model
// under QAbstractItemModelTester; its complaints fail the test.
#include "FourChapterBook.h"
#include "OutlineItemByName.h"
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"
#include "foundation/QKErrorController.h"
#include "projectwindow/LYRAudioBookOutlineDataSource.h"
#include "projectwindow/LYRAudioBookOutlineModel.h"
#include "foundation/TAVOPreferences.h"
#include "support/AudioFixtures.h"
#include "views/TAVOOutlineView.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

// Carries out none of the requests: a removal is counted and the book keeps its chapters. The one
// answer a test can steer is `sheet`.
class RecordingHost : public LYRAudioBookOutlineHost {
public:
    void openDraggedFiles(const QStringList& paths, qint64 index, const LYRAddedPaths::Refusals& refused = {}) override
    {
        dropped.append({paths, index});
        for (const LYRAddedPaths::Refusal& refusal : refused)
            refusedPaths.append(refusal.path);
    }
    bool hasAttachedSheet() const override { return sheet; }
    void windowPopulateForSelection() override { ++populations; }
    void documentChanged() override { ++changes; }
    void windowRemove() override { ++removals; }
    void chapterPreview() override { ++chapterPreviews; }
    void filePreview() override { ++filePreviews; }

    QList<std::pair<QStringList, qint64>> dropped;
    // Just the paths of the refusals; the rest of each refusal is not kept.
    QList<QByteArray> refusedPaths;
    bool sheet = false;
    int populations = 0, changes = 0, removals = 0, chapterPreviews = 0, filePreviews = 0;
};

class OutlineTest : public ::testing::Test {
protected:
    static QStringList& testerFailures()
    {
        // Static because Qt's message handler is a plain function without a fixture to write to.
        // It outlives a test, so SetUp clears it.
        static QStringList failures;
        return failures;
    }
    static void recordTesterMessage(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        // Other messages are dropped while this handler is installed, so warnings of the tested
        // code do not show in the test's output.
        if (QByteArray(context.category) == "qt.modeltest" || message.startsWith(QLatin1String("FAIL!")))
            testerFailures().append(message);
    }

    void SetUp() override
    {
        TAVOPreferences::load();
        QKErrorController::removeAllErrors();
        testerFailures().clear();
        // Installed before the first assertion: GoogleTest runs TearDown even when SetUp fails,
        // and by then the previous handler must be known.
        m_previousHandler = qInstallMessageHandler(recordTesterMessage);
        ASSERT_TRUE(m_dir.isValid());
        m_package = m_dir.path() + QStringLiteral("/Book.lyrproj");
        ASSERT_TRUE(QDir().mkpath(m_package + QStringLiteral("/Files")));
        book = std::make_shared<LYRAudioBook>();
        for (const auto& [name, files] : fourChapterBookLayout()) {
            QStringList paths;
            for (const QString& file : files)
                paths.append(addTone(file + QStringLiteral(".wav")));
            LYRAudioBookChapterPtr chapter = LYRAudioBookChapter::initWithFilePaths(paths, m_package);
            ASSERT_TRUE(chapter) << name.toStdString();
            chapter->setName(name);
            book->addChapter(chapter);
        }
        // The layout below makes the window its parent, and the window deletes it.
        outline = new TAVOOutlineView;
        outline->setHighlightStyle(TAVOHighlightStyleRounded);
        model = std::make_unique<LYRAudioBookOutlineModel>();
        model->setAudioBook(book);
        // In Warning mode the tester logs instead of aborting, which is what lets the handler
        // above collect its complaints.
        tester = std::make_unique<QAbstractItemModelTester>(model.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Warning);
        dataSource = std::make_unique<LYRAudioBookOutlineDataSource>(outline, model.get(), &host);
        window.setLayout(new QVBoxLayout);
        window.layout()->addWidget(outline);
        window.resize(480, 360);
        window.show();
        // Row rectangles, focus and key events in the tests need a window that is really on
        // screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        outline->setFocus();
    }
    void TearDown() override
    {
        // The data source goes first, as it was built on the outline, the model and the host. The
        // tester goes before the old handler returns, so all it has to say is still collected.
        dataSource.reset();
        tester.reset();
        qInstallMessageHandler(m_previousHandler);
        EXPECT_TRUE(testerFailures().isEmpty()) << testerFailures().join(QLatin1Char('\n')).toStdString();
    }

    // A tone at Files/relativePath; answers the relative path.
    QString addTone(const QString& relativePath)
    {
        AudioFixtures::Tone tone;
        // Short to keep the tests quick, and chosen lengths matter: one tone shows as 00:00:00,
        // and the two of Chapter 1, 0.6 seconds together, as 00:00:01.
        tone.seconds = 0.3;
        tone.channels = 1;
        tone.sampleRate = 8000;
        EXPECT_TRUE(AudioFixtures::writeToneWav(m_package + QStringLiteral("/Files/") + relativePath, tone));
        return relativePath;
    }

    // The item of a chapter or file by name.
    QModelIndex item(const QString& name) const { return outlineItemByName(*model, name); }
    // "Chapter 1[c1f1,c1f2] Chapter 2[...]".
    QString bookLayout() const
    {
        QStringList chapters;
        for (const LYRAudioBookChapterPtr& chapter : book->chapters()) {
            QStringList files;
            for (const LYRAudioBookFilePtr& file : chapter->files())
                files.append(file->name());
            chapters.append(chapter->name() + QLatin1Char('[') + files.join(QLatin1Char(',')) + QLatin1Char(']'));
        }
        return chapters.join(QLatin1Char(' '));
    }
    QStringList selectedNames() const
    {
        QStringList names;
        for (int row : outline->selectedRows())
            names.append(outline->itemAtRow(row).data().toString());
        return names;
    }

    QTemporaryDir m_dir;
    QString m_package;
    QtMessageHandler m_previousHandler = nullptr;
    std::shared_ptr<LYRAudioBook> book;
    QWidget window;
    TAVOOutlineView* outline = nullptr;
    std::unique_ptr<LYRAudioBookOutlineModel> model;
    std::unique_ptr<QAbstractItemModelTester> tester;
    RecordingHost host;
    std::unique_ptr<LYRAudioBookOutlineDataSource> dataSource;
};
