#pragma once

#include "KHTunnel.h"

#include <QList>

namespace burrow {

class SettingsStore;

// The user's ordered tunnel list in settings.json, and the one-time upgrade of older data.
namespace TunnelStore {

// The stored tunnels as new records, in order; they show the live state of their tunnels.
QList<KHTunnel> getAllTunnels(const SettingsStore& store);
bool saveTunnels(SettingsStore& store, const QList<KHTunnel>& tunnels);

// Moves settings of versions before 14.06 into the tunnels: the single forwarding fields into
// the forwardings list, lan_share and enable_compression into their new names, and the global
// proxy keys into every tunnel. Runs only while current_version is absent or older than 14.06,
// then records this version; returns whether it ran. The caller saves the list afterwards.
bool upgrade(SettingsStore& store, QList<KHTunnel>& tunnels);

} // namespace TunnelStore

} // namespace burrow
