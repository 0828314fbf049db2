#pragma once

#include <QList>

#include <optional>

namespace burrow {

class Tunnel;
class KnownHosts;
class SettingsStore;

// Which tunnels start together. A tunnel whose ssh may stop to ask the person something starts
// alone, after the previous such tunnel connected or ended, so that two questions never meet; the
// others start together, a bounded number of handshakes at a time.
namespace LaunchPolicy {

// What Burrow knows of a tunnel before its ssh starts, beyond its settings.
struct Facts
{
    // Whether the keyring holds the server login's password; nothing while that is being looked up.
    std::optional<bool> passwordStored;
    // The imported key the tunnel uses: encrypted, and whether its passphrase is in the keyring
    // (as the key list records them).
    bool keyEncrypted = false;
    bool keyPassphraseStored = false;
    // The server's key is in known_hosts, or Burrow saw it on an earlier connection.
    bool serverKeyKnown = false;
    // The person's ssh config adds a jump host or proxy command on the way, which may ask.
    bool configProxy = false;
};

// Whether the tunnel's ssh may ask: a password not stored (or not known to be), an encrypted key
// whose passphrase is not stored, a server key Burrow has never seen while ssh asks about unknown
// keys, a proxy relay that asks for its password, jump hosts of its own or of the person's ssh config
// (their logins and keys are asked on the way). A question asked after all (a key changed on the server) still waits
// its turn in the question queue.
bool mayAsk(const Tunnel& tunnel, const Facts& facts);

// The facts the key list and known_hosts give; the password is the caller's to look up.
Facts localFacts(const Tunnel& tunnel, const SettingsStore& store, const KnownHosts& knownHosts);

// How many handshakes of tunnels that cannot ask run at once. Measured on the 2-core machine
// (bench/burrow_bench, "cold start"): beyond this the ssh processes only queue for the CPU.
constexpr int parallelHandshakes = 32;

// The waiting tunnels (by their place in the queue, oldest first) to start now: those that cannot
// ask, up to the free handshakes, and the first that may ask when none that may is in its
// handshake. A tunnel that may ask does not hold up the ones behind it that cannot.
QList<int> choose(const QList<bool>& waitingMayAsk, bool askingInHandshake, int handshakes);

} // namespace LaunchPolicy

} // namespace burrow
