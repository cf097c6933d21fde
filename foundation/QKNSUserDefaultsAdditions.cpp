/*
 * Writes a map into the user defaults, one call per entry in key order; an empty map makes no
 * call.
 */
#include "foundation/QKNSUserDefaultsAdditions.h"

namespace QKNSUserDefaultsAdditions {

void syncEntriesFromDictionary(platform::UserDefaults& defaults, const QVariantMap& dictionary)
{
    for (auto it = dictionary.cbegin(); it != dictionary.cend(); ++it)
        defaults.setObject(it.key(), it.value());
}

} // namespace QKNSUserDefaultsAdditions
