/*
 * Keeps per-forwarding connection counts and byte totals for the local and dynamic forwardings of
 * active tunnels, matched by local port. follow() reacts to status changes: it adds or removes a
 * tunnel's ports in m_portTunnel and tells the closed-socket watch which ports to watch. closed()
 * adds the bytes of each ended socket to that forwarding's closed totals. refresh() adds the live
 * sockets' bytes, writes counts and bytes into the tunnel's runtime, and announces when any
 * changed. Only sockets of this process's user count.
 */
#include "ForwardCounting.h"

#include "TunnelHost.h"
#include "model/TunnelRuntime.h"
#include "platform/TcpTable.h"

#include <netinet/tcp.h>
#include <unistd.h>

namespace burrow {

ForwardCounting::ForwardCounting(TunnelHost& host, QObject* parent) : QObject(parent), m_host(host), m_uid(::getuid())
{
    connect(&m_host.stateNotifier(), &TunnelStateNotifier::statusChanged, this, &ForwardCounting::follow);
    connect(&m_watch, &TcpCounters::ClosedSocketWatch::closed, this, &ForwardCounting::closed);
}

void ForwardCounting::follow(const QString& tunnelId)
{
    const Tunnel* tunnel = nullptr;
    for (int row = 0; row < m_host.tunnelCount() && !tunnel; ++row) {
        if (m_host.tunnelAt(row).tunnelId() == tunnelId)
            tunnel = &m_host.tunnelAt(row);
    }
    const bool on = tunnel && tunnel->isActive();
    // No change in whether the tunnel is counted, as when it moves between two active states.
    if (on == m_tunnels.contains(tunnelId))
        return;
    if (!on) {
        m_tunnels.remove(tunnelId);
        // A tunnel turned off loses its totals, so turning it on again counts from zero.
        m_portTunnel.removeIf([&tunnelId](const auto& entry) { return entry.value() == tunnelId; });
        watchPorts();
        return;
    }
    // Turned on: counted from now.
    Counted counted;
    const QList<Forwarding>& forwardings = tunnel->forwardings();
    for (qsizetype i = 0; i < forwardings.size(); ++i) {
        const Forwarding& f = forwardings[i];
        const qint64 type = f.integer(ForwardingField::type);
        if (!f.isEnabled() || (type != Forwarding::Local && type != Forwarding::Dynamic))
            continue;
        const auto port = quint16(f.integer(ForwardingField::port));
        // With two forwardings on the same port, the later index wins here, and the later tunnel
        // wins in m_portTunnel.
        counted.forwardings.insert(port, i);
        m_portTunnel.insert(port, tunnelId);
    }
    m_tunnels.insert(tunnelId, counted);
    watchPorts();
}

void ForwardCounting::watchPorts()
{
    QSet<quint16> ports;
    for (auto it = m_portTunnel.cbegin(); it != m_portTunnel.cend(); ++it)
        ports.insert(it.key());
    m_watch.setPorts(ports);
}

void ForwardCounting::closed(const TcpCounters::Socket& socket)
{
    // Listening sockets, other users' sockets and sockets without byte counters add nothing.
    if (socket.uid != m_uid || !socket.counted || socket.state == TCP_LISTEN)
        return;
    const auto owner = m_portTunnel.constFind(socket.localPort);
    if (owner == m_portTunnel.cend())
        return;
    Counted& counted = m_tunnels[*owner];
    Totals& totals = counted.closed[counted.forwardings.value(socket.localPort)];
    // The socket is the listener's side of a client connection. Bytes the client acknowledged are
    // what the forwarding received from the destination, and bytes from the client are what it
    // sent. A client uploading 10 KB and downloading 1 MB gives sent 10 KB and received 1 MB.
    totals.received += socket.bytesAcked;
    totals.sent += socket.bytesReceived;
}

void ForwardCounting::refresh()
{
    if (m_tunnels.isEmpty())
        return;
    QSet<quint16> ports;
    for (auto it = m_portTunnel.cbegin(); it != m_portTunnel.cend(); ++it)
        ports.insert(it.key());
    // Each port's open connections and what its sockets carried so far; without the kernel's socket
    // diagnostics, /proc tells the connections alone.
    QHash<quint16, int> open;
    QHash<quint16, Totals> live;
    // Empty when the socket diagnostics are unavailable; then only /proc counts connections and
    // the byte totals stay as they were.
    const std::optional<std::vector<TcpCounters::Socket>> sockets = TcpCounters::socketsOn(ports);
    if (sockets) {
        for (const TcpCounters::Socket& s : *sockets) {
            if (s.uid != m_uid || s.state == TCP_LISTEN)
                continue;
            if (s.state == TCP_ESTABLISHED)
                ++open[s.localPort];
            if (s.counted) {
                live[s.localPort].received += s.bytesAcked;
                live[s.localPort].sent += s.bytesReceived;
            }
        }
    } else {
        for (const TcpTable::Entry& e : TcpTable::read()) {
            if (e.uid == m_uid && e.state == TcpTable::Established && ports.contains(e.localPort))
                ++open[e.localPort];
        }
    }
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        Tunnel& tunnel = m_host.tunnelAt(row);
        const auto counted = m_tunnels.constFind(tunnel.tunnelId());
        if (counted == m_tunnels.cend())
            continue;
        bool changed = false;
        for (auto it = counted->forwardings.cbegin(); it != counted->forwardings.cend(); ++it) {
            // Closed plus live: for example, 4000 bytes received on ended sockets plus 1500 on
            // open ones shows 5500.
            const Totals closedTotals = counted->closed.value(it.value());
            const Totals liveTotals = live.value(it.key());
            // The flags are combined, so a tunnel announces once however many of its forwardings
            // changed.
            changed |= tunnel.runtime()->updateForwardActivity(it.value(), [&](ForwardActivity& a) {
                a.connections = open.value(it.key());
                if (sockets) {
                    a.received = closedTotals.received + liveTotals.received;
                    a.sent = closedTotals.sent + liveTotals.sent;
                }
            });
        }
        if (changed)
            tunnel.runtime()->announce(TunnelChange::Messages, tunnel.tunnelId());
    }
}

} // namespace burrow
