/*
 * The format is walked once from left to right: plain text is copied, and each conversion is
 * rebuilt as a small printf format of its own and written with one argument. Since a QVariant
 * carries its own type, the argument is widened to a 64-bit integer or a double, and the rebuilt
 * format names that width whatever the caller wrote. Arguments are used up in order, and "%%"
 * takes none. Objects and C strings get their text from one shared helper.
 */
#include "platform/core/StringFormat.h"

#include <QByteArray>

namespace platform {

namespace {

QString objectText(const QVariant& v)
{
    if (!v.isValid())
        return QStringLiteral("(null)");
    // Asked before the general case, because QVariant would write a bool as "true" or "false".
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    if (v.typeId() == QMetaType::QStringList)
        return QStringLiteral("(") + v.toStringList().join(QStringLiteral(", ")) + QStringLiteral(")");
    return v.toString();
}

} // namespace

QString formatString(const QString& format, const QVariantList& args)
{
    QString out;
    out.reserve(format.size() + 16 * args.size());
    qsizetype argIndex = 0;
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = format.at(i);
        // A "%" that is the last character starts no conversion and is copied as text.
        if (c != u'%' || i + 1 >= n) {
            out.append(c);
            continue;
        }
        // Parse one conversion: flags, width, precision, length, conversion character.
        const qsizetype start = i;
        qsizetype j = i + 1;
        QByteArray conversion("%");
        while (j < n && QStringView(u"-+ 0#'").contains(format.at(j)))
            conversion.append(char(format.at(j++).unicode()));
        while (j < n && format.at(j).isDigit())
            conversion.append(char(format.at(j++).unicode()));
        if (j < n && format.at(j) == u'.') {
            conversion.append('.');
            ++j;
            while (j < n && format.at(j).isDigit())
                conversion.append(char(format.at(j++).unicode()));
        }
        while (j < n && QStringView(u"hlqzjtL").contains(format.at(j)))
            ++j; // length modifiers: every integer is formatted as 64-bit
        // The format ended inside a conversion, as in "size %5": the piece is copied from its "%"
        // on.
        if (j >= n) {
            out.append(format.mid(i));
            break;
        }
        const QChar conv = format.at(j);
        // The loop goes on after the conversion character; this must be set before the "%%" case
        // continues.
        i = j;
        if (conv == u'%') {
            out.append(u'%');
            continue;
        }
        const QVariant arg = argIndex < args.size() ? args.at(argIndex) : QVariant();
        ++argIndex;
        switch (conv.unicode()) {
        case u'@': {
            QString text = objectText(arg);
            bool okWidth = false;
            // For "%-10@" the collected "%-10" leaves "10", and the minus pads on the right
            // instead of the left. Without a width, or with a precision as in "%10.3@", the number
            // does not parse and the text is not padded.
            const int width = QString::fromLatin1(conversion.mid(1)).remove(u'-').toInt(&okWidth);
            if (okWidth && width > text.size())
                text = conversion.contains('-') ? text.leftJustified(width) : text.rightJustified(width);
            out.append(text);
            break;
        }
        case u'd':
        case u'i':
            // "%5ld" and "%5hhd" both arrive here as "%5" and become "%5lld", which matches the
            // argument passed.
            out.append(QString::asprintf((conversion + "lld").constData(), static_cast<long long>(arg.toLongLong())));
            break;
        case u'u':
        case u'x':
        case u'X':
        case u'o':
            out.append(QString::asprintf((conversion + "ll" + char(conv.unicode())).constData(),
                                         static_cast<unsigned long long>(arg.toULongLong())));
            break;
        case u'f':
        case u'F':
        case u'e':
        case u'E':
        case u'g':
        case u'G':
            out.append(QString::asprintf((conversion + char(conv.unicode())).constData(), arg.toDouble()));
            break;
        case u'c':
        case u'C':
            // A text gives its first UTF-16 unit; a number is taken as the unit itself, so 65
            // writes "A".
            if (arg.typeId() == QMetaType::QString || arg.typeId() == QMetaType::QChar)
                out.append(arg.toString().left(1));
            else
                out.append(QChar(char16_t(arg.toUInt())));
            break;
        case u's':
        case u'S':
            out.append(objectText(arg));
            break;
        case u'p':
            out.append(QString::asprintf("%p", reinterpret_cast<void*>(arg.toULongLong())));
            break;
        default:
            out.append(format.mid(start, j - start + 1)); // unknown conversion: kept as it stands
            break;
        }
    }
    return out;
}

} // namespace platform
