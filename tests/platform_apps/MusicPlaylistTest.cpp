// The product's playlist in the media folder, and the hand-offs that open files through the desktop.
#include "platform/apps/BooksApplication.h"
#include "platform/apps/MprisMusicApplication.h"
#include "platform/apps/MusicPlaylist.h"
#include "support/QtPrinters.h"
#include "support/RecordingOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

using platform::MusicPlaylist;

namespace {

// Compares the playlist file's exact bytes as it is made, appended to and refused, then checks the
// hand-offs that open files. The fixture gives each test its own media folder and three part
// files; a test usually asks for the playlist, which makes it when missing, and then appends
// parts. Most hand-off checks use an opener that records paths and accepts or refuses on demand,
// while the last one goes through the desktop's opener with the system's application folders
// pointed elsewhere.
QByteArray contents(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened from passing as an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

// The temporary folder is new for each test, so no playlist carries over. The parts lie beside the
// media folder, not inside it.
class Playlist : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_media = m_dir.filePath(QStringLiteral("Music"));
        ASSERT_TRUE(QDir().mkpath(m_media));
        // The parts must exist on disk, because appending refuses a list with a missing file.
        for (const char* name : {"Part 1.m4b", "Part 2.m4b", "Part 3.m4b"}) {
            m_parts.append(m_dir.filePath(QString::fromUtf8(name)));
            ASSERT_TRUE(write(m_parts.last(), "part"));
        }
    }
    QString playlistPath() const { return QDir(m_media).filePath(QStringLiteral("Lyrwell.m3u8")); }
    // Gives the entries as the playlist must hold them: the plain path and one newline each. This
    // form fits only paths without a line break.
    QByteArray lines(const QStringList& paths) const
    {
        QByteArray out;
        for (const QString& p : paths)
            out += p.toUtf8() + '\n';
        return out;
    }

    QTemporaryDir m_dir;
    QString m_media;
    QStringList m_parts;
};

TEST_F(Playlist, MadeWhenMissingThenAppendedWithoutLosingEarlierEntries)
{
    platform::Error error;
    const QString playlist = MusicPlaylist::lyrwellPlaylist(m_media, &error);
    ASSERT_EQ(playlist, playlistPath()) << error.description().toStdString();
    EXPECT_EQ(contents(playlist), QByteArray("#EXTM3U\n"));

    ASSERT_TRUE(MusicPlaylist::appendFiles(playlist, m_parts.mid(0, 2), &error)) << error.description().toStdString();
    // Asking again must return the existing file untouched. If it were made anew, the first two
    // parts would be gone from the final comparison.
    ASSERT_EQ(MusicPlaylist::lyrwellPlaylist(m_media, &error), playlist);
    ASSERT_TRUE(MusicPlaylist::appendFiles(playlist, m_parts.mid(2), &error));
    EXPECT_EQ(contents(playlist), "#EXTM3U\n" + lines(m_parts));
}

TEST_F(Playlist, TheUsersOwnPlaylistIsKeptAndContinuedOnANewLine)
{
    // The last line has no newline, so a path appended directly would run on from song.mp3 as one
    // broken entry. The result must have exactly one newline added between them.
    const QByteArray own = "#EXTM3U\n#EXTINF:12,Someone - Something\n/elsewhere/song.mp3";
    ASSERT_TRUE(write(playlistPath(), own));
    platform::Error error;
    const QString playlist = MusicPlaylist::lyrwellPlaylist(m_media, &error);
    ASSERT_EQ(playlist, playlistPath());
    EXPECT_EQ(contents(playlist), own);
    ASSERT_TRUE(MusicPlaylist::appendFiles(playlist, m_parts.mid(0, 1), &error));
    EXPECT_EQ(contents(playlist), own + '\n' + lines(m_parts.mid(0, 1)));
}

TEST_F(Playlist, AnEmptyFileGetsItsHeaderFirst)
{
    ASSERT_TRUE(write(playlistPath(), {}));
    platform::Error error;
    // The playlist is not asked for first here, so the append itself has to write the header when
    // the file has no bytes.
    ASSERT_TRUE(MusicPlaylist::appendFiles(playlistPath(), m_parts.mid(0, 1), &error));
    EXPECT_EQ(contents(playlistPath()), "#EXTM3U\n" + lines(m_parts.mid(0, 1)));
}

