#pragma once

#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "platform/SocketRelay.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QTimer>

class QTcpServer;

namespace burrow {

// An on-demand tunnel's listeners while it is on: Burrow listens on each of its local and dynamic
// forwardings (on the addresses ssh would use) with no ssh running; the first connection asks for
// ssh (wanted), and connections wait until ssh carries. Then a local forwarding's connection is
// handed to ssh itself through its private connection-sharing socket, and a dynamic one's goes
// through the relay to ssh's SOCKS listener on a loopback port. With no connection open for the
// tunnel's idle time, it says so (idle).
class DemandGate final : public QObject
{
    Q_OBJECT

public:
    DemandGate(const Tunnel& tunnel, SocketRelay& relay, quint64 tag, QObject* parent = nullptr);
    // Stops listening and closes every connection it took.
    ~DemandGate() override;

    // Listens on every local and dynamic forwarding; false with the reason when one cannot be.
    bool open(QString* error);
    // How ssh is to take the connections (TunnelRuntime::demandRoute).
    DemandRoute route() const { return m_route; }
    // ssh carries: the waiting connections go through, and every new one at once.
    void carry();
    // ssh does not carry, or no longer: the waiting connections are closed, never left hanging.
    void drop();
    bool isCarrying() const { return m_carrying; }
    int waitingCount() const { return int(m_waiting.size()); }
    // Connections waiting for ssh and carried through it.
    int openCount() const;
    // How many may be open at once; one more is closed as it comes, so that a flood of
    // connections to one port cannot take the descriptors every other tunnel and Burrow need.
    void setMaxOpen(int count) { m_maxOpen = count; }
    // The bound by default: a sixteenth of the descriptors this process may open (a connection
    // holds up to six), between 32 and 1024.
    static int defaultMaxOpen();

signals:
    // A connection came while ssh does not carry.
    void wanted();
    // A connection came while the most were open, and was closed: said once until one is taken.
    void tooMany();
    // No connection was open for the tunnel's idle time while ssh carried.
    void idle();

private:
    struct Waiting
    {
        int fd;
        int listener;
    };
    void take(int fd, int listener);
    void checkIdle();

    Tunnel m_tunnel;
    SocketRelay& m_relay;
    quint64 m_tag;
    QList<QTcpServer*> m_servers;
    QList<SocketRelay::Peer> m_peers; // by listener
    DemandRoute m_route;
    QList<Waiting> m_waiting;
    bool m_carrying = false;
    int m_maxOpen = defaultMaxOpen();
    bool m_turningAway = false;
    QTimer m_idleCheck;
    QElapsedTimer m_quietSince;
};

} // namespace burrow
