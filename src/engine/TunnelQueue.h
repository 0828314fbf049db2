#pragma once

#include "model/Tunnel.h"

#include <QList>

#include <optional>

namespace burrow {

// The tunnels accepted for starting and not launched yet, oldest first; tunnels are the same when
// their tunnel_id is.
class TunnelQueue final
{
public:
    QList<Tunnel> objectsEqualTo(const Tunnel& tunnel) const;
    // Refused when the tunnel is active or already waiting.
    bool enqueueTunnel(const Tunnel& tunnel);
    // Appends every tunnel that is not active and was not waiting before the call.
    bool enqueueTunnels(const QList<Tunnel>& tunnels);
    // Removes every entry of the tunnel; true when there was one.
    bool removeTunnel(const Tunnel& tunnel);

    std::optional<Tunnel> dequeue();
    void clear() { m_tunnels.clear(); }
    bool isEmpty() const { return m_tunnels.isEmpty(); }
    const QList<Tunnel>& tunnels() const { return m_tunnels; }

private:
    bool contains(const QString& tunnelId) const;

    QList<Tunnel> m_tunnels;
};

} // namespace burrow
