#pragma once
// The error value that stands for the platform's error object everywhere: a domain, a code, a user-info
// dictionary with the texts, and a list of underlying errors. Errors travel as values; an error
// out-parameter is a nullable `Error*`, cleared on entry and filled on failure.
#include <QList>
#include <QString>
#include <QVariantMap>

namespace platform {

inline const QString NSCocoaErrorDomain = QStringLiteral("NSCocoaErrorDomain");
inline const QString NSPOSIXErrorDomain = QStringLiteral("NSPOSIXErrorDomain");
inline const QString NSOSStatusErrorDomain = QStringLiteral("NSOSStatusErrorDomain");

// User-info keys with the platform's names, so that stored dictionaries and tests read the same.
inline const QString NSLocalizedDescriptionKey = QStringLiteral("NSLocalizedDescription");
inline const QString NSLocalizedFailureReasonErrorKey = QStringLiteral("NSLocalizedFailureReason");
inline const QString NSLocalizedRecoverySuggestionErrorKey = QStringLiteral("NSLocalizedRecoverySuggestion");
inline const QString NSFilePathErrorKey = QStringLiteral("NSFilePath");
// Words for the developer (a library's own text for a failure), never shown to the user.
inline const QString NSDebugDescriptionErrorKey = QStringLiteral("NSDebugDescription");

// Cocoa error codes used by the program.
inline constexpr qint64 NSFileNoSuchFileError = 4;
inline constexpr qint64 NSFileReadUnknownError = 256;
inline constexpr qint64 NSFileReadNoPermissionError = 257;
inline constexpr qint64 NSFileReadCorruptFileError = 259;
inline constexpr qint64 NSFileWriteUnknownError = 512;
inline constexpr qint64 NSFileWriteNoPermissionError = 513;
inline constexpr qint64 NSFileWriteOutOfSpaceError = 640;
inline constexpr qint64 NSFileWriteFileExistsError = 516;
inline constexpr qint64 NSUserCancelledError = 3072;

class Error {
public:
    Error() = default;
    Error(QString domain, qint64 code, QVariantMap userInfo = {}, QList<Error> underlying = {});

    // A convenience for the common case: description, optional failure reason and underlying errors.
    static Error make(const QString& domain, qint64 code, const QString& description,
                      const QString& failureReason = {}, const QList<Error>& underlying = {});
    // POSIX errno as an error of NSPOSIXErrorDomain, optionally naming the file it concerns.
    static Error fromErrno(int err, const QString& path = {});
    // The user-cancelled error (Cocoa error 3072).
    static Error userCancelled();

    const QString& domain() const { return m_domain; }
    qint64 code() const { return m_code; }
    const QVariantMap& userInfo() const { return m_userInfo; }
    const QList<Error>& underlyingErrors() const { return m_underlying; }

    void setUserInfoValue(const QString& key, const QVariant& value) { m_userInfo.insert(key, value); }
    void addUnderlyingError(const Error& e) { m_underlying.append(e); }

    // The description in the user-info dictionary, or a generated one naming domain and code.
    QString localizedDescription() const;
    // The failure reason of the user-info dictionary; empty when there is none.
    QString localizedFailureReason() const;
    QString localizedRecoverySuggestion() const;
    // The non-localised description: the same text as the localised one in this program.
    QString description() const { return localizedDescription(); }
    // The domains and codes of this error and its underlying ones, each with its debug description, for
    // the log, where the texts the user reads leave them out: "NSCocoaErrorDomain 259;
    // NSOSStatusErrorDomain 1650549857 (FFmpeg -22: Invalid argument)". Empty for a null error.
    QString codes() const;
    // Whether this error or one under it has the code.
    bool hasCode(qint64 code) const;
    // Whether this error or one under it is the system's error number `errorNumber` (NSPOSIXErrorDomain).
    bool hasSystemError(int errorNumber) const;
    // Whether this error or one under it is the system's word that the volume has no room left for
    // what was written (ENOSPC, or EDQUOT: the user's share of it is spent).
    bool isOutOfSpace() const;

    bool isUserCancelled() const { return m_domain == NSCocoaErrorDomain && m_code == NSUserCancelledError; }
    bool isNull() const { return m_domain.isEmpty() && m_code == 0 && m_userInfo.isEmpty(); }
    bool operator==(const Error& o) const;

private:
    QString m_domain;
    qint64 m_code = 0;
    QVariantMap m_userInfo;
    QList<Error> m_underlying;
};

// Clears an error out-parameter (no effect for a null pointer).
inline void resetError(Error* error) { if (error) *error = Error(); }
// Fills an error out-parameter when there is one.
inline void setError(Error* error, const Error& value) { if (error) *error = value; }

} // namespace platform
