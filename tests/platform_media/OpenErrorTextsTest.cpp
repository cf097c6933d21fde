// What opening a file that holds no readable media answers: texts for the user, without codes, and the
// codes in the error for the log and for callers that look for damaged data.
#include "platform/media/Asset.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace platform;

namespace {

// Each case writes bytes that are no media under an audio file name, and Asset::open must then
// return nothing and fill the error. The test reads that error twice: the localized texts must be
// free of codes, while hasCode() and codes() must still give them.
struct OpenCase {
    const char* name;
    const char* file;
    QByteArray content;
};

class OpenErrorTexts : public ::testing::TestWithParam<OpenCase> {};

TEST_P(OpenErrorTexts, TheTextsHoldNoCodeAndTheErrorHoldsThem)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QString::fromLatin1(GetParam().file));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(GetParam().content);
    // Flushes the buffered bytes, since Asset::open reads the file by its path.
    file.close();
    Error error;
    EXPECT_FALSE(Asset::open(path, &error));
    const QString reason = error.localizedFailureReason();
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("The file “%1” couldn’t be read.").arg(GetParam().file));
    EXPECT_TRUE(reason.startsWith(QStringLiteral("It can’t be read as audio"))) << reason.toStdString();
    for (const Error& e : error.underlyingErrors())
        EXPECT_FALSE(e.localizedDescription().contains(QStringLiteral("OSStatus"))) << e.localizedDescription().toStdString();
    EXPECT_FALSE(reason.contains(QStringLiteral("OSStatus")));
    // The decimal form of 0x62616461, the code that hasCode() looks for below.
    EXPECT_FALSE(reason.contains(QStringLiteral("1650549857")));
    // 'bada', damaged data.
    EXPECT_TRUE(error.hasCode(0x62616461));
    // Only the first digits are fixed, so any Cocoa code from 250 to 259 matches.
    EXPECT_TRUE(error.codes().startsWith(QStringLiteral("NSCocoaErrorDomain 25")));
    // FFmpeg's error codes are negative; the minus sign is required and the number left open.
    EXPECT_TRUE(error.codes().contains(QStringLiteral("; NSOSStatusErrorDomain 1650549857 (FFmpeg -")))
        << error.codes().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Files, OpenErrorTexts,
                         ::testing::Values(OpenCase{"WordsNamedMp3", "notes.mp3", "just some words, not audio\n"},
                                           OpenCase{"NoiseNamedM4a", "noise.m4a", QByteArray(4000, 'x')}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ErrorCodes, ANullErrorHasNone)
{
    // A default-constructed error must answer both queries without a code to look at.
    EXPECT_EQ(Error().codes(), QString());
    EXPECT_FALSE(Error().hasCode(0x62616461));
}

} // namespace
