// The kit's TCP server and client on loopback, and the server's announcement on the local network.
#include "foundation/QKServer.h"
#include "foundation/QKServerClient.h"
#include "support/FakeAvahi.h"
#include "support/FakeMprisPlayer.h"
#include "support/LogCapture.h"

#include <QTest>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Keeps what the server reports, for the tests to wait on and compare. The child sockets are plain
// pointers that the tests hand back to sendData and disconnectSocket.
struct ServerRecorder : QKServerDelegate {
    QList<platform::Socket*> children;
    QStringList addresses;
    QByteArray received;
    QList<qint64> sentCounts;
    qsizetype stopAfterChunks = -1; // -1: never stop
    void serverDidAcceptConnectionFromSocket(QKServer*, platform::Socket*, platform::Socket* child, const QString& address) override
    {
        children.append(child);
        addresses.append(address);
    }
    // TCP may split a message over several reads, so the pieces are joined and the tests wait for
    // the whole text.
    void serverDidReceiveData(QKServer*, const QByteArray& data, platform::Socket*, const QString&) override { received += data; }
    bool serverShouldContinueSendingData(QKServer*, const QByteArray&, platform::Socket*, const QString&, const QVariantMap& status) override
    {
        // The status carries the running total, not the size of the chunk: 120000 bytes are
        // recorded as 50000, 100000, 120000.
        sentCounts.append(status.value(QStringLiteral("sentBytesCount")).toLongLong());
        // The count is appended first, so the chunk just sent is included. With a limit of 1 the
        // first question finds size 1, 1 < 1 is false, and sending stops after one chunk.
        return stopAfterChunks < 0 || sentCounts.size() < stopAfterChunks;
    }
};

struct ClientRecorder : QKServerClientDelegate {
    QByteArray received;
    void serverClientDidReceiveData(QKServerClient*, const QByteArray& data) override { received += data; }
};

// A plain blocking client on its own thread that reads until the server closes the connection.
class ReadingPeer {
public:
    explicit ReadingPeer(int port)
    {
        // Started in the body, not in the initializer list: m_count is declared after m_thread,
        // and the thread must not add to it before it is initialized.
        m_thread = std::thread([this, port] {
            const int handle = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(quint16(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(handle, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                char buffer[16384];
                // recv gives 0 once the other side has closed and a negative value on an error;
                // both end the loop.
                for (ssize_t n; (n = ::recv(handle, buffer, sizeof buffer, 0)) > 0;)
                    m_count += n;
            }
            ::close(handle);
        });
    }
    // Bytes read until the connection closed.
    qint64 join()
    {
        // Joining makes the thread's last additions visible here, so m_count needs no lock. It
        // returns only after the connection has ended.
        m_thread.join();
        return m_count;
    }

private:
    std::thread m_thread;
    qint64 m_count = 0;
};

int socketOption(platform::Socket* socket, int option)
{
    // Stays 0 if the query fails, so a failed call reads as an option that is off and the check
    // for 1 fails.
    int value = 0;
    socklen_t length = sizeof value;
    ::getsockopt(socket->nativeHandle(), SOL_SOCKET, option, &value, &length);
    return value;
}

TEST(KitNetworking, AServerOnPortZeroReportsThePortTheSystemChose)
{
    QKServer server;
    EXPECT_EQ(server.portNumber(), 0);
    ASSERT_EQ(server.run(), 0);
    ASSERT_NE(server.socket(), nullptr);
    EXPECT_GT(server.portNumber(), 0);
    // Port 0 is only a request, so the number reported after run() has to be the one the socket is
    // really bound to.
    EXPECT_EQ(server.portNumber(), server.socket()->localPort());
    EXPECT_EQ(server.sockets(), std::vector<platform::Socket*>{server.socket()});
    EXPECT_EQ(socketOption(server.socket(), SO_REUSEADDR), 1);
    EXPECT_EQ(socketOption(server.socket(), SO_REUSEPORT), 1);

    // With both options a second server can listen on the same port.
    QKServer second(server.portNumber());
    EXPECT_EQ(second.run(), 0);
    EXPECT_EQ(second.portNumber(), server.portNumber());

    server.stop();
    EXPECT_TRUE(server.sockets().empty());
    EXPECT_EQ(server.socket(), nullptr);
    // Two separate calls must give the same object.
    EXPECT_EQ(QKServer::sharedServer(), QKServer::sharedServer());
}

TEST(KitNetworking, ClientAndServerTalk)
{
    LogCapture log;
    QKServer server;
    ServerRecorder serverSide;
    server.setDelegate(&serverSide);
    ASSERT_EQ(server.run(), 0);

    std::unique_ptr<QKServerClient> client = QKServerClient::init();
    ASSERT_TRUE(client);
    ClientRecorder clientSide;
    client->setDelegate(&clientSide);
    // A client without a connection reports -1, whereas a server that has not run yet reports the
    // port it was given, 0 by default.
    EXPECT_EQ(client->portNumber(), -1) << "no address before connecting";
    ASSERT_EQ(client->connectToAddress(QStringLiteral("127.0.0.1"), quint16(server.portNumber())), 0);
    EXPECT_GT(client->portNumber(), 0);
    ASSERT_EQ(client->run(), 0);
    // The wait keeps Qt's event loop turning so that the accept can be reported; first() below
    // relies on the list being filled.
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverSide.children.size() == 1; }, 10000));
    EXPECT_EQ(serverSide.addresses.first(), QStringLiteral("127.0.0.1"));
    // The listening socket and the accepted one.
    EXPECT_EQ(server.sockets().size(), 2u);
    EXPECT_TRUE(log.contains(QStringLiteral("accepted connection from 127.0.0.1 (")));

    ASSERT_EQ(client->sendData("hello, server"), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return serverSide.received == "hello, server"; }, 10000)) << serverSide.received.constData();
    ASSERT_EQ(server.sendData("hello, client", serverSide.children.first(), serverSide.addresses.first()), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return clientSide.received == "hello, client"; }, 10000));
    EXPECT_TRUE(log.contains(QStringLiteral("client received:  hello, client")));

    server.disconnectSocket(serverSide.children.first());
    EXPECT_EQ(server.sockets().size(), 1u);
    server.disconnectSocket(serverSide.children.first()); // no longer one of its sockets: nothing happens
    EXPECT_EQ(server.sockets().size(), 1u);
}

