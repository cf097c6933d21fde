#pragma once
// A bounded, blocking download of a small document from the network (the update feed): https anywhere,
// plain http only to this computer; the whole transfer has a time limit, the body a size cap (counted
// unpacked where the server packed it with gzip or deflate) and the redirects a count limit; an HTTP
// status other than 2xx is a failure. Nothing is cached or stored on
// disk. Runs on the calling thread, which is blocked meanwhile (a local event loop runs on it): call it
// on a worker thread, never on the main thread.
#include "platform/core/Error.h"

#include <QByteArray>
#include <QUrl>

#include <mutex>
#include <optional>

class QObject;

namespace platform {

// Failures are errors of this domain with the platform's URL-loading codes.
inline const QString NSURLErrorDomain = QStringLiteral("NSURLErrorDomain");
inline constexpr qint64 NSURLErrorCancelled = -999;
inline constexpr qint64 NSURLErrorBadURL = -1000;
inline constexpr qint64 NSURLErrorTimedOut = -1001;
inline constexpr qint64 NSURLErrorUnsupportedURL = -1002;
inline constexpr qint64 NSURLErrorCannotFindHost = -1003;
inline constexpr qint64 NSURLErrorCannotConnectToHost = -1004;
inline constexpr qint64 NSURLErrorNetworkConnectionLost = -1005;
inline constexpr qint64 NSURLErrorHTTPTooManyRedirects = -1007;
inline constexpr qint64 NSURLErrorBadServerResponse = -1011;
inline constexpr qint64 NSURLErrorSecureConnectionFailed = -1200;
inline constexpr qint64 NSURLErrorRequiresSecureConnection = -1022;
inline constexpr qint64 NSURLErrorDataLengthExceedsMaximum = -1103;
inline constexpr qint64 NSURLErrorCannotDecodeContentData = -1016;
// The HTTP status of a refused answer, in the error's user info.
inline const QString DownloadHTTPStatusKey = QStringLiteral("LYRHTTPStatusCode");

struct DownloadLimits {
    qint64 timeoutMilliseconds = 30000; // the whole transfer, redirects included
    qint64 maximumBytes = 1024 * 1024;  // of the body; more ends the transfer
    int maximumRedirects = 5;
};

// Lets another thread end a running download at once; a download started after cancel() ends at once.
class DownloadCancellation {
public:
    void cancel();
    bool isCancelled() const;

private:
    friend class Download;
    mutable std::mutex m_mutex;
    bool m_cancelled = false;
    QObject* m_loop = nullptr; // the running download's event loop, told to quit on cancel
};

class Download {
public:
    // The body, or std::nullopt with `error` filled (the failing address in its user info).
    static std::optional<QByteArray> fetch(const QUrl& url, const DownloadLimits& limits, Error* error = nullptr,
                                           DownloadCancellation* cancellation = nullptr);
    // The URL's whole answer, with none of fetch()'s limits: the calling thread waits as long as the
    // transfer takes; nothing is cached or kept on disk. An HTTP answer counts as data whatever its status;
    // std::nullopt with `error` filled when no answer came (unreachable host, refused connection, bad URL).
    static std::optional<QByteArray> contentsOfURL(const QUrl& url, Error* error = nullptr);

    // https to any host; http only to the loopback host ("localhost", 127.0.0.0/8, ::1). Redirect targets
    // are held to the same rule. `reason` says why an address is refused.
    static bool isPermittedURL(const QUrl& url, QString* reason = nullptr);
};

} // namespace platform
