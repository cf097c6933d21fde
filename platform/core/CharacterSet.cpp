/*
 * Answers whether a code point belongs to a set and finds the first member in a UTF-16 text. The
 * factories fill a category bit mask and a collection of single code points; contains() joins
 * these with the decomposition test and applies the inversion last, and indexIn() asks it about
 * each code point it reads. The standard sets are function-local statics, built on the first call
 * and shared by reference afterwards.
 */
#include "platform/core/CharacterSet.h"

namespace platform {

namespace {
constexpr char32_t kMaxCodePoint = 0x10FFFF;

QString codePoints(std::initializer_list<char32_t> list)
{
    QString s;
    for (char32_t c : list)
        s.append(QString::fromUcs4(&c, 1));
    return s;
}
} // namespace

CharacterSet CharacterSet::fromString(const QString& characters)
{
    CharacterSet set;
    for (char32_t c : characters.toUcs4())
        set.m_codePoints.insert(c);
    return set;
}

CharacterSet CharacterSet::fromCategories(std::initializer_list<QChar::Category> categories, const QString& extra)
{
    CharacterSet set = fromString(extra);
    // Each category takes the bit of its enumerator: Number_DecimalDigit is 3, so it sets the mask
    // value 8.
    for (QChar::Category c : categories)
        set.m_categories |= quint64(1) << unsigned(c);
    return set;
}

bool CharacterSet::contains(char32_t codePoint) const
{
    bool member = false;
    // Values past the last code point skip the lookups and count as non-members, so an inverted
    // set contains them.
    if (codePoint <= kMaxCodePoint) {
        member = (m_categories & (quint64(1) << unsigned(QChar::category(codePoint)))) != 0
            || m_codePoints.contains(codePoint)
            || (m_decomposable && QChar::decompositionTag(codePoint) == QChar::Canonical);
    }
    return member != m_inverted;
}

CharacterSet CharacterSet::inverted() const
{
    CharacterSet set = *this;
    // Toggled rather than set to true, so inverting twice gives the first set back.
    set.m_inverted = !m_inverted;
    return set;
}

qsizetype CharacterSet::indexIn(const QString& text, qsizetype from, qsizetype* length) const
{
    const qsizetype n = text.size();
    for (qsizetype i = qMax<qsizetype>(from, 0); i < n;) {
        char32_t c = text.at(i).unicode();
        qsizetype len = 1;
        // A surrogate pair is read as one code point. With an emoji stored as a pair before "7", a
        // search for digits tests index 0, skips two units and answers 2 with length 1. An
        // unpaired surrogate is tested by its own value.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            len = 2;
        }
        if (contains(c)) {
            if (length)
                *length = len;
            return i;
        }
        i += len;
    }
    if (length)
        *length = 0;
    return -1;
}

const CharacterSet& CharacterSet::alphanumericCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Letter_Uppercase, QChar::Letter_Lowercase,
        QChar::Letter_Titlecase, QChar::Letter_Modifier, QChar::Letter_Other, QChar::Mark_NonSpacing,
        QChar::Mark_SpacingCombining, QChar::Mark_Enclosing, QChar::Number_DecimalDigit, QChar::Number_Letter,
        QChar::Number_Other});
    return set;
}

const CharacterSet& CharacterSet::capitalizedLetterCharacterSet()
{
    // Titlecase letters only, such as the digraph U+01C5; a plain "A" is not a member here but is
    // one of uppercaseLetterCharacterSet().
    static const CharacterSet set = fromCategories({QChar::Letter_Titlecase});
    return set;
}

const CharacterSet& CharacterSet::controlCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Other_Control, QChar::Other_Format});
    return set;
}

const CharacterSet& CharacterSet::decimalDigitCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Number_DecimalDigit});
    return set;
}

const CharacterSet& CharacterSet::decomposableCharacterSet()
{
    static const CharacterSet set = [] {
        CharacterSet s;
        // With this flag contains() looks at the decomposition data, so U+00E9 (e with acute) is a
        // member without being listed.
        s.m_decomposable = true;
        return s;
    }();
    return set;
}

const CharacterSet& CharacterSet::illegalCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Other_NotAssigned});
    return set;
}

const CharacterSet& CharacterSet::letterCharacterSet()
{
    // Marks belong to the set, so a letter written as "e" plus the combining accent U+0301 matches
    // in both its code points.
    static const CharacterSet set = fromCategories({QChar::Letter_Uppercase, QChar::Letter_Lowercase,
        QChar::Letter_Titlecase, QChar::Letter_Modifier, QChar::Letter_Other, QChar::Mark_NonSpacing,
        QChar::Mark_SpacingCombining, QChar::Mark_Enclosing});
    return set;
}

const CharacterSet& CharacterSet::lowercaseLetterCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Letter_Lowercase});
    return set;
}

const CharacterSet& CharacterSet::newlineCharacterSet()
{
    // CR and LF are separate members: indexIn() finds a CR LF pair as two matches of length 1.
    static const CharacterSet set = fromString(codePoints({0x0A, 0x0B, 0x0C, 0x0D, 0x85, 0x2028, 0x2029}));
    return set;
}

const CharacterSet& CharacterSet::nonBaseCharacterSet()
{
    static const CharacterSet set =
        fromCategories({QChar::Mark_NonSpacing, QChar::Mark_SpacingCombining, QChar::Mark_Enclosing});
    return set;
}

const CharacterSet& CharacterSet::punctuationCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Punctuation_Connector, QChar::Punctuation_Dash,
        QChar::Punctuation_Open, QChar::Punctuation_Close, QChar::Punctuation_InitialQuote,
        QChar::Punctuation_FinalQuote, QChar::Punctuation_Other});
    return set;
}

const CharacterSet& CharacterSet::symbolCharacterSet()
{
    static const CharacterSet set = fromCategories(
        {QChar::Symbol_Math, QChar::Symbol_Currency, QChar::Symbol_Modifier, QChar::Symbol_Other});
    return set;
}

const CharacterSet& CharacterSet::uppercaseLetterCharacterSet()
{
    static const CharacterSet set = fromCategories({QChar::Letter_Uppercase, QChar::Letter_Titlecase});
    return set;
}

const CharacterSet& CharacterSet::whitespaceAndNewlineCharacterSet()
{
    // Tab and the listed line breaks are control characters by category, so the separator
    // categories would miss them; U+2028 and U+2029 come in through their own categories.
    static const CharacterSet set =
        fromCategories({QChar::Separator_Space, QChar::Separator_Line, QChar::Separator_Paragraph},
                       codePoints({0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x85}));
    return set;
}

const CharacterSet& CharacterSet::whitespaceCharacterSet()
{
    // Tab has the category Other_Control, so Separator_Space alone would miss it; the no-break
    // space U+00A0 is included by category.
    static const CharacterSet set = fromCategories({QChar::Separator_Space}, codePoints({0x09}));
    return set;
}

} // namespace platform
