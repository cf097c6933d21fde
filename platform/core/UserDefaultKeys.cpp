#include "platform/core/UserDefaultKeys.h"

#include "platform/core/Bundle.h"

namespace platform::UserDefaultKeys {

QString makerWebAddress()
{
    return Bundle::main().objectForInfoDictionaryKey(QStringLiteral("QKMakerWebAddress")).toString();
}

QString encodedWithFormat()
{
    // Without a web address the credit has no parentheses to fill.
    const QString web = makerWebAddress();
    return web.isEmpty() ? QStringLiteral("%@ %@, macOS %@") : QStringLiteral("%@ %@ (") + web + QStringLiteral("), macOS %@");
}

} // namespace platform::UserDefaultKeys
