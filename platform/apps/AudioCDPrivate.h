#pragma once
// Internal to the audio CD stand-in: libcdio handles and the record of drives being read. libcdio types
// are only declared here; their headers stay in the .cpp files.
#include "platform/core/Error.h"

#include <QString>
#include <memory>
#include <mutex>

typedef struct _CdIo CdIo_t;

namespace platform::audiocd_detail {

struct CdIoDeleter { void operator()(CdIo_t* p) const; }; // cdio_destroy
using CdIoPtr = std::unique_ptr<CdIo_t, CdIoDeleter>;

// libcdio keeps global state while it opens drives and parses cue sheets: opening, reading a table of
// contents and ejecting happen under this lock. Reading sectors through an open handle does not need it.
std::unique_lock<std::mutex> lockLibcdio();

// Opens a drive or a disc image for reading, with libcdio's own messages silenced; nullptr with the
// error naming the drive when it cannot be opened.
CdIoPtr openDrive(const QString& device, Error* error);

// True when `handle` reads a disc image rather than a drive.
bool isImageDriver(CdIo_t* handle);

// Errors about a disc, in the POSIX domain so that callers can recognise an unreadable disc by its code
// (EIO) as they recognise other read failures.
Error discError(int posixCode, const QString& device, const QString& description, const QString& reason = {});

// Drives being read. While a reader holds a drive, discovery leaves it alone and ejection refuses it.
class BusyDrive {
public:
    explicit BusyDrive(QString device);
    ~BusyDrive();
    BusyDrive(const BusyDrive&) = delete;
    BusyDrive& operator=(const BusyDrive&) = delete;
    static bool isBusy(const QString& device);
private:
    QString m_device;
};

} // namespace platform::audiocd_detail
