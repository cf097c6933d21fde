#pragma once
// Chapter names made from a rename pattern. The pattern is plain text with four tokens: "%c#" the
// chapter's number, "%cc" the number of chapters in the book, "%cn" the chapter's current name and
// "%bt" the book's title.
#include <QHash>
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

// The longest name a pattern may make. A pattern that would make a longer one is refused; a stored
// pattern of repeated tokens could otherwise ask for more memory than there is.
inline constexpr qint64 LYRChapterRenameMaximumNameLength = 1000;

// The name the settings give the chapter: the pattern read once from the start, each "%c#" becoming
// the settings' chapter number, each "%cc" the count of the book's chapters (both padded with zeros to
// the number length when padding is on; a minus sign stands before the zeros and counts towards the
// length), each "%cn" the chapter's name and each "%bt" the book's title. What a token brings is never
// read for tokens again: a name containing "%bt" keeps it as text. A missing chapter or book counts as
// an empty name or title. An empty text when the name would be longer than the maximum: ask
// LYRChapterNameLengthFromRenameSettings first.
QString LYRChapterNameFromRenameSettings(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                         const QVariantMap& settings);
// The length of that name, counted without making it.
qint64 LYRChapterNameLengthFromRenameSettings(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                              const QVariantMap& settings);

// The place of every chapter of the book (from 0), found in one pass. Naming many chapters, hand it to
// the functions below, which otherwise search the book for each chapter; it holds while the book's
// chapters stay as they were.
using LYRChapterPositions = QHash<const LYRAudioBookChapter*, qint64>;
LYRChapterPositions LYRChapterPositionsInBook(const LYRAudioBook* book);

// The number a chapter is named with: its position among the book's chapters (from 0) plus the
// settings' start number, both 64-bit; a sum beyond the range stays at its top. Nothing for a chapter
// that is not one of the book's.
std::optional<qint64> LYRChapterRenameNumberForChapter(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                       const QVariantMap& settings,
                                                       const LYRChapterPositions* positions = nullptr);
// True when that sum lies beyond the 64-bit range, so that the number would stop at the top and
// chapters after it would share it; false for a chapter that is not one of the book's.
bool LYRChapterRenameNumberOverflows(const LYRAudioBookChapter* chapter, const LYRAudioBook* book, const QVariantMap& settings,
                                     const LYRChapterPositions* positions = nullptr);

// The chapter's new name with its number put into a copy of the settings; nothing for a chapter that
// is not one of the book's.
std::optional<QString> LYRChapterNameForChapterInBook(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                      const QVariantMap& settings,
                                                      const LYRChapterPositions* positions = nullptr);
// The length of that name; nothing for a chapter that is not one of the book's.
std::optional<qint64> LYRChapterNameLengthForChapterInBook(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                           const QVariantMap& settings,
                                                           const LYRChapterPositions* positions = nullptr);
