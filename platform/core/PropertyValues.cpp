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
        const QString s = v.toString().trimmed();
        if (s.startsWith(u'y', Qt::CaseInsensitive) || s.startsWith(u't', Qt::CaseInsensitive))
            return true;
        return integerValueOf(v).value_or(0) != 0;
    }
    return std::nullopt;
}

} // namespace platform
