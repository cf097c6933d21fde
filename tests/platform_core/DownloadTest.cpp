/*
 * Tests which addresses Download accepts and how a fetch ends when the answer is too large, packed
 * or damaged. The address tests need no server. The others build a header and a body, hand them to
 * a small socket server on the loopback address, and call Download::fetch, which blocks the test
 * while the server answers from its own thread. A test must see isListening() before it fetches,
 * as the URL has no usable port otherwise. The server takes a single connection, so every fetch
 * needs a new one.
 */
#include "platform/core/Download.h"
#include "support/Gzip.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using platform::Download;

TEST(Download, OnlyHttpsOrPlainHttpToThisComputer)
{
    for (const char* address : {"https://updates.example.com/feed.xml", "http://127.0.0.1:8080/feed.xml", "http://localhost/feed.xml",
                                "http://LOCALHOST:9/x", "http://127.1.2.3/x", "http://[::1]:8080/feed.xml", "HTTPS://example.com/x"})
        EXPECT_TRUE(Download::isPermittedURL(QUrl(QString::fromLatin1(address)))) << address;
    for (const char* address : {"http://updates.example.com/feed.xml", "http://10.0.0.1/feed.xml", "http://127.0.0.1.example.com/x",
                                "ftp://example.com/feed.xml", "file:///etc/passwd", "feed.xml", "", "https://", "data:text/xml,<a/>"}) {
        QString reason;
        EXPECT_FALSE(Download::isPermittedURL(QUrl(QString::fromLatin1(address)), &reason)) << address;
        EXPECT_FALSE(reason.isEmpty()) << address;
    }
}

TEST(Download, ARefusedAddressIsNeverRequested)
{
    platform::Error error;
    EXPECT_FALSE(Download::fetch(QUrl(QStringLiteral("http://updates.example.com/feed.xml")), {}, &error));
    EXPECT_EQ(error.domain(), platform::NSURLErrorDomain);
    EXPECT_EQ(error.code(), platform::NSURLErrorRequiresSecureConnection);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("plain http")));
    // The same error object is used again, so the code must change from the one for plain http to
    // the one for a scheme that is not supported.
    EXPECT_FALSE(Download::fetch(QUrl(QStringLiteral("file:///etc/passwd")), {}, &error));
    EXPECT_EQ(error.code(), platform::NSURLErrorUnsupportedURL);
}

namespace {

// A server on 127.0.0.1 that answers one request with a chunked body that never ends: it writes until
// the client goes away or `bound` bytes are out (a client that reads forever still ends), and tells how
// much it wrote. A client that stops reading without closing ends it after a few seconds.
class EndlessChunkedServer {
public:
    // Port 0 lets the system choose a free port, and getsockname writes the choice back into
    // address. The socket already listens when the thread starts, so a client may connect before
    // accept() is reached. If a step fails, the port stays 0 and no thread is started.
    EndlessChunkedServer(qint64 bound, QByteArray head, QByteArray chunk) : m_bound(bound), m_head(std::move(head)), m_chunk(std::move(chunk))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 1) != 0 || ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    // If no client ever came, the thread still waits in accept(); shutting the listener down wakes
    // it so that join() can return. The descriptor is closed only after that, when the thread no
    // longer uses it.
    ~EndlessChunkedServer()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(m_port)); }
    bool isListening() const { return m_port != 0; }
    // What it wrote, once the transfer is over.
    qint64 bytesWritten()
    {
        // Joining first is what lets m_written be a plain number without a lock. It blocks until
        // serve() returns, so call it after the fetch, not before.
        if (m_thread.joinable())
            m_thread.join();
        return m_written;
    }

