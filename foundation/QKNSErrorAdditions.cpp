/*
 * Builds display texts from an error and searches the errors beneath it. The texts come from a
 * mutual recursion: joinDescriptionAndReason falls back on underlyingErrorsDescription, which asks
 * for the full text of each underlying error and so joins again one level down. Both uses of
 * underlying errors depend on the same system version check. The out-parameter functions at the
 * end only forward.
 */
#include "foundation/QKNSErrorAdditions.h"

#include "foundation/QKErrorParameters.h"
#include "platform/system/SystemVersion.h"

namespace QKNSErrorAdditions {

namespace {
bool underlyingErrorsAvailable()
{
    return platform::SystemVersion::isAtLeast(11, 3);
}

QString joinDescriptionAndReason(const QString& description, const platform::Error& error)
{
    QString reason = error.localizedFailureReason();
    // A reason of the error's own stops the descent. Without one, error A over B (reason r) and C
    // reads A, B, r, C, with a blank line between each.
    if (reason.isEmpty())
        reason = underlyingErrorsDescription(error);
    if (!description.isEmpty() && !reason.isEmpty())
        return description + QStringLiteral("\n\n") + reason;
    return description.isEmpty() ? reason : description;
}

void collectWithCode(const platform::Error& error, qint64 code, QList<platform::Error>& found)
{
    for (const platform::Error& underlying : error.underlyingErrors()) {
        // The error passed in is not tested itself. With code 5, underlying errors 5 (over another
        // 5) and 7 (over a 5) give two matches: the first 5 and the one below 7.
        if (underlying.code() == code)
            found.append(underlying);
        else
            collectWithCode(underlying, code, found);
    }
}
} // namespace

QString localizedDescriptionAndFailureReason(const platform::Error& error)
{
    return joinDescriptionAndReason(error.localizedDescription(), error);
}

QString descriptionAndFailureReason(const platform::Error& error)
{
    // Only the outermost description is the non-localised one; texts taken from underlying errors
    // are localised.
    return joinDescriptionAndReason(error.description(), error);
}

QString underlyingErrorsDescription(const platform::Error& error)
{
    if (!underlyingErrorsAvailable())
        return {};
    QStringList texts;
    for (const platform::Error& underlying : error.underlyingErrors())
        texts.append(localizedDescriptionAndFailureReason(underlying));
    return texts.join(QStringLiteral("\n\n"));
}

QList<platform::Error> underlyingErrorsWithCode(const platform::Error& error, qint64 code)
{
    QList<platform::Error> found;
    if (underlyingErrorsAvailable())
        collectWithCode(error, code, found);
    return found;
}

platform::Error* resetErrorParameter(platform::Error* error)
{
    return QKResetErrorParameter(error);
}

QString errorParameterDescription(const platform::Error* error)
{
    return QKErrorParameterDescription(error);
}

QString errorParameterLocalizedDescription(const platform::Error* error)
{
    return QKErrorParameterLocalizedDescription(error);
}

QString errorParameterLocalizedDescriptionAndFailureReason(const platform::Error* error)
{
    return QKErrorParameterLocalizedDescriptionAndFailureReason(error);
}

} // namespace QKNSErrorAdditions
