#pragma once
// Sets one value of the bundle's information dictionary for a test's scope, as a packager would, and
// puts the old value back afterwards.
#include "platform/core/Bundle.h"

class ScopedBundleValue {
public:
    ScopedBundleValue(const QString& key, const QVariant& value)
        : m_key(key), m_old(platform::Bundle::main().objectForInfoDictionaryKey(key))
    {
        platform::Bundle::main().setInfoDictionaryValueForTesting(key, value);
    }
    ~ScopedBundleValue() { platform::Bundle::main().setInfoDictionaryValueForTesting(m_key, m_old); }
    ScopedBundleValue(const ScopedBundleValue&) = delete;
    ScopedBundleValue& operator=(const ScopedBundleValue&) = delete;

private:
    QString m_key;
    QVariant m_old;
};

// The report address and the maker's name, as a packager sets them.
struct ScopedReportSettings {
    ScopedReportSettings(const QString& mailAddress, const QString& makerName)
        : address(QStringLiteral("QKSupportMailAddress"), mailAddress), maker(QStringLiteral("QKMakerName"), makerName)
    {
    }
    ScopedBundleValue address;
    ScopedBundleValue maker;
};
