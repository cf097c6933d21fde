#include "projectwindow/LYRChapterNameFromRenameSettings.h"

#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookChapter.h"

#include <algorithm>

namespace {

// printf's "%0*d": zeros after the sign up to the width, which the sign counts towards.
QString paddedNumber(qint64 number, qint64 width)
{
    const QString sign = number < 0 ? QStringLiteral("-") : QString();
    QString digits = QString::number(number).mid(sign.size());
    const qint64 zeros = width - sign.size() - digits.size();
    if (zeros > 0)
        digits.prepend(QString(zeros, u'0'));
    return sign + digits;
}

} // namespace

QString LYRChapterNameFromRenameSettings(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                         const QVariantMap& settings)
{
    QString name = settings.value(LYRChapterRenameFormatKey).toString();
    const qint64 width = settings.value(LYRChapterRenameNumberLengthEnabledKey).toBool()
                             ? std::clamp<qint64>(settings.value(LYRChapterRenameNumberLengthKey).toLongLong(), 0,
                                                  LYRChapterRenameMaximumNumberLength)
                             : 0;
    const qint64 number = settings.value(LYRChapterRenameNumberKey).toLongLong();
    const qint64 count = book ? book->chapters().size() : 0;
    name.replace(LYRChapterRenameChapterNumberToken, paddedNumber(number, width));
    name.replace(LYRChapterRenameChapterCountToken, paddedNumber(count, width));
    name.replace(LYRChapterRenameChapterNameToken, chapter ? chapter->name() : QString());
    name.replace(LYRChapterRenameTitleToken, book ? book->title() : QString());
    return name;
}

std::optional<qint64> LYRChapterRenameNumberForChapter(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                       const QVariantMap& settings)
{
    if (!chapter || !book)
        return std::nullopt;
    const auto& chapters = book->chapters();
    const auto found = std::find_if(chapters.cbegin(), chapters.cend(),
                                    [chapter](const LYRAudioBookChapterPtr& c) { return c.get() == chapter; });
    if (found == chapters.cend())
        return std::nullopt;
    // The start is a 32-bit number as the window stores it.
    return qint64(found - chapters.cbegin()) + settings.value(LYRChapterRenameNumbersStartKey).toInt();
}

std::optional<QString> LYRChapterNameForChapterInBook(const LYRAudioBookChapter* chapter, const LYRAudioBook* book,
                                                      const QVariantMap& settings)
{
    const std::optional<qint64> number = LYRChapterRenameNumberForChapter(chapter, book, settings);
    if (!number)
        return std::nullopt;
    QVariantMap numbered = settings;
    numbered.insert(LYRChapterRenameNumberKey, *number);
    return LYRChapterNameFromRenameSettings(chapter, book, numbered);
}
