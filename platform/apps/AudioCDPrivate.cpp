/*
 * Holds what the audio CD code shares: opening libcdio handles, building errors, and counting the
 * readers of each drive. Two separate mutexes serve this, one that callers take around libcdio
 * work and one taken inside BusyDrive for its count.
 */
#include "platform/apps/AudioCDPrivate.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <cerrno>
#include <mutex>

namespace platform::audiocd_detail {

void CdIoDeleter::operator()(CdIo_t* p) const { cdio_destroy(p); }

namespace {

void quietLog(cdio_log_level_t, const char*) {}

std::mutex g_libcdioMutex;
// Separate from the libcdio mutex, so asking whether a drive is busy does not wait for a slow open
// or eject.
std::mutex g_busyMutex;
QHash<QString, int> g_busy; // device → number of readers holding it

} // namespace

std::unique_lock<std::mutex> lockLibcdio() { return std::unique_lock(g_libcdioMutex); }

// Does not take the libcdio lock itself; the caller must hold it, as AudioCDDisc::read() does.
// Taking it here as well would deadlock, since std::mutex is not recursive.
CdIoPtr openDrive(const QString& device, Error* error)
{
    static std::once_flag once;
    // The handler is global to libcdio, so it is installed once, ahead of the first open.
    std::call_once(once, [] { cdio_log_set_handler(quietLog); });
    if (device.isEmpty()) {
        setError(error, discError(ENOENT, device, QStringLiteral("No drive was named.")));
        return {};
    }
    const QFileInfo info(device);
    if (!info.exists()) {
        setError(error, discError(ENOENT, device, QStringLiteral("The drive “%1” doesn’t exist.").arg(device)));
        return {};
    }
    const QByteArray name = QFile::encodeName(device);
    // A cue sheet is opened by the image driver; anything else is left to libcdio to recognise.
    const driver_id_t driver = device.endsWith(QLatin1String(".cue"), Qt::CaseInsensitive) ? DRIVER_BINCUE : DRIVER_UNKNOWN;
    CdIoPtr handle(cdio_open(name.constData(), driver));
    if (!handle) {
        setError(error, discError(EIO, device, QStringLiteral("The drive “%1” couldn’t be opened.").arg(device),
                                  QStringLiteral("It is not a CD drive or a disc image that can be read.")));
        return {};
    }
    return handle;
}

bool isImageDriver(CdIo_t* handle)
{
    switch (cdio_get_driver_id(handle)) {
    case DRIVER_BINCUE:
    case DRIVER_NRG:
    case DRIVER_CDRDAO:
        return true;
    default:
        return false;
    }
}

Error discError(int posixCode, const QString& device, const QString& description, const QString& reason)
{
    Error e = Error::make(NSPOSIXErrorDomain, posixCode, description, reason);
    // The path entry is added only when a device is named, so an error about an empty name carries
    // none.
    if (!device.isEmpty())
        e.setUserInfoValue(NSFilePathErrorKey, device);
    return e;
}

BusyDrive::BusyDrive(QString device) : m_device(std::move(device))
{
    std::lock_guard lock(g_busyMutex);
    // operator[] creates a missing entry at 0, so the first reader makes it 1.
    ++g_busy[m_device];
}

BusyDrive::~BusyDrive()
{
    std::lock_guard lock(g_busyMutex);
    // The entry must go when the count reaches 0, because isBusy() tests for presence, not for the
    // number. With two readers the count goes 2, 1, removed, and the drive stays busy until the
    // second is gone.
    if (--g_busy[m_device] <= 0)
        g_busy.remove(m_device);
}

bool BusyDrive::isBusy(const QString& device)
{
    std::lock_guard lock(g_busyMutex);
    return g_busy.contains(device);
}

} // namespace platform::audiocd_detail
