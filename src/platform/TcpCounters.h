#pragma once

#include <QObject>
#include <QSet>
#include <QSocketNotifier>

#include <optional>
#include <vector>

namespace burrow::TcpCounters {

// A TCP socket as the kernel's socket diagnostics (sock_diag, NETLINK_INET_DIAG) tell it, with the
// byte counters of its tcp_info. The kernel counts, nothing of the traffic is copied to read them.
struct Socket
{
    quint64 cookie = 0; // the kernel's own identity of the socket, never reused while it lives
    quint16 localPort = 0;
    quint16 remotePort = 0;
    int state = 0; // TCP_ESTABLISHED, TCP_LISTEN, … as in <netinet/tcp.h>
    uint uid = 0;
    bool counted = false;      // tcp_info came with it (a socket in TIME_WAIT has none)
    quint64 bytesAcked = 0;    // what it sent and its peer acknowledged
    quint64 bytesReceived = 0; // what it received
};

// Every TCP socket (IPv4 and IPv6) of this network namespace whose local port is one of these;
// nullopt when the kernel refuses the question (no sock_diag: the caller falls back on /proc).
std::optional<std::vector<Socket>> socketsOn(const QSet<quint16>& localPorts);

// Reads one inet_diag message (as a dump or the destroy group gives it); nullopt when it is not one.
std::optional<Socket> parse(const void* message, size_t length);

// Tells of TCP sockets of these local ports as they close, with their last counters: the kernel's
// broadcast of destroyed sockets, filtered in the kernel (a socket filter on the ports) so that
// sockets of other ports never wake this process up.
class ClosedSocketWatch final : public QObject
{
    Q_OBJECT

public:
    explicit ClosedSocketWatch(QObject* parent = nullptr);
    ~ClosedSocketWatch() override;

    // Watches these ports from now on; none closes the subscription.
    void setPorts(const QSet<quint16>& ports);
    bool isWatching() const { return m_fd >= 0; }

signals:
    void closed(const burrow::TcpCounters::Socket& socket);

private:
    void readClosed();
    void close();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QSet<quint16> m_ports;
};

} // namespace burrow::TcpCounters
