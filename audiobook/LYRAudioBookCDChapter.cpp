/*
 * Adds a mark to the base chapter's dictionary form.
 */
#include "audiobook/LYRAudioBookCDChapter.h"

QVariantMap LYRAudioBookCDChapter::asDictionary() const
{
    QVariantMap map = LYRAudioBookChapter::asDictionary();
    map.insert(QStringLiteral("isCDChapter"), true);
    return map;
}
