/*
 * Builds error values and answers questions about them. The texts live in the user-info dictionary
 * under fixed keys, and the readers look them up there, with a generated description as the
 * fallback. Underlying errors form a tree held by value, which codes(), hasCode() and
 * hasSystemError() walk by recursion, ending at errors that have none beneath them.
 */
#include "platform/core/Error.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform {

Error::Error(QString domain, qint64 code, QVariantMap userInfo, QList<Error> underlying)
    : m_domain(std::move(domain)), m_code(code), m_userInfo(std::move(userInfo)), m_underlying(std::move(underlying))
{
}

Error Error::make(const QString& domain, qint64 code, const QString& description, const QString& failureReason,
                  const QList<Error>& underlying)
{
    QVariantMap info;
    // An empty text gets no key at all, so the dictionary holds only texts that say something.
    if (!description.isEmpty())
        info.insert(NSLocalizedDescriptionKey, description);
    if (!failureReason.isEmpty())
        info.insert(NSLocalizedFailureReasonErrorKey, failureReason);
    return Error(domain, code, info, underlying);
}

Error Error::fromErrno(int err, const QString& path)
{
    QVariantMap info;
    // strerror() may reuse its buffer on a later call, so the text is copied at once; it is in the
    // locale's encoding.
    const QString reason = QString::fromLocal8Bit(std::strerror(err));
    if (path.isEmpty()) {
        info.insert(NSLocalizedDescriptionKey, reason);
    } else {
        // With a path, the system's text moves to the failure reason and the description names
        // only the last component: "/tmp/a.txt" appears as “a.txt”, while the full path is kept
        // under its own key.
        info.insert(NSLocalizedDescriptionKey,
                    QStringLiteral("The operation on “%1” couldn’t be completed.").arg(path.section(QLatin1Char('/'), -1)));
        info.insert(NSLocalizedFailureReasonErrorKey, reason);
        info.insert(NSFilePathErrorKey, path);
    }
    return Error(NSPOSIXErrorDomain, err, info);
}

Error Error::userCancelled()
{
    return Error(NSCocoaErrorDomain, NSUserCancelledError,
                 {{NSLocalizedDescriptionKey, QStringLiteral("The operation was cancelled.")}});
}

QString Error::localizedDescription() const
{
    const QString text = m_userInfo.value(NSLocalizedDescriptionKey).toString();
    if (!text.isEmpty())
        return text;
    // Without a domain and a code there is nothing to name. Otherwise code 28 of
    // NSPOSIXErrorDomain reads "(NSPOSIXErrorDomain error 28.)" at the end.
    if (m_domain.isEmpty() && m_code == 0)
        return {};
    return QStringLiteral("The operation couldn’t be completed. (%1 error %2.)").arg(m_domain).arg(m_code);
}

QString Error::localizedFailureReason() const
{
    return m_userInfo.value(NSLocalizedFailureReasonErrorKey).toString();
}

QString Error::localizedRecoverySuggestion() const
{
    return m_userInfo.value(NSLocalizedRecoverySuggestionErrorKey).toString();
}

QString Error::codes() const
{
    if (isNull())
        return {};
    QString text = QStringLiteral("%1 %2").arg(m_domain).arg(m_code);
    if (const QString debug = m_userInfo.value(NSDebugDescriptionErrorKey).toString(); !debug.isEmpty())
        text += QStringLiteral(" (%1)").arg(debug);
    for (const Error& underlying : m_underlying)
        if (const QString more = underlying.codes(); !more.isEmpty())
            text += QStringLiteral("; ") + more;
    return text;
}

bool Error::hasCode(qint64 code) const
{
    // Only the number is compared, so an error of any domain can match.
    return m_code == code || std::any_of(m_underlying.begin(), m_underlying.end(), [code](const Error& e) { return e.hasCode(code); });
}

bool Error::hasSystemError(int errorNumber) const
{
    // The domain must match too, since numbers overlap between domains: 4 is a missing file in
    // Cocoa's but EINTR in POSIX's.
    return (m_domain == NSPOSIXErrorDomain && m_code == errorNumber)
        || std::any_of(m_underlying.begin(), m_underlying.end(), [errorNumber](const Error& e) { return e.hasSystemError(errorNumber); });
}

bool Error::isOutOfSpace() const
{
    // Only the errno counts: a Cocoa NSFileWriteOutOfSpaceError with no such POSIX error beneath
    // it answers false.
    return hasSystemError(ENOSPC) || hasSystemError(EDQUOT);
}

bool Error::operator==(const Error& o) const
{
    // The texts count as well, and the underlying errors must be equal in the same order.
    return m_domain == o.m_domain && m_code == o.m_code && m_userInfo == o.m_userInfo && m_underlying == o.m_underlying;
}

} // namespace platform
