// The build through the real window: while the book writes, only the progress's Cancel takes input.
#include "RunFixtures.h"
#include "build/BuildFixtures.h"

namespace {

class BuildRunTest : public BuildTest {};

TEST_F(BuildRunTest, OnlyCancelReachesTheWindowWhileTheBookIsBuilt)
{
    openBuildPage(makeMixedBook(40.0));
    RunProbe probe(controller, window, ui, log);
    Run run;
    run.cancelWhen = [&] {
        probe.probe();
        return true;
    };
    build(run);

    ASSERT_TRUE(probe.result().probed);
    EXPECT_EQ(probe.result().pageAfterClick, LYRAudioBookController::BuildPage);
    EXPECT_FALSE(probe.result().buildStarted) << "Ctrl+B started a second build";
    EXPECT_FALSE(probe.result().panelOpened);
    EXPECT_EQ(probe.result().enabledMenuItems, QList<qint64>());
    EXPECT_TRUE(run.cancelClicked);
    EXPECT_TRUE(log.contains(QStringLiteral("Build canceled")));
    EXPECT_EQ(entries(output), QStringList());
}

} // namespace
