#pragma once
#include <QFlags>
#include <QtGlobal>

// The bits of a list's highlight style; the numbers are those the "listHighlightStyle" user default
// stores.
enum class TAVOHighlightStyle : quint32 {
    Rectangle = 1,
    HalfHeightSquircle = 2,
    CornerRadiusSquircle = 4,
    BoldShadowedText = 16,
    OwnSelection = 64,
};
Q_DECLARE_FLAGS(TAVOHighlightStyles, TAVOHighlightStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TAVOHighlightStyles)
// The lists' class default (81): their own rectangular selection with bold shadowed text.
inline constexpr TAVOHighlightStyles TAVOHighlightStyleStandard =
    TAVOHighlightStyle::OwnSelection | TAVOHighlightStyle::BoldShadowedText | TAVOHighlightStyle::Rectangle;
// The same with rounded ends (82), as the chapter outline draws it.
inline constexpr TAVOHighlightStyles TAVOHighlightStyleRounded =
    TAVOHighlightStyle::OwnSelection | TAVOHighlightStyle::BoldShadowedText | TAVOHighlightStyle::HalfHeightSquircle;
