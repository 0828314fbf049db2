#pragma once

// Burrow's engine in this process against plain ssh: one tunnel, a password tunnel, many tunnels
// together; and burrow-askpass against a shell askpass.

#include <QString>

namespace burrow::test {
class SshServer;
}

namespace burrow::bench {

void benchOneTunnel(const test::SshServer& server, quint16 echoPort, int runs);
void benchPasswordTunnel(const test::SshServer& server, quint16 echoPort, const QString& scratch, int runs);
void benchManyTunnels(const test::SshServer& server, quint16 echoPort, int count, int runs);
// The server goes down for downSeconds with every tunnel carrying, and comes back: the time from
// its return until every forward carries again, for Burrow and for autossh -M 0 per tunnel.
void benchOutage(test::SshServer& server, quint16 echoPort, int count, int downSeconds, int runs);
// burrow-askpass of a connected password tunnel against secret-tool; needs a keyring session
// (run-with-keyring.sh).
void benchAskpass(const test::SshServer& server, quint16 echoPort, const QString& scratch, int runs);

} // namespace burrow::bench
