#pragma once

// Burrow against autossh when the client's address changes under a carrying tunnel.

namespace burrow::bench {

// Needs root (a network namespace, sshd in it) and autossh; says why it skips otherwise.
void benchAddressChange(int runs);

} // namespace burrow::bench
