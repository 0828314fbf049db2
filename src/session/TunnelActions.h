#pragma once

#include <QCoreApplication>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace burrow {

class DemandGates;
class Tunnel;
class TunnelEngine;
class TunnelHost;

// What is done to a list's tunnels, whoever asks (the window, the command line, the machine going
// to sleep, the network): turning them on with a fresh retry budget, off, and over; closing them
// for sleep and starting them again on waking; following a network change. The session holds the
// one of a running Burrow.
class TunnelActions final
{
    Q_DECLARE_TR_FUNCTIONS(burrow::TunnelActions)

public:
    TunnelActions(TunnelHost& host, TunnelEngine& engine, DemandGates& gates)
        : m_host(host), m_engine(engine), m_gates(gates)
    {}

    // An on-demand tunnel listens on its forwardings, and starts ssh at its first connection.
    void turnOn(const QList<Tunnel*>& tunnels);
    void turnOff(const QList<Tunnel*>& tunnels);
    // As Reconnect after an edit for a tunnel that is on (or waiting to retry); a tunnel that is
    // off is turned on. An on-demand tunnel listens again, and its ssh waits for a connection.
    void restart(const QList<Tunnel*>& tunnels);

    // The machine goes to sleep: every tunnel that is on (or waiting to retry) is closed, so its
    // server frees the forwarded ports now rather than at its keep-alive timeout, and remembered for
    // reestablish(); ready runs once their ssh have ended, or after a second at the latest.
    void closeForSleep(std::function<void()> ready);
    // Every tunnel that is on, or was closed for sleep, starts over at once with a fresh retry
    // budget: the machine woke from sleep, and connections from before are dead or about to be.
    void reestablish();
    // The network changed: every tunnel whose ssh connection it strands (its local address gone, or
    // its route now leaving through another interface, or none) starts over at once with a fresh
    // retry budget; the others are left alone. Tunnels waiting out a retry delay try again now.
    void followNetworkChange();

private:
    TunnelHost& m_host;
    TunnelEngine& m_engine;
    DemandGates& m_gates;
    // The ids of the tunnels closed for sleep, to be turned on again on waking.
    QSet<QString> m_closedForSleep;
};

} // namespace burrow
