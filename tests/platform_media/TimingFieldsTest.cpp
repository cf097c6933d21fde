// Timing fields that writers leave in good files are not taken for damage: a last sample of delta 0,
// and an edit that starts at the very first sample of the media.
#include "platform/media/Asset.h"
#include "support/AudioFixtures.h"
#include "support/Mp4BoxReader.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace platform;

namespace {

struct KeptCase {
    const char* name;
    const char* box;  // path of the box whose field is set
    int at;           // byte offset of the 32-bit field in the box's payload
    quint32 value;
};

void PrintTo(const KeptCase& c, std::ostream* os)
{
    *os << c.name;
}

class TimingFieldsKept : public ::testing::TestWithParam<KeptCase> {};

TEST_P(TimingFieldsKept, TheFileStillOpensWithItsLength)
{
    const KeptCase& c = GetParam();
    AudioFixtures::Tone tone;
    tone.seconds = 2.5;
    const QString made = AudioFixtures::makeTone(QStringLiteral("kept.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")}, tone);
    ASSERT_FALSE(made.isEmpty());
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.m4a"));
    ASSERT_TRUE(AudioFixtures::copyFile(made, path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    const std::optional<Mp4Box> root = Mp4BoxReader::parse(file.readAll());
    ASSERT_TRUE(root);
    const Mp4Box* box = root->find(QString::fromLatin1(c.box));
    ASSERT_TRUE(box);
    // The sample times of an AAC tone: a run of full frames, then the last, shorter one on its own.
    if (QByteArray(c.box).endsWith("stts")) {
        ASSERT_EQ(box->u32(4), 2u);
    }
    ASSERT_TRUE(file.seek(qint64(box->offset) + box->headerSize + c.at));
    char field[4];
    qToBigEndian<quint32>(c.value, field);
    ASSERT_EQ(file.write(field, 4), 4);
    file.close();

    Error error;
    const std::shared_ptr<Asset> asset = Asset::open(path, &error);
    ASSERT_TRUE(asset) << error.localizedFailureReason().toStdString();
    EXPECT_NEAR(asset->duration().seconds(), 2.5, 0.05);
}

INSTANTIATE_TEST_SUITE_P(Fields, TimingFieldsKept,
                         ::testing::Values(
                             // Version and flags, entry count, then (count, delta) pairs: the second delta.
                             KeptCase{"LastSampleWithoutLength", "moov/trak/mdia/minf/stbl/stts", 20, 0},
                             // Version and flags, entry count, segment duration, then the media time.
                             KeptCase{"EditFromTheFirstSample", "moov/trak/edts/elst", 12, 0}),
                         [](const auto& p) { return std::string(p.param.name); });

} // namespace
