// Sources that hold less audio than they promise, or damage in the middle, are added with a warning in
// the error window that names the file, where the damage lies and what it is; their audio is kept.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"

#include <QRegularExpression>

namespace {

using Damage = AudioFixtures::Damage;

struct DamagedCase {
    const char* name;
    const char* file;
    QStringList arguments; // ffmpeg output options
    Damage damage;
    double from, to; // where in the file the damage is told, in seconds
};

void PrintTo(const DamagedCase& c, std::ostream* os)
{
    *os << c.name;
}

QStringList args(std::initializer_list<const char*> list)
{
    QStringList out;
    for (const char* s : list)
        out << QString::fromLatin1(s);
    return out;
}

class AddDamagedTest : public AddingWithWarningsTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(AddDamagedTest, IsAddedWithAWarningNamingTheFileAndTheTime)
{
    const DamagedCase& c = GetParam();
    const QString path = tone(QString::fromLatin1(c.file), c.arguments, 3.0);
    ASSERT_TRUE(AudioFixtures::damageFile(path, c.damage));
    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    EXPECT_EQ(chapters.size(), 1);
    const QString file = QRegularExpression::escape(QString::fromLatin1(c.file));
    const QRegularExpression told(QStringLiteral("^The file “%1” is damaged at (\\d+):(\\d\\d\\.\\d)\\.\\|.+").arg(file));
    bool found = false;
    for (const QString& s : shown) {
        const QRegularExpressionMatch m = told.match(s);
        if (!m.hasMatch())
            continue;
        found = true;
        const double seconds = m.captured(1).toInt() * 60 + m.captured(2).toDouble();
        EXPECT_GE(seconds, c.from) << s.toStdString();
        EXPECT_LE(seconds, c.to) << s.toStdString();
    }
    EXPECT_TRUE(found) << "damage passed silently: " << shown.join(QLatin1Char('\n')).toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    Sources, AddDamagedTest,
    ::testing::Values(
        DamagedCase{"M4aCutShort", "cut.m4a", args({"-c:a", "aac", "-b:a", "64k", "-movflags", "+faststart"}), Damage::CutShort,
                    1.0, 2.5},
        // A copy of an MP3 keeps its frames without reading their audio, and the frames carry no times:
        // what was lost shows where the audio ends, short of the stated length.
        DamagedCase{"Mp3DamagedInTheMiddle", "broken.mp3", args({"-c:a", "libmp3lame", "-b:a", "64k"}),
                    Damage::DamagedInTheMiddle, 2.0, 3.0},
        DamagedCase{"OpusCutShort", "cut.opus", args({"-c:a", "libopus", "-b:a", "48k"}), Damage::CutShort, 1.0, 2.5},
        DamagedCase{"OpusDamagedInTheMiddle", "broken.opus", args({"-c:a", "libopus", "-b:a", "48k"}),
                    Damage::DamagedInTheMiddle, 1.0, 2.0},
        DamagedCase{"FlacDamagedInTheMiddle", "broken.flac", args({"-c:a", "flac"}), Damage::DamagedInTheMiddle, 1.0, 2.0},
        DamagedCase{"VorbisDamagedInTheMiddle", "broken.ogg", args({"-c:a", "libvorbis"}), Damage::DamagedInTheMiddle, 1.0, 2.0}),
    [](const ::testing::TestParamInfo<DamagedCase>& p) { return std::string(p.param.name); });

} // namespace
