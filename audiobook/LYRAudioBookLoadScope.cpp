/*
 * Links the running loads of a thread through m_outer: destroying a scope makes the enclosing one
 * current again, so scopes must end in reverse order of construction.
 */
#include "audiobook/LYRAudioBookLoadScope.h"

namespace {
thread_local LYRAudioBookLoadScope* t_current = nullptr;
} // namespace

LYRAudioBookLoadScope::LYRAudioBookLoadScope() : m_outer(t_current)
{
    t_current = this;
}

LYRAudioBookLoadScope::~LYRAudioBookLoadScope()
{
    t_current = m_outer;
}

LYRAudioBookLoadScope* LYRAudioBookLoadScope::current()
{
    return t_current;
}

const LYRAudioBookLoadScope::Probe* LYRAudioBookLoadScope::probeForPath(const QString& path) const
{
    const auto it = m_probes.constFind(path);
    // Points into the hash, so a later setProbeForPath() may invalidate it.
    return it == m_probes.cend() ? nullptr : &it.value();
}

void LYRAudioBookLoadScope::setProbeForPath(const QString& path, const Probe& probe)
{
    m_probes.insert(path, probe);
}
