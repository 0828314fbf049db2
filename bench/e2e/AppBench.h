#pragma once

// The burrow program itself, run as an ordinary user offscreen: start-up, resident memory, and
// what it costs while its tunnels are connected and quiet.

#include <QtGlobal>

namespace burrow::test {
class SshServer;
}

namespace burrow::bench {

// The user that runs burrow (scripts/prepare-test-host.sh); these need root to become it.
inline constexpr char burrowUser[] = "burrowuser";

void benchStartUp(const test::SshServer& server, quint16 echoPort, int runs);
// A command-line round trip: `burrow list --json` against a running burrow with 1,000 tunnels.
void benchClientList(const test::SshServer& server, quint16 echoPort, int runs);
// `burrow up NAME` until the forwarding carries, against plain ssh with the same command line.
void benchUp(const test::SshServer& server, quint16 echoPort, int runs);
// A headless burrow imports count tunnels from an exchange file while `burrow list` is asked.
void benchBigImport(const test::SshServer& server, quint16 echoPort, int count);
// windowed: the main window shows the first tunnel, whose forwardings' figures are read every
// second; else a headless Burrow, which shows nothing.
void benchConnectedAndIdle(const test::SshServer& server, quint16 echoPort, int count, int idleSeconds, bool windowed);

} // namespace burrow::bench