TEST_F(Playlist, AMissingPartAddsNothing)
{
    platform::Error error;
    const QString playlist = MusicPlaylist::lyrwellPlaylist(m_media, &error);
    ASSERT_TRUE(MusicPlaylist::appendFiles(playlist, m_parts.mid(0, 1), &error));
    const QByteArray before = contents(playlist);
    // The first file in this list exists and only the second is missing. The unchanged contents
    // show that the list is refused as a whole, without leaving Part 2 behind.
    EXPECT_FALSE(MusicPlaylist::appendFiles(playlist, {m_parts[1], m_dir.filePath(QStringLiteral("gone.m4b"))}, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(contents(playlist), before);
}

TEST_F(Playlist, NoMediaFolderOrABlockedNameMakesNoPlaylist)
{
    platform::Error error;
    const QString missing = m_dir.filePath(QStringLiteral("No Music"));
    EXPECT_TRUE(MusicPlaylist::lyrwellPlaylist(missing, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    // Looking for the playlist must not create the media folder on the way.
    EXPECT_FALSE(QFileInfo::exists(missing));
    EXPECT_TRUE(MusicPlaylist::lyrwellPlaylist(QString(), &error).isEmpty());

    // A folder where the playlist should be: neither made nor appended to.
    ASSERT_TRUE(QDir().mkpath(playlistPath()));
    EXPECT_TRUE(MusicPlaylist::lyrwellPlaylist(m_media, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
    EXPECT_FALSE(MusicPlaylist::appendFiles(playlistPath(), m_parts, &error));
    EXPECT_TRUE(QFileInfo(playlistPath()).isDir());
}

TEST_F(Playlist, ALineBreakInAPathCannotAddEntries)
{
    // Written as it stands, this name would spread over three lines and add an #EXTINF line and a
    // second path to the list.
    const QString odd = m_dir.filePath(QStringLiteral("Part\n#EXTINF:1,injected\r\nPart 9.m4b"));
    ASSERT_TRUE(write(odd, "part"));
    platform::Error error;
    const QString playlist = MusicPlaylist::lyrwellPlaylist(m_media, &error);
    ASSERT_TRUE(MusicPlaylist::appendFiles(playlist, {odd}, &error));
    const QList<QByteArray> entries = contents(playlist).split('\n');
    ASSERT_EQ(entries.size(), 3) << "header, one entry, and the final empty piece";
    // The entry is read back as a file URL, where the line breaks are encoded and so stay on one
    // line; decoding must give the exact name again.
    EXPECT_EQ(QUrl(QString::fromUtf8(entries[1])).toLocalFile(), odd);
}

TEST_F(Playlist, TheMusicApplicationUsesTheMediaFolderItIsGivenAndOpensThePlaylist)
{
    RecordingOpener opener;
    QString media;
    // The folder comes from a callback asked at each call, so setting media later takes effect on
    // the same object. The lambda holds a reference, so media has to outlive music. The named bus
    // connection was never opened, and these calls need none.
    platform::MprisMusicApplication music(QDBusConnection(QStringLiteral("unused")), [&media] { return media; }, opener);
    platform::Error error;
    EXPECT_TRUE(music.lyrwellPlaylist(&error).isEmpty()) << "no media folder known yet";
    EXPECT_FALSE(music.showPlaylist(playlistPath()));
    media = m_media;
    const QString playlist = music.lyrwellPlaylist(&error);
    ASSERT_EQ(playlist, playlistPath());
    ASSERT_TRUE(music.addFilesToPlaylist(m_parts, playlist, &error));
    EXPECT_EQ(contents(playlist), "#EXTM3U\n" + lines(m_parts));
    EXPECT_TRUE(music.showPlaylist(playlist));
    // A single recorded path shows that the earlier refused call, made for the same path, never
    // reached the opener.
    EXPECT_EQ(opener.opened, QStringList{playlist});
}

TEST(Books, EveryFileIsOpenedInOrderAndAFileNotOpenedFailsTheHandOff)
{
    RecordingOpener opener;
    platform::BooksApplication books(opener);
    const QStringList parts{QStringLiteral("/out/Book 1.m4b"), QStringLiteral("/out/Book 2.m4b"), QStringLiteral("/out/Book 3.m4b")};
    for (const bool accepts : {true, false}) {
        opener.accepts = accepts;
        opener.opened.clear();
        // The old entry shows that the list is replaced, not added to: after a successful hand-off
        // it must be empty.
        QStringList failed{QStringLiteral("stale")};
        EXPECT_EQ(books.addFiles(parts, &failed), accepts);
        // Holds in the refusing round too: a refused part does not stop the loop, so all three are
        // tried and all three are reported as failed.
        EXPECT_EQ(opener.opened, parts);
        EXPECT_EQ(failed, accepts ? QStringList() : parts);
    }
    EXPECT_TRUE(books.hasBeenOpened());
}

// With no application set up for audiobooks, the desktop's opener refuses instead of starting a
// helper that fails where nobody sees it.
TEST(Books, TheDesktopOpenerRefusesAFileNoApplicationOpens)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    // The environment belongs to the whole process, so both values are kept and put back for the
    // tests that follow.
    const QByteArray saved[] = {qgetenv("XDG_DATA_DIRS"), qgetenv("XDG_CONFIG_DIRS")};
    // Neither subfolder is ever created, so the lookup finds no system-wide entries or application
    // lists there.
    qputenv("XDG_DATA_DIRS", (folders.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CONFIG_DIRS", (folders.path() + QStringLiteral("/config")).toUtf8());
    const QString part = folders.path() + QStringLiteral("/Book.m4b");
    QFile(part).open(QIODevice::WriteOnly);
    EXPECT_FALSE(platform::DesktopOpener::system().openFile(part));
    // Built without an opener of the test's own, so the refusal has to come through the desktop's
    // way of opening files.
    EXPECT_FALSE(platform::BooksApplication().addFiles({part}));
    qputenv("XDG_DATA_DIRS", saved[0]);
    qputenv("XDG_CONFIG_DIRS", saved[1]);
}
