#pragma once
#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// Facts about this machine that the program uses to name things, and to tell whether something a
// process left was left on this machine since it last started.
class MachineIdentity {
public:
    // Hardware address of the first Ethernet interface of the system (sorted by name, loopback and
    // virtual interfaces left out); empty when there is none.
    static QByteArray primaryEthernetAddress();
    static QString hostName();
    // The machine's identifier (/etc/machine-id): a copied disk image carries it to a second machine.
    static QString machineId();
    // This start of the machine (a new one at every boot), and when it began in seconds since the
    // epoch by this machine's clock; empty or 0 when it cannot be read.
    static QString bootId();
    static qint64 bootTime();
    // Seconds since the machine started, whatever its clock says or was set to meanwhile.
    static qint64 secondsSinceBoot();
    // The space of process numbers this process lives in (a container has one of its own); empty when
    // it cannot be read.
    static QString processNamespace();
    // Tests replace the interface folder (normally /sys/class/net).
    static void setNetworkInterfaceFolder(const QString& path);
};

// Memory the process occupies, in bytes (resident set); 0 when it cannot be read.
qint64 processPhysicalFootprint();

} // namespace platform
