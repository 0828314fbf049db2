/*
 * Keeps the tunnels waiting to be launched in arrival order, matched by tunnel_id alone:
 * enqueueing refuses a tunnel already waiting or active outside standby, and dequeue hands back
 * the oldest, or nothing when empty.
 */
#include "TunnelQueue.h"

namespace burrow {

bool TunnelQueue::contains(const QString& tunnelId) const
{
    return std::any_of(m_tunnels.cbegin(), m_tunnels.cend(), [&](const Tunnel& t) { return t.tunnelId() == tunnelId; });
}

QList<Tunnel> TunnelQueue::objectsEqualTo(const Tunnel& tunnel) const
{
    QList<Tunnel> same;
    for (const Tunnel& t : m_tunnels) {
        if (t.tunnelId() == tunnel.tunnelId())
            same.append(t);
    }
    return same;
}

bool TunnelQueue::enqueueTunnel(const Tunnel& tunnel)
{
    // An on-demand tunnel in standby is on, and its ssh is yet to start.
    if ((tunnel.isActive() && tunnel.lastStatus() != TunnelState::Standby) || contains(tunnel.tunnelId()))
        return false;
    m_tunnels.append(tunnel);
    return true;
}

bool TunnelQueue::enqueueTunnels(const QList<Tunnel>& tunnels)
{
    // Membership is checked against a copy of the queue as it stood before the loop.
    const TunnelQueue before = *this;
    for (const Tunnel& tunnel : tunnels) {
        if ((!tunnel.isActive() || tunnel.lastStatus() == TunnelState::Standby) && !before.contains(tunnel.tunnelId()))
            m_tunnels.append(tunnel);
    }
    return true;
}

bool TunnelQueue::removeTunnel(const Tunnel& tunnel)
{
    // removeIf returns how many entries it dropped, so any count above zero means true.
    return m_tunnels.removeIf([&](const Tunnel& t) { return t.tunnelId() == tunnel.tunnelId(); }) > 0;
}

std::optional<Tunnel> TunnelQueue::dequeue()
{
    if (m_tunnels.isEmpty())
        return std::nullopt;
    return m_tunnels.takeFirst();
}

} // namespace burrow
