#pragma once
// The platform's string formatting: printf conversions plus "%@" for an object (its text form).
// Arguments are taken as QVariants; a conversion without a matching argument writes "(null)" or 0.
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace platform {

QString formatString(const QString& format, const QVariantList& args);

namespace detail {
inline QVariant formatArg(const char* s) { return QString::fromUtf8(s); }
inline QVariant formatArg(const QString& s) { return s; }
inline QVariant formatArg(const QVariant& v) { return v; }
template <typename T>
QVariant formatArg(const T& v) { return QVariant::fromValue(v); }
} // namespace detail

template <typename... Args>
QString stringWithFormat(const QString& format, const Args&... args)
{
    return formatString(format, QVariantList{detail::formatArg(args)...});
}

} // namespace platform
