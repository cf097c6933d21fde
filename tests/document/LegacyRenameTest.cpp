// The renaming of old chapter files at open: a file an older program left under a name the media
// layer of its time did not open gets ".mov" appended; the files this program keeps in their own
// form when it adds them (FLAC, Opus, Vorbis) keep their names; the list is written once however many
// files move.
#include "DocumentFixtures.h"

#include "platform/core/FaultInjection.h"
#include "projectwindow/LYRAudioBookController.h"
#include "projectwindow/LYRBookAdding.h"
#include "support/QtPrinters.h"

namespace {

class LegacyRenameTest : public DocumentTest {
protected:
    // A tone encoded by ffmpeg with `codec` at in/<name>; empty when this ffmpeg cannot make it.
    QString source(const QString& name, const QStringList& codec)
    {
        AudioFixtures::Tone tone;
        tone.seconds = 0.5;
        tone.sampleRate = 48000;
        QString log;
        const QString made = AudioFixtures::makeTone(name, codec, tone, &log);
        EXPECT_FALSE(made.isEmpty()) << log.toStdString();
        return made;
    }

    // How many times the package's list is written while `act` runs: each write puts a whole new list
    // in its place, from a hidden file beside it.
    int listWritesDuring(const QString& package, const std::function<void()>& act)
    {
        int writes = 0;
        platform::FaultInjection::setHook([&](const char* step) {
            if (QByteArray(step) != "writeData: rename")
                return;
            const QStringList hidden = QDir(package).entryList({QStringLiteral(".Audiobook.plist.writing-*")},
                                                              QDir::Files | QDir::Hidden | QDir::System);
            writes += int(hidden.size());
        });
        act();
        platform::FaultInjection::setHook({});
        return writes;
    }

    static QStringList entries(const QString& package)
    {
        QStringList files;
        const QVariantMap stored = platform::PropertyList::readFile(package + QStringLiteral("/Audiobook.plist")).toMap();
        for (const QVariant& chapter : stored.value(QStringLiteral("chapters")).toList())
            for (const QVariant& file : chapter.toMap().value(QStringLiteral("files")).toList())
                files.append(file.toString());
        return files;
    }

    static QStringList filesIn(const QString& package)
    {
        return QDir(package + QStringLiteral("/Files")).entryList(QDir::Files, QDir::Name);
    }
};

// Added through the window, saved, closed, then opened again: every name stays as the add made it.
TEST_F(LegacyRenameTest, FilesTheAddKeptInTheirOwnFormKeepTheirNames)
{
    const QStringList sources{source(QStringLiteral("Lossless.flac"), {QStringLiteral("-c:a"), QStringLiteral("flac")}),
                              source(QStringLiteral("Speech.opus"), {QStringLiteral("-c:a"), QStringLiteral("libopus")}),
                              source(QStringLiteral("Music.ogg"), {QStringLiteral("-c:a"), QStringLiteral("libvorbis")})};
    for (const QString& made : sources)
        ASSERT_FALSE(made.isEmpty());
    const QString package = path(QStringLiteral("Kept.lyrproj"));
    writePackage(package, {});
    {
        auto project = std::make_shared<LYRAudioBookProject>();
        ASSERT_TRUE(project->readFromURL(package));
        project->makeWindowControllers();
        ASSERT_EQ(LYRAudioBookController::of(project)->adding().addFiles(sources).size(), 3);
        ASSERT_TRUE(project->saveDocument());
        m_saveChangesAnswer = 1;
        ASSERT_TRUE(project->performClose());
        drainEvents();
    }
    const QStringList kept{QStringLiteral("Lossless.flac"), QStringLiteral("Music.ogg"), QStringLiteral("Speech.opus")};
    ASSERT_EQ(filesIn(package), kept);

    auto reopened = std::make_shared<LYRAudioBookProject>();
    EXPECT_EQ(listWritesDuring(package, [&] { ASSERT_TRUE(reopened->readFromURL(package)); }), 0);
    EXPECT_EQ(filesIn(package), kept);
    QStringList stored = entries(package);
    stored.sort();
    EXPECT_EQ(stored, kept);
    ASSERT_EQ(reopened->audioBook()->allFiles().size(), 3);
    for (const LYRAudioBookFilePtr& file : reopened->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
}

// A list an older program left: its MPEG-4 audio, WAV and AIFF files get ".mov" appended, the list
// naming them is written once, and a FLAC file beside them keeps its name.
TEST_F(LegacyRenameTest, AnOldListsFilesAreRenamedWithOneWriteOfTheList)
{
    const QString package = path(QStringLiteral("Old.lyrproj"));
    const QStringList old{QStringLiteral("Part 1.m4a"), QStringLiteral("Part 2.wav"), QStringLiteral("Part 3.aif"),
                          QStringLiteral("Part 4.m4a"), QStringLiteral("Part 5.flac")};
    writePackage(package, {chapter(QStringLiteral("One"), old.mid(0, 2)), chapter(QStringLiteral("Two"), old.mid(2))});
    const QString aac = source(QStringLiteral("old.m4a"), {QStringLiteral("-c:a"), QStringLiteral("aac")});
    const QString aiff = source(QStringLiteral("old.aif"), {QStringLiteral("-c:a"), QStringLiteral("pcm_s16be")});
    const QString flac = source(QStringLiteral("old.flac"), {QStringLiteral("-c:a"), QStringLiteral("flac")});
    ASSERT_FALSE(aac.isEmpty() || aiff.isEmpty() || flac.isEmpty());
    const QString files = package + QStringLiteral("/Files/");
    ASSERT_TRUE(QFile::copy(aac, files + old[0]));
    addTone(package, old[1]);
    ASSERT_TRUE(QFile::copy(aiff, files + old[2]));
    ASSERT_TRUE(QFile::copy(aac, files + old[3]));
    ASSERT_TRUE(QFile::copy(flac, files + old[4]));

    auto project = std::make_shared<LYRAudioBookProject>();
    EXPECT_EQ(listWritesDuring(package, [&] { ASSERT_TRUE(project->readFromURL(package)); }), 1);
    const QStringList renamed{QStringLiteral("Part 1.m4a.mov"), QStringLiteral("Part 2.wav.mov"), QStringLiteral("Part 3.aif.mov"),
                              QStringLiteral("Part 4.m4a.mov"), QStringLiteral("Part 5.flac")};
    EXPECT_EQ(entries(package), renamed);
    EXPECT_EQ(filesIn(package), renamed);
    for (const LYRAudioBookFilePtr& file : project->audioBook()->allFiles())
        EXPECT_FALSE(file->isMissing()) << file->filePath().toStdString();
}

} // namespace
