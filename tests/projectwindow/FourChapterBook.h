#pragma once
// The book layout the project window tests share: four chapters of short tones, the third with one file.
#include <QList>
#include <QString>
#include <QStringList>
#include <utility>

inline const QList<std::pair<QString, QStringList>>& fourChapterBookLayout()
{
    static const QList<std::pair<QString, QStringList>> layout = {
        {QStringLiteral("Chapter 1"), {QStringLiteral("c1f1"), QStringLiteral("c1f2")}},
        {QStringLiteral("Chapter 2"), {QStringLiteral("c2f1"), QStringLiteral("c2f2")}},
        {QStringLiteral("Chapter 3"), {QStringLiteral("c3f1")}},
        {QStringLiteral("Chapter 4"), {QStringLiteral("c4f1"), QStringLiteral("c4f2")}},
    };
    return layout;
}
