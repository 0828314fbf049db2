#pragma once

#include "platform/TcpCounters.h"

#include <QHash>
#include <QObject>
#include <QString>

namespace burrow {

class Tunnel;
class TunnelHost;

// Counts what the local and dynamic forwardings of the tunnels that are on carry: the connections
// open now and the bytes each way since the tunnel was turned on, from the kernel's own counters of
// the TCP sockets accepted on each forwarding's port (ssh's, or Burrow's own while it listens for an
// on-demand tunnel); no traffic passes through Burrow to be counted. The figures are read only when
// someone looks (refresh); meanwhile only the sockets that close on those ports are heard of, with
// their last counters, so that nothing wakes Burrow while the forwardings are idle. A remote
// forwarding's connections are the server's and ssh's, which cannot be told apart from others: they
// are not counted.
class ForwardCounting final : public QObject
{
    Q_OBJECT

public:
    explicit ForwardCounting(TunnelHost& host, QObject* parent = nullptr);

    // Reads the kernel's counters now and gives each forwarding of a tunnel that is on its figures
    // (its tunnel's forwardActivity).
    void refresh();

private:
    struct Totals
    {
        quint64 received = 0;
        quint64 sent = 0;
    };
    // A tunnel that is on: which forwarding each port is, and what its closed connections carried.
    struct Counted
    {
        QHash<quint16, qsizetype> forwardings;
        QHash<qsizetype, Totals> closed;
    };

    void follow(const QString& tunnelId);
    void closed(const TcpCounters::Socket& socket);
    void watchPorts();

    TunnelHost& m_host;
    QHash<QString, Counted> m_tunnels;
    QHash<quint16, QString> m_portTunnel;
    TcpCounters::ClosedSocketWatch m_watch;
    uint m_uid = 0;
};

} // namespace burrow
