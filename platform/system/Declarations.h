#pragma once
// A thread-safe list of values that tests declare for a while (volumes, processes), each removed by the
// identifier it was added under.
#include <QList>
#include <QMutex>
#include <QtGlobal>

namespace platform {

template <typename T>
class Declarations {
public:
    quint64 add(const T& value)
    {
        QMutexLocker lock(&m_mutex);
        const quint64 id = m_nextId++;
        m_entries.append({id, value});
        return id;
    }
    void remove(quint64 id)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.removeIf([id](const Entry& e) { return e.id == id; });
    }
    // In the order of declaration.
    QList<T> all() const
    {
        QMutexLocker lock(&m_mutex);
        QList<T> values;
        for (const Entry& e : m_entries)
            values.append(e.value);
        return values;
    }

private:
    struct Entry {
        quint64 id;
        T value;
    };
    mutable QMutex m_mutex;
    QList<Entry> m_entries;
    quint64 m_nextId = 1;
};

} // namespace platform
