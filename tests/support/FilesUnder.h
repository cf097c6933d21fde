#pragma once
// The files under a folder, at any depth, by their paths relative to it, sorted: what an import or a
// build left there, in one comparable list.
#include <QDir>
#include <QDirIterator>
#include <QString>
#include <QStringList>

inline QStringList filesUnder(const QString& folder)
{
    QStringList found;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found.append(it.next().mid(folder.size() + 1));
    found.sort();
    return found;
}
