/*
 * Converts between a count of seconds and a clock text whose pieces are joined by a separator.
 * Formatting clamps the value, then divides it by the unit of each component and builds the text
 * from the lowest piece up to the highest. Parsing goes the other way: it splits the text,
 * multiplies each piece by its unit and clamps the sum. Both directions take their units from one
 * table and obey the same range, separator, style and milliseconds setting, so a changed setting
 * affects the next call in either direction.
 */
#include "foundation/QKTimeIntervalFormatter.h"

#include "platform/core/StringFormat.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The unit is the length of one component in seconds; the modulus is the count at which it rolls
// over into the next one.
struct Component {
    qint64 unit;
    qint64 modulus;
};

Component componentInfo(qint64 component)
{
    // Weeks have no component above them, so their modulus is 1. Numbers outside 0 to 4 count as
    // plain seconds.
    switch (component) {
    case 0: return {1, 60};
    case 1: return {60, 60};
    case 2: return {3600, 24};
    case 3: return {86400, 7};
    case 4: return {604800, 1};
    default: return {1, 1};
    }
}

// Truncates towards zero; values beyond the 64-bit range stop at its ends and NaN gives 0.
qint64 truncated(double value)
{
    if (std::isnan(value))
        return 0;
    // Casting a double outside the 64-bit range is undefined, so the limits sit slightly inside
    // the real ends, near 9.22e18.
    if (value >= 9.2e18)
        return std::numeric_limits<qint64>::max();
    if (value <= -9.2e18)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(value);
}

// The decimal number at the start of a text, after white space, as the platform reads it; 0 when none.
double leadingDecimalValue(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    const qsizetype start = i;
    if (i < n && (text.at(i) == u'+' || text.at(i) == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
        ++i;
        ++digits;
    }
    if (i < n && text.at(i) == u'.') {
        ++i;
        while (i < n && text.at(i) >= u'0' && text.at(i) <= u'9') {
            ++i;
            ++digits;
        }
    }
    // A lone sign or point is not a number.
    if (digits == 0)
        return 0;
    // The exponent is taken only when digits follow it: "2e3" reads as 2000, while "2e" stops
    // before the letter and reads as 2.
    qsizetype end = i;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < n && (text.at(j) == u'+' || text.at(j) == u'-'))
            ++j;
        const qsizetype expStart = j;
        while (j < n && text.at(j) >= u'0' && text.at(j) <= u'9')
            ++j;
        if (j > expStart)
            end = j;
    }
    bool ok = false;
    const double value = text.mid(start, end - start).toDouble(&ok);
    return ok ? value : 0;
}

bool isNumber(const QVariant& v)
{
    // The stored type decides, so a string holding digits is refused although QVariant could
    // convert it. A bool passes, and true counts as one second.
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

} // namespace

QKTimeIntervalFormatter::QKTimeIntervalFormatter() : QKTimeIntervalFormatter(0, 4) {}

QKTimeIntervalFormatter::QKTimeIntervalFormatter(int minimumComponent, int maximumComponent)
    : QKTimeIntervalFormatter(minimumComponent, maximumComponent, -4294967295.0, 4294967295.0, QStringLiteral(":"), 0)
{
}

QKTimeIntervalFormatter::QKTimeIntervalFormatter(int minimumComponent, int maximumComponent, double minimumTimeInterval,
                                                 double maximumTimeInterval, const QString& componentSeparator,
                                                 int componentStyle)
    : m_minimumComponent(minimumComponent)
    , m_maximumComponent(maximumComponent)
    , m_maximumTimeInterval(maximumTimeInterval)
    , m_minimumTimeInterval(minimumTimeInterval)
{
    // Going through the setters replaces a null separator and an unknown style here as well.
    setComponentSeparator(componentSeparator);
    setComponentStyle(componentStyle);
}

void QKTimeIntervalFormatter::setComponentSeparator(const QString& separator)
{
    m_componentSeparator = separator.isNull() ? QStringLiteral(":") : separator;
}

void QKTimeIntervalFormatter::setComponentStyle(int style)
{
    m_componentStyle = (style == 0 || style == 1) ? style : 0;
}

int QKTimeIntervalFormatter::componentCount() const
{
    return m_maximumComponent < m_minimumComponent ? 1 : m_maximumComponent - m_minimumComponent + 1;
}

