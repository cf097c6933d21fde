/*
 * Downloads through QKNSDataAdditions::newDataWithContentsOfURL are checked against a small HTTP
 * server that runs inside the test process. httpResponse builds the raw reply, and LocalServer
 * sends it once a full request head has come in and keeps the request for later checks. The server
 * lives on the test's own thread and is driven by Qt events, so it can answer only while that
 * thread handles them, either inside the download call or in a QEventLoop. The failure tests need
 * no server and look at the empty result and the error.
 */
#include "foundation/QKNSDataAdditions.h"
#include "support/QtPrinters.h"

#include <QEventLoop>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Answers every request on 127.0.0.1 with one fixed HTTP response.
class LocalServer {
public:
    explicit LocalServer(QByteArray response) : m_response(std::move(response))
    {
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // A request may arrive in several pieces, so the bytes pile up in m_request
                    // until the blank line that ends an HTTP head. Answering earlier could close
                    // the connection on a half-sent request.
                    if (!m_request.contains("\r\n\r\n"))
                        return;
                    socket->write(m_response);
                    // disconnectFromHost lets the pending bytes go out before it closes, so even a
                    // large body leaves whole.
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        m_listening = m_server.listen(QHostAddress::LocalHost);
    }
    bool isListening() const { return m_listening; }
    QUrl url(const QString& path = QStringLiteral("/feed.xml")) const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path));
    }
    const QByteArray& request() const { return m_request; }

private:
    QTcpServer m_server;
    QByteArray m_response;
    QByteArray m_request;
    bool m_listening = false;
};

QByteArray httpResponse(const QByteArray& status, const QByteArray& body)
{
    return "HTTP/1.1 " + status + "\r\nContent-Type: text/xml\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\nConnection: close\r\n\r\n" + body;
}

} // namespace

TEST(Download, AnswersTheBodyOnTheCallingThread)
{
    const QByteArray body("<rss><channel/></rss>");
    LocalServer server(httpResponse("200 OK", body));
    ASSERT_TRUE(server.isListening());
    // Starts as a filled error, so that isNull() below proves a successful download clears it.
    platform::Error error = platform::Error::userCancelled();
    const auto data = QKNSDataAdditions::newDataWithContentsOfURL(server.url(), &error);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, body);
    EXPECT_TRUE(error.isNull());
    EXPECT_TRUE(server.request().startsWith("GET /feed.xml HTTP/1.1"));
}

TEST(Download, BlocksOnlyItsWorkerThread)
{
    const QByteArray body(100000, 'z');
    LocalServer server(httpResponse("200 OK", body));
    ASSERT_TRUE(server.isListening());
    std::optional<QByteArray> data;
    // Taken before the worker starts, so the worker never calls into the server, which belongs to
    // this thread.
    const QUrl url = server.url();
    QThread* worker = QThread::create([&] { data = QKNSDataAdditions::newDataWithContentsOfURL(url); });
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    // Gives up after 60 seconds with exit code 1, while a finished worker ends the loop with 0.
    QTimer::singleShot(60000, &loop, [&] { loop.exit(1); });
    worker->start();
    ASSERT_EQ(loop.exec(), 0) << "the download did not end";
    worker->wait();
    delete worker;
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(data->size(), body.size());
}

TEST(Download, HttpErrorStatusStillAnswersItsBody)
{
    LocalServer server(httpResponse("404 Not Found", "gone"));
    ASSERT_TRUE(server.isListening());
    platform::Error error;
    const auto data = QKNSDataAdditions::newDataWithContentsOfURL(server.url(), &error);
    ASSERT_TRUE(data.has_value());
    EXPECT_EQ(*data, QByteArray("gone"));
    EXPECT_TRUE(error.isNull());
}

TEST(Download, UnreachableAddressAnswersNothingAndFillsTheError)
{
    quint16 port = 0;
    {
        QTcpServer closed;
        ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
        // The system picked this port as free and the listener is gone at the end of the block, so
        // a connection to it is refused.
        port = closed.serverPort();
    }
    platform::Error error;
    const auto data = QKNSDataAdditions::newDataWithContentsOfURL(
        QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(port)), &error);
    EXPECT_FALSE(data.has_value());
    EXPECT_EQ(error.domain(), QStringLiteral("NSURLErrorDomain"));
    EXPECT_EQ(error.code(), -1004);
    EXPECT_FALSE(error.localizedDescription().isEmpty());
    EXPECT_FALSE(QKNSDataAdditions::newDataWithContentsOfURL(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port))).has_value());
}

TEST(Download, UnsupportedAddressFails)
{
    platform::Error error;
    EXPECT_FALSE(QKNSDataAdditions::newDataWithContentsOfURL(QUrl(QStringLiteral("nosuchscheme://x/y")), &error).has_value());
    EXPECT_EQ(error.code(), -1002);
    EXPECT_FALSE(QKNSDataAdditions::newDataWithContentsOfURL(QUrl(), &error).has_value());
    EXPECT_FALSE(error.isNull());
}
