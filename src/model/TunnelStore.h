#pragma once

#include "Tunnel.h"

#include <QList>

namespace burrow {

class SettingsStore;

// The user's ordered tunnel list in settings.json, and the one-time upgrade of older data.
namespace TunnelStore {

// The stored tunnels as new records, in order; they show the live state of their tunnels.
QList<Tunnel> getAllTunnels(const SettingsStore& store);
// getAllTunnels, after giving a new identity to every stored tunnel whose tunnel_id is not one
// (an identity names the tunnel's log file: a hand-edited "../notes" must not), saved at once.
QList<Tunnel> loadTunnels(SettingsStore& store);
bool saveTunnels(SettingsStore& store, const QList<Tunnel>& tunnels);

// Moves settings of versions before 14.06 into the tunnels: the single forwarding fields into
// the forwardings list, lan_share and enable_compression into their new names, and the global
// proxy keys into every tunnel. Runs only while current_version is absent or older than 14.06;
// returns whether it ran. The converted list, the removal of the proxy keys and this version are
// saved in one write: a kill at any moment leaves the old data or all of the new.
bool upgrade(SettingsStore& store, QList<Tunnel>& tunnels);

} // namespace TunnelStore

} // namespace burrow
