#pragma once
// The running system's version as the program sees it. The program's behaviour switches on macOS
// versions; here that version is emulated (14.0 unless a test sets another), never derived from the kernel.
#include <QString>
#include <QtGlobal>

namespace platform {

struct OSVersion {
    qint64 major = 0;
    qint64 minor = 0;
    qint64 patch = 0;
};

class SystemVersion {
public:
    static OSVersion current();
    // The build identifier that goes with the emulated version.
    static QString buildString();
    // Tests switch the emulated version; the previous value is answered so that it can be restored.
    static OSVersion setEmulated(OSVersion v);
    // True when the emulated system is at least major.minor.patch (the platform's availability check).
    static bool isAtLeast(qint64 major, qint64 minor, qint64 patch = 0);
};

// Restores the emulated version when it goes out of scope.
class ScopedSystemVersion {
public:
    explicit ScopedSystemVersion(OSVersion v) : m_previous(SystemVersion::setEmulated(v)) {}
    ~ScopedSystemVersion() { SystemVersion::setEmulated(m_previous); }
    ScopedSystemVersion(const ScopedSystemVersion&) = delete;
    ScopedSystemVersion& operator=(const ScopedSystemVersion&) = delete;
private:
    OSVersion m_previous;
};

} // namespace platform
