/*
 * Puts listeners on an on-demand tunnel's local and dynamic forwardings and holds the connections
 * they accept until ssh can carry them. open() makes one DescriptorServer per such forwarding,
 * with its relay peer at the same index in m_peers, and fills m_route for ssh. take() either
 * queues a descriptor in m_waiting, emitting wanted for the first, or hands it to the relay once
 * carry() has been called. drop() closes the queue and ends carrying. checkIdle runs on a
 * one-second timer that carry() starts, and emits idle after the tunnel's idle time with nothing
 * open.
 */
#include "DemandGate.h"

#include "model/Identifiers.h"
#include "platform/Paths.h"
#include "platform/ResourceLimits.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>

#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace burrow {

namespace {

// Takes the accepted descriptors itself: they go on to the relay, never into a QTcpSocket.
class DescriptorServer final : public QTcpServer
{
public:
    DescriptorServer(std::function<void(int)> take, QObject* parent) : QTcpServer(parent), m_take(std::move(take)) {}

protected:
    // The raw descriptor goes to the callback, never wrapped in a QTcpSocket, so the callback owns
    // it and must close it or hand it on.
    void incomingConnection(qintptr fd) override { m_take(int(fd)); }

private:
    std::function<void(int)> m_take;
};

// A free port on the loopback for ssh's dynamic listener (nobody else is meant to use it).
quint16 freeLoopbackPort()
{
    QTcpServer probe;
    // Port 0 lets the kernel choose one. The result is 0 when even the probe cannot listen. The
    // probe closes as the function returns, which leaves the port for ssh to bind.
    return probe.listen(QHostAddress::LocalHost, 0) ? probe.serverPort() : 0;
}

} // namespace

DemandGate::DemandGate(const Tunnel& tunnel, SocketRelay& relay, quint64 tag, QObject* parent)
    : QObject(parent), m_tunnel(tunnel), m_relay(relay), m_tag(tag)
{
    // The check ticks every second, but only carry() starts it, and only for a tunnel with an idle
    // timeout.
    m_idleCheck.setInterval(1000);
    connect(&m_idleCheck, &QTimer::timeout, this, &DemandGate::checkIdle);
}

DemandGate::~DemandGate()
{
    // The listeners go first, so nothing more is accepted. Then the waiting descriptors are
    // closed, and the relay ends every connection carried under this gate's tag.
    qDeleteAll(m_servers);
    drop();
    m_relay.closeAll(m_tag);
    if (!m_route.controlPath.isEmpty())
        QFile::remove(m_route.controlPath); // ssh removes it as it ends; one it could not is gone too
}