private:
    void serve()
    {
        const int connection = ::accept(m_listener, nullptr, nullptr);
        if (connection < 0)
            return;
        // Five seconds for each blocked send or read, after which the call fails and the thread
        // moves on to close the connection.
        const timeval patience{5, 0};
        ::setsockopt(connection, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        ::setsockopt(connection, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
        QByteArray request;
        char buffer[4096];
        // The request may arrive in pieces, so it is read up to the blank line that ends its
        // headers. Closing a socket with unread input can reset the connection and lose the end of
        // the answer.
        for (ssize_t n; !request.contains("\r\n\r\n") && (n = ::read(connection, buffer, sizeof buffer)) > 0;)
            request.append(buffer, n);
        const QByteArray& head = m_head;
        const QByteArray& chunk = m_chunk;
        // MSG_NOSIGNAL turns a client that has gone into a failed send; otherwise SIGPIPE would
        // end the whole test process.
        bool open = ::send(connection, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size();
        // The bound is checked between sends, so the last one may pass it. With a bound equal to
        // the size of the chunk, one complete send ends the loop and the body goes out once.
        while (open && m_written < m_bound) {
            const ssize_t sent = ::send(connection, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
            open = sent > 0;
            // A failed send returns -1, which must not be taken off the count.
            m_written += std::max<ssize_t>(sent, 0);
        }
        ::close(connection);
    }

    qint64 m_bound;
    QByteArray m_head;
    QByteArray m_chunk;
    int m_listener = -1;
    quint16 m_port = 0;
    // Body bytes with their chunk framing; the head is not counted.
    qint64 m_written = 0;
    std::thread m_thread;
};

} // namespace

struct EndlessCase {
    const char* name;
    QByteArray head; // after the status line and the headers common to all
    // Sent over and over, so with chunked coding it must hold whole chunks.
    QByteArray repeated;
};

class EndlessBody : public ::testing::TestWithParam<EndlessCase> {};

TEST_P(EndlessBody, TheSizeCapEndsTheTransferWhileItStreams)
{
    constexpr qint64 kBound = qint64(256) << 20;
    const EndlessCase& c = GetParam();
    EndlessChunkedServer server(kBound, "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + c.head, c.repeated);
    ASSERT_TRUE(server.isListening());
    platform::DownloadLimits limits;
    // A generous time limit, so that the size cap is what ends the transfer.
    limits.timeoutMilliseconds = 60000;
    platform::Error error;
    EXPECT_FALSE(Download::fetch(server.url(), limits, &error));
    EXPECT_EQ(error.code(), platform::NSURLErrorDataLengthExceedsMaximum) << error.localizedDescription().toStdString();
    // The cap and what the sockets and the reader hold on the way, not the body the server would send.
    const qint64 written = server.bytesWritten();
    EXPECT_LT(written, 64 * limits.maximumBytes) << written;
}

// Chunk sizes are hexadecimal: 10000 announces 65536 bytes and 64 announces 100. A small chunk
// takes 4 + 100 + 2 = 106 bytes, and 600 of them make 63600 bytes a send. The last case has
// neither a length nor chunks, so its body would run until the connection closes.
INSTANTIATE_TEST_SUITE_P(
    Bodies, EndlessBody,
    ::testing::Values(EndlessCase{"LargeChunks", "Transfer-Encoding: chunked\r\n\r\n", "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n"},
                      EndlessCase{"SmallChunks", "Transfer-Encoding: chunked\r\n\r\n", ("64\r\n" + QByteArray(100, 'x') + "\r\n").repeated(600)},
                      EndlessCase{"NoLengthNoChunks", "\r\n", QByteArray(0x10000, 'x')}),
    [](const ::testing::TestParamInfo<EndlessCase>& p) { return std::string(p.param.name); });

struct CodedCase {
    const char* name;
    // Sent as the Content-Encoding, and it also picks the packer: "gzip" or, for anything else,
    // zlib.
    const char* coding;
    qint64 unpackedMegabytes;
    bool chunked;
};

// GoogleTest prints a parameter through this function, which gives the case's name in place of the
// struct's raw bytes.
void PrintTo(const CodedCase& c, std::ostream* os)
{
    *os << c.name;
}


class CodedBody : public ::testing::TestWithParam<CodedCase> {};

// A few kilobytes on the wire, or a few hundred, that unpack to far more than the cap: too large, as
// soon as what is unpacked passes the cap, never a wait for the time limit or another reason.
TEST_P(CodedBody, ThatUnpacksPastTheCapIsTooLargeAtOnce)
{
    const CodedCase& c = GetParam();
    const QByteArray plain(c.unpackedMegabytes << 20, ' ');
    // In HTTP, "deflate" means the zlib format, hence zlibbed().
    const QByteArray body = QByteArray(c.coding) == "gzip" ? Gzip::gzipped(plain) : Gzip::zlibbed(plain);
    const QByteArray framing = c.chunked ? QByteArray("Transfer-Encoding: chunked\r\n\r\n")
                                         : "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n";
    // When chunked, the whole body is one chunk with its size in hexadecimal (255 bytes would be
    // "ff"), and the chunk of size 0 ends it.
    const QByteArray payload = c.chunked ? QByteArray::number(body.size(), 16) + "\r\n" + body + "\r\n0\r\n\r\n" : body;
    EndlessChunkedServer server(payload.size(),
                                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Encoding: " + QByteArray(c.coding) + "\r\n"
                                    + framing,
                                payload);
    ASSERT_TRUE(server.isListening());
    platform::DownloadLimits limits;
    limits.timeoutMilliseconds = 60000;
    platform::Error error;
    EXPECT_FALSE(Download::fetch(server.url(), limits, &error));
    EXPECT_EQ(error.code(), platform::NSURLErrorDataLengthExceedsMaximum) << error.localizedDescription().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Codings, CodedBody,
                         ::testing::Values(CodedCase{"Gzip4MB", "gzip", 4, false}, CodedCase{"Gzip64MB", "gzip", 64, false},
                                           CodedCase{"Gzip256MBChunked", "gzip", 256, true},
                                           CodedCase{"Deflate256MB", "deflate", 256, false}),
                         [](const ::testing::TestParamInfo<CodedCase>& p) { return std::string(p.param.name); });

// What the server packed is unpacked whole; a packed answer that is damaged or cut short says so.
struct SmallCodedCase {
    const char* name;
    QByteArray head;
    QByteArray body;
    const char* expected; // the body, or a part of the error's text
    // Decides how expected is read: as the exact body, or as words the error must contain.
    bool fails;
};

void PrintTo(const SmallCodedCase& c, std::ostream* os)
{
    *os << c.name;
}


class SmallCodedBody : public ::testing::TestWithParam<SmallCodedCase> {};

TEST_P(SmallCodedBody, IsUnpackedOrRefusedWithTheReason)
{
    const SmallCodedCase& c = GetParam();
    // The length announced is that of the body as given, cut short or not, so the transfer itself
    // is complete and only unpacking can find the fault.
    EndlessChunkedServer server(c.body.size(),
                                "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n" + c.head + "Content-Length: "
                                    + QByteArray::number(c.body.size()) + "\r\n\r\n",
                                c.body);
    ASSERT_TRUE(server.isListening());
    platform::Error error;
    const std::optional<QByteArray> got = Download::fetch(server.url(), {}, &error);
    if (c.fails) {
        EXPECT_FALSE(got);
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.expected))) << error.localizedDescription().toStdString();
    } else {
        ASSERT_TRUE(got) << error.localizedDescription().toStdString();
        EXPECT_EQ(*got, QByteArray(c.expected));
    }
}

