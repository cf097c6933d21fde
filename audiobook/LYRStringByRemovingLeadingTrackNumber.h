#pragma once
// Track names of audio CDs: "12 My Title" is "My Title"; a text whose first word does not start with a
// digit, or that has a single word, is answered unchanged.
#include <QString>

QString LYRStringByRemovingLeadingTrackNumber(const QString& text);
