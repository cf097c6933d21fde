// The stages of a part's audio source: each leads to the next, any but the last may end in Dropped,
// and every other move is refused, leaving the source where it was.
#include "audiobook/LYRPartAudioSource.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

using Stage = LYRPartAudioSource::Stage;

const QList<Stage> kStages{Stage::Uncut, Stage::Waiting, Stage::Open, Stage::ReadToEnd, Stage::Ended, Stage::Dropped};

const char* nameOf(Stage stage)
{
    switch (stage) {
    case Stage::Uncut: return "Uncut";
    case Stage::Waiting: return "Waiting";
    case Stage::Open: return "Open";
    case Stage::ReadToEnd: return "ReadToEnd";
    case Stage::Ended: return "Ended";
    case Stage::Dropped: return "Dropped";
    }
    return "?";
}

// Written out, not derived: the moves a source may make.
const QList<std::pair<Stage, Stage>> kAllowed{
    {Stage::Uncut, Stage::Waiting},     {Stage::Waiting, Stage::Open},    {Stage::Open, Stage::ReadToEnd},
    {Stage::ReadToEnd, Stage::Ended},   {Stage::Uncut, Stage::Dropped},   {Stage::Waiting, Stage::Dropped},
    {Stage::Open, Stage::Dropped},      {Stage::ReadToEnd, Stage::Dropped}, {Stage::Ended, Stage::Dropped},
};

struct Move {
    Stage from, to;
    bool allowed;
};

void PrintTo(const Move& m, std::ostream* os) { *os << nameOf(m.from) << "To" << nameOf(m.to); }

QList<Move> everyMove()
{
    QList<Move> moves;
    for (Stage from : kStages)
        for (Stage to : kStages)
            moves.append({from, to, kAllowed.contains(std::pair{from, to})});
    return moves;
}

// A new source brought to `stage` by the moves it is allowed.
void bringTo(LYRPartAudioSource& source, Stage stage)
{
    if (stage == Stage::Dropped) {
        ASSERT_TRUE(source.moveTo(Stage::Dropped));
        return;
    }
    while (source.stage() != stage)
        ASSERT_TRUE(source.moveTo(Stage(int(source.stage()) + 1)));
}

class PartAudioSourceMove : public ::testing::TestWithParam<Move> {};

TEST_P(PartAudioSourceMove, IsMadeOnlyWhereTheOrderOfStagesAllowsIt)
{
    const Move& m = GetParam();
    EXPECT_EQ(LYRPartAudioSource::allowsMove(m.from, m.to), m.allowed);

    LYRPartAudioSource source;
    ASSERT_EQ(source.stage(), Stage::Uncut) << "a source starts uncut";
    bringTo(source, m.from);
    ASSERT_EQ(source.stage(), m.from);
    if (m.allowed) {
        EXPECT_TRUE(source.moveTo(m.to));
        EXPECT_EQ(source.stage(), m.to);
        return;
    }
#ifdef QT_NO_DEBUG
    LogCapture log;
    EXPECT_FALSE(source.moveTo(m.to));
    EXPECT_EQ(source.stage(), m.from) << "a refused move leaves the source where it was";
    EXPECT_TRUE(log.contains(QStringLiteral("kept from moving")));
#else
    EXPECT_DEATH(source.moveTo(m.to), "order of stages");
#endif
}

INSTANTIATE_TEST_SUITE_P(Stages, PartAudioSourceMove, ::testing::ValuesIn(everyMove()),
                         [](const ::testing::TestParamInfo<Move>& param) {
                             return std::string(nameOf(param.param.from)) + "To" + nameOf(param.param.to);
                         });

} // namespace
