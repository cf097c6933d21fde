#pragma once
// A book of named chapters (no audio) and the shared Rename Chapters window, driven through its real
// widgets offscreen.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "platform/core/UserDefaults.h"
#include "projectwindow/LYRChapterNameFormatField.h"
#include "projectwindow/LYRChapterNameFromRenameSettings.h"
#include "projectwindow/LYRChapterRenameController.h"
#include "foundation/TAVOPreferences.h"
#include "support/WaitUntil.h"
#include "ui_ChapterRename.h"
#include "views/TAVOWindow.h"

#include <QApplication>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

// A book titled "The Book" with chapters named "Name 1" ... "Name n".
inline std::shared_ptr<LYRAudioBook> makeNamedBook(int chapters, const QString& title = QStringLiteral("The Book"))
{
    auto book = std::make_shared<LYRAudioBook>();
    book->setTitle(title);
    for (int i = 1; i <= chapters; ++i) {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(QStringLiteral("Name %1").arg(i));
        book->addChapter(chapter);
    }
    return book;
}

inline QStringList chapterNames(const LYRAudioBook& book)
{
    QStringList names;
    for (const LYRAudioBookChapterPtr& chapter : book.chapters())
        names.append(chapter->name());
    return names;
}

class ChapterRenameTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TAVOPreferences::load();
        controller = LYRChapterRenameController::sharedController();
        ASSERT_NE(controller, nullptr);
        ui = controller->ui();
        field = ui->formatField;
    }
    void TearDown() override
    {
        controller->close();
        controller->setAudiobook(nullptr);
        controller->setSelectedChapters({});
    }

    // Shows the window for the chapters at these positions of the book, as the Rename command does,
    // and makes it the active window (without a modal run).
    void showFor(const std::shared_ptr<LYRAudioBook>& b, const QList<int>& positions, const QVariantMap& options = {})
    {
        book = b;
        QList<LYRAudioBookChapterPtr> chapters;
        for (const int p : positions)
            chapters.append(book->chapters().at(p));
        controller->setAudiobook(book.get());
        controller->setSelectedChapters(chapters);
        controller->setOptions(options);
        TAVOWindow* window = controller->window();
        window->show();
        reactivate();
        field->setFocus();
        controller->updateExamples();
    }

    // Makes the window the active one. The offscreen platform leaves the application without an active
    // window after a pop-up has closed, where a window manager would give the window back its activation.
    void reactivate()
    {
        TAVOWindow* window = controller->window();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        if (QApplication::activeWindow() != window)
            QApplication::setActiveWindow(window);
        ASSERT_EQ(QApplication::activeWindow(), window);
    }

    QStringList examples() const
    {
        return {ui->example1Field->property("fullText").toString(), ui->example2Field->property("fullText").toString(),
                ui->example3Field->property("fullText").toString()};
    }
    QString pattern() const { return controller->options().value(LYRChapterRenameFormatKey).toString(); }

    // Runs the window modally; `action` runs from inside the run. "stuck" when it did not end the run.
    QString runWith(const std::function<void()>& action, QWidget* parent = nullptr)
    {
        bool stuck = false;
        QTimer::singleShot(0, action);
        QTimer failSafe;
        failSafe.setSingleShot(true);
        QObject::connect(&failSafe, &QTimer::timeout, [&] {
            stuck = true;
            controller->cancel_Button();
        });
        failSafe.start(5000);
        const bool ok = controller->run(parent);
        return stuck ? QStringLiteral("stuck") : ok ? QStringLiteral("OK") : QStringLiteral("Cancel");
    }

    LYRChapterRenameController* controller = nullptr;
    Ui::ChapterRename* ui = nullptr;
    LYRChapterNameFormatField* field = nullptr;
    std::shared_ptr<LYRAudioBook> book;
};
