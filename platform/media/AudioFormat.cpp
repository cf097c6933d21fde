/*
 * Turns a format code into text, highest byte first; one byte outside printable ASCII discards the
 * characters gathered and gives eight hexadecimal digits instead.
 */
#include "platform/media/AudioFormat.h"

namespace platform {

QString fourCharCodeString(FourCharCode code)
{
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E)
            return QStringLiteral("0x%1").arg(code, 8, 16, QLatin1Char('0')).toUpper().replace(QStringLiteral("0X"), QStringLiteral("0x"));
        text.append(QLatin1Char(c));
    }
    return text;
}

} // namespace platform
