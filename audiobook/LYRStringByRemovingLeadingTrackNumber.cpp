#include "audiobook/LYRStringByRemovingLeadingTrackNumber.h"

#include <QStringList>

QString LYRStringByRemovingLeadingTrackNumber(const QString& text)
{
    // Split at single spaces so that runs of spaces inside the title survive the join.
    QStringList pieces = text.split(QLatin1Char(' '));
    if (pieces.size() < 2)
        return text;
    const QString first = pieces.first().trimmed();
    if (first.isEmpty() || !first.front().isDigit() || first.front().digitValue() < 0 || first.front().unicode() > 0x7f)
        return text;
    pieces.removeFirst();
    return pieces.join(QLatin1Char(' '));
}
