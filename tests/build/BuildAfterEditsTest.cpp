// The next build follows the chapter structure the editing commands leave: chapters joined or split in
// the outline are the chapters of the built part, with their audio.
#include "BuildFixtures.h"

namespace {

// Tests here change the outline through the menu, build from the Build page and then judge the
// written part by ffprobe's JSON.
class BuildAfterEdits : public BuildTest {
protected:
    // Gives the Audiobook menu's command as a person picks it from the menu.
    void pick(qint64 tag)
    {
        // Qt emits this before a menu opens; whatever is refreshed on it must be up to date before
        // isEnabled() is read below.
        emit controller->audioBookMenu()->aboutToShow();
        for (QAction* action : controller->audioBookMenu()->actions())
            if (!action->isSeparator() && action->data().toLongLong() == tag) {
                // A failed ASSERT leaves only pick(), not the test that called it, so the tests
                // check the chapter count afterwards.
                ASSERT_TRUE(action->isEnabled()) << tag;
                action->trigger();
                return;
            }
        FAIL() << "no menu item " << tag;
    }
    QJsonObject buildTheOnePart()
    {
        clickPage(LYRAudioBookController::BuildPage);
        Run run;
        build(run);
        EXPECT_EQ(controller->buildPage().processedFilePaths().size(), 1);
        // The EXPECT above does not stop the method, and constFirst() needs a list that is not
        // empty; an empty object makes the callers' comparisons fail instead.
        return controller->buildPage().processedFilePaths().isEmpty() ? QJsonObject() : Ffprobe::probe(controller->buildPage().processedFilePaths().constFirst());
    }
    static QStringList chapterTitles(const QJsonObject& probe)
    {
        QStringList titles;
        for (const QJsonValue& chapter : Ffprobe::chapters(probe))
            titles.append(chapter.toObject().value(QStringLiteral("tags")).toObject().value(QStringLiteral("title")).toString());
        return titles;
    }
    static double chapterSeconds(const QJsonObject& probe, int index)
    {
        const QJsonObject chapter = Ffprobe::chapters(probe).at(index).toObject();
        // ffprobe writes these times as strings of seconds. A chapter that is not there reads as 0
        // - 0 = 0, which fails the comparison without a crash.
        return chapter.value(QStringLiteral("end_time")).toString().toDouble() - chapter.value(QStringLiteral("start_time")).toString().toDouble();
    }
};

TEST_F(BuildAfterEdits, AJoinedBookBuildsItsJoinedChapter)
{
    openWindow(makeMixedBook(1.0));
    clickPage(LYRAudioBookController::ChaptersPage);
    selectNames({QStringLiteral("Opening"), QStringLiteral("End")});
    pick(LYRAudioBookMenus::Join);
    ASSERT_EQ(controller->audioBook()->chapters().size(), 2);

    const QJsonObject probe = buildTheOnePart();
    EXPECT_EQ(chapterTitles(probe), (QStringList{QStringLiteral("Opening"), QStringLiteral("Middle: A/B")}));
    // "Opening" and "End" hold 1 s each, so the joined chapter lasts 2 s; "Middle: A/B" keeps its
    // 1 s, 3 s in all.
    EXPECT_NEAR(chapterSeconds(probe, 0), 2.0, 0.05);
    EXPECT_NEAR(chapterSeconds(probe, 1), 1.0, 0.05);
    EXPECT_NEAR(Ffprobe::streamDuration(Ffprobe::firstStream(probe)), 3.0, 0.05);
}

TEST_F(BuildAfterEdits, ASplitChapterBuildsAChapterPerFile)
{
    auto book = makeMixedBook(1.0);
    openWindow(book);
    clickPage(LYRAudioBookController::ChaptersPage);
    selectNames({QStringLiteral("Opening"), QStringLiteral("End")});
    pick(LYRAudioBookMenus::Join);
    // The join kept the name "Opening", which now finds the joined chapter; splitting its two
    // files makes three chapters again.
    selectNames({QStringLiteral("Opening")});
    pick(LYRAudioBookMenus::Split);
    ASSERT_EQ(controller->audioBook()->chapters().size(), 3);

    const QJsonObject probe = buildTheOnePart();
    const QStringList titles = chapterTitles(probe);
    ASSERT_EQ(titles.size(), 3);
    EXPECT_EQ(titles.at(2), QStringLiteral("Middle: A/B"));
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(chapterSeconds(probe, i), 1.0, 0.05) << titles.at(i).toStdString();
}

} // namespace
