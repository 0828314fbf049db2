#include "TunnelStatusUpdater.h"

#include "TunnelEngine.h"
#include "model/Tunnel.h"

#include <QTimer>

namespace burrow {

TunnelStatusUpdater::TunnelStatusUpdater(TunnelEngine& manager, Finder find, QObject* parent)
    : QObject(parent), m_manager(manager), m_find(std::move(find))
{}

TunnelTaskDelegate::Callbacks TunnelStatusUpdater::implementedCallbacks() const
{
    return Waiting | Connecting | Connected | Disconnected | TurnedOff | ErrorStop | ErrorRetry | HostKeyFailed |
           FoundFingerprint | ForwardingRefused | ForwardProblem;
}

void TunnelStatusUpdater::setStatus(const QString& tunnelId, TunnelState status)
{
    if (Tunnel* tunnel = m_find(tunnelId))
        tunnel->setLastStatus(status);
}

void TunnelStatusUpdater::fail(const QString& tunnelId, TunnelState status, const QString& message)
{
    Tunnel* tunnel = m_find(tunnelId);
    if (!tunnel)
        return;
    // The first failure of an attempt is the one the user is shown, but a failure no attempt can
    // cure outranks one worth a retry: a refused key after an "Operation timed out" is a stop.
    const TunnelState now = tunnel->lastStatus();
    const bool failedAlready = now == TunnelState::ErrorRetry || now == TunnelState::ErrorStop;
    const bool stopOverRetry = status == TunnelState::ErrorStop && now == TunnelState::ErrorRetry;
    if (failedAlready && !stopOverRetry)
        return;
    tunnel->setLastStatus(status);
    tunnel->setLastAlert(message);
}

void TunnelStatusUpdater::tunnelTaskWaiting(const QString& tunnelId)
{
    setStatus(tunnelId, TunnelState::Waiting);
}

void TunnelStatusUpdater::tunnelTaskConnecting(const QString& tunnelId)
{
    // A new attempt: what the last one met about the server's key is not this one's.
    if (Tunnel* tunnel = m_find(tunnelId)) {
        tunnel->setHostKeyFailed(false);
        // Nor what its forwardings' destinations answered: this ssh tells afresh.
        tunnel->clearForwardProblems();
        tunnel->setLastStatus(TunnelState::Connecting);
    }
}

void TunnelStatusUpdater::tunnelTaskConnected(const QString& tunnelId)
{
    if (Tunnel* tunnel = m_find(tunnelId)) {
        tunnel->setLastStatus(TunnelState::Connected);
        tunnel->setHostKeyFailed(false);
    }
}

void TunnelStatusUpdater::tunnelTaskTurnedOff(const QString& tunnelId)
{
    if (Tunnel* tunnel = m_find(tunnelId))
        tunnel->clearForwardActivity();
    setStatus(tunnelId, TunnelState::NotConnected);
}

void TunnelStatusUpdater::tunnelTaskErrorStop(const QString& message, const QString& tunnelId)
{
    fail(tunnelId, TunnelState::ErrorStop, message);
}

void TunnelStatusUpdater::tunnelTaskErrorRetry(const QString& message, const QString& tunnelId)
{
    fail(tunnelId, TunnelState::ErrorRetry, message);
}

void TunnelStatusUpdater::tunnelTaskHostKeyFailed(const QString& tunnelId)
{
    if (Tunnel* tunnel = m_find(tunnelId))
        tunnel->setHostKeyFailed(true);
}

void TunnelStatusUpdater::tunnelTaskForwardingRefused(const QString& tunnelId, const QString& reason)
{
    if (Tunnel* tunnel = m_find(tunnelId))
        tunnel->setForwardingRefused(reason);
}

void TunnelStatusUpdater::tunnelTaskForwardProblem(const QString& tunnelId, const ForwardEnd& end,
                                                   const QString& reason)
{
    if (Tunnel* tunnel = m_find(tunnelId))
        tunnel->setForwardProblem(end, reason);
}

void TunnelStatusUpdater::tunnelTaskFoundFingerprint(const QString& tunnelId, const QString& fingerprint)
{
    Tunnel* tunnel = m_find(tunnelId);
    if (!tunnel || tunnel->string(TunnelField::fingerprint) == fingerprint)
        return;
    tunnel->set(TunnelField::fingerprint, fingerprint);
    emit tunnelSettingsChanged(tunnelId);
}

void TunnelStatusUpdater::tunnelTaskDisconnected(const QString& tunnelId)
{
    Tunnel* tunnel = m_find(tunnelId);
    if (!tunnel || !tunnel->needReload())
        return;
    if (tunnel->lastStatus() == TunnelState::Reload) {
        // A reconnect after an edit: at once, with the tunnel's current settings.
        QTimer::singleShot(0, this, [this, tunnelId] {
            if (Tunnel* t = m_find(tunnelId))
                m_manager.startTunnel(*t);
        });
    } else if (tunnel->decreaseRetryRemains()) {
        m_manager.awaitRetry(*tunnel);
        QTimer::singleShot(retryDelayMs, this, [this, tunnelId] {
            if (Tunnel* t = m_find(tunnelId))
                m_manager.delayStartTunnel(*t);
        });
    } else {
        // Out of retries: the last failure becomes the tunnel's final error.
        tunnel->setLastStatus(TunnelState::ErrorStop);
    }
}

} // namespace burrow
