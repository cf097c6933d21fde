// The music application's selection as read from MPRIS players on a private session bus.
#include "platform/apps/MprisMusicApplication.h"
#include "support/FakeMprisPlayer.h"
#include "support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <memory>

using platform::MprisMusicApplication;
using platform::MusicTrack;

namespace {

// The plain and the parameterised tests are two suites, and each runs SetUpTestSuite and
// TearDownTestSuite for itself, so this points to a new bus for each suite and is null between
// them.
PrivateSessionBus* g_bus = nullptr;

// The application's constructor wants an opener; this one refuses every file, so no test can start
// a program through it.
class NoOpener final : public platform::DesktopOpener {
public:
    bool openFile(const QString&) override { return false; }
};

QString fileUrl(const QString& path) { return QUrl::fromLocalFile(path).toString(); }

// MPRIS identifies tracks by D-Bus object paths, hence the slashes: 2 gives /org/lyrwell/track/2.
QString trackId(int n) { return QStringLiteral("/org/lyrwell/track/%1").arg(n); }

} // namespace

class MusicSelection : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_bus = new PrivateSessionBus; }
    static void TearDownTestSuite()
    {
        // Qt keeps connections by name, and connectToBus with a known name hands back the old one.
        // Without this, the next suite would get a connection to the deleted bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("music-client"));
        delete g_bus;
        g_bus = nullptr;
    }

    void SetUp() override
    {
        ASSERT_FALSE(g_bus->address().isEmpty()) << g_bus->startError().toStdString();
        ASSERT_TRUE(m_dir.isValid());
        m_artwork = m_dir.filePath(QStringLiteral("cover.png"));
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::red);
        ASSERT_TRUE(cover.save(m_artwork));
        // The file is read back because the test compares artwork with the encoded PNG, not with
        // the pixels.
        QFile art(m_artwork);
        ASSERT_TRUE(art.open(QIODevice::ReadOnly));
        m_artworkBytes = art.readAll();
        m_music = std::make_unique<MprisMusicApplication>(QDBusConnection::connectToBus(g_bus->address(), QStringLiteral("music-client")),
                                                          [this] { return m_dir.path(); }, m_opener);
        // The wait in APlayerThatDoesNotAnswerTimesOut grows with this value.
        m_music->setTimeout(300);
    }

    void addPlayer(const FakePlayerSetup& setup)
    {
        // The host is kept in the fixture, so a player stays until the test ends. The assertion
        // below leaves only this helper, not the test that called it.
        m_players.push_back(std::make_unique<FakePlayerHost>(g_bus->address(), setup));
        ASSERT_TRUE(m_players.back()->isRegistered()) << setup.name.toStdString();
    }

    // This only builds a path. The audio files named by fileTracks() are not created; the cover is
    // the one file SetUp writes.
    QString path(const QString& name) const { return m_dir.filePath(name); }

    // Three file tracks; the second has artwork, the third a name with a space and a non-ASCII letter.
    QList<FakeTrack> fileTracks() const
    {
        // Lengths are in microseconds, as MPRIS has them: 2500000 is 2.5 seconds and 61000000 is
        // 61.
        return {{trackId(1), fileUrl(path(QStringLiteral("one.mp3"))), QStringLiteral("One"), 2500000, {}},
                {trackId(2), fileUrl(path(QStringLiteral("two.flac"))), QStringLiteral("Two"), 61000000, fileUrl(m_artwork)},
                {trackId(3), fileUrl(path(QStringLiteral("Drei Stück.ogg"))), QStringLiteral("Three"), 0, {}}};
    }

    // Members are destroyed in reverse order: the player hosts first, then m_music, and only then
    // m_opener and the folder that its callback reads. Keep m_music below those two.
    QTemporaryDir m_dir;
    QString m_artwork;
    QByteArray m_artworkBytes;
    NoOpener m_opener;
    std::unique_ptr<MprisMusicApplication> m_music;
    std::vector<std::unique_ptr<FakePlayerHost>> m_players;
};

struct SelectionCase {
    // This becomes the end of the test's name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    // Players by name: 't' a track-list player with the three file tracks, 'c' a player whose current
    // track is the first of them, 'e' a player with no current track, 'w' a track list with a web stream.
    const char* players;
    qint64 count;
    // An empty selection counts as true, since it has no track that is not a file.
    bool allFileTracks;
    QStringList names;
};

class MusicSelectionCases : public MusicSelection, public ::testing::WithParamInterface<SelectionCase> {};

TEST_P(MusicSelectionCases, CountCheckAndItemsAgree)
{
    const SelectionCase& c = GetParam();
    int n = 0;
    for (const char* p = c.players; *p; ++p) {
        // Each player starts as a 't' and the letters below take away or add to it. Names follow
        // the position in the string: "ct" makes p0 with a current track only, then p1 with a
        // track list.
        FakePlayerSetup setup{QStringLiteral("p%1").arg(n++), true, fileTracks(), true};
        if (*p == 'c' || *p == 'e')
            setup.hasTrackList = false;
        if (*p == 'e')
            setup.tracks.clear();
        // The stream goes in at index 1, between One and Two, which gives four tracks and the
        // order One, Radio, Two, Three.
        if (*p == 'w')
            setup.tracks.insert(1, {trackId(9), QStringLiteral("https://radio.example/stream"), QStringLiteral("Radio"), 0, {}});
        addPlayer(setup);
    }

    platform::Error error;
    EXPECT_EQ(m_music->selectionCount(&error), std::optional<qint64>(c.count)) << error.description().toStdString();
    EXPECT_EQ(m_music->selectionIsAllFileTracks(&error), std::optional<bool>(c.allFileTracks)) << error.description().toStdString();
    const auto items = m_music->selectionItems(1, 100, &error);
    ASSERT_TRUE(items.has_value()) << error.description().toStdString();
    QStringList names;
    for (const MusicTrack& t : *items) {
        names.append(t.name);
        EXPECT_EQ(t.isFileTrack(), t.url.startsWith(QLatin1String("file:"))) << t.name.toStdString();
    }
    EXPECT_EQ(names, c.names);
    // All three calls shared this error, so an empty selection must not leave one behind either.
    EXPECT_TRUE(error.isNull());
}