double QKTimeIntervalFormatter::valueForComponentString(const QString& string, qint64 componentType) const
{
    return leadingDecimalValue(string) * double(componentInfo(componentType).unit);
}

// With components 0 to 2, 3723 becomes "1:02:03": the seconds are 3723 % 60 = 3, the minutes 62 %
// 60 = 2 and the hours 3723 / 3600 = 1.
QString QKTimeIntervalFormatter::stringForObjectValue(const QVariant& object) const
{
    if (!isNumber(object))
        return QStringLiteral("0");
    double x = object.toDouble();
    if (std::isnan(x))
        x = 0;
    x = std::min(std::max(x, m_minimumTimeInterval), m_maximumTimeInterval);
    // This comes after the type test, so a value that is not a number gives "0" in style 1 too.
    if (m_componentStyle != 0)
        return QString();

    using platform::stringWithFormat;
    const int n = componentCount();
    // A single component is not reduced by its modulus: 90 shown in seconds alone is "90". A
    // maximum below the minimum also ends here, and only the minimum component is used.
    if (n == 1) {
        if (m_minimumComponent == 0 && m_showsMilliseconds)
            return stringWithFormat(QStringLiteral("%.3f"), x);
        return stringWithFormat(QStringLiteral("%li"), truncated(x / double(componentInfo(m_minimumComponent).unit)));
    }

    QString text;
    const Component lowest = componentInfo(m_minimumComponent);
    if (m_minimumComponent == 0 && m_showsMilliseconds) {
        // fmod keeps the fraction that the integer path drops: 63.5 leaves 3.5 and is written
        // "03.500".
        const double r = std::fmod(x, 60.0);
        text = stringWithFormat(r < 10 ? QStringLiteral("0%.3f") : QStringLiteral("%.3f"), r);
    } else {
        const qint64 v = truncated(x / double(lowest.unit)) % lowest.modulus;
        text = stringWithFormat(v <= 9 ? QStringLiteral("0%li") : QStringLiteral("%li"), v);
    }
    // Only the components strictly between the two ends are handled here, each bringing its
    // separator along on its right.
    for (int c = m_minimumComponent + 1; c < m_maximumComponent; ++c) {
        const Component comp = componentInfo(c);
        const qint64 v = truncated(x / double(comp.unit)) % comp.modulus;
        text.prepend(stringWithFormat(v < 10 ? QStringLiteral("0%li%@") : QStringLiteral("%li%@"), v, m_componentSeparator));
    }
    // No modulus is applied, so nothing is lost at the top: with components 0 and 1, 3723 reads
    // "62:03".
    const qint64 highest = truncated(x / double(componentInfo(m_maximumComponent).unit));
    text.prepend(stringWithFormat(QStringLiteral("%li%@"), highest, m_componentSeparator));
    return text;
}

bool QKTimeIntervalFormatter::getObjectValue(QVariant* object, const QString& string, QString* /*errorDescription*/) const
{
    double value = 0;
    bool answer = false;
    if (!string.isNull()) {
        double sum = 0;
        if (m_componentStyle == 0) {
            // An empty separator does not split: the whole text is one piece.
            const QStringList pieces = m_componentSeparator.isEmpty() ? QStringList{string}
                                                                       : string.split(m_componentSeparator);
            // Counting from the right lets short texts work: with minimum component 1, "1:30" is 1
            // * 3600 + 30 * 60 = 5400 seconds.
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                // The last piece counts in the lowest component; pieces beyond weeks count in seconds.
                const qint64 component = m_minimumComponent + (pieces.size() - 1 - i);
                // A piece without a leading number adds 0, and a piece may exceed its modulus:
                // "90:00" gives 5400 when the lowest component is seconds.
                sum += valueForComponentString(pieces.at(i), component);
            }
        }
        value = std::min(std::max(sum, m_minimumTimeInterval), m_maximumTimeInterval);
        answer = true;
    } else if (m_minimumTimeInterval > 0) {
        value = m_minimumTimeInterval;
    } else {
        value = m_maximumTimeInterval >= 0 ? 0 : m_minimumTimeInterval;
    }
    if (!m_showsMilliseconds)
        value = std::trunc(value);
    if (object)
        *object = value;
    return answer;
}
