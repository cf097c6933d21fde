#pragma once
// Internal to platform/media: what is worked out of a file once, kept while the file is unchanged (the
// same file, its stamp as it was), for the most recent files only: up to so many, and up to so much of
// what they hold (each result's packet places), so that what is kept does not grow with the book. One
// thread works a file out while others asking for it wait. Thread-safe.
#include "platform/core/FileStamp.h"

#include <QFileInfo>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>

namespace platform::media_detail {

template <typename T>
class FileResultCache {
public:
    FileResultCache(qsizetype files, qsizetype places) : m_files(files), m_places(places) {}

    // The result kept under `key` for the file, or the one `make` works out now.
    std::shared_ptr<const T> get(const QString& key, const QFileInfo& file, const std::function<std::shared_ptr<const T>()>& make)
    {
        // Taken before the file is read: a change made while it is read shows as a change later.
        const FileStamp stamp = FileStamp::of(file.absoluteFilePath());
        std::shared_ptr<std::mutex> working;
        {
            std::lock_guard lock(m_mutex);
            Entry& entry = m_entries[key];
            if (current(entry, stamp))
                return entry.result;
            working = entry.working;
        }
        std::lock_guard once(*working);
        {
            std::lock_guard lock(m_mutex);
            if (const Entry& entry = m_entries[key]; current(entry, stamp))
                return entry.result;
        }
        std::shared_ptr<const T> result = make();
        std::lock_guard lock(m_mutex);
        Entry& entry = m_entries[key];
        entry.stamp = stamp;
        entry.result = result;
        m_order.removeAll(key);
        m_order.append(key);
        while (m_order.size() > 1 && (m_order.size() > m_files || placesKept() > m_places))
            m_entries.remove(m_order.takeFirst());
        return result;
    }

private:
    struct Entry {
        FileStamp stamp;
        std::shared_ptr<const T> result;
        std::shared_ptr<std::mutex> working = std::make_shared<std::mutex>();
    };

    static bool current(const Entry& entry, const FileStamp& stamp)
    {
        return entry.result && stamp.valid && entry.stamp == stamp;
    }
    qsizetype placesKept() const
    {
        qsizetype n = 0;
        for (const Entry& e : m_entries)
            n += e.result ? e.result->places.size() : 0;
        return n;
    }

    const qsizetype m_files;
    const qsizetype m_places;
    std::mutex m_mutex;
    QHash<QString, Entry> m_entries;
    QStringList m_order;
};

} // namespace platform::media_detail