// One run of sendData with 120000 bytes: when the delegate says stop, what the call returns, the
// totals it is asked about, and the bytes the peer has read by the time the connection closes.
struct ChunkCase {
    const char* name;
    qsizetype stopAfterChunks;
    qint64 result;
    QList<qint64> statuses;
    qint64 delivered;
};

void PrintTo(const ChunkCase& c, std::ostream* os) { *os << c.name; }

class KitNetworkingChunks : public ::testing::TestWithParam<ChunkCase> {};

TEST_P(KitNetworkingChunks, SendsInChunksOf50000AndAsksAfterEach)
{
    const ChunkCase& c = GetParam();
    QKServer server;
    ServerRecorder recorder;
    recorder.stopAfterChunks = c.stopAfterChunks;
    server.setDelegate(&recorder);
    ASSERT_EQ(server.run(), 0);
    // The peer reads on its own thread while sendData runs on this one. Socket buffers may hold
    // less than the whole message, so somebody has to drain them meanwhile.
    ReadingPeer peer(server.portNumber());
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.children.size() == 1; }, 10000));

    // Comes before the real send so that sentCounts is still empty for the exact comparison that
    // follows.
    EXPECT_EQ(server.sendData(QByteArray(), recorder.children.first(), recorder.addresses.first(), 5), 0);
    EXPECT_TRUE(recorder.sentCounts.isEmpty()) << "empty data: nothing asked";
    EXPECT_EQ(server.sendData(QByteArray(120000, 'x'), recorder.children.first(), recorder.addresses.first(), 5), c.result);
    EXPECT_EQ(recorder.sentCounts, c.statuses);
    // Must come before join(): the peer reads until the connection closes, so joining first would
    // wait for ever.
    server.disconnectSocket(recorder.children.first());
    EXPECT_EQ(peer.join(), c.delivered);
}

