// Two copies of the program adding a file of the same name to one project at the same moment: each
// copy's chapter gets a file of its own in "Files", holding its own source's audio, and neither copy's
// file is deleted or written over by the other.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "foundation/QKKitUtilities.h"
#include "platform/core/ReservedFileName.h"
#include "support/CopiesAtOnce.h"

namespace {

struct SameNameCase {
    const char* name;
    const char* extension;
    QStringList codec; // empty: a WAV written in code
};

class AddSameNameAtOnce : public AddingTest, public ::testing::WithParamInterface<SameNameCase> {
protected:
    // in/<folder>/voice.<extension>, `seconds` long.
    QString voice(const QString& folder, double seconds)
    {
        const QString target = source(folder + QStringLiteral("/voice.") + QString::fromLatin1(GetParam().extension));
        QDir().mkpath(QFileInfo(target).absolutePath());
        if (GetParam().codec.isEmpty()) {
            AudioFixtures::Tone t;
            t.seconds = seconds;
            t.channels = 1;
            t.sampleRate = 8000;
            EXPECT_TRUE(AudioFixtures::writeToneWav(target, t));
            return target;
        }
        const QString made = tone(folder + QStringLiteral("-voice.") + QString::fromLatin1(GetParam().extension), GetParam().codec, seconds);
        QFile::remove(target);
        EXPECT_TRUE(QFile::rename(made, target));
        return target;
    }
};

TEST_P(AddSameNameAtOnce, EachChapterGetsAFileOfItsOwn)
{
    // A copy: its word names the test's package and the source it adds there through its window.
    if (const std::optional<QString> word = CopiesAtOnce::copyWord()) {
        const QStringList given = word->split(QLatin1Char('\n'));
        project->setFileURL(given.value(0));
        CopiesAtOnce::waitAtGate();
        const QList<LYRAudioBookChapterPtr> added = controller->adding().addFiles({given.value(1)});
        const bool one = added.size() == 1 && !added.first()->files().isEmpty();
        CopiesAtOnce::answer(one, one ? added.first()->files().first()->absoluteFilePath().toUtf8() : errorNames().join(u'\n').toUtf8());
        return;
    }
    constexpr int kRounds = 10;
    const QStringList sources{voice(QStringLiteral("first"), 0.4), voice(QStringLiteral("second"), 0.9)};
    const QString files = package + QStringLiteral("/Files");
    ASSERT_TRUE(QDir().mkpath(files));
    for (int round = 0; round < kRounds; ++round) {
        const QList<CopiesAtOnce::Answer> answers =
            CopiesAtOnce::started({package + QLatin1Char('\n') + sources[0], package + QLatin1Char('\n') + sources[1]});
        ASSERT_EQ(answers.size(), 2);
        QStringList made;
        for (int copy = 0; copy < 2; ++copy) {
            ASSERT_TRUE(answers[copy].succeeded) << "round " << round << ", copy " << copy + 1 << ": "
                                                 << answers[copy].text.toStdString();
            made.append(QString::fromUtf8(answers[copy].text));
        }
        ASSERT_NE(made[0], made[1]) << "round " << round << ": both chapters name one file";
        for (int copy = 0; copy < 2; ++copy) {
            ASSERT_TRUE(QFileInfo(made[copy]).isFile()) << "round " << round << ": " << made[copy].toStdString() << " is gone";
            const double seconds = Ffprobe::formatDuration(Ffprobe::probe(made[copy]));
            EXPECT_NEAR(seconds, copy == 0 ? 0.4 : 0.9, 0.05)
                << "round " << round << ": " << made[copy].toStdString() << " holds the other copy's audio";
        }
        EXPECT_EQ(QDir(files).entryList(QDir::Files | QDir::Hidden).size(), 2) << "something was left behind";
        for (const QString& file : made)
            QFile::remove(file);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, AddSameNameAtOnce,
                         ::testing::Values(SameNameCase{"Exported", "wav", {}},
                                           SameNameCase{"KeptWhole", "flac", {QStringLiteral("-c:a"), QStringLiteral("flac")}}),
                         [](const ::testing::TestParamInfo<SameNameCase>& p) { return std::string(p.param.name); });

// A reservation that does not reach its commit takes away only what it made: its own empty file and
// what was written for it, never a file of that name another writer put there in the meantime.
TEST_F(AddingTest, AReservationThatFailsRemovesOnlyWhatItMade)
{
    const QString files = package + QStringLiteral("/Files");
    ASSERT_TRUE(QDir().mkpath(files));
    const QString wanted = files + QStringLiteral("/voice.mov");
    const auto freeName = [&] { return QKUniquePathForPath(wanted, true); };
    QString held;
    {
        platform::Error error;
        platform::ReservedFileName first(wanted, freeName, &error);
        ASSERT_TRUE(first.isValid()) << error.description().toStdString();
        EXPECT_EQ(first.path(), files + QStringLiteral("/voice.mov"));
        platform::ReservedFileName second(wanted, freeName, &error);
        EXPECT_EQ(second.path(), files + QStringLiteral("/voice 1.mov")) << "a held name is taken by no one else";
        QFile written(second.writingPath());
        ASSERT_TRUE(written.open(QIODevice::WriteOnly));
        written.write("second");
        written.close();
        ASSERT_TRUE(second.commit(&error)) << error.description().toStdString();
        held = first.path();
        QFile writing(first.writingPath());
        ASSERT_TRUE(writing.open(QIODevice::WriteOnly));
        writing.write("never committed");
    }
    EXPECT_EQ(QDir(files).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("voice 1.mov")});

    // Another writer's file put in the held name's place stays.
    {
        platform::ReservedFileName reservation(held, [&] { return QKUniquePathForPath(held, true); });
        ASSERT_TRUE(reservation.isValid());
        ASSERT_TRUE(QFile::remove(held));
        QFile theirs(held);
        ASSERT_TRUE(theirs.open(QIODevice::WriteOnly));
        theirs.write("theirs");
        theirs.close();
        EXPECT_FALSE(reservation.commit()) << "never over a file that is not the reservation's own";
    }
    QFile theirs(held);
    ASSERT_TRUE(theirs.open(QIODevice::ReadOnly));
    EXPECT_EQ(theirs.readAll(), QByteArray("theirs"));
}

} // namespace