bool DemandGate::open(QString* error)
{
    const bool gatewayPorts = m_tunnel.boolean(TunnelField::gateway_ports);
    const bool ipv6 = m_tunnel.integer(TunnelField::address_family) == SshConnection::IPv6;
    const QString listenOn = Forwarding::listenAddress(gatewayPorts, ipv6);
    const QString folder = Paths::runtimeDir(true, error);
    if (folder.isEmpty())
        return false;
    // The tunnel's id makes the name. ssh binds a temporary name first, 17 characters longer, and
    // turns its sharing off if the name is taken: before each start the engine removes what a
    // killed ssh left there.
    const QString controlPath = QStringLiteral("%1/demand-%2.ctl").arg(folder, m_tunnel.tunnelId().left(8));
    // sun_path is 108 bytes on Linux, so the encoded path may be at most 90 bytes: 90 + 17 = 107
    // passes, 91 + 17 = 108 fails.
    if (QFile::encodeName(controlPath).size() + 17 >= qsizetype(sizeof(sockaddr_un::sun_path))) {
        if (error)
            *error = QCoreApplication::translate("Tunnel", "The path of Burrow's runtime folder is too long for a "
                                                           "socket: %1")
                         .arg(folder);
        return false;
    }
    const QList<Forwarding>& forwardings = m_tunnel.forwardings();
    // Every forwarding adds exactly one entry to m_route.endpoints, skipped ones too, so endpoints
    // stays indexed like the tunnel's forwarding list. m_servers and m_peers are indexed by
    // listener instead.
    for (qsizetype i = 0; i < forwardings.size(); ++i) {
        const Forwarding& f = forwardings[i];
        const qint64 type = f.integer(ForwardingField::type);
        if (!f.isEnabled() || (type != Forwarding::Local && type != Forwarding::Dynamic)) {
            m_route.endpoints << QString();
            continue;
        }
        SocketRelay::Peer peer;
        // The relay reaches ssh through its control socket and asks it to forward to
        // host:hostport. A bracketed host such as "[::1]" becomes "::1". All local forwardings
        // share one SharingChannels object, made on the first.
        if (type == Forwarding::Local) {
            m_route.controlPath = controlPath;
            peer.unixPath = QFile::encodeName(controlPath);
            QString host = f.string(ForwardingField::host);
            if (host.startsWith(u'[') && host.endsWith(u']'))
                host = host.mid(1, host.size() - 2);
            peer.sshForwardHost = host.toUtf8();
            peer.sshForwardPort = quint16(f.integer(ForwardingField::hostport));
            if (!m_route.channels)
                m_route.channels = std::make_shared<SharingChannels>();
            peer.channels = m_route.channels;
            m_route.endpoints << QString();
        } else {
            peer.address = "127.0.0.1";
            peer.port = freeLoopbackPort();
            m_route.endpoints << QStringLiteral("127.0.0.1:%1").arg(peer.port);
        }
        // The listener index is the position the server and peer are about to take in m_servers
        // and m_peers. take() uses it to find the peer.
        const int listener = int(m_servers.size());
        auto* server = new DescriptorServer([this, listener](int fd) { take(fd, listener); }, nullptr);
        m_servers << server;
        m_peers << peer;
        const quint16 port = quint16(f.integer(ForwardingField::port));
        const QHostAddress address = listenOn.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(listenOn);
        // The servers already listening stay in m_servers until the gate is destroyed.
        if (!server->listen(address, port)) {
            if (error)
                *error = QCoreApplication::translate("Tunnel", "Port %1 cannot be listened on: %2")
                             .arg(port)
                             .arg(server->errorString());
            return false;
        }
    }
    // Reached when every forwarding is disabled or is neither local nor dynamic.
    if (m_servers.isEmpty()) {
        if (error)
            *error = QCoreApplication::translate("Tunnel", "A tunnel that connects when first used needs a local or "
                                                           "dynamic forwarding to wait on");
        return false;
    }
    return true;
}

int DemandGate::openCount() const
{
    return int(m_waiting.size()) + m_relay.openCount(m_tag);
}

int DemandGate::defaultMaxOpen()
{
    const long limit = ResourceLimits::openFileLimit();
    // For example, a limit of 4096 gives 256, a limit of 256 gives 16 and is raised to 32, and
    // 65536 gives 4096 and is capped at 1024. An unknown limit (negative) gives 1024.
    return limit < 0 ? 1024 : int(std::clamp(limit / 16, 32L, 1024L));
}

void DemandGate::take(int fd, int listener)
{
    // Only the first connection turned away in a row emits tooMany. The next one accepted clears
    // m_turningAway.
    if (openCount() >= m_maxOpen) {
        ::close(fd);
        if (!m_turningAway) {
            m_turningAway = true;
            emit tooMany();
        }
        return;
    }
    m_turningAway = false;
    // The connection goes straight to the relay. Clearing m_quietSince restarts the idle count.
    if (m_carrying) {
        m_relay.carry(fd, m_peers.value(listener), m_tag);
        m_quietSince.invalidate();
        return;
    }
    // Only the first queued connection emits wanted; later ones wait for carry() or drop().
    m_waiting.append({fd, listener});
    if (m_waiting.size() == 1)
        emit wanted();
}

void DemandGate::carry()
{
    m_carrying = true;
    for (const Waiting& w : std::as_const(m_waiting))
        m_relay.carry(w.fd, m_peers.value(w.listener), m_tag);
    m_waiting.clear();
    m_quietSince.invalidate();
    if (m_tunnel.integer(TunnelField::idle_timeout) > 0)
        m_idleCheck.start();
}

void DemandGate::drop()
{
    // Only the waiting descriptors are closed; connections already handed to the relay stay with
    // it.
    m_carrying = false;
    m_idleCheck.stop();
    for (const Waiting& w : std::as_const(m_waiting))
        ::close(w.fd);
    m_waiting.clear();
}

void DemandGate::checkIdle()
{
    if (openCount() > 0) {
        m_quietSince.invalidate();
        return;
    }
    // The first quiet tick only starts the clock. With an idle timeout of 60, idle comes about 60
    // to 61 s after the last connection ended.
    if (!m_quietSince.isValid()) {
        m_quietSince.start();
        return;
    }
    if (m_quietSince.elapsed() >= m_tunnel.integer(TunnelField::idle_timeout) * 1000) {
        // Stopping the timer makes idle fire once; carry() starts it again.
        m_idleCheck.stop();
        emit idle();
    }
}

} // namespace burrow
