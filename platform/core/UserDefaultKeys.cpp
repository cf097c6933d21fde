#include "platform/core/UserDefaultKeys.h"

#include "platform/core/Bundle.h"

namespace platform::UserDefaultKeys {

QString makerWebAddress()
{
    return Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKMakerWebAddress")).toString();
}

QString encodedWithFormat()
{
    return QStringLiteral("%@ %@ (") + makerWebAddress() + QStringLiteral("), macOS %@");
}

} // namespace platform::UserDefaultKeys
