/*
 * Hands out one shared runtime state per tunnel id. On the first request it creates the state
 * under the lock, so concurrent callers get the same object.
 */
#include "TunnelStatusRegistry.h"

#include "TunnelRuntime.h"

namespace burrow {

TunnelStatusRegistry& TunnelStatusRegistry::instance()
{
    static TunnelStatusRegistry registry;
    return registry;
}

std::shared_ptr<TunnelRuntime> TunnelStatusRegistry::entry(const QString& tunnelId)
{
    QMutexLocker lock(&m_mutex);
    auto& slot = m_entries[tunnelId];
    if (!slot)
        slot = std::make_shared<TunnelRuntime>();
    return slot;
}

} // namespace burrow
