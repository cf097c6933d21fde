// A name the project's list uses is never given to a new file, whether the file is there or not: a
// chapter whose file is missing must not silently play a recording added later under its name.
#include "AddingFixtures.h"

#include "platform/core/PropertyList.h"
#include "projectwindow/LYRAudioBookController.h"

namespace {

struct ListedCase {
    const char* name;
    // The chapter that names the missing file is removed in the window after the open: only the list
    // last saved names it then.
    bool removedInTheWindow;
};

class AddListedNames : public AddingTest, public ::testing::WithParamInterface<ListedCase> {
protected:
    // The project as an open finds it: its list names Files/voice.mov for the chapter "Old", and the
    // file is missing.
    void openWithAMissingFile()
    {
        ASSERT_TRUE(QDir().mkpath(package + QStringLiteral("/Files")));
        const QVariantMap old{{QStringLiteral("name"), QStringLiteral("Old")},
                              {QStringLiteral("files"), QVariantList{QStringLiteral("voice.mov")}}};
        ASSERT_TRUE(platform::PropertyList::writeFile(package + QStringLiteral("/Audiobook.plist"),
                                                      QVariantMap{{QStringLiteral("version"), 1},
                                                                  {QStringLiteral("chapters"), QVariantList{old}}}));
        controller.reset();
        project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(package));
        project->setFileURL(package);
        controller = std::make_unique<LYRAudioBookController>(QStringLiteral("AudioBookController"));
        controller->setDocument(project.get());
        controller->setAudioBook(project->audioBook());
        ASSERT_EQ(chapterNames(), QStringList{QStringLiteral("Old")});
        ASSERT_TRUE(project->audioBook()->chapters().first()->files().first()->isMissing());
        shownErrors.clear();
    }
};

TEST_P(AddListedNames, ANewFileNeverTakesTheNameOfAListedFileThatIsMissing)
{
    openWithAMissingFile();
    if (GetParam().removedInTheWindow)
        project->audioBook()->removeChapterAtIndex(0);
    AudioFixtures::Tone t;
    t.seconds = 0.5;
    const QString voice = source(QStringLiteral("voice.wav"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(voice).absolutePath()));
    ASSERT_TRUE(AudioFixtures::writeToneWav(voice, t));

    const QList<LYRAudioBookChapterPtr> added = controller->adding().addFiles({voice});
    ASSERT_EQ(added.size(), 1) << errorNames().join(u'\n').toStdString();
    EXPECT_EQ(added.first()->files().first()->filePath(), QStringLiteral("voice 1.mov"));
    EXPECT_FALSE(QFileInfo::exists(package + QStringLiteral("/Files/voice.mov")));
    if (!GetParam().removedInTheWindow) {
        const LYRAudioBookFilePtr old = project->audioBook()->chapters().first()->files().first();
        EXPECT_EQ(old->filePath(), QStringLiteral("voice.mov"));
        EXPECT_TRUE(old->isMissing());
    }
}

INSTANTIATE_TEST_SUITE_P(Lists, AddListedNames,
                         ::testing::Values(ListedCase{"InTheWindow", false}, ListedCase{"InTheListLastSaved", true}),
                         [](const ::testing::TestParamInfo<ListedCase>& p) { return std::string(p.param.name); });

} // namespace
