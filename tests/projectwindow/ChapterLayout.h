#pragma once
// Books written as text and back, for tables of editing cases: "A[a1,a2] *X[x1]" is chapter A holding
// the files a1 and a2, then the CD chapter X holding x1. Files are named after their paths.
#include "audiobook/LYRAudioBook.h"
#include "audiobook/LYRAudioBookCDChapter.h"
#include "audiobook/LYRAudioBookChapter.h"
#include "audiobook/LYRAudioBookFile.h"

#include <QRegularExpression>
#include <QStringList>
#include <functional>
#include <memory>
#include <typeinfo>

inline QString layoutOf(const LYRAudioBook& book)
{
    QStringList chapters;
    for (const LYRAudioBookChapterPtr& chapter : book.chapters()) {
        QStringList files;
        for (const LYRAudioBookFilePtr& file : chapter->files())
            files.append(file->name());
        const QString mark = typeid(*chapter) == typeid(LYRAudioBookCDChapter) ? QStringLiteral("*") : QString();
        chapters.append(mark + chapter->name() + QLatin1Char('[') + files.join(QLatin1Char(',')) + QLatin1Char(']'));
    }
    return chapters.join(QLatin1Char(' '));
}

// The chapters of the layout in a new book of the package; each file named `name` comes from
// `makeFile` (by default a stored entry "<name>.wav" below "Files", opened or not).
inline std::shared_ptr<LYRAudioBook> bookOfLayout(const QString& layout, const QString& package,
                                                  const std::function<LYRAudioBookFilePtr(const QString& name)>& makeFile = {})
{
    auto book = std::make_shared<LYRAudioBook>();
    static const QRegularExpression chapterPattern(QStringLiteral(R"(\s*(\*?)([^\[\]]+)\[([^\]]*)\])"));
    for (auto match = chapterPattern.globalMatch(layout); match.hasNext();) {
        const QRegularExpressionMatch m = match.next();
        LYRAudioBookChapterPtr chapter = m.captured(1).isEmpty() ? std::make_shared<LYRAudioBookChapter>()
                                                                 : std::make_shared<LYRAudioBookCDChapter>();
        chapter->setResourcePath(package);
        chapter->setName(m.captured(2));
        for (const QString& name : m.captured(3).split(QLatin1Char(','), Qt::SkipEmptyParts))
            chapter->addFile(makeFile ? makeFile(name) : LYRAudioBookFile::fileWithStoredPath(name + QStringLiteral(".wav"), package));
        book->addChapter(chapter);
    }
    return book;
}

// The chapter or file of that name, as an item.
inline LYRAudioBookItem itemNamed(const LYRAudioBook& book, const QString& name)
{
    for (const LYRAudioBookChapterPtr& chapter : book.chapters()) {
        if (chapter->name() == name)
            return chapter;
        for (const LYRAudioBookFilePtr& file : chapter->files())
            if (file->name() == name)
                return file;
    }
    return LYRAudioBookChapterPtr();
}
