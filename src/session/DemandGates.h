#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

#include <memory>

namespace burrow {

class DemandGate;
class SocketRelay;
class Tunnel;
class TunnelEngine;
class TunnelHost;

// The listeners of the on-demand tunnels that are on, and what follows from them: a tunnel on
// standby starts ssh at its first connection, goes back to standby when ssh ends (its idle time
// passed, the machine slept, or a connection closed it), and closes waiting connections when ssh
// could not connect; the next connection tries again, no sooner than the retry delay.
class DemandGates final : public QObject
{
    Q_OBJECT

public:
    DemandGates(TunnelHost& host, TunnelEngine& engine, QObject* parent = nullptr);
    ~DemandGates() override;

    bool isOpen(const QString& tunnelId) const { return m_gates.contains(tunnelId); }
    // Listens for the tunnel: standby, or stopped with the reason when a port cannot be listened on.
    void open(Tunnel& tunnel);
    // Stops listening; a tunnel on standby is off.
    void close(Tunnel& tunnel);
    void closeAll();
    DemandGate* gate(const QString& tunnelId) const { return m_gates.value(tunnelId); }
    // How many connections one tunnel takes at once (DemandGate::defaultMaxOpen() unless set), for
    // the gates opened from now on.
    void setMaxOpenPerTunnel(int count) { m_maxOpenPerTunnel = count; }

private:
    void wanted(const QString& tunnelId);
    void statusChanged(const QString& tunnelId);
    Tunnel* find(const QString& tunnelId) const;

    TunnelHost& m_host;
    TunnelEngine& m_engine;
    std::unique_ptr<SocketRelay> m_relay;
    QHash<QString, DemandGate*> m_gates;
    // When each tunnel's ssh last failed to connect.
    QHash<QString, QElapsedTimer> m_failed;
    quint64 m_nextTag = 1;
    int m_maxOpenPerTunnel = 0; // 0: each gate's own default
};

} // namespace burrow
