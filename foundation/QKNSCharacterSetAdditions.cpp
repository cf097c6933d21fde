/*
 * Hands out shared character sets by const reference. The functions with the long prefix pass on
 * the platform's own instances, while the other five keep a set of their own in a function-local
 * static. Such a set is built on the first call, once even when several threads arrive together,
 * and stays until the program ends, so callers may hold on to the reference.
 */
#include "foundation/QKNSCharacterSetAdditions.h"

#include <iterator>

using platform::CharacterSet;

namespace QKNSCharacterSetAdditions {

// The platform set keeps each standard set for the run; these answer its cached instances.
const CharacterSet& QKNSCharacterSetAdditions_alphanumericCharacterSet() { return CharacterSet::alphanumericCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_capitalizedLetterCharacterSet() { return CharacterSet::capitalizedLetterCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_controlCharacterSet() { return CharacterSet::controlCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_decimalDigitCharacterSet() { return CharacterSet::decimalDigitCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_decomposableCharacterSet() { return CharacterSet::decomposableCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_illegalCharacterSet() { return CharacterSet::illegalCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_letterCharacterSet() { return CharacterSet::letterCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_lowercaseLetterCharacterSet() { return CharacterSet::lowercaseLetterCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_newlineCharacterSet() { return CharacterSet::newlineCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_nonBaseCharacterSet() { return CharacterSet::nonBaseCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_punctuationCharacterSet() { return CharacterSet::punctuationCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_symbolCharacterSet() { return CharacterSet::symbolCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_uppercaseLetterCharacterSet() { return CharacterSet::uppercaseLetterCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_whitespaceAndNewlineCharacterSet() { return CharacterSet::whitespaceAndNewlineCharacterSet(); }
const CharacterSet& QKNSCharacterSetAdditions_whitespaceCharacterSet() { return CharacterSet::whitespaceCharacterSet(); }

const CharacterSet& datePunctuationCharacterSet()
{
    // The backslash and the double quote are escaped for C++ and count as one character each; the
    // space at the end belongs to the set.
    static const CharacterSet set = CharacterSet::fromString(QStringLiteral("/\\-.,*+^!@#$%&()_=[]{}|;:'\"<>`~ "));
    return set;
}

const CharacterSet& emptyCharacterSet()
{
    static const CharacterSet set;
    return set;
}

const CharacterSet& nonDecimalDigitCharacterSet()
{
    // Inverting builds a new set, so the result is kept instead of being worked out on each call.
    // It holds letters, punctuation and blanks alike, not just letters.
    static const CharacterSet set = CharacterSet::decimalDigitCharacterSet().inverted();
    return set;
}

const CharacterSet& nonAlphanumericCharacterSet()
{
    static const CharacterSet set = CharacterSet::alphanumericCharacterSet().inverted();
    return set;
}

const CharacterSet& navigationCharacterSet()
{
    // These are single UTF-16 units from the private use area, where no ordinary text character
    // lies. The array has no terminating null, so its length must be passed along when the string
    // is made from it.
    static const QChar keys[] = {QChar(0xF700), QChar(0xF701), QChar(0xF702), QChar(0xF703), QChar(0xF72C),
                                 QChar(0xF72D), QChar(0xF729), QChar(0xF72B), QChar(0xF73F), QChar(0xF740)};
    static const CharacterSet set = CharacterSet::fromString(QString(keys, std::size(keys)));
    return set;
}

} // namespace QKNSCharacterSetAdditions
