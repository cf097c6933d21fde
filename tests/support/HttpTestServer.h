#pragma once
// A small HTTP server on 127.0.0.1 for download tests: each path answers as its route says. It runs on
// the thread that made it (the test's main thread), so the code under test downloads on a worker while
// the test waits with an event loop.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QUrl>

struct HttpTestResponse {
    enum class Kind {
        Answer,    // status, headers and body
        Silent,    // reads the request and never answers
        CutShort,  // promises twice the body's length, sends the body, closes
    };
    Kind kind = Kind::Answer;
    QByteArray status = "200 OK";
    QByteArray body;
    QList<QByteArray> headers;  // extra header lines, such as "Location: /elsewhere"
    bool contentLength = true;  // false: the body ends where the connection does

    static HttpTestResponse ok(const QByteArray& body) { return {Kind::Answer, "200 OK", body, {}, true}; }
    static HttpTestResponse error(const QByteArray& status) { return {Kind::Answer, status, "<html>" + status + "</html>", {}, true}; }
    static HttpTestResponse redirect(const QByteArray& location)
    {
        return {Kind::Answer, "302 Found", {}, {"Location: " + location}, true};
    }
    static HttpTestResponse silent() { return {Kind::Silent, {}, {}, {}, true}; }
};

class HttpTestServer {
public:
    HttpTestServer();
    ~HttpTestServer();
    bool isListening() const { return m_listening; }
    void setRoute(const QByteArray& path, const HttpTestResponse& response) { m_routes.insert(path, response); }
    // http://127.0.0.1:<port><path>
    QUrl url(const QByteArray& path) const;
    int requestCount(const QByteArray& path) const { return m_requests.value(path); }

private:
    void answer(class QTcpSocket* socket, const QByteArray& path);

    QTcpServer m_server;
    bool m_listening = false;
    QHash<QByteArray, HttpTestResponse> m_routes;
    QHash<QByteArray, int> m_requests;
};
