/*
 * Fetches one address into memory while the caller waits, within limits on size, time and
 * redirects. fetch() checks the address and then calls requestOnce() for each hop, checking every
 * redirect target before it follows it. requestOnce() runs a local event loop in which the reply's
 * signals, a timer and a cancellation compete to end the request, and reports the outcome as a
 * Hop. A DownloadCancellation shares its mutex, flag and current loop with the running request, so
 * another thread can stop it.
 */
#include "platform/core/Download.h"

#include "platform/core/DownloadDecoding.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <memory>

namespace platform {

void DownloadCancellation::cancel()
{
    // The flag is kept even when no loop is running, so a cancel that comes before the start or
    // between two hops is seen by the next requestOnce(). Neither cancel() nor fetch() resets it:
    // a cancelled object also ends later downloads it is given to.
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    // Queued: the loop lives on the downloading thread. A loop destroyed before the call is delivered
    // takes the call with it (it clears m_loop under the same lock first).
    if (m_loop)
        QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
}

bool DownloadCancellation::isCancelled() const
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

namespace {

bool isLoopbackHost(const QString& host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // No name is looked up: a host name other than localhost gives a null address and does not
    // count as loopback.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

Error downloadError(qint64 code, const QString& description, const QUrl& url)
{
    Error error = Error::make(NSURLErrorDomain, code, description);
    error.setUserInfoValue(QStringLiteral("NSErrorFailingURLStringKey"), url.toString());
    return error;
}

Error networkError(QNetworkReply::NetworkError code, const QString& detail, const QUrl& url)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
        return downloadError(NSURLErrorCannotConnectToHost, QStringLiteral("Could not connect to the server."), url);
    case QNetworkReply::HostNotFoundError:
        return downloadError(NSURLErrorCannotFindHost, QStringLiteral("A server with the specified hostname could not be found."), url);
    case QNetworkReply::RemoteHostClosedError:
        return downloadError(NSURLErrorNetworkConnectionLost, QStringLiteral("The network connection was lost."), url);
    case QNetworkReply::SslHandshakeFailedError:
        return downloadError(NSURLErrorSecureConnectionFailed,
                             QStringLiteral("A secure connection to the server could not be made."), url);
    case QNetworkReply::ProtocolUnknownError:
        return downloadError(NSURLErrorUnsupportedURL, QStringLiteral("The address is not supported."), url);
    // Codes without a case of their own share the number -1 and keep the network layer's text.
    default:
        return downloadError(-1, detail, url);
    }
}

// How one request of a download ended.
struct Hop {
    QByteArray body;
    // Tested before anything else by fetch(); when set, the body may be partial and must not be
    // used.
    std::optional<Error> failure;
    QUrl redirectTarget; // set for a 3xx answer with a target
};

Error tooLargeError(const DownloadLimits& limits, const QUrl& url)
{
    return downloadError(NSURLErrorDataLengthExceedsMaximum,
                         QStringLiteral("The server's answer is more than %1 KB, too large to be update information, so the "
                                        "download was stopped. Try again later; if it happens again, the update server is "
                                        "not working properly.")
                             .arg(limits.maximumBytes / 1024),
                         url);
}

Error cancelledError(const QUrl& url)
{
    return downloadError(NSURLErrorCancelled, QStringLiteral("The download was cancelled."), url);
}

// 65536 bytes the network layer may hold before take() collects them.
constexpr qint64 kReadAhead = 64 * 1024;

// One request, run in a local event loop until it ends, fails, runs out of time or is cancelled.
Hop requestOnce(QNetworkAccessManager& manager, const QUrl& url, const DownloadLimits& limits, const QDeadlineTimer& deadline,
                std::mutex* cancelMutex, QObject** cancelLoop, const bool* cancelled)
{
    QNetworkRequest request(url);
    // The answer must come from the server each time, never from a stored copy.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed here, one request each, so that every target is checked and counted.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // Packed answers are unpacked here, not by the network layer: the cap then counts the unpacked bytes
    // as they come, so an answer that unpacks to far more stops at once.
    request.setRawHeader("Accept-Encoding", download_detail::ContentDecoder::acceptedCodings());

    // The loop, hop and finished are declared before the reply, so they outlive it and the
    // handlers that refer to them.
    QEventLoop loop;
    Hop hop;
    bool finished = false;
    std::unique_ptr<QNetworkReply> reply(manager.get(request));
    // The network thread reads ahead only this far past what was taken, so the cap below stops the
    // transfer itself: without a bound it buffers whatever the server sends, however fast.
    reply->setReadBufferSize(kReadAhead);
    // Stores the cause before abort(), which makes the reply emit finished and report a
    // cancellation error of its own. Later calls keep the first cause, and hop.failure is tested
    // ahead of reply->error() after the loop.
    auto fail = [&](const Error& e) {
        if (!hop.failure)
            hop.failure = e;
        reply->abort();
        loop.quit();
    };
    std::unique_ptr<download_detail::ContentDecoder> decoder;
    QString decodingFailure;
    // Takes what has come, unpacked; false once the answer cannot be read or is too large.
    auto take = [&]() -> bool {
        // Only a successful answer's body is read; the others fail on their status.
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && (status.toInt() < 200 || status.toInt() > 299)) {
            // Thrown away but still read: with a bounded read buffer, bytes left lying would stall
            // the transfer and finished would not come.
            reply->readAll();
            return true;
        }
        // Made once, when the headers are known. A text in decodingFailure marks a coding that was
        // refused, so the choice is not tried again.
        if (!decoder && decodingFailure.isEmpty())
            decoder = download_detail::ContentDecoder::forCoding(reply->rawHeader("Content-Encoding"), &decodingFailure);
        const QByteArray bytes = reply->readAll();
        if (!decoder || !decoder->decode(bytes, hop.body, limits.maximumBytes, &decodingFailure)) {
            fail(downloadError(NSURLErrorCannotDecodeContentData, decodingFailure, url));
            return false;
        }
        // Counts unpacked bytes. A body of exactly maximumBytes passes; one byte more fails.
        if (hop.body.size() > limits.maximumBytes) {
            fail(tooLargeError(limits, url));
            return false;
        }
        return true;
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, [&] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // A declared length over the cap ends the request before its body is transferred. This
        // length counts the packed bytes, so a small value proves nothing and take() still checks.
        if (length.isValid() && length.toLongLong() > limits.maximumBytes)
            fail(tooLargeError(limits, url));
    });
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, [&] { take(); });
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        // Also bounds answers whose body take() throws away: for those hop.body never grows.
        if (received > limits.maximumBytes)
            fail(tooLargeError(limits, url));
    });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        fail(downloadError(NSURLErrorTimedOut,
                           QStringLiteral("The server did not answer within %1 seconds.").arg(double(limits.timeoutMilliseconds) / 1000.0),
                           url));
    });
    // The deadline covers the whole download, not one hop: with a limit of 10000 ms and a first
    // hop that took 4000 ms, the next one gets 6000 ms. A deadline already past gives 0, and the
    // timer fires as soon as the loop runs.
    timer.start(int(std::clamp<qint64>(deadline.remainingTime(), 0, std::numeric_limits<int>::max())));

    bool stop = false;
    if (cancelMutex) {
        // Reading the flag and publishing the loop under one lock leaves no gap: a cancel() before
        // this point is seen in stop, and a later one finds the loop and queues a quit, which is
        // delivered even if exec() has not begun yet.
        std::lock_guard lock(*cancelMutex);
        stop = *cancelled;
        *cancelLoop = &loop;
    }
    // A reply that finished before the handlers were connected sends no further signal, so waiting
    // would last until the timeout. User input is held back while the loop runs, but timers and
    // other events are still delivered to the calling thread.
    if (!stop && !reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (cancelMutex) {
        // The loop must be unpublished before it is destroyed on return, or cancel() would call
        // into a dead object. The flag is read again to catch a cancel that came during the loop.
        std::lock_guard lock(*cancelMutex);
        *cancelLoop = nullptr;
        stop = *cancelled;
    }
    timer.stop();
    if (hop.failure)
        return hop;
    // The loop also ends early when the download is cancelled.
    if (stop || (!finished && !reply->isFinished())) {
        // A cancelled download is dropped even if its answer has arrived whole. The second
        // condition covers a loop ended from elsewhere, as when the application quits.
        reply->abort();
        hop.failure = cancelledError(url);
        return hop;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int code = status.toInt();
    const bool success = status.isValid() && code >= 200 && code <= 299;
    // Collects what came after the last readyRead. It also creates the decoder for an empty body,
    // for which readyRead may not fire; without it such an answer would be reported as cut short.
    // When take() fails it has already set hop.failure.
    if (success && reply->error() == QNetworkReply::NoError && !take())
        return hop;
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (status.isValid() && code >= 300 && code <= 399 && target.isValid() && !target.isEmpty()) {
        // The target may be relative: "../v2/feed" answered for the path /v1/feed leads to
        // /v2/feed. A 3xx answer without a target falls through to the status error below.
        hop.redirectTarget = url.resolved(target);
    } else if (status.isValid() && (code < 200 || code > 299)) {
        // The status is looked at before reply->error(), because the network layer reports a
        // status such as 404 as an error too, and the caller would lose the number stored under
        // DownloadHTTPStatusKey.
        const QString phrase = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        Error e = downloadError(NSURLErrorBadServerResponse,
                                phrase.isEmpty() ? QStringLiteral("The server answered with HTTP status %1.").arg(code)
                                                 : QStringLiteral("The server answered with HTTP status %1 (%2).").arg(code).arg(phrase),
                                url);
        e.setUserInfoValue(DownloadHTTPStatusKey, code);
        hop.failure = e;
    } else if (reply->error() != QNetworkReply::NoError) {
        // Reached without an HTTP status, or when a successful answer broke off on the way.
        hop.failure = networkError(reply->error(), reply->errorString(), url);
    } else if (hop.body.size() > limits.maximumBytes) {
        hop.failure = tooLargeError(limits, url);
    } else if (!decoder || !decoder->isComplete()) {
        // Packed data can stop early without a network error; only the decoder knows whether its
        // end was reached.
        hop.failure = downloadError(NSURLErrorCannotDecodeContentData,
                                    QStringLiteral("The server's answer was cut short: it could not be unpacked whole."), url);
    }
    return hop;
}

} // namespace

