#pragma once
// The texts of an error that the error window and the log show.
#include "platform/core/Error.h"

#include <QList>
#include <QString>

namespace QKNSErrorAdditions {

// "description\n\nreason": the localised description and the failure reason (or, without one, the
// underlying errors' texts); either part alone when the other is empty; "" when both are.
QString localizedDescriptionAndFailureReason(const platform::Error& error);
// The same with the non-localised description.
QString descriptionAndFailureReason(const platform::Error& error);
// From macOS 11.3: the localizedDescriptionAndFailureReason of each underlying error, separated by
// blank lines. Earlier systems, or no underlying errors: "".
QString underlyingErrorsDescription(const platform::Error& error);
// From macOS 11.3: the underlying errors, searched depth first, whose code is `code` (any domain); a
// matching error's own underlying errors are not searched. Earlier systems: an empty list.
QList<platform::Error> underlyingErrorsWithCode(const platform::Error& error, qint64 code);

// Twins of the error out-parameter functions (QKErrorParameters.h).
platform::Error* resetErrorParameter(platform::Error* error);
QString errorParameterDescription(const platform::Error* error);
QString errorParameterLocalizedDescription(const platform::Error* error);
QString errorParameterLocalizedDescriptionAndFailureReason(const platform::Error* error);

} // namespace QKNSErrorAdditions
