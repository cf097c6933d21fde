#pragma once
// Opening addresses with the user's programs: a "mailto:" address in the mail program, a web address in
// the browser. Callers reach it through DesktopServices, so that tests can hand in a recorder.
#include <QUrl>

namespace platform {

class Workspace {
public:
    virtual ~Workspace() = default;
    // True when the desktop accepted the address; it does not say that a program opened it. False for a
    // file or folder for whose type the desktop names no application.
    virtual bool openURL(const QUrl& url) = 0;

    // The desktop's own (QDesktopServices); opens nothing without a QGuiApplication.
    static Workspace& desktop();
};

} // namespace platform
