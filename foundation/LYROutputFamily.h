#pragma once
// Which user defaults say where a build puts its parts and whom it hands them to. Where the system has
// one application for music and another for audiobooks, each kind of book has a family of keys of its
// own; before, one family served every book.
#include "foundation/LYRAudioFormat.h"

#include <QString>

// The system has separate applications for music and for audiobooks (macOS 10.15 and later): every
// choice between the old single family and the two new ones asks this.
bool LYRSystemHasSeparateMusicAndBooks();

struct LYROutputFamily {
    // Also the tags of the families' output pop-ups in the preferences.
    enum Kind : qint64 { Combined = 0, Audiobooks = 1, Music = 2 };

    Kind kind = Combined;
    // The names of the family's user defaults: the output-location mode (LYROutputLocationMode), the
    // fixed folder's path, its bookmark, and whether finished parts are handed off.
    QString saveToLocation;
    QString saveToLocationPath;
    QString saveToLocationBookmark;
    QString addFilesTo;
    // The hand-off operation: "addFilesToMusic:" or "addFilesToBooks:".
    QString addFilesToSelectorName;

    bool operator==(const LYROutputFamily&) const = default;
};

// The family of that kind; a number of no kind gives the combined family.
LYROutputFamily LYROutputFamilyOfKind(qint64 kind);
// The kind of family a book of this format uses on the running system.
LYROutputFamily::Kind LYROutputFamilyKindForFormat(LYRAudioFormat format);
inline LYROutputFamily LYROutputFamilyForFormat(LYRAudioFormat format)
{
    return LYROutputFamilyOfKind(LYROutputFamilyKindForFormat(format));
}
