// Ogg Vorbis sounds that nobody here made (Debian's freedesktop theme) and a tone switched on and off,
// whose packets libavformat stamps with gaps that are none: they are added without a word of damage,
// their chapters last as long as their end granule, and a book of them builds, each chapter to the frame,
// the part decoding whole in ffmpeg and GStreamer.
#include "AddingFixtures.h"

#include "projectwindow/LYRAudioBookController.h"
#include "support/Gstreamer.h"
#include "support/VorbisSounds.h"

namespace {

struct SoundCase {
    const char* name;
    const char* sound; // of the freedesktop theme; none for the gated tone
};

void PrintTo(const SoundCase& c, std::ostream* os) { *os << c.name; }

class GoOn : public LYRAudioBookDelegate {};

class AddVorbisSound : public AddingWithWarningsTest, public ::testing::WithParamInterface<SoundCase> {};

} // namespace

TEST_P(AddVorbisSound, IsAddedWithoutDamageAndBuildsToItsEndGranule)
{
    QString log;
    const QString path = VorbisSounds::soundOrGatedTone(GetParam().sound, &log);
    ASSERT_TRUE(QFileInfo::exists(path)) << path.toStdString() << " " << log.toStdString();
    ASSERT_GT(VorbisSounds::lateStarts(path), 0) << "ffprobe shows no packet that starts late";
    const qint64 granule = VorbisSounds::endGranule(path);
    const int rate = int(Ffprobe::intField(Ffprobe::firstStream(Ffprobe::probe(path)), QStringLiteral("sample_rate")));
    ASSERT_GT(granule, 0);

    const QList<LYRAudioBookChapterPtr> chapters = controller->adding().addFiles({path});
    ASSERT_EQ(chapters.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('\n')).toStdString();
    const LYRAudioBookFilePtr file = chapters.first()->files().value(0);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->duration(), platform::MediaTime(granule, rate)) << file->duration().description().toStdString();

    // Built at the source's rate, or half of it above what the encoder takes: the chapter after the
    // sound begins where its granule ends.
    const int built = rate > 48000 ? rate / 2 : rate;
    const qint64 frames = granule * built / rate;
    LYRAudioBook book;
    book.setTitle(QStringLiteral("Sounds"));
    book.setAudioEncoder(0);
    book.setAudioSampleRate(built);
    book.setAudioChannels(1);
    book.setAudioDataRate(64000);
    book.setAudioPassthrough(false);
    for (int i = 0; i < 2; ++i) {
        auto chapter = std::make_shared<LYRAudioBookChapter>();
        chapter->setName(QStringLiteral("Sound %1").arg(i + 1));
        chapter->setResourcePath(package);
        chapter->addFile(LYRAudioBookFile::fileWithFilePath(file->filePath(), package));
        book.addChapter(chapter);
    }
    GoOn delegate;
    book.setDelegate(&delegate);
    const QString folder = dir.path() + QStringLiteral("/build");
    QDir().mkpath(folder);
    const int parts = book.writeToFolder(folder);
    QStringList failures;
    for (const QKErrorItemPtr& item : QKErrorController::errorControllerForCurrentThread()->actualErrors())
        failures.append(item->name() + QLatin1Char(' ') + item->details());
    ASSERT_EQ(parts, 1) << failures.join(QLatin1Char('\n')).toStdString();
    const QString part = folder + QStringLiteral("/.part0");
    const QJsonArray marks = Ffprobe::chapters(Ffprobe::probe(part, {QStringLiteral("-show_chapters")}));
    ASSERT_EQ(marks.size(), 2);
    EXPECT_EQ(marks.at(1).toObject().value(QStringLiteral("time_base")).toString(), QStringLiteral("1/%1").arg(built));
    EXPECT_EQ(Ffprobe::intField(marks.at(1).toObject(), QStringLiteral("start")), frames);
    EXPECT_EQ(Ffprobe::intField(marks.at(1).toObject(), QStringLiteral("end")), 2 * frames);
    const qint64 decoded = Ffprobe::decodedSampleCount(part);
    EXPECT_GE(decoded, 2 * frames);
    EXPECT_LT(decoded, 2 * frames + 1024);
    // GStreamer ends it where the edit does, which the movie's ticks of 1/600 second round up.
    EXPECT_NEAR(double(Gstreamer::decodedFrameCount(part, &log)), double(2 * frames), double(built / 600 + 1)) << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sounds, AddVorbisSound,
                         ::testing::Values(SoundCase{"GatedTone", nullptr}, SoundCase{"CameraShutter96k", "camera-shutter.oga"},
                                           SoundCase{"AlarmClock48k", "alarm-clock-elapsed.oga"}, SoundCase{"Bell44k", "bell.oga"},
                                           SoundCase{"DeviceAdded44k", "device-added.oga"},
                                           SoundCase{"ServiceLogout22k", "service-logout.oga"},
                                           SoundCase{"TrashEmpty44k", "trash-empty.oga"}),
                         [](const ::testing::TestParamInfo<SoundCase>& p) { return std::string(p.param.name); });
