// The single-instance channel is scoped to the session and the display: starts elsewhere never meet.
#include "platform/core/InstanceChannel.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>

#include <csignal>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Sets or clears an environment variable for the life of the object.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char* name, const std::optional<QByteArray>& value) : m_name(name)
    {
        if (qEnvironmentVariableIsSet(name))
            m_old = qgetenv(name);
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_old)
            qputenv(m_name, *m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<QByteArray> m_old;
};

// The channel name a start would use with this runtime folder and these displays.
QString nameFor(const QString& runtime, const std::optional<QByteArray>& x11, const std::optional<QByteArray>& wayland)
{
    ScopedEnvironment r("XDG_RUNTIME_DIR", runtime.isEmpty() ? std::nullopt : std::optional(runtime.toUtf8()));
    ScopedEnvironment d("DISPLAY", x11);
    ScopedEnvironment w("WAYLAND_DISPLAY", wayland);
    return platform::InstanceChannel::defaultName();
}

// True when a start named `second` hands its paths to an instance listening as `first`.
bool reaches(const QString& first, const QString& second)
{
    platform::InstanceChannel running(first);
    if (!running.listen())
        return false;
    QSignalSpy received(&running, &platform::InstanceChannel::pathsReceived);
    std::atomic<bool> handedOff{false};
    std::thread start([&] { handedOff = platform::InstanceChannel(second).handOff({QByteArrayLiteral("/x.lyrproj")}, 500); });
    if (first == second)
        received.wait(3000);
    start.join();
    return handedOff;
}

TEST(InstanceChannelTest, StartsOnOtherDisplaysOrSessionsFindNoInstance)
{
    QTemporaryDir sessionA, sessionB;
    ASSERT_TRUE(sessionA.isValid() && sessionB.isValid());
    const QString a = sessionA.path(), b = sessionB.path();
    const QString home = nameFor(a, QByteArray(":7"), std::nullopt);

    EXPECT_TRUE(home.startsWith(a + u'/')) << home.toStdString() << ": the socket lies in the session's runtime folder";
    EXPECT_NE(nameFor(a, QByteArray(":8"), std::nullopt), home) << "another X display";
    EXPECT_NE(nameFor(b, QByteArray(":7"), std::nullopt), home) << "another session";
    EXPECT_NE(nameFor(a, QByteArray(":7"), QByteArray("wayland-1")), home) << "a Wayland display";
    EXPECT_NE(nameFor(a, std::nullopt, QByteArray("wayland-1")), nameFor(a, std::nullopt, QByteArray("wayland-2")));
    EXPECT_EQ(nameFor(a, QByteArray(":7.0"), std::nullopt), home) << "another screen of the same display";
    // Without a runtime folder the shared temporary folder still tells displays apart.
    EXPECT_NE(nameFor(QString(), QByteArray(":7"), std::nullopt), nameFor(QString(), QByteArray(":8"), std::nullopt));

    EXPECT_TRUE(reaches(home, nameFor(a, QByteArray(":7.0"), std::nullopt)));
    EXPECT_FALSE(reaches(home, nameFor(a, QByteArray(":8"), std::nullopt)));
    EXPECT_FALSE(reaches(home, nameFor(b, QByteArray(":7"), std::nullopt)));
}

// A user other than the one running the tests, for those that can act as one (root).
constexpr uid_t kOtherUser = 65534;

// A process that took a channel's name before the instance: it listens on a socket at `path` with
// `mode`, as the user `owner`, answers every message with a receipt and reports how many bytes it was
// sent. Plain system calls only: it runs in a child of this (threaded) process.
class Squatter {
public:
    Squatter(const QString& path, uid_t owner, mode_t mode)
    {
        if (::pipe(m_ready) != 0 || ::pipe(m_report) != 0)
            return;
        const QByteArray name = QFile::encodeName(path);
        m_child = ::fork();
        if (m_child != 0)
            return;
        ::alarm(30);
        if (owner != ::getuid() && (::setgid(owner) != 0 || ::setuid(owner) != 0))
            ::_exit(2);
        const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, name.constData(), sizeof address.sun_path - 1);
        if (server < 0 || ::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::chmod(name.constData(), mode) != 0 || ::listen(server, 4) != 0)
            ::_exit(3);
        (void)!::write(m_ready[1], "r", 1);
        for (;;) {
            const int connection = ::accept(server, nullptr, nullptr);
            if (connection < 0)
                continue;
            char buffer[4096];
            for (ssize_t n; (n = ::read(connection, buffer, sizeof buffer)) > 0;) {
                quint32 count = quint32(n);
                (void)!::write(m_report[1], &count, sizeof count);
                (void)!::write(connection, "\x01", 1);
            }
            ::close(connection);
        }
    }
    ~Squatter()
    {
        if (m_child > 0) {
            ::kill(m_child, SIGKILL);
            ::waitpid(m_child, nullptr, 0);
        }
        for (int fd : {m_ready[0], m_ready[1], m_report[0], m_report[1]})
            if (fd >= 0)
                ::close(fd);
    }
    bool isListening() const
    {
        pollfd ready{m_ready[0], POLLIN, 0};
        char byte = 0;
        return m_child > 0 && ::poll(&ready, 1, 5000) == 1 && ::read(m_ready[0], &byte, 1) == 1;
    }
    // The bytes that reached it so far.
    quint64 bytesReceived() const
    {
        quint64 total = 0;
        pollfd report{m_report[0], POLLIN, 0};
        quint32 count = 0;
        while (::poll(&report, 1, 0) == 1 && ::read(m_report[0], &count, sizeof count) == ssize_t(sizeof count))
            total += count;
        return total;
    }

