#pragma once
// The standard character sets, made once and kept for the run, and five sets of the program's own.
#include "platform/core/CharacterSet.h"

namespace QKNSCharacterSetAdditions {

// The platform's standard sets; every call answers the same cached instance.
const platform::CharacterSet& QKNSCharacterSetAdditions_alphanumericCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_capitalizedLetterCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_controlCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_decimalDigitCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_decomposableCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_illegalCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_letterCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_lowercaseLetterCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_newlineCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_nonBaseCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_punctuationCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_symbolCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_uppercaseLetterCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_whitespaceAndNewlineCharacterSet();
const platform::CharacterSet& QKNSCharacterSetAdditions_whitespaceCharacterSet();

// The 32 characters that may separate the parts of a typed date (space included).
const platform::CharacterSet& datePunctuationCharacterSet();
const platform::CharacterSet& emptyCharacterSet();
// The decimal-digit set inverted.
const platform::CharacterSet& nonDecimalDigitCharacterSet();
// The alphanumeric set inverted.
const platform::CharacterSet& nonAlphanumericCharacterSet();
// The ten navigation-key characters of keyboard events: arrows (U+F700-U+F703), page up and down
// (U+F72C, U+F72D), home (U+F729), end (U+F72B), previous (U+F73F) and next (U+F740).
const platform::CharacterSet& navigationCharacterSet();

} // namespace QKNSCharacterSetAdditions
