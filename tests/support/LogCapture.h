/*
 * Registers a sink with the system log for its own lifetime and stores each message with its
 * channel. One mutex guards both lists, so messages may arrive on another thread while a test
 * reads; readers get copies.
 */
#pragma once
// Collects what the program writes to the system log while it is alive.
#include "platform/system/SystemLog.h"

#include <QMutex>
#include <QStringList>

class LogCapture {
public:
    LogCapture()
    {
        // The sink holds `this`, so the object must not be copied and the destructor has to clear
        // the sink.
        platform::SystemLog::setSink([this](platform::SystemLog::Channel channel, const QString& message) {
            QMutexLocker lock(&m_mutex);
            // Both lists grow under one lock, so equal indexes belong together.
            m_messages.append(message);
            m_channels.append(channel);
        });
    }
    ~LogCapture() { platform::SystemLog::setSink({}); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QStringList messages() const { QMutexLocker lock(&m_mutex); return m_messages; }
    QList<platform::SystemLog::Channel> channels() const { QMutexLocker lock(&m_mutex); return m_channels; }
    bool contains(const QString& fragment) const
    {
        QMutexLocker lock(&m_mutex);
        for (const QString& m : m_messages)
            if (m.contains(fragment))
                return true;
        return false;
    }
    void clear() { QMutexLocker lock(&m_mutex); m_messages.clear(); m_channels.clear(); }

private:
    mutable QMutex m_mutex;
    QStringList m_messages;
    QList<platform::SystemLog::Channel> m_channels;
};
