#pragma once
// A set of Unicode code points, standing in for the platform's character set. A set is a union of
// general categories, single code points and the canonically decomposable characters, optionally
// inverted; it is a small value and cheap to copy. The standard sets are made once and kept for the
// run, so every request answers the same instance.
#include <QChar>
#include <QSet>
#include <QString>
#include <QtGlobal>

namespace platform {

class CharacterSet {
public:
    // The empty set.
    CharacterSet() = default;
    // Exactly the code points of a text (surrogate pairs count as one code point).
    static CharacterSet fromString(const QString& characters);
    // Every character of the given general categories, plus the given code points.
    static CharacterSet fromCategories(std::initializer_list<QChar::Category> categories, const QString& extra = {});

    bool contains(char32_t codePoint) const;
    // Everything that is not in this set.
    CharacterSet inverted() const;

    // The first code point of `text` at or after `from` that belongs to the set: its index, and in
    // `length` its length in UTF-16 units (1, or 2 for a surrogate pair). -1 when there is none.
    qsizetype indexIn(const QString& text, qsizetype from = 0, qsizetype* length = nullptr) const;

    // The platform's fifteen standard sets, each made on first request and kept.
    static const CharacterSet& alphanumericCharacterSet();
    static const CharacterSet& capitalizedLetterCharacterSet();
    static const CharacterSet& controlCharacterSet();
    static const CharacterSet& decimalDigitCharacterSet();
    static const CharacterSet& decomposableCharacterSet();
    static const CharacterSet& illegalCharacterSet();
    static const CharacterSet& letterCharacterSet();
    static const CharacterSet& lowercaseLetterCharacterSet();
    static const CharacterSet& newlineCharacterSet();
    static const CharacterSet& nonBaseCharacterSet();
    static const CharacterSet& punctuationCharacterSet();
    static const CharacterSet& symbolCharacterSet();
    static const CharacterSet& uppercaseLetterCharacterSet();
    static const CharacterSet& whitespaceAndNewlineCharacterSet();
    static const CharacterSet& whitespaceCharacterSet();

private:
    quint64 m_categories = 0; // bit n set: category n (QChar::Category) belongs to the set
    QSet<char32_t> m_codePoints;
    bool m_decomposable = false; // characters with a canonical decomposition
    bool m_inverted = false;
};

} // namespace platform