// 120000 bytes make chunks of 50000, 50000 and 20000, hence three questions. The delegate is asked
// after the last chunk too, and a refusal there still gives the non-zero result although all the
// bytes arrive. A total delivered therefore does not imply a result of 0.
INSTANTIATE_TEST_SUITE_P(Delegates, KitNetworkingChunks,
                         ::testing::Values(ChunkCase{"GoesOn", -1, 0, {50000, 100000, 120000}, 120000},
                                           ChunkCase{"StopsAfterTheFirst", 1, 4242, {50000}, 50000},
                                           ChunkCase{"StopsAfterTheLast", 3, 4242, {50000, 100000, 120000}, 120000}),
                         [](const ::testing::TestParamInfo<ChunkCase>& p) { return std::string(p.param.name); });

TEST(KitNetworking, ConnectingOutwards)
{
    QKServer listening;
    ASSERT_EQ(listening.run(), 0);
    QKServer server;
    // This server never runs, so its one socket is the outgoing connection.
    EXPECT_EQ(server.connectToAddress(QStringLiteral("127.0.0.1"), listening.portNumber()), 0);
    EXPECT_EQ(server.sockets().size(), 1u);

    // Read before stop(), while the server still has its listening socket. Afterwards this server
    // no longer listens there, so connecting is expected to fail.
    const int closedPort = listening.portNumber();
    listening.stop();
    EXPECT_EQ(server.connectToAddress(QStringLiteral("127.0.0.1"), closedPort), platform::Socket::Error);
    EXPECT_EQ(server.connectToAddress(QStringLiteral("not an address"), 80), platform::Socket::Error);
    EXPECT_EQ(server.sockets().size(), 1u) << "sockets that did not connect are not kept";
}

TEST(KitNetworking, PublishingWithoutAvahiIsLoggedWithItsCode)
{
    PrivateSessionBus bus; // no daemon owns Avahi's name on it
    ASSERT_FALSE(bus.address().isEmpty()) << bus.startError().toStdString();
    // A static setting that outlasts the test, so it is reset at the end and later tests do not
    // look for a bus that has gone.
    platform::NetService::setBusAddressForTesting(bus.address());
    LogCapture log;
    QKServer server;
    ASSERT_EQ(server.run(), 0);
    server.publishWithType(QStringLiteral("_lyrwell._tcp."), QStringLiteral("Lyrwell"));
    ASSERT_NE(server.netService(), nullptr);
    EXPECT_EQ(server.netService()->port(), server.portNumber());
    // The type already ends in a dot and another is put before "local.", which is why the text has
    // two dots in a row.
    const QString expected = QStringLiteral("An error occurred with service Lyrwell._lyrwell._tcp..local., error code = %1")
                                 .arg(platform::NetService::NotRunningError);
    EXPECT_TRUE(QTest::qWaitFor([&] { return log.contains(expected); }, 10000)) << log.messages().join(u'\n').toStdString();
    platform::NetService::setBusAddressForTesting({});
}

TEST(KitNetworking, PublishingAndStoppingThroughAvahi)
{
    PrivateSessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << bus.startError().toStdString();
    // Has to be on the bus before the server publishes, or the publishing would find no daemon.
    FakeAvahiHost avahi(bus.address());
    ASSERT_TRUE(avahi.isRegistered());
    platform::NetService::setBusAddressForTesting(bus.address());
    LogCapture log;
    {
        // The inner scope destroys the server while the fake daemon and the log still exist, so
        // both can be examined afterwards.
        QKServer server;
        ASSERT_EQ(server.run(), 0);
        server.publishWithType(QStringLiteral("_lyrwell._tcp."), QStringLiteral("Lyrwell"), {{QStringLiteral("book"), QStringLiteral("1")}});
        ASSERT_TRUE(QTest::qWaitFor([&] { return avahi.daemon().serviceCount() == 1; }, 10000));
        EXPECT_EQ(avahi.daemon().services().first().port, server.portNumber());
        // The key and value of the map arrive as a single "key=value" record.
        EXPECT_EQ(avahi.daemon().services().first().txt, QList<QByteArray>{"book=1"});
        server.stop();
        // Stopping the announcement takes a while: the service object is kept until then, so the
        // test waits instead of checking at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return server.netService() == nullptr; }, 10000)) << "released when it has stopped";
    }
    // Exactly one release, although the server was both stopped and destroyed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return avahi.daemon().freedCount() == 1; }, 10000));
    EXPECT_FALSE(log.contains(QStringLiteral("An error occurred")));
    platform::NetService::setBusAddressForTesting({});
}

} // namespace
