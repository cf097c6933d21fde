#pragma once
// The number values of a text as the platform's string answers them: the leading number after white
// space, 0 when there is none; the rest of the text is ignored.
#include <QStringView>
#include <QtGlobal>

namespace platform {

// Optional sign and decimal digits; saturates at the 64-bit limits.
qint64 integerValue(QStringView s);
// The longest leading decimal floating-point number.
double doubleValue(QStringView s);

} // namespace platform
