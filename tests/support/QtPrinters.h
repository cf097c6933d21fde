#pragma once
// Readable GoogleTest failure messages for Qt text values. Every test file of an executable that
// compares these types should include this header: the printer is chosen once per executable.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <ostream>

// Control characters and quotation marks are escaped, so that a printed test parameter stays on one
// line of the test list.
inline void PrintTo(const QString& s, std::ostream* os)
{
    QString escaped;
    for (QChar c : s) {
        switch (c.unicode()) {
        case u'\n': escaped += QStringLiteral("\\n"); break;
        case u'\r': escaped += QStringLiteral("\\r"); break;
        case u'\t': escaped += QStringLiteral("\\t"); break;
        case u'"': escaped += QStringLiteral("\\\""); break;
        case u'\\': escaped += QStringLiteral("\\\\"); break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    *os << '"' << escaped.toStdString() << '"';
}

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '{';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i > 0)
            *os << ", ";
        PrintTo(list.at(i), os);
    }
    *os << '}';
}

inline void PrintTo(const QByteArray& bytes, std::ostream* os)
{
    *os << "bytes \"" << bytes.toStdString() << '"';
}