// A track list wins over a current track wherever it stands: "ct" selects the three tracks of p1,
// not the one of p0. Without a track list, a player with no current track is passed over, so "ec"
// selects One from p1.
INSTANTIATE_TEST_SUITE_P(
    Players, MusicSelectionCases,
    ::testing::Values(SelectionCase{"TrackList", "t", 3, true, {"One", "Two", "Three"}},
                      SelectionCase{"CurrentTrack", "c", 1, true, {"One"}},
                      SelectionCase{"NoPlayer", "", 0, true, {}},
                      SelectionCase{"NoCurrentTrack", "e", 0, true, {}},
                      SelectionCase{"CurrentTrackOfTheFirstPlayerWithOne", "ec", 1, true, {"One"}},
                      SelectionCase{"NonFileTrack", "w", 4, false, {"One", "Radio", "Two", "Three"}},
                      SelectionCase{"TrackListBeforeCurrentTrack", "ct", 3, true, {"One", "Two", "Three"}}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(MusicSelection, ItemsCarryLocationTimesNameAndArtwork)
{
    addPlayer({QStringLiteral("list"), true, fileTracks(), true});
    platform::Error error;
    const auto items = m_music->selectionItems(1, 3, &error);
    ASSERT_TRUE(items.has_value()) << error.description().toStdString();
    ASSERT_EQ(items->size(), 3);
    const MusicTrack& one = items->at(0);
    EXPECT_EQ(one.persistentID, trackId(1));
    EXPECT_EQ(one.location, path(QStringLiteral("one.mp3")));
    EXPECT_DOUBLE_EQ(one.start, 0.0);
    EXPECT_DOUBLE_EQ(one.duration, 2.5);
    // The finish is the start plus the duration: 0 + 2.5.
    EXPECT_DOUBLE_EQ(one.finish, 2.5);
    EXPECT_TRUE(one.artworkData.isEmpty());
    EXPECT_EQ(items->at(1).artworkData, m_artworkBytes);
    EXPECT_EQ(items->at(2).location, path(QStringLiteral("Drei Stück.ogg"))) << "the URL's escapes are decoded";
}

TEST_F(MusicSelection, RangesAreInclusiveAndClamped)
{
    addPlayer({QStringLiteral("list"), true, fileTracks(), true});
    // A failed call is recorded by the expectation and then read as an empty list, so the lambda
    // can go on and return.
    const auto names = [&](qint64 first, qint64 last) {
        platform::Error error;
        QStringList result;
        const auto items = m_music->selectionItems(first, last, &error);
        EXPECT_TRUE(items.has_value()) << error.description().toStdString();
        for (const MusicTrack& t : items.value_or(QList<MusicTrack>{}))
            result.append(t.name);
        return result;
    };
    EXPECT_EQ(names(2, 3), QStringList({"Two", "Three"}));
    EXPECT_EQ(names(2, 2), QStringList({"Two"}));
    // Positions count from 1. With three tracks, 3 to 100 is cut to 3 to 3 and 0 to 1 becomes 1 to
    // 1, while 4 to 5 lies wholly outside and gives an empty list, not an error.
    EXPECT_EQ(names(3, 100), QStringList({"Three"}));
    EXPECT_EQ(names(0, 1), QStringList({"One"}));
    EXPECT_EQ(names(4, 5), QStringList());
}

TEST_F(MusicSelection, APlayerThatDoesNotAnswerTimesOut)
{
    // Only the last field differs from the other players: this one registers its name on the bus
    // but leaves calls unanswered.
    addPlayer({QStringLiteral("hung"), true, fileTracks(), false});
    // The code must be found twice, as the error's own code and under the script error number in
    // its user info.
    const auto expectTimeout = [](const platform::Error& error, const char* call) {
        EXPECT_EQ(error.code(), platform::MusicApplicationTimedOutError) << call << ": " << error.description().toStdString();
        EXPECT_EQ(error.userInfo().value(platform::NSAppleScriptErrorNumberKey).toLongLong(), platform::MusicApplicationTimedOutError)
            << call;
    };
    platform::Error error;
    EXPECT_FALSE(m_music->selectionIsAllFileTracks(&error).has_value());
    expectTimeout(error, "file-track check");
    EXPECT_FALSE(m_music->selectionCount(&error).has_value());
    expectTimeout(error, "count");
    EXPECT_FALSE(m_music->selectionItems(1, 100, &error).has_value());
    expectTimeout(error, "items");
}

TEST_F(MusicSelection, NoBusMeansAnEmptySelection)
{
    // A QDBusConnection made from an unknown name is simply not connected. That is treated like a
    // bus with no players: zero tracks and no error.
    MprisMusicApplication offline(QDBusConnection(QStringLiteral("no-such-connection")), {}, m_opener);
    platform::Error error;
    EXPECT_EQ(offline.selectionCount(&error), std::optional<qint64>(0));
    EXPECT_EQ(offline.selectionItems(1, 100, &error)->size(), 0);
    EXPECT_TRUE(error.isNull());
}
