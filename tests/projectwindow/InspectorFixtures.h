#pragma once
// The project window over a book whose lengths are whole seconds (so the inspector's texts can be told
// exactly), shown on the Chapters page with its details pane open, and helpers to reach the pane.
#include "ProjectWindowFixtures.h"
#include "projectwindow/LYRAudioBookInspector.h"
#include "support/FakeAudioSink.h"
#include "support/Ffprobe.h"
#include "support/WaitUntil.h"
#include "ui_Inspector.h"
#include "views/TAVOImageView.h"

#include <QLineEdit>
#include <QToolButton>

class InspectorTest : public ProjectWindowTest {
protected:
    // Chapter 1[c1f1 1 s, c1f2 2 s] Chapter 2[c2f1 1 s, c2f2 1 s] Chapter 3[c3f1 4 s] Chapter 4[c4f1 1 s,
    // c4f2 1 s]; each file a mono tone of its own frequency at 8000 Hz.
    std::shared_ptr<LYRAudioBook> makeTimedBook()
    {
        static const QList<std::pair<QString, QList<std::pair<QString, double>>>> layout = {
            {QStringLiteral("Chapter 1"), {{QStringLiteral("c1f1"), 1.0}, {QStringLiteral("c1f2"), 2.0}}},
            {QStringLiteral("Chapter 2"), {{QStringLiteral("c2f1"), 1.0}, {QStringLiteral("c2f2"), 1.0}}},
            {QStringLiteral("Chapter 3"), {{QStringLiteral("c3f1"), 4.0}}},
            {QStringLiteral("Chapter 4"), {{QStringLiteral("c4f1"), 1.0}, {QStringLiteral("c4f2"), 1.0}}},
        };
        auto book = std::make_shared<LYRAudioBook>();
        book->setTitle(QStringLiteral("A Book"));
        double frequency = 300;
        for (const auto& [name, files] : layout) {
            QStringList paths;
            for (const auto& [file, seconds] : files) {
                AudioFixtures::Tone tone;
                tone.seconds = seconds;
                tone.channels = 1;
                tone.sampleRate = 8000;
                tone.frequency = frequency += 50;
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

    // The window on the Chapters page with the details shown.
    void openChapters()
    {
        openWindow(makeTimedBook());
        clickPage(LYRAudioBookController::ChaptersPage);
        if (!controller->inspectorIsVisible())
            QTest::mouseClick(ui->window_Chapters_ShowHideAudioBookInspector, Qt::LeftButton);
        QCoreApplication::processEvents();
        inspector = ui->window_AudioBook_Inspector;
        pane = inspector->ui();
        ui->window_AudioBook_Outline->expandAll();
    }

    // Selects the chapter and puts the focus in its name field with the whole name selected.
    QLineEdit* editName(const QString& chapter)
    {
        selectNames({chapter});
        QLineEdit* field = pane->chapter_Name_Field;
        field->setFocus();
        field->selectAll();
        return field;
    }

    LYRAudioBookChapterPtr chapterNamed(const QString& name) const
    {
        for (const LYRAudioBookChapterPtr& chapter : project->audioBook()->chapters())
            if (chapter->name() == name)
                return chapter;
        return nullptr;
    }

    LYRAudioBookInspector* inspector = nullptr;
    Ui::Inspector* pane = nullptr;
};
