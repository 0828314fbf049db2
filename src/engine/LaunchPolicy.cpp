/*
 * Decides, from a tunnel's settings and what is known about it, whether its ssh may ask the person
 * something, and which waiting tunnels to start now. localFacts fills the facts it can from the
 * key list and known_hosts, and mayAsk judges one tunnel from them. choose picks queue positions
 * from the mayAsk answers and the count of running handshakes.
 */
#include "LaunchPolicy.h"

#include "KnownHosts.h"
#include "model/ImportedKey.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"

namespace burrow::LaunchPolicy {

bool mayAsk(const Tunnel& tunnel, const Facts& facts)
{
    // The server refused the stored secret last time: the person is asked this time.
    if (tunnel.runtime()->secretRejected())
        return true;
    switch (tunnel.integer(TunnelField::auth_method)) {
    case SshConnection::Password:
        // A password look-up still running (no value) counts as not stored.
        if (!facts.passwordStored.value_or(false))
            return true;
        break;
    case SshConnection::PublicKey:
        if (facts.keyEncrypted && !facts.keyPassphraseStored)
            return true;
        break;
    default:
        break;
    }
    if (tunnel.boolean(TunnelField::strict_hostkey_checking) && !facts.serverKeyKnown)
        return true;
    return tunnel.proxyMayAsk() || tunnel.has(TunnelField::proxy_jump) || facts.configProxy;
}

Facts localFacts(const Tunnel& tunnel, const SettingsStore& store, const KnownHosts& knownHosts)
{
    Facts facts;
    // A fingerprint Burrow saved counts as known even when known_hosts lacks the server; without a
    // port, port 22 is looked up.
    facts.serverKeyKnown =
        tunnel.has(TunnelField::fingerprint) ||
        knownHosts.knows(tunnel.string(TunnelField::ssh_host),
                         tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22);
    if (tunnel.integer(TunnelField::auth_method) != SshConnection::PublicKey)
        return facts;
    // Without the key in the list, both key facts stay false.
    if (const auto key = tunnel.privateKey(store)) {
        facts.keyEncrypted = key->boolean(PrivateKeyField::encrypted);
        facts.keyPassphraseStored = key->boolean(PrivateKeyField::in_keychain);
    }
    return facts;
}

QList<int> choose(const QList<bool>& waitingMayAsk, bool askingInHandshake, int handshakes)
{
    QList<int> chosen;
    // With 30 handshakes running, at most 2 start; with 32 or more, none. For waiting [true,
    // false, true, false] with no asker in its handshake, 0 and 1 are chosen; with one in its
    // handshake, 1 and 3.
    int free = parallelHandshakes - handshakes;
    bool askerFree = !askingInHandshake;
    for (int i = 0; i < waitingMayAsk.size() && free > 0; ++i) {
        if (waitingMayAsk[i] && !askerFree)
            continue;
        if (waitingMayAsk[i])
            askerFree = false;
        chosen << i;
        --free;
    }
    return chosen;
}

} // namespace burrow::LaunchPolicy
