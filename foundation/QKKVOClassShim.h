#pragma once
// Lets a class, rather than an instance, observe a key of the user defaults: the shim forwards every
// change it receives to the class's static `observeValueForKeyPath(keyPath, object, change, context)`.
#include <QString>
#include <QVariantMap>

namespace platform {
class UserDefaults;
}

// Keys of a change dictionary, with the platform's names.
inline const QString NSKeyValueChangeKindKey = QStringLiteral("kind");
inline const QString NSKeyValueChangeNewKey = QStringLiteral("new");
inline constexpr qint64 NSKeyValueChangeSetting = 1;

class QKKVOClassShim {
public:
    // The class operation that receives the observations.
    using ClassHandler = void (*)(const QString& keyPath, const void* object, const QVariantMap& change, void* context);

    QKKVOClassShim() = default;
    explicit QKKVOClassShim(ClassHandler handler) : m_shimClass(handler) {}
    // The shim of a class that has a static `observeValueForKeyPath` with the handler's arguments.
    template <typename Class>
    static QKKVOClassShim initWithClass() { return QKKVOClassShim(&Class::observeValueForKeyPath); }

    // Sends the observation on to the class, unchanged; nothing when no class is set.
    void observeValueForKeyPath(const QString& keyPath, const void* object, const QVariantMap& change, void* context) const;

    ClassHandler shimClass() const { return m_shimClass; }
    void setShimClass(ClassHandler handler) { m_shimClass = handler; }

    // Registers a copy of the shim as an observer of `keyPath` in `defaults`, reporting new values; the
    // copy lives as long as the observation. The object passed on is `defaults`. Answers the
    // observation's token for UserDefaults::removeObservation.
    quint64 addObserverOfUserDefaults(platform::UserDefaults& defaults, const QString& keyPath, void* context = nullptr) const;

private:
    ClassHandler m_shimClass = nullptr;
};