// The cases keep bare pointers into this array, so it must outlive them and stay unchanged.
const QByteArray kFeed = "<updates><updateItem><version>2.1</version></updateItem></updates>";

// BareDeflate drops the two header bytes and the four checksum bytes of the zlib wrapper. A gzip
// trailer is eight bytes, so cutting twelve also takes four from the packed data. NotAskedFor
// carries a readable feed and is refused for its header alone.
INSTANTIATE_TEST_SUITE_P(
    Codings, SmallCodedBody,
    ::testing::Values(SmallCodedCase{"Gzip", "Content-Encoding: gzip\r\n", Gzip::gzipped(kFeed), kFeed.constData(), false},
                      SmallCodedCase{"Deflate", "Content-Encoding: deflate\r\n", Gzip::zlibbed(kFeed), kFeed.constData(), false},
                      // Some servers send "deflate" without the zlib wrapper.
                      SmallCodedCase{"BareDeflate", "Content-Encoding: deflate\r\n", Gzip::zlibbed(kFeed).mid(2).chopped(4),
                                     kFeed.constData(), false},
                      SmallCodedCase{"Identity", "Content-Encoding: identity\r\n", kFeed, kFeed.constData(), false},
                      SmallCodedCase{"GzipCutShort", "Content-Encoding: gzip\r\n", Gzip::gzipped(kFeed).chopped(12), "cut short", true},
                      SmallCodedCase{"GzipDamaged", "Content-Encoding: gzip\r\n", QByteArray::fromHex("1f8b0800") + "garbage that is no deflate stream",
                                     "damaged", true},
                      SmallCodedCase{"NotAskedFor", "Content-Encoding: br\r\n", kFeed, "not asked for (br)", true}),
    [](const ::testing::TestParamInfo<SmallCodedCase>& p) { return std::string(p.param.name); });
