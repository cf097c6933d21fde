#pragma once
// Opening addresses with the user's programs: a "mailto:" address in the mail program, a web address in
// the browser. Tests put a recorder in place of the desktop, so that nothing is opened.
#include <QUrl>
#include <functional>

namespace platform {

class Workspace {
public:
    // True when the desktop accepted the address; it does not say that a program opened it.
    static bool openURL(const QUrl& url);

    // An empty function gives the desktop back.
    using Opener = std::function<bool(const QUrl&)>;
    static void setOpenerForTesting(Opener opener);
};

} // namespace platform
