/*
 * Probes a running tunnel's enabled local forwardings by opening one QTcpSocket to each listening
 * address and judging how each connection ends. m_results, m_sockets and m_settled share one index
 * per probe. settle() fixes a probe's result once and aborts its socket. finish() emits finished
 * once, either when every probe has settled or when m_limit fires and settles the rest as
 * answered.
 */
#include "ForwardCheck.h"

#include "model/TunnelRuntime.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpSocket>

namespace burrow {

namespace {

// A connection ssh closed has its reason in the log a moment later, if at all.
constexpr int kReasonWaitMs = 300;

} // namespace

ForwardCheck::ForwardCheck(const Tunnel& tunnel, QObject* parent) : QObject(parent), m_tunnel(tunnel)
{
    m_limit.setSingleShot(true);
    // 3000 − 300 = 2700 ms, leaving the reason wait within timeLimitMs.
    m_limit.setInterval(timeLimitMs - kReasonWaitMs);
    connect(&m_limit, &QTimer::timeout, this, [this] {
        // Still open: answered.
        for (qsizetype i = 0; i < m_results.size(); ++i)
            settle(i, true, {});
    });
}

ForwardCheck::~ForwardCheck()
{
    for (QTcpSocket* socket : std::as_const(m_sockets))
        socket->abort();
    qDeleteAll(m_sockets);
}

void ForwardCheck::start()
{
    const bool gatewayPorts = m_tunnel.boolean(TunnelField::gateway_ports);
    const bool ipv6 = m_tunnel.integer(TunnelField::address_family) == SshConnection::IPv6;
    const QList<Forwarding>& forwardings = m_tunnel.forwardings();
    for (qsizetype i = 0; i < forwardings.size(); ++i) {
        const Forwarding& f = forwardings[i];
        if (!f.isEnabled() || f.integer(ForwardingField::type) != Forwarding::Local)
            continue;
        // The address a client would connect to for this listener.
        const QHostAddress address(f.browserHost(gatewayPorts, ipv6));
        const auto port = quint16(f.integer(ForwardingField::port));
        Result result;
        result.forwarding = i;
        // An IPv6 address is bracketed, for example "[::1]:8080".
        result.listensOn = address.protocol() == QAbstractSocket::IPv6Protocol
                               ? QStringLiteral("[%1]:%2").arg(address.toString()).arg(port)
                               : QStringLiteral("%1:%2").arg(address.toString()).arg(port);
        result.destination = f.sshTarget();
        // The index the lambdas capture is the probe's position in all three lists.
        const qsizetype index = m_results.size();
        m_results << result;
        m_settled << false;
        auto* socket = new QTcpSocket;
        m_sockets << socket;
        // Any bytes from the destination count as an answer.
        connect(socket, &QTcpSocket::readyRead, this, [this, index] { settle(index, true, {}); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, index, socket](QAbstractSocket::SocketError error) {
            // Refusal before the connection is up means nothing listens on the local port. A close
            // after connecting is handled by disconnected instead.
            if (error == QAbstractSocket::ConnectionRefusedError &&
                socket->state() != QAbstractSocket::ConnectedState && !m_settled[index])
                settle(index, false, QCoreApplication::translate("Tunnel", "Nothing listens there"));
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, index] {
            // ssh gave up on the destination: its reason reaches the log a moment later.
            QTimer::singleShot(kReasonWaitMs, this, [this, index] {
                // The forwarding's problem holds ssh's reason if ssh has logged one by now;
                // otherwise a generic reason is used.
                const QString reason = m_tunnel.runtime()->forwardActivity().value(m_results[index].forwarding).problem;
                settle(index, false,
                       reason.isEmpty() ? QCoreApplication::translate("Tunnel", "ssh closed the connection") : reason);
            });
        });
        socket->connectToHost(address, port);
    }
    if (m_results.isEmpty()) {
        // Queued, so a caller that connects to finished after start() still receives it.
        QTimer::singleShot(0, this, &ForwardCheck::finish);
        return;
    }
    m_limit.start();
}

void ForwardCheck::settle(qsizetype index, bool answered, const QString& reason)
{
    // Each probe settles once; later signals from its socket change nothing.
    if (m_settled[index])
        return;
    m_settled[index] = true;
    m_results[index].answered = answered;
    m_results[index].reason = reason;
    m_sockets[index]->abort();
    if (std::all_of(m_settled.cbegin(), m_settled.cend(), [](bool settled) { return settled; }))
        finish();
}

void ForwardCheck::finish()
{
    // Both the last settle() and the timer can get here; finished is emitted only once.
    if (m_finished)
        return;
    m_finished = true;
    m_limit.stop();
    emit finished();
}

} // namespace burrow
