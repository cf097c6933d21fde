#include "platform/core/PropertyValues.h"

#include "platform/core/StringValues.h"

#include <cmath>
#include <limits>

namespace platform {

bool isPropertyListNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

std::optional<qint64> integerValueOf(const QVariant& v)
{
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        if (!std::isfinite(d))
            return std::nullopt;
        // Converting a double outside the range of qint64 is undefined; the ends stand for it.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    if (isPropertyListNumber(v))
        return v.toLongLong();
    if (v.typeId() == QMetaType::QString)
        return integerValue(v.toString());
    return std::nullopt;
}

std::optional<double> doubleValueOf(const QVariant& v)
{
    if (isPropertyListNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::QString)
        return doubleValue(v.toString());
    return std::nullopt;
}

std::optional<bool> boolValueOf(const QVariant& v)
{
    if (isPropertyListNumber(v))
        return v.toDouble() != 0.0;
    if (v.typeId() == QMetaType::QString) {
        // Blanks, one optional sign and leading zeros are skipped; then "Y", "T" (either case) or a
        // digit 1-9 is true and anything else, the empty text included, is false.
        const QString s = v.toString();
        qsizetype i = 0;
        while (i < s.size() && (s.at(i) == u'\t' || s.at(i).category() == QChar::Separator_Space))
            ++i;
        if (i < s.size() && (s.at(i) == u'+' || s.at(i) == u'-'))
            ++i;
        while (i < s.size() && s.at(i) == u'0')
            ++i;
        return i < s.size() && QStringView(u"YyTt123456789").contains(s.at(i));
    }
    return std::nullopt;
}

} // namespace platform
