#pragma once
// The error out-parameter functions that every operation with an error argument uses. An
// out-parameter is a nullable `platform::Error*`; a null error value counts as no error.
#include "platform/core/Error.h"

#include <QString>

// Clears the error when the out-parameter is given; answers the out-parameter. Called before an
// out-parameter is handed on to another call.
platform::Error* QKResetErrorParameter(platform::Error* error);
// The error's description; "" when the out-parameter or the error is absent.
QString QKErrorParameterDescription(const platform::Error* error);
// The error's localised description; "" when the out-parameter or the error is absent.
QString QKErrorParameterLocalizedDescription(const platform::Error* error);
// The error's localizedDescriptionAndFailureReason; "" when the out-parameter or the error is absent.
QString QKErrorParameterLocalizedDescriptionAndFailureReason(const platform::Error* error);
