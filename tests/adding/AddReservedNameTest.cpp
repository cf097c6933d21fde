// While an add writes the copy of a source, the name the copy is to take is held by an empty file in
// the Files folder. Another program that touches that file, gives it an attribute or sets its mode (a
// sync client or an indexer does so to new files) changes nothing: the add ends with its copy under
// that name, and one that is cancelled leaves nothing behind.
#include "AddingFixtures.h"

#include "projectwindow/LYRAddFilesProgressSheet.h"
#include "projectwindow/LYRAudioBookController.h"
#include "support/OtherProgramChanges.h"

#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

using Change = OtherProgramChanges::Change;

class AddWhileTheReservedFileIsChanged : public AddingTest, public ::testing::WithParamInterface<std::tuple<Change, bool>> {};

TEST_P(AddWhileTheReservedFileIsChanged, TheAddKeepsItsName)
{
    const auto& [change, cancelled] = GetParam();
    const QString voice = source(QStringLiteral("voice.wav"));
    AudioFixtures::Tone t;
    t.seconds = 20;
    t.channels = 1;
    t.sampleRate = 8000;
    ASSERT_TRUE(QDir().mkpath(source(QString())));
    ASSERT_TRUE(AudioFixtures::writeToneWav(voice, t));
    const QString files = package + QStringLiteral("/Files");
    const QString held = files + QStringLiteral("/voice.mov");
    controller->window()->show();

    // Once the name is held while the copy is written, and the window turns: the change, then Cancel.
    bool changed = false;
    bool couldNotChange = false;
    QTimer watch;
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QFileInfo reserved(held);
        if (changed || !reserved.exists() || reserved.size() != 0)
            return;
        changed = true;
        couldNotChange = !change.make(held);
        auto* sheet = controller->window()->findChild<LYRAddFilesProgressSheet*>();
        if (cancelled && sheet)
            QTest::mouseClick(sheet->findChild<QPushButton*>(QStringLiteral("addFiles_Cancel_Button")), Qt::LeftButton);
    });
    watch.start();
    const QList<LYRAudioBookChapterPtr> added = controller->adding().addFiles({voice});
    watch.stop();
    if (couldNotChange)
        GTEST_SKIP() << change.name << " cannot be done on this file system";
    ASSERT_TRUE(changed) << "the window never turned while the name was held";
    const QStringList left = QDir(files).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (cancelled) {
        EXPECT_TRUE(added.isEmpty());
        EXPECT_EQ(left, QStringList()) << "the held name stays taken";
        EXPECT_TRUE(shownErrors.isEmpty()) << errorNames().join(u'\n').toStdString();
        return;
    }
    ASSERT_EQ(added.size(), 1) << errorNames().join(u'\n').toStdString();
    EXPECT_EQ(added.first()->files().first()->filePath(), QStringLiteral("voice.mov"));
    EXPECT_NEAR(Ffprobe::formatDuration(Ffprobe::probe(held)), 20.0, 0.05);
    EXPECT_EQ(left, QStringList{QStringLiteral("voice.mov")});
}

INSTANTIATE_TEST_SUITE_P(Changes, AddWhileTheReservedFileIsChanged,
                         ::testing::Combine(::testing::ValuesIn(OtherProgramChanges::kMetadataChanges), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Change, bool>>& p) {
                             return std::string(std::get<0>(p.param).name) + (std::get<1>(p.param) ? "ThenCancelled" : "");
                         });

} // namespace
