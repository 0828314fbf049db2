#pragma once

// On-demand tunnels against plain ssh: the first request through a cold tunnel, a large transfer
// through a warm one, and what tunnels on standby cost while idle.

#include <QtGlobal>

namespace burrow::test {
class SshServer;
}

namespace burrow::bench {

void benchOnDemand(const test::SshServer& server, quint16 echoPort, int runs, int standbyCount, int idleSeconds);

} // namespace burrow::bench