// Applied to the first address and to every redirect target. https is accepted for any host, plain
// http only for loopback hosts; `reason` may be null and is written only on refusal.
bool Download::isPermittedURL(const QUrl& url, QString* reason)
{
    auto refuse = [reason](const QString& why) {
        if (reason)
            *reason = why;
        return false;
    };
    if (!url.isValid() || url.host().isEmpty())
        return refuse(QStringLiteral("“%1” is not a valid web address.").arg(url.toString()));
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme == QLatin1String("http")) {
        if (isLoopbackHost(url.host()))
            return true;
        return refuse(QStringLiteral("“%1” uses plain http, which is accepted only for this computer; the address "
                                     "must use https.")
                          .arg(url.toString()));
    }
    return refuse(QStringLiteral("“%1” is not an https address.").arg(url.toString()));
}

std::optional<QByteArray> Download::fetch(const QUrl& url, const DownloadLimits& limits, Error* error,
                                          DownloadCancellation* cancellation)
{
    // `cancellation` may be null. Otherwise it must outlive this call, which works on its members
    // through pointers, and serve one download at a time, as it holds a single loop pointer.
    resetError(error);
    QString refusal;
    if (!isPermittedURL(url, &refusal)) {
        // Separates an http address that would need https from one whose scheme or form is not
        // supported at all.
        const bool plainHttp = url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
        setError(error, downloadError(plainHttp ? NSURLErrorRequiresSecureConnection : NSURLErrorUnsupportedURL, refusal, url));
        return std::nullopt;
    }

    // A manager of its own for every download: no shared cache, cookies or credentials.
    QNetworkAccessManager manager;
    manager.setCache(nullptr);
    const QDeadlineTimer deadline(limits.timeoutMilliseconds);
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        Hop hop = cancellation ? requestOnce(manager, current, limits, deadline, &cancellation->m_mutex, &cancellation->m_loop,
                                             &cancellation->m_cancelled)
                               : requestOnce(manager, current, limits, deadline, nullptr, nullptr, nullptr);
        if (hop.failure) {
            setError(error, *hop.failure);
            return std::nullopt;
        }
        // No failure and no target means success. An empty body is still a value, distinct from
        // the nullopt of a failure.
        if (hop.redirectTarget.isEmpty())
            return hop.body;
        QString why;
        if (!isPermittedURL(hop.redirectTarget, &why)) {
            setError(error, downloadError(NSURLErrorRequiresSecureConnection,
                                          QStringLiteral("The server redirected to an address that is refused: %1").arg(why),
                                          hop.redirectTarget));
            return std::nullopt;
        }
        // With maximumRedirects 5, the counter runs from 0 to 4 for the redirects that are
        // followed; a sixth arrives at 5 and fails, so at most six requests are made.
        if (redirects >= limits.maximumRedirects) {
            setError(error, downloadError(NSURLErrorHTTPTooManyRedirects,
                                          QStringLiteral("The server redirected the request more than %1 times.").arg(limits.maximumRedirects),
                                          url));
            return std::nullopt;
        }
        current = hop.redirectTarget;
    }
}

} // namespace platform
