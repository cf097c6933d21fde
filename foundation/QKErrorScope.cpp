/*
 * Opens the invisible scope before the named one and closes them in reverse order, at most once
 * per object.
 */
#include "foundation/QKErrorScope.h"

QKErrorScope::QKErrorScope(const QString& name)
    : m_invisible(QKErrorController::beginInvisibleErrorScope()), m_scope(QKErrorController::beginErrorScope(name))
{
}

void QKErrorScope::close()
{
    if (!m_open)
        return;
    m_open = false;
    QKErrorController::endErrorScope(m_scope);
    QKErrorController::endErrorScope(m_invisible);
}
