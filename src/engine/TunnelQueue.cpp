#include "TunnelQueue.h"

namespace burrow {

bool TunnelQueue::contains(const QString& tunnelId) const
{
    return std::any_of(m_tunnels.cbegin(), m_tunnels.cend(),
                       [&](const KHTunnel& t) { return t.tunnelId() == tunnelId; });
}

QList<KHTunnel> TunnelQueue::objectsEqualTo(const KHTunnel& tunnel) const
{
    QList<KHTunnel> same;
    for (const KHTunnel& t : m_tunnels) {
        if (t.tunnelId() == tunnel.tunnelId())
            same.append(t);
    }
    return same;
}

bool TunnelQueue::enqueueTunnel(const KHTunnel& tunnel)
{
    if (tunnel.isActive() || contains(tunnel.tunnelId()))
        return false;
    m_tunnels.append(tunnel);
    return true;
}

bool TunnelQueue::enqueueTunnels(const QList<KHTunnel>& tunnels)
{
    const TunnelQueue before = *this;
    for (const KHTunnel& tunnel : tunnels) {
        if (!tunnel.isActive() && !before.contains(tunnel.tunnelId()))
            m_tunnels.append(tunnel);
    }
    return true;
}

bool TunnelQueue::removeTunnel(const KHTunnel& tunnel)
{
    return m_tunnels.removeIf([&](const KHTunnel& t) { return t.tunnelId() == tunnel.tunnelId(); }) > 0;
}

std::optional<KHTunnel> TunnelQueue::dequeue()
{
    if (m_tunnels.isEmpty())
        return std::nullopt;
    return m_tunnels.takeFirst();
}

} // namespace burrow
