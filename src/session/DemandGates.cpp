/*
 * Owns one DemandGate per on-demand tunnel that is listening, keyed by tunnel id, and links the
 * gates to the engine. A gate's wanted signal starts the tunnel through TunnelEngine. Status
 * changes from the host's state notifier move the gate: Connected lets its connections through,
 * ErrorStop closes them and records when, and NotConnected returns the tunnel to Standby. All
 * gates share one SocketRelay, each under its own tag from m_nextTag.
 */
#include "DemandGates.h"

#include "DemandGate.h"
#include "TunnelHost.h"
#include "engine/TunnelEngine.h"
#include "model/SshPrograms.h"
#include "model/TunnelLogger.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStateNotifier.h"
#include "platform/SocketRelay.h"

#include <QCoreApplication>
#include <QTimer>

namespace burrow {

namespace {

// How often wanted() looks again whether the previous ssh has ended.
constexpr int kEndingPollMs = 20;

} // namespace

DemandGates::DemandGates(TunnelHost& host, TunnelEngine& engine, QObject* parent)
    : QObject(parent), m_host(host), m_engine(engine)
{}

DemandGates::~DemandGates()
{
    qDeleteAll(m_gates);
    m_gates.clear();
}

Tunnel* DemandGates::find(const QString& tunnelId) const
{
    // Null when the tunnel is no longer among the host's rows; callers then skip their work.
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        if (m_host.tunnelAt(row).tunnelId() == tunnelId)
            return &m_host.tunnelAt(row);
    }
    return nullptr;
}

void DemandGates::open(Tunnel& tunnel)
{
    const QString id = tunnel.tunnelId();
    // The old gate's destructor frees its ports before the new gate tries to listen on the same
    // ones.
    delete m_gates.take(id);
    // m_relay is never reset, so the relay and the status connection are made only with the first
    // gate.
    if (m_gates.isEmpty() && !m_relay) {
        m_relay = std::make_unique<SocketRelay>();
        connect(&m_host.stateNotifier(), &TunnelStateNotifier::statusChanged, this, &DemandGates::statusChanged);
    }
    // A distinct tag per gate, so closing one gate ends only its own relayed connections.
    auto* gate = new DemandGate(tunnel, *m_relay, m_nextTag++);
    if (m_maxOpenPerTunnel > 0)
        gate->setMaxOpen(m_maxOpenPerTunnel);
    QString error;
    if (!gate->open(&error)) {
        delete gate;
        tunnel.runtime()->setDemandRoute({});
        tunnel.setLastAlert(error);
        tunnel.setLastStatus(TunnelState::ErrorStop);
        return;
    }
    m_gates.insert(id, gate);
    // A successful open clears any earlier failure, so the first connection starts ssh at once.
    m_failed.remove(id);
    tunnel.runtime()->setDemandRoute(gate->route());
    connect(gate, &DemandGate::wanted, this, [this, id] { wanted(id); });
    connect(gate, &DemandGate::tooMany, this, [this, id, gate] {
        if (Tunnel* t = find(id)) {
            t->logger()->log(tr("%n connection(s) open at once, the most one tunnel takes: new ones are closed "
                                "until one ends",
                                nullptr, gate->openCount()));
        }
    });
    connect(gate, &DemandGate::idle, this, [this, id] {
        if (Tunnel* t = find(id)) {
            t->logger()->log(tr("No connection for %n second(s): closing until the next one", nullptr,
                                int(t->integer(TunnelField::idle_timeout))));
            // The stop is later reported as NotConnected, which statusChanged turns back into
            // Standby while the gate keeps listening.
            m_engine.stopTunnel(*t);
        }
    });
    tunnel.setLastStatus(TunnelState::Standby);
}

void DemandGates::close(Tunnel& tunnel)
{
    delete m_gates.take(tunnel.tunnelId());
    tunnel.runtime()->setDemandRoute({});
    // A tunnel in any other status keeps it.
    if (tunnel.lastStatus() == TunnelState::Standby)
        tunnel.setLastStatus(TunnelState::NotConnected);
}

void DemandGates::closeAll()
{
    // Iterates over a copy of the keys, because close() removes entries from m_gates.
    for (const QString& id : m_gates.keys()) {
        if (Tunnel* t = find(id))
            close(*t);
        else
            delete m_gates.take(id);
    }
}

void DemandGates::wanted(const QString& tunnelId)
{
    Tunnel* t = find(tunnelId);
    DemandGate* gate = m_gates.value(tunnelId);
    // Nothing to do when the connections that asked have already been dropped.
    if (!t || !gate || gate->waitingCount() == 0)
        return;
    // Running yet on Standby means the ssh stopped for idleness has not ended yet. This polls
    // every kEndingPollMs until it has.
    if (m_engine.isTunnelRunning(*t) && t->lastStatus() == TunnelState::Standby) {
        // The last ssh is still ending (it was idle): the new one starts once it is gone.
        QTimer::singleShot(kEndingPollMs, this, [this, tunnelId] { wanted(tunnelId); });
        return;
    }
    if (m_engine.isTunnelRunning(*t) || m_engine.isAwaitingRetry(*t))
        return; // ssh is on its way: the connection waits for it
    // Failed a moment ago: the connection is closed at once rather than try again this soon.
    if (const auto failed = m_failed.constFind(tunnelId);
        failed != m_failed.cend() && !failed->hasExpired(SshPrograms::retryDelaySeconds * 1000)) {
        gate->drop();
        return;
    }
    t->logger()->log(tr("A connection came: connecting"));
    // Each start on demand gets the full count of retries.
    t->resetRetryRemains();
    m_engine.startTunnel(*t);
}

void DemandGates::statusChanged(const QString& tunnelId)
{
    DemandGate* gate = m_gates.value(tunnelId);
    // Status changes of tunnels without a gate are ignored.
    Tunnel* t = gate ? find(tunnelId) : nullptr;
    if (!t)
        return;
    switch (t->lastStatus()) {
    case TunnelState::Connected:
        gate->carry();
        break;
    case TunnelState::ErrorStop:
        // Said as any stop is; the ports keep listening for the next try.
        gate->drop();
        m_failed[tunnelId].start();
        break;
    case TunnelState::NotConnected: {
        // ssh ended (idle, sleep, or by itself): ready for the next connection. One that came
        // while it was ending starts it again.
        const bool waiting = gate->waitingCount() > 0;
        if (gate->isCarrying())
            gate->drop();
        t->setLastStatus(TunnelState::Standby);
        if (waiting)
            wanted(tunnelId);
        break;
    }
    default:
        break; // on its way: connections wait
    }
}

} // namespace burrow
