#include "shell/TAVOApplication.h"

#include "foundation/QKAppleEventManagerAdditions.h"
#include "foundation/QKLog.h"
#include "platform/core/Bundle.h"

#include <QDateTime>
#include <cstdlib>

TAVOApplication::TAVOApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationName(platform::Bundle::main().name());
    setApplicationVersion(platform::Bundle::main().shortVersion());
    // Every event the application receives, a quit request above all, passes the kit's event manager.
    QKAppleEventManagerAdditions::sharedAppleEventManager();
}

QString TAVOApplication::diagnosticsStringForSupport()
{
    const platform::Bundle& bundle = platform::Bundle::main();
    return platform::stringWithFormat(QStringLiteral("Version:  %@ (%@)"), bundle.shortVersion(), bundle.bundleVersion());
}

void TAVOApplication::load()
{
    QKLog(QStringLiteral("%@"), diagnosticsStringForSupport());
    // Seconds of the platform's absolute time (from 2001-01-01), fraction dropped.
    srandom(unsigned(QDateTime::currentSecsSinceEpoch() - 978307200));
}
