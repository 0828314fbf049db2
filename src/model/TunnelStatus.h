#pragma once

#include <QtGlobal>

namespace burrow {

// Where a tunnel is in its life, as the engine reports it and every view shows it. The numbers are
// published (`burrow list --json`) and must keep their meaning.
enum class TunnelState : qint64 {
    NotConnected = 0,
    Waiting = 1,
    Connecting = 2,
    Connected = 3,
    ErrorStop = 4,
    ErrorRetry = 5,
    Reload = 6,
    Standby = 7, // on demand: Burrow listens on the forwards, no ssh runs until a connection comes
};

} // namespace burrow
