/*
 * Turns changes of a user-defaults key into calls of a plain function: the registered lambda
 * builds the change dictionary and observeValueForKeyPath passes it to the handler, if one is set.
 */
#include "foundation/QKKVOClassShim.h"

#include "platform/core/UserDefaults.h"

void QKKVOClassShim::observeValueForKeyPath(const QString& keyPath, const void* object, const QVariantMap& change,
                                            void* context) const
{
    if (m_shimClass)
        m_shimClass(keyPath, object, change, context);
}

quint64 QKKVOClassShim::addObserverOfUserDefaults(platform::UserDefaults& defaults, const QString& keyPath,
                                                  void* context) const
{
    // Captured by value, so a later setShimClass does not reach this observation. `context` is
    // kept as a bare pointer and must outlive it.
    const QKKVOClassShim shim = *this;
    const platform::UserDefaults* object = &defaults;
    return defaults.observe(keyPath, [shim, object, context](const QString& key, const QVariant& newValue) {
        QVariantMap change{{NSKeyValueChangeKindKey, NSKeyValueChangeSetting}};
        // A removed key reports no new value, as the platform reports a null one.
        if (newValue.isValid())
            change.insert(NSKeyValueChangeNewKey, newValue);
        shim.observeValueForKeyPath(key, object, change, context);
    });
}
