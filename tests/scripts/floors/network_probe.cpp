// Compiled against the engine by floors_hold.sh: the engine reaches the network only through the platform
// library, whose Qt Network stays private to it.
#include "platform/core/Download.h"

#include <QNetworkAccessManager>

int main()
{
    QNetworkAccessManager manager;
    return manager.networkAccessible() ? 0 : 1;
}
