/*
 * Carries out tunnel changes by pairing the engine, which starts, stops and reloads ssh, with the
 * demand gates that on-demand tunnels listen through. reestablish and followNetworkChange both end
 * in restart. restart reloads tunnels that are on and passes those that are off, and on-demand
 * ones, to turnOn. m_closedForSleep holds the ids closeForSleep closed until reestablish uses and
 * clears them.
 */
#include "TunnelActions.h"

#include "DemandGate.h"
#include "DemandGates.h"
#include "TunnelHost.h"
#include "engine/TunnelEngine.h"
#include "model/TunnelLogger.h"
#include "platform/Uplinks.h"

#include <QHash>

namespace burrow {

namespace {

// How long sleep waits for the closed tunnels' ssh to end; ssh ends within milliseconds of being
// asked, and logind stops waiting after five seconds anyway.
constexpr int kSleepGraceMs = 1000;

} // namespace

void TunnelActions::turnOn(const QList<Tunnel*>& tunnels)
{
    // As Turn On in the window: a fresh retry budget.
    for (Tunnel* t : tunnels) {
        // Tunnels already active are left untouched.
        if (t->isActive())
            continue;
        t->resetRetryRemains();
        // An on-demand tunnel opens its gate instead of starting ssh.
        if (t->isOnDemand())
            m_gates.open(*t);
        else
            m_engine.startTunnel(*t);
    }
}

void TunnelActions::turnOff(const QList<Tunnel*>& tunnels)
{
    for (Tunnel* t : tunnels) {
        // Both are done for every tunnel, so turning off also stops an on-demand tunnel listening.
        m_gates.close(*t);
        m_engine.stopTunnel(*t);
    }
}

void TunnelActions::restart(const QList<Tunnel*>& tunnels)
{
    QList<Tunnel*> off;
    for (Tunnel* t : tunnels) {
        // Off means not active, no reload pending and no gate open; such tunnels are simply turned
        // on.
        if (!t->isActive() && !t->needReload() && !m_gates.isOpen(t->tunnelId())) {
            off << t;
            continue;
        }
        m_gates.close(*t);
        // An on-demand tunnel is not reloaded: its ssh stops, its status resets, and turnOn opens
        // its gate again.
        if (t->isOnDemand()) {
            m_engine.stopTunnel(*t);
            t->setLastStatus(TunnelState::NotConnected);
            off << t;
            continue;
        }
        t->setLastStatus(TunnelState::Reload);
        t->resetRetryRemains();
        m_engine.reloadTunnel(*t);
    }
    // Turned on after the loop, with the on-demand tunnels reset above.
    turnOn(off);
}

void TunnelActions::closeForSleep(std::function<void()> ready)
{
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        Tunnel& t = m_host.tunnelAt(row);
        if (!t.isActive() && !t.needReload())
            continue;
        m_closedForSleep.insert(t.tunnelId());
        t.logger()->log(tr("The computer is going to sleep: closing the connection until it wakes"));
        // Connections waiting for an on-demand tunnel's ssh are closed too, not carried on waking.
        if (DemandGate* gate = m_gates.gate(t.tunnelId()))
            gate->drop();
        m_engine.stopTunnel(t);
    }
    // ready is handed to the engine, with kSleepGraceMs as the longest wait.
    m_engine.whenStopped(kSleepGraceMs, std::move(ready));
}

void TunnelActions::reestablish()
{
    QList<Tunnel*> on;
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        Tunnel& t = m_host.tunnelAt(row);
        // Tunnels on now, plus those closeForSleep remembered.
        if (t.isActive() || t.needReload() || m_closedForSleep.contains(t.tunnelId()))
            on << &t;
    }
    // Cleared before restarting, so a later wake does not bring them back again.
    m_closedForSleep.clear();
    restart(on);
}

void TunnelActions::followNetworkChange()
{
    QList<Tunnel*> waiting;
    QHash<qint64, Tunnel*> running;
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        Tunnel& t = m_host.tunnelAt(row);
        // Tunnels awaiting a retry go to delayStartTunnel and are not checked for stranding; the
        // others with a running ssh are keyed by its pid.
        if (m_engine.isAwaitingRetry(t))
            waiting << &t;
        else if (const qint64 pid = m_engine.sshPid(t); pid > 0)
            running.insert(pid, &t);
    }
    for (Tunnel* t : std::as_const(waiting))
        m_engine.delayStartTunnel(*t);
    QList<Tunnel*> stranded;
    // Each pid Uplinks reports stranded maps back to its tunnel.
    for (const qint64 pid : Uplinks::stranded(running.keys())) {
        Tunnel* t = running.value(pid);
        t->logger()->log(tr("The network changed under the connection: reconnecting"));
        stranded << t;
    }
    // Only stranded tunnels start over; the rest keep their connections.
    restart(stranded);
}

} // namespace burrow
