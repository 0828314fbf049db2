#include "TunnelStore.h"

#include "SettingsKeys.h"
#include "SettingsStore.h"
#include "VersionComparator.h"
#include "model/Identifiers.h"

#include <QJsonArray>

namespace burrow::TunnelStore {

QList<Tunnel> getAllTunnels(const SettingsStore& store)
{
    QList<Tunnel> tunnels;
    for (const QJsonValue& value : store.tunnels()) {
        if (value.isObject())
            tunnels.append(Tunnel::fromStored(value.toObject()));
    }
    return tunnels;
}

namespace {

QJsonArray storedForm(const QList<Tunnel>& tunnels)
{
    QJsonArray stored;
    for (const Tunnel& tunnel : tunnels)
        stored.append(tunnel.toStored());
    return stored;
}

} // namespace

QList<Tunnel> loadTunnels(SettingsStore& store)
{
    QJsonArray stored = store.tunnels();
    bool repaired = false;
    for (qsizetype i = 0; i < stored.size(); ++i) {
        QJsonObject object = stored.at(i).toObject();
        if (Tunnel::isTunnelId(object.value(QLatin1StringView("tunnel_id")).toString()))
            continue;
        object.insert(QLatin1StringView("tunnel_id"), newUUIDString());
        stored.replace(i, object);
        repaired = true;
    }
    if (repaired)
        store.setTunnels(stored);
    return getAllTunnels(store);
}

bool saveTunnels(SettingsStore& store, const QList<Tunnel>& tunnels)
{
    return store.setTunnels(storedForm(tunnels));
}

namespace {

void upgradeTunnel(Tunnel& tunnel, const QHash<QString, QJsonValue>& globalProxy)
{
    for (auto it = globalProxy.cbegin(); it != globalProxy.cend(); ++it)
        tunnel.setValueForKey(it.key(), it.value().toVariant());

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

    tunnel.set(TunnelField::gateway_ports, tunnel.value(TunnelField::lan_share));
    tunnel.set(TunnelField::compression, tunnel.value(TunnelField::enable_compression));
    tunnel.clear(TunnelField::lan_share);
    tunnel.clear(TunnelField::enable_compression);
}

} // namespace

bool upgrade(SettingsStore& store, QList<Tunnel>& tunnels)
{
    const auto current = store.currentVersion();
    if (current && !VersionComparator::isVersionGreaterThan(QStringLiteral("14.06"), *current))
        return false;

    // Every tunnel takes the old global proxy setting; a key that is absent clears the field.
    QHash<QString, QJsonValue> globalProxy;
    for (const QLatin1StringView key : SettingsKeys::legacyProxyKeys)
        globalProxy.insert(key, store.value(key));

    for (Tunnel& tunnel : tunnels)
        upgradeTunnel(tunnel, globalProxy);

    const QJsonArray converted = storedForm(tunnels);
    store.update([&converted](QJsonObject& root) {
        for (const QLatin1StringView key : SettingsKeys::legacyProxyKeys)
            root.remove(key);
        root.insert(SettingsKeys::currentVersion, QStringLiteral(BURROW_VERSION));
        root.insert(SettingsKeys::tunnels, converted);
    });
    return true;
}

} // namespace burrow::TunnelStore
