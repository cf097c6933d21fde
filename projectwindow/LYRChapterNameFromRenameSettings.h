#pragma once
// Chapter names made from a rename pattern. The pattern is plain text with four tokens: "%c#" the
// chapter's number, "%cc" the number of chapters in the book, "%cn" the chapter's current name and
// "%bt" the book's title.
#include <QString>
#include <QVariantMap>
#include <optional>

class LYRAudioBook;
class LYRAudioBookChapter;

// The keys of the renaming options dictionary (kept per book and as the user default
// "chapterRenamingOptions"). The number key is set only on a temporary copy while one name is made.
inline const QString LYRChapterRenameFormatKey = QStringLiteral("chapterRenameFormat");
inline const QString LYRChapterRenameNumbersStartKey = QStringLiteral("chapterRenameNumbersStart");
inline const QString LYRChapterRenameNumberLengthEnabledKey = QStringLiteral("chapterRenameNumberLengthEnabled");
inline const QString LYRChapterRenameNumberLengthKey = QStringLiteral("chapterRenameNumberLength");
inline const QString LYRChapterRenameNumberKey = QStringLiteral("chapterRenameNumber");

inline const QString LYRChapterRenameChapterNumberToken = QStringLiteral("%c#");
inline const QString LYRChapterRenameChapterCountToken = QStringLiteral("%cc");
inline const QString LYRChapterRenameChapterNameToken = QStringLiteral("%cn");
inline const QString LYRChapterRenameTitleToken = QStringLiteral("%bt");

// The widest zero padding a number gets: no file name is longer. A stored option asking for more (a
// damaged or hostile project) is held to it instead of filling memory with zeros.
inline constexpr qint64 LYRChapterRenameMaximumNumberLength = 255;

// The name the settings give the chapter: every "%c#" of the pattern becomes the settings' chapter
// number, then every "%cc" the count of the book's chapters (both padded with zeros to the number
// length when padding is on; a minus sign stands before the zeros and counts towards the length), then
// every "%cn" the chapter's name, then every "%bt" the book's title. Each step replaces literally over
// the text the earlier steps left, so a name containing "%bt" gets the title, and a title containing
// "%c#" keeps it. A missing chapter or book counts as an empty name or title.
QString LYRChapterNameFromRenameSettings(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                         const QVariantMap& settings);

// The number a chapter is named with: its position among the book's chapters (from 0) plus the
// settings' start number. Computed in 64 bits, so a start near the 32-bit limit does not wrap round to
// negative numbers. Nothing for a chapter that is not one of the book's.
std::optional<qint64> LYRChapterRenameNumberForChapter(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                       const QVariantMap& settings);

// The chapter's new name with its number put into a copy of the settings; nothing for a chapter that
// is not one of the book's.
std::optional<QString> LYRChapterNameForChapterInBook(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                      const QVariantMap& settings);
