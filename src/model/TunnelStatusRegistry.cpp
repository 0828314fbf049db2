#include "TunnelStatusRegistry.h"

#include "TunnelStatusMessage.h"

namespace burrow {

TunnelStatusRegistry& TunnelStatusRegistry::instance()
{
    static TunnelStatusRegistry registry;
    return registry;
}

std::shared_ptr<TunnelStatusMessage> TunnelStatusRegistry::entry(const QString& tunnelId)
{
    QMutexLocker lock(&m_mutex);
    auto& slot = m_entries[tunnelId];
    if (!slot)
        slot = std::make_shared<TunnelStatusMessage>();
    return slot;
}

} // namespace burrow
