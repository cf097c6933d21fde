#pragma once
// The shape of property-list data, measured before it is handed to the parser: the parser descends
// recursively, so data nested too deeply (or a binary list whose shared objects would expand to too
// many values, or that refers to itself) must be refused before it runs. The scans use explicit stacks
// and visit each binary object once.
#include <QByteArray>
#include <QString>
#include <optional>

namespace platform::PropertyListShape {

// Arrays and dictionaries nested deeper than this are refused.
inline constexpr int kMaximumDepth = 512;
// A binary list whose objects, each reference counted as a value of its own, exceed this is refused.
inline constexpr quint64 kMaximumValues = quint64(1) << 24;

// Why the data must not be parsed, or nothing when it may be.
std::optional<QString> refusalOfBinary(const QByteArray& data);
std::optional<QString> refusalOfXml(const QByteArray& data);

} // namespace platform::PropertyListShape
