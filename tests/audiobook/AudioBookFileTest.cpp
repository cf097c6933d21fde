/*
 * Checks how a book's file entry opens audio inside a package and what it keeps when the file is
 * not there. Entries hold a path relative to the package's Files folder, and the tests change that
 * path or the package to see when the entry reopens. There are two ways to make one:
 * fileWithFilePath gives nothing when the file cannot be opened, while fileWithStoredPath gives an
 * entry marked missing. An AAC-LC file also gets a short sample movie, which the tests compare
 * with its length and codec.
 */
#include "AssetFixtures.h"
#include "audiobook/LYRAudioBookFile.h"
#include "audiobook/LYRAudioComposition.h"
#include "platform/media/AudioSettings.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using platform::MediaTime;

namespace {

// A package folder with "Files" holding copies of the given files under the given names.
class Package {
public:
    // Files exists even in a package nothing is added to, so a lookup there fails for the missing
    // file and not for a missing folder.
    Package() { QDir(dir.path()).mkpath(QStringLiteral("Files")); }
    QString path() const { return dir.path(); }
    // The relative name may contain folders: "sub/x.wav" first creates Files/sub and then copies
    // to Files/sub/x.wav.
    void add(const QString& source, const QString& relative)
    {
        QDir(dir.path()).mkpath(QFileInfo(QStringLiteral("Files/") + relative).path());
        AudioFixtures::copyFile(source, QDir(dir.path()).filePath(QStringLiteral("Files/") + relative));
    }

private:
    // Deletes the folder when the Package goes out of scope, so a Package has to outlive the use
    // of its files.
    QTemporaryDir dir;
};

QString heAac()
{
    const QString path = AudioFixtures::fixturePath(QStringLiteral("he.m4a"));
    // Encoded once from the WAV by the program's own writer; later calls find the file and return
    // its path.
    if (!QFile::exists(path)) {
        const auto c = LYRComposition::compositionWithURL(AssetFixtures::wav());
        c->writeToFile(path, platform::AVFileTypeAppleM4A,
                       {{platform::AVFormatIDKey, platform::AudioFormat::MPEG4AAC_HE},
                        {platform::AVSampleRateKey, 44100},
                        {platform::AVNumberOfChannelsKey, 2},
                        {platform::AVEncoderBitRateKey, 32000}},
                       nullptr);
    }
    return path;
}

} // namespace

TEST(AudioBookFile, ANewFileHasNothing)
{
    LYRAudioBookFile file;
    EXPECT_TRUE(file.name().isNull());
    EXPECT_EQ(file.duration().value, 0);
    // A timescale of 0 marks a time that was never set, as opposed to a real length of zero.
    EXPECT_EQ(file.duration().timescale, 0);
    EXPECT_EQ(file.approximateNumberOfAudioSamples(), 0);
    EXPECT_FALSE(file.AACSampleMovie());
    EXPECT_TRUE(file.audioFormatDescription().isEmpty());
    EXPECT_TRUE(file.absoluteFilePath().isNull());
    // Both the path and the package are needed; with either one null no entry is made.
    EXPECT_FALSE(LYRAudioBookFile::fileWithFilePath(QString(), QStringLiteral("/tmp")));
    EXPECT_FALSE(LYRAudioBookFile::fileWithFilePath(QStringLiteral("a.m4a"), QString()));
}

TEST(AudioBookFile, OpensAnAacLcFile)
{
    Package package;
    package.add(AssetFixtures::aacLC(), QStringLiteral("Chapter 01.m4a"));
    const auto file = LYRAudioBookFile::fileWithFilePath(QStringLiteral("Chapter 01.m4a"), package.path());
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name(), QStringLiteral("Chapter 01"));
    EXPECT_EQ(file->absoluteFilePath(), QDir(package.path()).filePath(QStringLiteral("Files/Chapter 01.m4a")));
    EXPECT_NEAR(file->duration().seconds(), 3.0, 0.05);
    // The tolerance is two AAC frames of 1024 samples, since the encoder works in whole frames.
    EXPECT_NEAR(double(file->approximateNumberOfAudioSamples()), 3.0 * 44100, 2048);
    ASSERT_TRUE(file->AACSampleMovie());
    const qint32 scale = file->duration().timescale;
    // The sample lasts half a second in the file's own timescale: at a timescale of 44100 that is
    // 22050 units.
    EXPECT_EQ(file->AACSampleMovie()->duration(), MediaTime(scale / 2, scale));
    EXPECT_TRUE(file->audioFormatDescription().startsWith(QStringLiteral("AAC-LC, ")));
    EXPECT_TRUE(file->audioFormatDescription().endsWith(QStringLiteral(", Stereo, 44.1 kHz")))
        << file->audioFormatDescription().toStdString();
}

TEST(AudioBookFile, AShortFileIsAWholeSample)
{
    Package package;
    const QString shortFile = AssetFixtures::tone(QStringLiteral("short.m4a"), AssetFixtures::args({"-c:a", "aac"}),
                                                  {0.2, 44100, 2});
    package.add(shortFile, QStringLiteral("short.m4a"));
    const auto file = LYRAudioBookFile::fileWithFilePath(QStringLiteral("short.m4a"), package.path());
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->AACSampleMovie());
    // 0.2 seconds is less than the half second a sample normally lasts, so the sample is as long
    // as the file.
    EXPECT_EQ(file->AACSampleMovie()->duration(), file->duration());
}

