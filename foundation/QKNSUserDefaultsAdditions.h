#pragma once
// Additions to the user defaults.
#include "platform/core/UserDefaults.h"

#include <QVariantMap>

namespace QKNSUserDefaultsAdditions {

// Sets every key of the dictionary in the defaults.
void syncEntriesFromDictionary(platform::UserDefaults& defaults, const QVariantMap& dictionary);

} // namespace QKNSUserDefaultsAdditions
