/*
 * Answers HTTP requests on the loopback address from a table of routes. The constructor wires up
 * each connection and collects its bytes until the request head is complete; answer() then counts
 * the path, looks up its route and writes the response. Everything runs from Qt signals, so the
 * owning thread's event loop must be running.
 */
#include "support/HttpTestServer.h"

#include <QTcpSocket>

HttpTestServer::HttpTestServer()
{
    QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(&m_server);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                // A request can arrive in several pieces, so the bytes so far are kept on the
                // socket. "answered" stops later bytes from causing a second response.
                QByteArray request = socket->property("request").toByteArray() + socket->readAll();
                socket->setProperty("request", request);
                if (!request.contains("\r\n\r\n") || socket->property("answered").toBool())
                    return;
                socket->setProperty("answered", true);
                // "GET /path HTTP/1.1"
                answer(socket, request.split(' ').value(1));
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
    // With no port given the system picks a free one, which url() reads back.
    m_listening = m_server.listen(QHostAddress::LocalHost);
}

HttpTestServer::~HttpTestServer()
{
    m_server.close();
}

QUrl HttpTestServer::url(const QByteArray& path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(QString::fromLatin1(path)));
}

void HttpTestServer::answer(QTcpSocket* socket, const QByteArray& path)
{
    // Counted before the lookup, so silent and unknown paths count too.
    m_requests[path] += 1;
    const HttpTestResponse response = m_routes.value(path, HttpTestResponse::error("404 Not Found"));
    if (response.kind == HttpTestResponse::Kind::Silent)
        return;
    QByteArray head = "HTTP/1.1 " + response.status + "\r\nContent-Type: text/xml\r\nConnection: close\r\n";
    for (const QByteArray& header : response.headers)
        head += header + "\r\n";
    if (response.kind == HttpTestResponse::Kind::CutShort)
        head += "Content-Length: " + QByteArray::number(response.body.size() * 2) + "\r\n";
    else if (response.contentLength)
        head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    socket->write(head + "\r\n" + response.body);
    // Closes only after the pending bytes are written.
    socket->disconnectFromHost();
}
