#pragma once

#include <QFlags>
#include <QString>

#include "model/Forwarding.h"

namespace burrow {

// What the engine tells its one delegate about each tunnel, named by tunnel_id. Every callback is
// optional: a delegate says which ones it handles in implementedCallbacks(), read once when it is
// set, and the engine sends nothing else. All callbacks arrive on the main thread.
class TunnelTaskDelegate
{
public:
    enum Callback : unsigned {
        Waiting = 1u << 0,
        Connecting = 1u << 1,
        Connected = 1u << 2,
        Disconnected = 1u << 3,
        TurnedOff = 1u << 4,
        ErrorStop = 1u << 5,
        ErrorRetry = 1u << 6,
        HostKeyFailed = 1u << 7,
        FoundFingerprint = 1u << 8,
        ForwardingRefused = 1u << 9,
        ForwardProblem = 1u << 10,
    };
    Q_DECLARE_FLAGS(Callbacks, Callback)

    virtual Callbacks implementedCallbacks() const = 0;

    virtual void tunnelTaskWaiting(const QString& /*tunnelId*/) {}
    virtual void tunnelTaskConnecting(const QString& /*tunnelId*/) {}
    virtual void tunnelTaskConnected(const QString& /*tunnelId*/) {}
    virtual void tunnelTaskDisconnected(const QString& /*tunnelId*/) {}
    virtual void tunnelTaskTurnedOff(const QString& /*tunnelId*/) {}
    virtual void tunnelTaskErrorStop(const QString& /*message*/, const QString& /*tunnelId*/) {}
    virtual void tunnelTaskErrorRetry(const QString& /*message*/, const QString& /*tunnelId*/) {}
    virtual void tunnelTaskHostKeyFailed(const QString& /*tunnelId*/) {}
    virtual void tunnelTaskFoundFingerprint(const QString& /*tunnelId*/, const QString& /*fingerprint*/) {}
    // A connected tunnel's server refuses to open its forwarded connections, for ssh's reason; an
    // empty reason: a connection went through since.
    virtual void tunnelTaskForwardingRefused(const QString& /*tunnelId*/, const QString& /*reason*/) {}
    // One forwarding's destination did not answer a connection, for ssh's reason; an empty reason:
    // a connection through it went through since.
    virtual void tunnelTaskForwardProblem(const QString& /*tunnelId*/, const ForwardEnd& /*end*/,
                                          const QString& /*reason*/)
    {}

protected:
    ~TunnelTaskDelegate() = default;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(TunnelTaskDelegate::Callbacks)

} // namespace burrow
