#include "foundation/QKNSDataAdditions.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QtEndian>

#include <memory>

namespace QKNSDataAdditions {

QByteArray dataWithDateNumberRange(QKDateNumberRange range)
{
    QByteArray data(8, '\0');
    qToLittleEndian<qint32>(range.start, data.data());
    qToLittleEndian<qint32>(range.end, data.data() + 4);
    return data;
}

QKDateNumberRange asDateNumberRange(const QByteArray& data)
{
    if (data.size() < 8)
        return {0, 0};
    return {qFromLittleEndian<qint32>(data.constData()), qFromLittleEndian<qint32>(data.constData() + 4)};
}

QList<Range> nullTerminatedStringRanges(const QByteArray& data)
{
    QList<Range> ranges;
    qsizetype offset = 0;
    for (;;) {
        const qsizetype nul = data.indexOf('\0', offset);
        if (nul < 0)
            break;
        ranges.append({offset, nul - offset + 1});
        offset = nul + 1;
    }
    return ranges;
}

QString asHexString(const QByteArray& data)
{
    return QString::fromLatin1(data.toHex().toUpper());
}

QByteArray SHA1(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha1);
}

namespace {

// The platform's URL-loading error codes and texts for the failures a download meets.
platform::Error downloadError(QNetworkReply::NetworkError code, const QString& detail, const QUrl& url)
{
    static const QString domain = QStringLiteral("NSURLErrorDomain");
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
    platform::Error error = platform::Error::make(domain, number, text, detail);
    error.setUserInfoValue(QStringLiteral("NSErrorFailingURLStringKey"), url.toString());
    return error;
}

} // namespace

std::optional<QByteArray> newDataWithContentsOfURL(const QUrl& url, platform::Error* error)
{
    platform::resetError(error);
    if (!url.isValid() || url.scheme().isEmpty()) {
        platform::setError(error, downloadError(QNetworkReply::ProtocolUnknownError, QStringLiteral("unsupported URL"), url));
        return std::nullopt;
    }
    // A manager of its own for every download: no shared cache, cookies or credentials.
    QNetworkAccessManager manager;
    manager.setCache(nullptr);
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (reply->error() != QNetworkReply::NoError && !answered) {
        platform::setError(error, downloadError(reply->error(), reply->errorString(), url));
        return std::nullopt;
    }
    return reply->readAll();
}

} // namespace QKNSDataAdditions
