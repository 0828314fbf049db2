#pragma once

#include "SshTools.h"
#include "TunnelTaskDelegate.h"

#include "model/TunnelStatus.h"

#include <QObject>

#include <functional>

namespace burrow {

class Tunnel;
class TunnelEngine;

// The delegate's side of the engine, without widgets: writes every callback into the tunnel
// records (status, alert, host-key flag, fingerprint) and makes the retry decision when a run
// ends. The main window owns one over its tunnel list; tests use it on a plain list.
class TunnelStatusUpdater final : public QObject, public TunnelTaskDelegate
{
    Q_OBJECT

public:
    // find: the record of a tunnel_id in the owner's list, or nullptr.
    using Finder = std::function<Tunnel*(const QString& tunnelId)>;

    TunnelStatusUpdater(TunnelEngine& manager, Finder find, QObject* parent = nullptr);

    // The pause before a failed tunnel is started again.
    static constexpr int retryDelayMs = SshTools::retryDelaySeconds * 1000;

    Callbacks implementedCallbacks() const override;
    void tunnelTaskWaiting(const QString& tunnelId) override;
    void tunnelTaskConnecting(const QString& tunnelId) override;
    void tunnelTaskConnected(const QString& tunnelId) override;
    void tunnelTaskDisconnected(const QString& tunnelId) override;
    void tunnelTaskTurnedOff(const QString& tunnelId) override;
    void tunnelTaskErrorStop(const QString& message, const QString& tunnelId) override;
    void tunnelTaskErrorRetry(const QString& message, const QString& tunnelId) override;
    void tunnelTaskHostKeyFailed(const QString& tunnelId) override;
    void tunnelTaskForwardingRefused(const QString& tunnelId, const QString& reason) override;
    void tunnelTaskForwardProblem(const QString& tunnelId, const ForwardEnd& end, const QString& reason) override;
    void tunnelTaskFoundFingerprint(const QString& tunnelId, const QString& fingerprint) override;

signals:
    // A stored field of the tunnel changed (its fingerprint): the owner saves its list.
    void tunnelSettingsChanged(const QString& tunnelId);

private:
    void setStatus(const QString& tunnelId, TunnelState status);
    void fail(const QString& tunnelId, TunnelState status, const QString& message);

    TunnelEngine& m_manager;
    Finder m_find;
};

} // namespace burrow
