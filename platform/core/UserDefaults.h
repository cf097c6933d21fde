#pragma once
// User defaults: a volatile registration domain under one persistent property list, written atomically.
// Reads of a key answer the stored value, else the registered one; a typed read of a value of the wrong
// type answers the registered value of that type, else zero, NO or nothing.
#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>

namespace platform {

class UserDefaults {
public:
    // The application's defaults, stored in the XDG config folder.
    static UserDefaults& standard();
    // Forgets the standard instance so that the next call reads the file anew (a new launch, in tests).
    static void resetStandard();
    static QString standardFilePath();

    explicit UserDefaults(QString filePath);
    ~UserDefaults();

    void registerDefaults(const QVariantMap& values);
    QVariantMap registeredDefaults() const;

    QVariant objectForKey(const QString& key) const;
    bool hasStoredValue(const QString& key) const;
    QString stringForKey(const QString& key) const;       // empty when absent
    qint64 integerForKey(const QString& key) const;
    bool boolForKey(const QString& key) const;
    double doubleForKey(const QString& key) const;
    QVariantList arrayForKey(const QString& key) const;
    QStringList stringArrayForKey(const QString& key) const;
    QVariantMap dictionaryForKey(const QString& key) const;
    QByteArray dataForKey(const QString& key) const;

    // An invalid value removes the key. Values that a property list cannot hold are refused.
    void setObject(const QString& key, const QVariant& value);
    void setInteger(const QString& key, qint64 value) { setObject(key, value); }
    void setBool(const QString& key, bool value) { setObject(key, value); }
    void setDouble(const QString& key, double value) { setObject(key, value); }
    void removeObject(const QString& key) { setObject(key, QVariant()); }

    // Writes pending changes; false when the file could not be written.
    bool synchronize();
    QVariantMap persistentDomain() const;

    // Observation of one key (an empty key: of every key): the handler runs on the thread that changed
    // it, after the change.
    using Observer = std::function<void(const QString& key, const QVariant& newValue)>;
    quint64 observe(const QString& key, Observer handler);
    void removeObservation(quint64 token);

private:
    void load();
    bool writeLocked();

    QString m_path;
    mutable QMutex m_mutex;
    QVariantMap m_registered;
    QVariantMap m_stored;
    bool m_dirty = false;
    struct Observation {
        QString key;
        std::shared_ptr<Observer> handler;
    };
    QHash<quint64, Observation> m_observers;
    quint64 m_nextToken = 1;
};

} // namespace platform
