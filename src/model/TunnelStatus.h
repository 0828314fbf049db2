#pragma once

#include <QtGlobal>

namespace burrow {

// What the engine and the user interface exchange as a tunnel's status.
enum TunnelStatus : qint64 {
    TunnelStatusNotConnected = 0,
    TunnelStatusWaiting = 1,
    TunnelStatusConnecting = 2,
    TunnelStatusConnected = 3,
    TunnelStatusErrorStop = 4,
    TunnelStatusErrorRetry = 5,
    TunnelStatusReload = 6,
};

} // namespace burrow
