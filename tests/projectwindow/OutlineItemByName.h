#pragma once
// The chapter or file row of an outline model whose name is `name`; invalid when there is none.
#include <QAbstractItemModel>
#include <QString>

inline QModelIndex outlineItemByName(const QAbstractItemModel& model, const QString& name)
{
    for (int c = 0; c < model.rowCount(); ++c) {
        const QModelIndex chapter = model.index(c, 0);
        if (chapter.data().toString() == name)
            return chapter;
        for (int f = 0; f < model.rowCount(chapter); ++f)
            if (model.index(f, 0, chapter).data().toString() == name)
                return model.index(f, 0, chapter);
    }
    return QModelIndex();
}
