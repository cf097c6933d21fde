// The unbounded download of a URL's whole answer (see Download.h).
#include "platform/core/Download.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>

namespace platform {

namespace {

// The platform's URL-loading error codes and texts for the failures a download meets.
Error downloadError(QNetworkReply::NetworkError code, const QString& detail, const QUrl& url)
{
    static const QString domain = QStringLiteral("NSURLErrorDomain");
    // Codes without a case below keep -1, with Qt's own error text as the description.
    qint64 number = -1;
    QString text = detail;
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        number = -1004;
        text = QStringLiteral("Could not connect to the server.");
        break;
    case QNetworkReply::HostNotFoundError:
        number = -1003;
        text = QStringLiteral("A server with the specified hostname could not be found.");
        break;
    case QNetworkReply::TimeoutError:
        number = -1001;
        text = QStringLiteral("The request timed out.");
        break;
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError:
        number = -1002;
        text = QStringLiteral("unsupported URL");
        break;
    case QNetworkReply::RemoteHostClosedError:
        number = -1005;
        text = QStringLiteral("The network connection was lost.");
        break;
    case QNetworkReply::SslHandshakeFailedError:
        number = -1200;
        text = QStringLiteral("An SSL error has occurred and a secure connection to the server cannot be made.");
        break;
    case QNetworkReply::OperationCanceledError:
        number = -999;
        text = QStringLiteral("cancelled");
        break;
    default:
        break;
    }
    Error error = Error::make(domain, number, text, detail);
    // This is the address the caller asked for, even when the failure came after a redirect.
    error.setUserInfoValue(QStringLiteral("NSErrorFailingURLStringKey"), url.toString());
    return error;
}

} // namespace

std::optional<QByteArray> Download::contentsOfURL(const QUrl& url, Error* error)
{
    resetError(error);
    // An address without a scheme, such as "example.com/feed", parses as a valid relative URL, so
    // isValid() alone would let it through.
    if (!url.isValid() || url.scheme().isEmpty()) {
        setError(error, downloadError(QNetworkReply::ProtocolUnknownError, QStringLiteral("unsupported URL"), url));
        return std::nullopt;
    }
    // A manager of its own for every download: no shared cache, cookies or credentials.
    QNetworkAccessManager manager;
    manager.setCache(nullptr);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects may go from http up to https, but not from https down to http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    // Declared after the manager, so it is destroyed first and has left the manager's children by
    // the time the manager deletes those that remain.
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // A reply that is already finished may have sent its signal, and the loop would then wait for
    // ever. One still running reports from this thread's event processing, so its signal cannot
    // slip in between this check and exec().
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Qt sets an error for statuses such as 404 too, so the error alone cannot tell a refused page
    // from an unreachable server. A 404 has a status and its page is returned; a refused
    // connection has none and fails.
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !answered) {
        setError(error, downloadError(reply->error(), reply->errorString(), url));
        return std::nullopt;
    }
    // An empty body comes back as an empty array, which still counts as a value, unlike
    // std::nullopt.
    return reply->readAll();
}

} // namespace platform