TEST(AudioBookFile, OtherCodecsGetNoSample)
{
    Package package;
    package.add(AssetFixtures::mp3(), QStringLiteral("a.mp3"));
    package.add(heAac(), QStringLiteral("b.m4a"));
    const auto mp3 = LYRAudioBookFile::fileWithFilePath(QStringLiteral("a.mp3"), package.path());
    const auto he = LYRAudioBookFile::fileWithFilePath(QStringLiteral("b.m4a"), package.path());
    ASSERT_TRUE(mp3 && he);
    EXPECT_FALSE(mp3->AACSampleMovie());
    // The suffix and container match those of an AAC-LC file, so the sample must depend on the
    // codec found inside.
    EXPECT_FALSE(he->AACSampleMovie());
    EXPECT_TRUE(mp3->audioFormatDescription().startsWith(QStringLiteral("MPEG Layer 3, ")));
    EXPECT_TRUE(he->audioFormatDescription().startsWith(QStringLiteral("HE-AAC, "))) << he->audioFormatDescription().toStdString();
}

TEST(AudioBookFile, TheSamePathAgainChangesNothing)
{
    Package package;
    package.add(AssetFixtures::wav(), QStringLiteral("x.wav"));
    const auto file = LYRAudioBookFile::fileWithFilePath(QStringLiteral("x.wav"), package.path());
    ASSERT_TRUE(file);
    // The new name is a probe: reopening the file would set it back to "x". The false below means
    // that nothing changed, not that opening failed.
    file->setName(QStringLiteral("Renamed"));
    EXPECT_FALSE(file->setFilePath(QStringLiteral("x.wav")));
    EXPECT_EQ(file->name(), QStringLiteral("Renamed"));
    EXPECT_NEAR(file->duration().seconds(), 2.0, 1e-6);
}

TEST(AudioBookFile, MovingThePackageReopens)
{
    Package first, second, empty;
    first.add(AssetFixtures::wav(), QStringLiteral("sub/x.wav"));
    // The same relative path holds a 3-second AAC file here and a 2-second WAV in the first
    // package, so the duration tells which one is open. Its .wav suffix does not stop it from
    // opening as AAC.
    second.add(AssetFixtures::aacLC(), QStringLiteral("sub/x.wav"));
    const auto file = LYRAudioBookFile::fileWithFilePath(QStringLiteral("sub/x.wav"), first.path());
    ASSERT_TRUE(file);
    EXPECT_NEAR(file->duration().seconds(), 2.0, 1e-6);
    file->setResourcePath(second.path());
    EXPECT_NEAR(file->duration().seconds(), 3.0, 0.05) << "reopened at the new place";

    // The capture starts after the successful moves, so the message it finds belongs to the
    // failing one.
    LogCapture log;
    file->setResourcePath(empty.path());
    // Path and name outlive the loss of the file; the path is what lets the entry open again once
    // the package is right.
    EXPECT_EQ(file->filePath(), QStringLiteral("sub/x.wav"));
    EXPECT_EQ(file->name(), QStringLiteral("x"));
    EXPECT_EQ(file->duration().value, 0);
    EXPECT_TRUE(log.contains(QStringLiteral("-[LYRAudioBookFile setFilePath:] failed:  ")));
    EXPECT_TRUE(file->isMissing());
    EXPECT_EQ(file->missingReason(), LYRAudioBookFile::MissingReason::DoesNotExist);
    EXPECT_FALSE(file->AACSampleMovie()) << "nothing of the file that was there before stays";

    file->setResourcePath(second.path());
    EXPECT_FALSE(file->isMissing()) << "found again where it is";
    EXPECT_NEAR(file->duration().seconds(), 3.0, 0.05);

    // Without a package the relative path means nothing, so it is cleared, unlike in the empty
    // package, where it stayed.
    file->setResourcePath(QString());
    EXPECT_TRUE(file->filePath().isNull());
}

TEST(AudioBookFile, AMissingFileDoesNotOpen)
{
    Package package;
    EXPECT_FALSE(LYRAudioBookFile::fileWithFilePath(QStringLiteral("gone.m4a"), package.path()));
    // A stored entry stays as a missing file, keeping its path and name.
    const auto stored = LYRAudioBookFile::fileWithStoredPath(QStringLiteral("sub/gone.m4a"), package.path());
    ASSERT_TRUE(stored);
    EXPECT_TRUE(stored->isMissing());
    EXPECT_EQ(stored->filePath(), QStringLiteral("sub/gone.m4a"));
    EXPECT_EQ(stored->name(), QStringLiteral("gone"));
    EXPECT_FALSE(stored->duration().isValid());
    // The place where the file should be is still worked out, so a missing entry can say where it
    // was expected.
    EXPECT_EQ(stored->absoluteFilePath(), QDir(package.path()).filePath(QStringLiteral("Files/sub/gone.m4a")));
    EXPECT_FALSE(LYRAudioBookFile::fileWithStoredPath(QString(), package.path()));
    // A path that leaves the package has no absolute path for anyone to open.
    const auto outside = LYRAudioBookFile::fileWithStoredPath(QStringLiteral("../x.m4a"), package.path());
    ASSERT_TRUE(outside);
    // No such file exists either, but the path is judged first, so the reason is not DoesNotExist.
    EXPECT_EQ(outside->missingReason(), LYRAudioBookFile::MissingReason::OutsidePackage);
    EXPECT_TRUE(outside->absoluteFilePath().isNull());
}
