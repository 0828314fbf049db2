/*
 * Builds and removes the isolated network that TestNetwork describes, entirely by running
 * /usr/sbin/ip. The constructor makes the namespace, the veth pair, both addresses and an
 * unreachable route for the /24, keeping the first failure as a reason in m_unavailable; the
 * destructor undoes all of it, but only once the namespace exists. greets is a separate helper
 * that checks an SSH banner on a loopback port.
 */
#include "TestNetwork.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTcpSocket>

#include <unistd.h>

namespace burrow::test {

// Names and prefix mix the PID with s_made so two networks in one process get distinct names; for
// example PID 1234 with s_made 0 gives burrow-net-1234-0 and the prefix 198.18.234. since (1234 +
// 0) % 250 = 234.
TestNetwork::TestNetwork()
    : m_ns(QStringLiteral("burrow-net-%1-%2").arg(::getpid()).arg(s_made)),
      m_here(QStringLiteral("bnh%1-%2").arg(::getpid()).arg(s_made)),
      m_there(QStringLiteral("bnt%1-%2").arg(::getpid()).arg(s_made)),
      m_prefix(QStringLiteral("198.18.%1.").arg((::getpid() + s_made) % 250))
{
    // Counted before any early return, so even a failed attempt uses up its number and the next
    // one gets new names.
    ++s_made;
    if (::geteuid() != 0) {
        m_unavailable = QStringLiteral("needs root to make a network namespace");
        return;
    }
    if (!ip({"netns", "add", m_ns})) {
        m_unavailable = QStringLiteral("no network namespaces here (ip netns add failed)");
        return;
    }
    // Set as soon as the namespace exists, so the destructor cleans up even when one of the later
    // steps failed.
    m_made = true;
    // The steps run left to right and stop at the first failure; the final route makes the whole
    // /24 unreachable at metric 4000, so while the client has no address there, traffic is refused
    // instead of following the default route.
    if (!ip({"link", "add", m_here, "type", "veth", "peer", "name", m_there}) ||
        !ip({"link", "set", m_there, "netns", m_ns}) || !ip({"addr", "add", client(1) + "/24", "dev", m_here}) ||
        !ip({"link", "set", m_here, "up"}) || !ip({"-n", m_ns, "addr", "add", server() + "/24", "dev", m_there}) ||
        !ip({"-n", m_ns, "link", "set", m_there, "up"}) || !ip({"-n", m_ns, "link", "set", "lo", "up"}) ||
        !ip({"route", "add", "unreachable", m_prefix + "0/24", "metric", "4000"}))
        m_unavailable = QStringLiteral("could not set up the veth pair");
}

TestNetwork::~TestNetwork()
{
    if (!m_made)
        return;
    // Deleting this end also removes its peer inside the namespace, so the peer is never deleted
    // on its own.
    ip({"link", "del", m_here}); // both ends, at once
    ip({"netns", "del", m_ns});
    ip({"route", "del", "unreachable", m_prefix + "0/24", "metric", "4000"});
}

bool TestNetwork::moveClient(int from, int to) const
{
    return ip({"addr", "del", client(from) + "/24", "dev", m_here}) &&
           ip({"addr", "add", client(to) + "/24", "dev", m_here});
}

bool TestNetwork::ip(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/sbin/ip"), arguments);
    // Waits up to 10 s; ip's error output goes straight to the test's stderr, and only a normal
    // exit with code 0 counts as success.
    return p.waitForFinished(10000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

bool greets(quint16 port, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    QByteArray greeting;
    // Reads in 10 ms slices until a whole line has arrived or the overall time is spent; the clock
    // started before the connect, so the connect time counts against the same timeoutMs.
    while (!greeting.contains('\n') && clock.elapsed() < timeoutMs) {
        socket.waitForReadyRead(10);
        greeting += socket.readAll();
    }
    return greeting.startsWith("SSH-2.0-");
}

} // namespace burrow::test
