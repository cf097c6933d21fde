/*
 * Lets callers reset or read an error through a nullable out-parameter, with the three text
 * functions sharing one test for a missing or null error.
 */
#include "foundation/QKErrorParameters.h"

#include "foundation/QKNSErrorAdditions.h"

namespace {
bool hasError(const platform::Error* error)
{
    return error && !error->isNull();
}
} // namespace

platform::Error* QKResetErrorParameter(platform::Error* error)
{
    // The caller's pointer comes back, null or not, so the call can stand inside an argument list.
    platform::resetError(error);
    return error;
}

QString QKErrorParameterDescription(const platform::Error* error)
{
    return hasError(error) ? error->description() : QStringLiteral("");
}

QString QKErrorParameterLocalizedDescription(const platform::Error* error)
{
    return hasError(error) ? error->localizedDescription() : QStringLiteral("");
}

QString QKErrorParameterLocalizedDescriptionAndFailureReason(const platform::Error* error)
{
    return hasError(error) ? QKNSErrorAdditions::localizedDescriptionAndFailureReason(*error) : QStringLiteral("");
}
