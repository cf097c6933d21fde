#pragma once
// The error scopes of one action on the calling thread's controller, opened and closed by one object.
#include "foundation/QKErrorController.h"

// The scopes of one action on the calling thread's controller for as long as the object lives: an
// invisible scope holding the named one, both closed when the object goes (or at close()), however the
// action ends.
class QKErrorScope {
public:
    explicit QKErrorScope(const QString& name);
    ~QKErrorScope() { close(); }
    QKErrorScope(const QKErrorScope&) = delete;
    QKErrorScope& operator=(const QKErrorScope&) = delete;

    // Closes both scopes now; the errors added later go where they went before the scopes were opened.
    void close();

private:
    QKErrorItemPtr m_invisible;
    QKErrorItemPtr m_scope;
    bool m_open = true;
};
