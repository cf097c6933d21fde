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
    std::shared_ptr<LYRAudioBook> makeTimedBook();

    // The window on the Chapters page with the details shown.
    void openChapters();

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
