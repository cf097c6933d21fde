#pragma once
// The number conversions that property-list readers apply to a stored value: a number of any kind, or
// a text read as the platform's string reads numbers (leading white space, sign, digits; 0 when there
// are none). Anything else has no such value.
#include <QString>
#include <QVariant>
#include <optional>

namespace platform {

bool isPropertyListNumber(const QVariant& value);
// A real is truncated toward zero; a non-finite one has no integer value.
std::optional<qint64> integerValueOf(const QVariant& value);
std::optional<double> doubleValueOf(const QVariant& value);
// A text is true when, after blanks, a sign and zeros, it goes on with "Y", "y", "T", "t" or a digit 1-9
// ("NO", "no", "false", "0" and "" are false).
std::optional<bool> boolValueOf(const QVariant& value);

} // namespace platform
