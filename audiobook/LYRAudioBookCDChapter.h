#pragma once
// A chapter imported from an audio CD. It behaves as a chapter everywhere; only its dictionary form
// differs, carrying "isCDChapter" so that a reopened project makes a CD chapter again.
#include "audiobook/LYRAudioBookChapter.h"

class LYRAudioBookCDChapter : public LYRAudioBookChapter {
public:
    LYRAudioBookCDChapter() = default;

    // The chapter's dictionary with "isCDChapter" = true.
    QVariantMap asDictionary() const override;
};
