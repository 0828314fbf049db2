#pragma once

#include "model/KHTunnel.h"

#include <QList>

#include <optional>

namespace burrow {

// The tunnels accepted for starting and not launched yet, oldest first; tunnels are the same when
// their tunnel_id is.
class TunnelQueue final
{
public:
    QList<KHTunnel> objectsEqualTo(const KHTunnel& tunnel) const;
    // Refused when the tunnel is active or already waiting.
    bool enqueueTunnel(const KHTunnel& tunnel);
    // Appends every tunnel that is not active and was not waiting before the call.
    bool enqueueTunnels(const QList<KHTunnel>& tunnels);
    // Removes every entry of the tunnel; true when there was one.
    bool removeTunnel(const KHTunnel& tunnel);

    std::optional<KHTunnel> dequeue();
    void clear() { m_tunnels.clear(); }
    bool isEmpty() const { return m_tunnels.isEmpty(); }
    const QList<KHTunnel>& tunnels() const { return m_tunnels; }

private:
    bool contains(const QString& tunnelId) const;

    QList<KHTunnel> m_tunnels;
};

} // namespace burrow
