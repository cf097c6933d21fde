#pragma once
// The outline's model under QAbstractItemModelTester, whose complaints are collected instead of printed
// so that a test can fail on them, and followed through its signals alone, so that a change of the book
// that reached no signal shows. One at a time: it takes over the process's message handler while it lives.
#include "projectwindow/LYRAudioBookOutlineModel.h"

#include <QAbstractItemModelTester>
#include <memory>
#include <QStringList>
#include <QtGlobal>

class CheckedModel {
public:
    explicit CheckedModel(LYRAudioBookOutlineModel* model) : m_model(model), m_mirror(structure())
    {
        complaints().clear();
        m_previous = qInstallMessageHandler(record);
        m_tester = std::make_unique<QAbstractItemModelTester>(model, QAbstractItemModelTester::FailureReportingMode::Warning);
        follow();
    }

    // The chapters and files as the model's signals told them, against the book as it is: the same
    // when no change went by without its signal.
    using Structure = QList<std::pair<const void*, QList<const void*>>>;
    const Structure& told() const { return m_mirror; }
    Structure structure() const
    {
        Structure chapters;
        for (int row = 0; row < m_model->rowCount(); ++row)
            chapters.append({m_model->chapterAt(m_model->index(row, 0)), filesOf(m_model->index(row, 0))});
        return chapters;
    }
    ~CheckedModel()
    {
        m_tester.reset();
        qInstallMessageHandler(m_previous);
    }
    CheckedModel(const CheckedModel&) = delete;
    CheckedModel& operator=(const CheckedModel&) = delete;

    // What the tester found wrong so far, one line per complaint.
    static QStringList& complaints()
    {
        static QStringList list;
        return list;
    }

private:
    QList<const void*> filesOf(const QModelIndex& chapter) const
    {
        QList<const void*> files;
        for (int row = 0; row < m_model->rowCount(chapter); ++row)
            files.append(m_model->fileAt(m_model->index(row, 0, chapter)));
        return files;
    }
    // The mirrored list a parent's rows stand in: the chapters, or one chapter's files.
    QList<const void*>* filesTold(const QModelIndex& parent)
    {
        const void* chapter = m_model->chapterAt(parent);
        for (auto& entry : m_mirror)
            if (entry.first == chapter)
                return &entry.second;
        return nullptr;
    }
    void follow()
    {
        using M = QAbstractItemModel;
        QObject::connect(m_model, &M::modelReset, &m_context, [this] { m_mirror = structure(); });
        QObject::connect(m_model, &M::rowsInserted, &m_context, [this](const QModelIndex& parent, int first, int last) {
            for (int row = first; row <= last; ++row) {
                const QModelIndex index = m_model->index(row, 0, parent);
                if (!parent.isValid())
                    m_mirror.insert(row, {m_model->chapterAt(index), filesOf(index)});
                else if (QList<const void*>* files = filesTold(parent))
                    files->insert(row, m_model->fileAt(index));
            }
        });
        QObject::connect(m_model, &M::rowsAboutToBeRemoved, &m_context, [this](const QModelIndex& parent, int first, int last) {
            if (!parent.isValid())
                m_mirror.remove(first, last - first + 1);
            else if (QList<const void*>* files = filesTold(parent))
                files->remove(first, last - first + 1);
        });
        QObject::connect(m_model, &M::rowsAboutToBeMoved, &m_context,
                         [this](const QModelIndex& from, int first, int last, const QModelIndex& to, int row) {
                             const int count = last - first + 1;
                             const int at = from == to && row > first ? row - count : row;
                             if (!from.isValid()) {
                                 const Structure moved = m_mirror.mid(first, count);
                                 m_mirror.remove(first, count);
                                 for (int i = 0; i < count; ++i)
                                     m_mirror.insert(at + i, moved.at(i));
                                 return;
                             }
                             QList<const void*>* source = filesTold(from);
                             QList<const void*>* target = filesTold(to);
                             if (!source || !target)
                                 return;
                             const QList<const void*> moved = source->mid(first, count);
                             source->remove(first, count);
                             for (int i = 0; i < count; ++i)
                                 target->insert(at + i, moved.at(i));
                         });
    }

    static void record(QtMsgType, const QMessageLogContext& context, const QString& message)
    {
        if (QByteArray(context.category) == "qt.modeltest" || message.startsWith(QLatin1String("FAIL!")))
            complaints().append(message);
    }

    LYRAudioBookOutlineModel* m_model;
    Structure m_mirror;
    // Ends the following with this object.
    QObject m_context;
    QtMessageHandler m_previous = nullptr;
    std::unique_ptr<QAbstractItemModelTester> m_tester;
};
