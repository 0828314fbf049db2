/*
 * Reads and writes the tunnel list through SettingsStore and converts older settings. loadTunnels
 * repairs bad identities before anything uses them. upgrade rewrites every tunnel's legacy fields
 * in memory, then saves the list, the cleaned root and the new version together.
 */
#include "TunnelStore.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "VersionComparator.h"
#include "model/Identifiers.h"

#include <QJsonArray>

namespace burrow::TunnelStore {

QList<Tunnel> getAllTunnels(const SettingsStore& store)
{
    return store.tunnelList();
}

QList<Tunnel> loadTunnels(SettingsStore& store)
{
    QList<Tunnel> tunnels = store.tunnelList();
    bool repaired = false;
    for (Tunnel& tunnel : tunnels) {
        // Only an identity that Tunnel::isTunnelId rejects is replaced, and the list is written
        // back only when at least one identity changed.
        if (Tunnel::isTunnelId(tunnel.tunnelId()))
            continue;
        tunnel.set(TunnelField::tunnel_id, newUUIDString());
        repaired = true;
    }
    if (repaired)
        store.setTunnelList(tunnels);
    return tunnels;
}

bool saveTunnels(SettingsStore& store, const QList<Tunnel>& tunnels)
{
    return store.setTunnelList(tunnels);
}

namespace {

void upgradeTunnel(Tunnel& tunnel, const QHash<QString, QJsonValue>& globalProxy)
{
    // Each legacy proxy key is written into the tunnel as it stands, overwriting any value the
    // tunnel had.
    for (auto it = globalProxy.cbegin(); it != globalProxy.cend(); ++it)
        tunnel.setValueForKey(it.key(), it.value().toVariant());

    // Any one of the four single-forwarding fields is enough to append one forwarding that carries
    // all four values. Those fields are then cleared, so a second pass adds no further forwarding.
    if (tunnel.has(TunnelField::tunnel_type) || tunnel.has(TunnelField::forward_port) ||
        tunnel.has(TunnelField::forward_host) || tunnel.has(TunnelField::forward_hostport)) {
        Forwarding forwarding;
        forwarding.set(ForwardingField::type, tunnel.value(TunnelField::tunnel_type));
        forwarding.set(ForwardingField::port, tunnel.value(TunnelField::forward_port));
        forwarding.set(ForwardingField::host, tunnel.value(TunnelField::forward_host));
        forwarding.set(ForwardingField::hostport, tunnel.value(TunnelField::forward_hostport));
        tunnel.forwardings().append(forwarding);
        tunnel.clear(TunnelField::tunnel_type);
        tunnel.clear(TunnelField::forward_port);
        tunnel.clear(TunnelField::forward_host);
        tunnel.clear(TunnelField::forward_hostport);
    }

    // Copies the old value whether or not it was set, then removes the old key.
    tunnel.set(TunnelField::gateway_ports, tunnel.value(TunnelField::lan_share));
    tunnel.set(TunnelField::compression, tunnel.value(TunnelField::enable_compression));
    tunnel.clear(TunnelField::lan_share);
    tunnel.clear(TunnelField::enable_compression);
}

} // namespace

bool upgrade(SettingsStore& store, QList<Tunnel>& tunnels)
{
    const auto current = store.currentVersion();
    // For example, a current "14.5" reads as 14.5.0, which is below 14.6.0, so the upgrade runs;
    // "14.06" itself is not below and returns false.
    if (current && !VersionComparator::isVersionGreaterThan(QStringLiteral("14.06"), *current))
        return false;

    // Every tunnel takes the old global proxy setting; a key that is absent clears the field.
    QHash<QString, QJsonValue> globalProxy;
    for (const QLatin1StringView key : SettingsKeys::legacyProxyKeys)
        globalProxy.insert(key, store.value(key));

    for (Tunnel& tunnel : tunnels)
        upgradeTunnel(tunnel, globalProxy);

    // The batch lives until return, so the root update and the tunnel list below are grouped into
    // one write.
    SettingsStore::Batch oneWrite(store);
    store.update([](QJsonObject& root) {
        for (const QLatin1StringView key : SettingsKeys::legacyProxyKeys)
            root.remove(key);
        root.insert(SettingsKeys::currentVersion, QStringLiteral(BURROW_VERSION));
    });
    store.setTunnelList(tunnels);
    return true;
}

} // namespace burrow::TunnelStore
