#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Facts about this machine that the program uses to name things.
class MachineIdentity {
public:
    // Hardware address of the first Ethernet interface of the system (sorted by name, loopback and
    // virtual interfaces left out); empty when there is none.
    static QByteArray primaryEthernetAddress();
    static QString hostName();
    // Tests replace the interface folder (normally /sys/class/net).
    static void setNetworkInterfaceFolder(const QString& path);
};

// Memory the process occupies, in bytes (resident set); 0 when it cannot be read.
qint64 processPhysicalFootprint();

} // namespace platform
