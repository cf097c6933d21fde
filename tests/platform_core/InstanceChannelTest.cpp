// The single-instance channel is scoped to the session and the display: starts elsewhere never meet.
#include "platform/core/InstanceChannel.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <atomic>
#include <optional>
#include <thread>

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
    std::thread start([&] { handedOff = platform::InstanceChannel(second).handOff({QStringLiteral("/x.lyrproj")}, 500); });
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

} // namespace