private:
    pid_t m_child = -1;
    int m_ready[2] = {-1, -1};
    int m_report[2] = {-1, -1};
};

struct SquatCase {
    const char* name;
    bool otherUser;
    mode_t mode;
    bool handsOver;
};

class SquattedChannel : public ::testing::TestWithParam<SquatCase> {};

// Whoever binds the name first, a start hands its paths only to a socket of its own user that nobody
// else may use, served by a process of its own user.
TEST_P(SquattedChannel, AStartHandsItsPathsOnlyToItsOwnUsersInstance)
{
    const SquatCase& c = GetParam();
    if (c.otherUser && ::getuid() != 0)
        GTEST_SKIP() << "acting as a second user needs root";
    QTemporaryDir shared;
    ASSERT_TRUE(shared.isValid());
    // A folder everyone may create in, as the shared temporary folder.
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    const QString name = shared.filePath(QStringLiteral("lyrwell-1000-_0"));
    Squatter squatter(name, c.otherUser ? kOtherUser : ::getuid(), c.mode);
    ASSERT_TRUE(squatter.isListening());

    const bool handedOver = platform::InstanceChannel(name).handOff({QByteArrayLiteral("/home/me/Secret.lyrproj")}, 2000);
    EXPECT_EQ(handedOver, c.handsOver);
    if (!c.handsOver) {
        EXPECT_EQ(squatter.bytesReceived(), 0u) << "the paths went to a process that is not the user's instance";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Squatters, SquattedChannel,
    ::testing::Values(SquatCase{"OwnSocketClosedToOthers", false, 0700, true},
                      SquatCase{"OwnSocketOpenToEveryone", false, 0777, false},
                      SquatCase{"OwnSocketOpenToTheGroup", false, 0770, false},
                      SquatCase{"AnotherUsersSocketOpenToEveryone", true, 0777, false},
                      SquatCase{"AnotherUsersSocketClosedToOthers", true, 0700, false}),
    [](const ::testing::TestParamInfo<SquatCase>& p) { return std::string(p.param.name); });

TEST(InstanceChannelTest, WithoutARuntimeFolderTheSocketLiesInAPrivateFolderOfTheUsers)
{
    QTemporaryDir shared, openRuntime;
    ASSERT_TRUE(shared.isValid() && openRuntime.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(openRuntime.path()).constData(), 0755), 0);
    ScopedEnvironment temporary("TMPDIR", shared.path().toUtf8());
    const QString own = shared.filePath(QStringLiteral("lyrwell-%1").arg(::getuid()));

    const QString name = nameFor(QString(), QByteArray(":7"), std::nullopt);
    EXPECT_EQ(QFileInfo(name).absolutePath(), own) << name.toStdString();
    EXPECT_EQ(nameFor(openRuntime.path(), QByteArray(":7"), std::nullopt), name) << "a runtime folder others may enter is passed over";

    platform::InstanceChannel running(name);
    ASSERT_TRUE(running.listen());
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(own).constData(), &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_uid, ::getuid());
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(reaches(name, name));
}

struct FolderCase {
    const char* name;
    bool otherUser;
    mode_t mode;
    bool link;
};

class ForeignChannelFolder : public ::testing::TestWithParam<FolderCase> {};

// A folder at the private folder's name that is not private to the user is refused: no channel.
TEST_P(ForeignChannelFolder, IsRefused)
{
    const FolderCase& c = GetParam();
    if (c.otherUser && ::getuid() != 0)
        GTEST_SKIP() << "a folder of a second user needs root";
    QTemporaryDir shared, elsewhere;
    ASSERT_TRUE(shared.isValid() && elsewhere.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(shared.path()).constData(), 01777), 0);
    ScopedEnvironment temporary("TMPDIR", shared.path().toUtf8());
    const QByteArray own = QFile::encodeName(shared.filePath(QStringLiteral("lyrwell-%1").arg(::getuid())));
    if (c.link) {
        ASSERT_EQ(::symlink(QFile::encodeName(elsewhere.path()).constData(), own.constData()), 0);
    } else {
        ASSERT_EQ(::mkdir(own.constData(), 0700), 0);
        ASSERT_EQ(::chmod(own.constData(), c.mode), 0);
        if (c.otherUser) {
            ASSERT_EQ(::chown(own.constData(), kOtherUser, kOtherUser), 0);
        }
    }
    const QString name = nameFor(QString(), QByteArray(":7"), std::nullopt);
    ASSERT_TRUE(name.startsWith(QFile::decodeName(own) + u'/')) << name.toStdString();
    platform::InstanceChannel running(name);
    EXPECT_FALSE(running.listen());
    EXPECT_FALSE(QFileInfo::exists(name));
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Folders, ForeignChannelFolder,
                         ::testing::Values(FolderCase{"OpenToEveryone", false, 0777, false},
                                           FolderCase{"ReadableByOthers", false, 0755, false},
                                           FolderCase{"ALinkToAPrivateFolder", false, 0700, true},
                                           FolderCase{"AnotherUsers", true, 0700, false}),
                         [](const ::testing::TestParamInfo<FolderCase>& p) { return std::string(p.param.name); });

} // namespace
