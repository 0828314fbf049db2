// The engine with the real /usr/bin/ssh against a real sshd on loopback.

#include "engine/FingerprintTool.h"
#include "engine/SshCommandLine.h"
#include "model/TunnelRuntime.h"
#include "session/DemandGate.h"
#include "session/ForwardCheck.h"
#include "session/ForwardCounting.h"
#include "support/EngineHarness.h"
#include "support/LoopbackServer.h"
#include "support/Processes.h"
#include "support/SshServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;
using burrow::test::connectLoopback;
using burrow::test::EngineHarness;
using burrow::test::LoopbackServer;
using burrow::test::SshServer;

namespace {

// The ssh processes this test program runs that have not ended.
QList<qint64> liveSshChildren()
{
    return test::sshChildrenOf(::getpid());
}

class EngineE2E : public test::WithSshServer
{
protected:
    void SetUp() override
    {
        WithSshServer::SetUp();
        if (IsSkipped())
            return;
        // The server is known, and its client key imported as Burrow imports keys.
        h.knowHosts({s_server->knownHostsLine()});
        h.importKey(QStringLiteral("k1"), QStringLiteral("client key"), s_server->clientKeyPath());
    }

    void TearDown() override
    {
        if (HasFailure() && s_server)
            std::cerr << "sshd log:\n" << s_server->log().right(4000).toStdString() << std::endl;
    }

    Tunnel& keyTunnel(const QString& name, quint16 localPort = 0)
    {
        Tunnel& t = h.add(name);
        t.set(TunnelField::ssh_port, s_server->port());
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, QStringLiteral("k1"));
        Forwarding f;
        f.set(ForwardingField::port, localPort ? localPort : test::freeLoopbackPort());
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, s_server->port());
        t.forwardings() << f;
        return t;
    }

    bool waitForStatus(const Tunnel& t, TunnelState status, int timeoutMs = 15000)
    {
        return EngineHarness::waitFor([&] { return t.lastStatus() == status; }, timeoutMs);
    }

    std::string calls() { return h.recorder().calls.join(u' ').toStdString(); }

    EngineHarness h;
};

} // namespace

TEST_F(EngineE2E, ConnectsAndCarriesATcpConnection)
{
    Tunnel& t = keyTunnel(QStringLiteral("db"));
    const quint16 local = static_cast<quint16>(t.forwardings()[0].integer(ForwardingField::port));
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << calls() << test::readFile(t.logFilePath()).toStdString();
    EXPECT_TRUE(t.lastDetailMessage().contains(QStringLiteral("Local connections to 127.0.0.1:%1").arg(local)));

    // The forwarded port reaches the server's own port: its banner comes back through the tunnel.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), local);
    ASSERT_TRUE(socket.waitForConnected(5000));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return socket.bytesAvailable() > 0 || socket.waitForReadyRead(100); }));
    EXPECT_TRUE(socket.readAll().startsWith("SSH-2.0-"));

    ASSERT_TRUE(EngineHarness::waitFor([&] { return !t.string(TunnelField::fingerprint).isEmpty(); }));
    EXPECT_TRUE(t.string(TunnelField::fingerprint).startsWith(QStringLiteral("SHA256:")));
    const QStringList log = QString::fromUtf8(test::readFile(t.logFilePath())).split(u'\n');
    ASSERT_GE(log.size(), 8);
    EXPECT_TRUE(log[6].mid(10).startsWith(QStringLiteral("/usr/bin/ssh -2aTN burrowtest@127.0.0.1 -p ")))
        << log[6].toStdString();
    EXPECT_TRUE(test::readFile(t.logFilePath()).contains("Authenticated to 127.0.0.1"));
    EXPECT_FALSE(h.manager().isScheduling());
}

// Key tunnels to a known server cannot ask the person anything: they start together, every ssh
// before the first has connected, and all connect.
TEST_F(EngineE2E, TunnelsThatCannotAskStartTogether)
{
    for (const char* name : {"a", "b", "c", "d", "e", "f"})
        keyTunnel(QString::fromLatin1(name));
    h.manager().startTunnels(h.tunnels());
    ASSERT_TRUE(EngineHarness::waitFor([&] {
        return std::all_of(h.tunnels().cbegin(), h.tunnels().cend(),
                           [](const Tunnel& t) { return t.lastStatus() == TunnelState::Connected; });
    })) << calls();
    const QStringList& c = h.recorder().calls;
    const qsizetype firstConnected = c.indexOf(QRegularExpression(QStringLiteral("^connected:")));
    EXPECT_EQ(c.mid(0, firstConnected).filter(QRegularExpression(QStringLiteral("^connecting:"))).size(), 6) << calls();
    EXPECT_EQ(liveSshChildren().size(), 6);
}

TEST_F(EngineE2E, APortTakenOnLoopbackStopsTheTunnel)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    Tunnel& t = keyTunnel(QStringLiteral("busy"), squatter.serverPort());
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::ErrorStop)) << calls();
    // The port and who holds it: this test program.
    EXPECT_EQ(
        t.lastAlert(),
        QStringLiteral("Port %1 is in use by test_engine_e2e (pid %2)").arg(squatter.serverPort()).arg(::getpid()));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:busy") == 1; }));
    EXPECT_EQ(t.lastStatus(), TunnelState::ErrorStop) << "a stop is never retried";

    // Two of Burrow's own tunnels on one port: the second names the first.
    Tunnel& first = keyTunnel(QStringLiteral("first"));
    const quint16 shared = static_cast<quint16>(first.forwardings()[0].integer(ForwardingField::port));
    Tunnel& second = keyTunnel(QStringLiteral("second"), shared);
    h.manager().startTunnel(first);
    ASSERT_TRUE(waitForStatus(first, TunnelState::Connected)) << calls();
    h.manager().startTunnel(second);
    ASSERT_TRUE(waitForStatus(second, TunnelState::ErrorStop)) << calls();
    EXPECT_EQ(second.lastAlert(), QStringLiteral("Port %1 is in use by tunnel “first”").arg(shared));
}

TEST_F(EngineE2E, ADroppedSessionIsRetriedAndComesBack)
{
    Tunnel& t = keyTunnel(QStringLiteral("flaky"));
    t.set(TunnelField::connection_attempts, 3);
    t.resetRetryRemains();
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << calls();
    ASSERT_GE(s_server->dropSessions(), 1);
    ASSERT_TRUE(waitForStatus(t, TunnelState::ErrorRetry, 5000)) << calls();
    EXPECT_EQ(t.lastAlert(), QStringLiteral("Connection closed by remote host"));
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Connection failed, retry after 3 seconds..."));
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected, 10000)) << calls();
    EXPECT_EQ(t.retryRemains(), 2);
    EXPECT_EQ(h.recorder().count("connecting:flaky"), 2);
}

TEST_F(EngineE2E, RetriesEndInAStopWhenTheBudgetIsUsed)
{
    // A server that hangs up before its banner: a failure a new attempt might cure.
    QTcpServer rude;
    ASSERT_TRUE(rude.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&rude, &QTcpServer::newConnection, &rude, [&rude] {
        while (QTcpSocket* s = rude.nextPendingConnection()) {
            s->close();
            s->deleteLater();
        }
    });
    Tunnel& t = keyTunnel(QStringLiteral("rude"));
    t.set(TunnelField::ssh_port, rude.serverPort());
    t.set(TunnelField::connection_attempts, 2);
    t.resetRetryRemains();
    h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor(
        [&] { return t.lastStatus() == TunnelState::ErrorStop && h.recorder().count("disconnected:rude") == 3; },
        20000))
        << calls();
    EXPECT_EQ(h.recorder().count("connecting:rude"), 3);
    // ssh sees the hang-up as a close or a reset, depending on timing; both are worth a retry.
    EXPECT_TRUE(t.lastAlert() == QStringLiteral("Connection closed by remote host") ||
                t.lastAlert() == QStringLiteral("Connection reset by peer"))
        << t.lastAlert().toStdString();
    // At least one report per attempt; ssh may print two matching lines in separate reads.
    EXPECT_GE(h.recorder().callsOf("retry").size(), 3);
    EXPECT_EQ(t.retryRemains(), 0);
}

TEST_F(EngineE2E, AChangedHostKeyStopsUntilTheFingerprintIsRemoved)
{
    Tunnel& t = keyTunnel(QStringLiteral("moved"));
    const QString oldFingerprint = FingerprintTool::scanTunnelFingerprint(t);
    ASSERT_TRUE(oldFingerprint.startsWith(QStringLiteral("SHA256:")));
    ASSERT_TRUE(s_server->changeHostKey());
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::ErrorStop)) << calls();
    EXPECT_TRUE(t.hostKeyFailed());
    EXPECT_EQ(t.lastAlert(), QStringLiteral("Host key verification failed, you may want to click “Remove "
                                            "Fingerprint” button to accept new host key"));

    bool removed = false;
    h.manager().removeFingerprint(t, [&removed] { removed = true; });
    ASSERT_TRUE(EngineHarness::waitFor([&] { return removed; }));
    t.clear(TunnelField::fingerprint); // as the main window does after a removal
    const QByteArray knownHosts = test::readFile(h.home().file(QStringLiteral(".ssh/known_hosts")));
    EXPECT_FALSE(knownHosts.contains(QStringLiteral("]:%1 ").arg(s_server->port()).toUtf8()))
        << knownHosts.toStdString();

    // Without strict checking the new key is accepted and recorded.
    t.set(TunnelField::strict_hostkey_checking, false);
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << calls();
    EXPECT_FALSE(t.hostKeyFailed());
    ASSERT_TRUE(EngineHarness::waitFor([&] { return !t.string(TunnelField::fingerprint).isEmpty(); }));
    EXPECT_TRUE(t.string(TunnelField::fingerprint).startsWith(QStringLiteral("SHA256:")));
    EXPECT_NE(t.string(TunnelField::fingerprint), oldFingerprint);
}

TEST_F(EngineE2E, StopAndReloadSendTheirCallbacksAndLeaveNoSsh)
{
    Tunnel& t = keyTunnel(QStringLiteral("t"));
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << calls();
    const QList<qint64> first = liveSshChildren();
    ASSERT_EQ(first.size(), 1);

    // Reload: disconnected at once, a new ssh, and the old one gone.
    h.recorder().calls.clear();
    t.setLastStatus(TunnelState::Reload);
    h.manager().reloadTunnel(t);
    EXPECT_EQ(h.recorder().calls, QStringList{"disconnected:t"});
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << calls();
    // The old ssh's end is no news to the new run (said only if it ended before the new one began).
    ASSERT_TRUE(EngineHarness::waitFor([&] { return liveSshChildren().size() == 1 && liveSshChildren() != first; }));
    EXPECT_LE(h.recorder().count("disconnected:t"), 2);
    EXPECT_EQ(h.recorder().callsOf("connecting"), QStringList{"connecting:t"});
    EXPECT_EQ(t.lastStatus(), TunnelState::Connected);

    // Stop: turned off at once, disconnected when ssh has ended, which it does within a second.
    h.recorder().calls.clear();
    h.manager().stopTunnel(t);
    EXPECT_EQ(h.recorder().calls, QStringList{"turnedOff:t"});
    EXPECT_EQ(t.lastStatus(), TunnelState::NotConnected);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return liveSshChildren().isEmpty(); }, 1000));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:t") == 1; }));
    EXPECT_EQ(t.lastStatus(), TunnelState::NotConnected);
    EXPECT_FALSE(h.manager().hasRunningTasks());
    EXPECT_TRUE(h.recorder().callsOf("stop").isEmpty()) << calls();
    EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty()) << calls();
}

namespace {

// Servers configured unlike ours: each test runs its own sshd with the lines given.
class StrangeServers : public ::testing::Test
{
protected:
    // A key tunnel to the server with one local forwarding to the server's own port.
    template <typename Server> Tunnel& tunnelTo(const Server& server, const QString& name)
    {
        h.knowHosts({server.knownHostsLine()});
        h.importKey(QStringLiteral("k1"), QStringLiteral("client key"), server.clientKeyPath());
        Tunnel& t = h.add(name);
        t.set(TunnelField::ssh_port, server.port());
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, QStringLiteral("k1"));
        t.set(TunnelField::connection_attempts, 5);
        t.resetRetryRemains();
        Forwarding f;
        f.set(ForwardingField::port, test::freeLoopbackPort());
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, server.port());
        t.forwardings() << f;
        return t;
    }

    std::string calls() { return h.recorder().calls.join(u' ').toStdString(); }

    EngineHarness h;
};

} // namespace

// A banner that talks of timing out, then a refused key: the refusal decides, and is never retried.
TEST_F(StrangeServers, ABannerNeverDecidesTheEnding)
{
    SshServer server(QStringLiteral("Banner %1/banner\nAuthorizedKeysFile none\n"
                                    "PasswordAuthentication no\nKbdInteractiveAuthentication no"));
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    Tunnel& t = tunnelTo(server, QStringLiteral("b"));
    // Written after the server started: sshd reads its banner file at each connection.
    ASSERT_TRUE(test::writeFile(QFileInfo(server.clientKeyPath()).path() + QStringLiteral("/banner"),
                                "Idle sessions will be timed out after 10 minutes.\nConnection closed by "
                                "the administrator at 18:00.\n"));
    h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:b") == 1; })) << calls();
    EXPECT_EQ(t.lastStatus(), TunnelState::ErrorStop);
    EXPECT_EQ(t.lastAlert(), QStringLiteral("Authentication failed"));
    EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty()) << calls();
    EXPECT_TRUE(test::readFile(t.logFilePath()).contains("Idle sessions will be timed out"));
}

// No algorithm in common: said plainly, never retried.
TEST_F(StrangeServers, NoCommonAlgorithmStops)
{
    const struct
    {
        const char* config;
        const char* message;
    } cases[] = {
        {"Ciphers aes128-cbc", "No matching cipher found"},
        {"KexAlgorithms diffie-hellman-group14-sha1", "No matching key exchange method found"},
        {"Ciphers aes128-ctr\nMACs hmac-md5", "No matching message authentication code found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.config);
        SshServer server(QString::fromLatin1(c.config));
        if (!server.available())
            GTEST_SKIP() << server.unavailableReason().toStdString();
        Tunnel& t = tunnelTo(server, QString::fromLatin1(c.config).section(u' ', 0, 0));
        h.manager().startTunnel(t);
        ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::ErrorStop; })) << calls();
        EXPECT_EQ(t.lastAlert(), QString::fromLatin1(c.message));
        EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty()) << calls();
    }
}

// A server that refuses forwarding: the tunnel stays connected, says so while connections are
// refused, and its ssh keeps running.
TEST_F(StrangeServers, RefusedForwardingIsShownWhileConnected)
{
    SshServer server(QStringLiteral("AllowTcpForwarding no"));
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    Tunnel& t = tunnelTo(server, QStringLiteral("f"));
    const quint16 local = static_cast<quint16>(t.forwardings()[0].integer(ForwardingField::port));
    h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::Connected; })) << calls();
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Connected"));

    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), local);
    ASSERT_TRUE(socket.waitForConnected(5000));
    ASSERT_TRUE(EngineHarness::waitFor([&] {
        return t.lastBriefMessage() == QStringLiteral("Connected, but the server refuses forwarding");
    })) << t.lastBriefMessage().toStdString();
    EXPECT_EQ(t.lastStatus(), TunnelState::Connected);
    EXPECT_TRUE(t.lastDetailMessage().contains(QStringLiteral("administratively prohibited")));
    EXPECT_TRUE(h.manager().isTunnelRunning(t));
    EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty() && h.recorder().callsOf("stop").isEmpty()) << calls();
}

// dropbear, not OpenSSH, as the server: the tunnel connects and carries, and a dropbear that
// refuses forwarding (-j, which gives no reason text) is shown like an sshd that does.
TEST_F(StrangeServers, DropbearConnectsCarriesAndRefuses)
{
    for (const bool refusing : {false, true}) {
        SCOPED_TRACE(refusing ? "dropbear -j" : "dropbear");
        test::DropbearServer server(refusing ? QStringList{QStringLiteral("-j")} : QStringList{});
        if (!server.available())
            GTEST_SKIP() << server.unavailableReason().toStdString();
        Tunnel& t = tunnelTo(server, refusing ? QStringLiteral("refusing") : QStringLiteral("dropbear"));
        const quint16 local = static_cast<quint16>(t.forwardings()[0].integer(ForwardingField::port));
        h.manager().startTunnel(t);
        ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::Connected; }))
            << calls() << test::readFile(t.logFilePath()).toStdString();

        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), local);
        ASSERT_TRUE(socket.waitForConnected(5000));
        if (refusing) {
            ASSERT_TRUE(EngineHarness::waitFor([&] {
                return t.lastBriefMessage() == QStringLiteral("Connected, but the server refuses forwarding");
            }));
            EXPECT_TRUE(t.lastDetailMessage().contains(QStringLiteral("(administratively prohibited)")))
                << t.lastDetailMessage().toStdString();
        } else {
            ASSERT_TRUE(
                EngineHarness::waitFor([&] { return socket.bytesAvailable() > 0 || socket.waitForReadyRead(100); }));
            EXPECT_TRUE(socket.readAll().startsWith("SSH-2.0-dropbear"));
        }
        EXPECT_EQ(t.lastStatus(), TunnelState::Connected);
        h.manager().stopTunnel(t);
        ASSERT_TRUE(EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }));
    }
}

// Connections through a forward go on while the main thread is busy (a frozen window): ssh's
// lines about each of them wait in Burrow's memory, not in a full pipe that would stop ssh.
TEST_F(EngineE2E, TrafficNeverWaitsForABusyMainThread)
{
    Tunnel& t = keyTunnel(QStringLiteral("busy window"));
    const quint16 local = static_cast<quint16>(t.forwardings()[0].integer(ForwardingField::port));
    h.manager().startTunnel(t);
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << calls();
    // ssh listens on the forward a moment after it logged in.
    ASSERT_TRUE(EngineHarness::waitFor([local] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, local);
        return probe.waitForConnected(200);
    }));

    // About 500 bytes of debug lines per connection: far more than a pipe holds.
    constexpr int connections = 300;
    std::atomic<int> carried = 0;
    std::thread traffic([&] {
        for (int i = 0; i < connections; ++i) {
            const int fd = connectLoopback(local);
            char banner[8] = {};
            pollfd readable{fd, POLLIN, 0};
            if (fd >= 0 && ::poll(&readable, 1, 3000) == 1 && ::read(fd, banner, sizeof banner) > 0 &&
                std::memcmp(banner, "SSH-2.0", 7) == 0)
                ++carried;
            ::close(fd);
            if (carried <= i)
                break; // stuck: no use waiting out every other connection
        }
    });
    traffic.join(); // the main thread waits here, doing nothing else
    EXPECT_EQ(carried, connections) << "ssh stopped carrying while the main thread was busy";
    // And once the main thread is back, the lines reach the log.
    EXPECT_TRUE(EngineHarness::waitFor(
        [&] { return test::readFile(t.logFilePath()).count("direct-tcpip") >= connections; }, 10000));
    EXPECT_EQ(t.lastStatus(), TunnelState::Connected);
}

namespace {

// What comes first through a TCP connection to the loopback port, read while the event loop turns
// (Burrow's listeners run on this thread); empty when the connection closes first or nothing comes.
QByteArray firstWords(quint16 port, bool* closed = nullptr, int timeoutMs = 15000)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    EngineHarness::waitFor(
        [&] { return socket.bytesAvailable() > 0 || socket.state() == QAbstractSocket::UnconnectedState; }, timeoutMs);
    if (closed)
        *closed = socket.state() == QAbstractSocket::UnconnectedState && socket.bytesAvailable() == 0;
    return socket.readAll();
}

} // namespace

// An on-demand tunnel listens with no ssh; its first connection starts ssh and is carried (the
// server's banner comes back through it); with no connection for its idle time its ssh ends, the
// port listens on, and the next connection starts it again. Turned off, nothing listens.
TEST_F(EngineE2E, OnDemandConnectsOnFirstUseAndLetsGoWhenIdle)
{
    test::HarnessHost host(h);
    Tunnel& t = keyTunnel(QStringLiteral("on demand"));
    t.set(TunnelField::on_demand, true);
    t.set(TunnelField::idle_timeout, 2);
    const auto local = quint16(t.forwardings()[0].integer(ForwardingField::port));
    host.actions().turnOn({&t});
    EXPECT_EQ(t.lastStatus(), TunnelState::Standby);
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Ready: connects when used"));
    EXPECT_TRUE(t.lastDetailMessage().contains(QStringLiteral("Local connections to 127.0.0.1:%1").arg(local)))
        << "the details say where it listens";
    QTest::qWait(300);
    EXPECT_TRUE(liveSshChildren().isEmpty()) << "no ssh before the first connection";

    EXPECT_TRUE(firstWords(local).startsWith("SSH-2.0-")) << test::readFile(t.logFilePath()).toStdString();
    EXPECT_EQ(t.lastStatus(), TunnelState::Connected);
    EXPECT_EQ(liveSshChildren().size(), 1);

    ASSERT_TRUE(waitForStatus(t, TunnelState::Standby, 10000)) << qint64(t.lastStatus());
    EXPECT_TRUE(EngineHarness::waitFor([] { return liveSshChildren().isEmpty(); }, 5000));
    EXPECT_TRUE(firstWords(local).startsWith("SSH-2.0-"))
        << "the port listened on, and ssh came again: " << test::readFile(t.logFilePath()).toStdString();

    host.actions().turnOff({&t});
    EXPECT_EQ(t.lastStatus(), TunnelState::NotConnected);
    bool closed = false;
    EXPECT_TRUE(firstWords(local, &closed, 3000).isEmpty());
    EXPECT_TRUE(closed) << "nothing listens once it is off";
    EXPECT_TRUE(EngineHarness::waitFor([] { return liveSshChildren().isEmpty(); }, 5000));
}

// The server is down: the waiting connection is closed at once, never left hanging; the tunnel
// says why as any stop does, and the next connection (after the retry delay) tries again.
TEST_F(EngineE2E, OnDemandWithTheServerDownClosesTheWaitingConnection)
{
    test::HarnessHost host(h);
    Tunnel& t = keyTunnel(QStringLiteral("down"));
    t.set(TunnelField::ssh_port, test::freeLoopbackPort()); // nobody listens there
    t.set(TunnelField::on_demand, true);
    const auto local = quint16(t.forwardings()[0].integer(ForwardingField::port));
    host.actions().turnOn({&t});
    ASSERT_EQ(t.lastStatus(), TunnelState::Standby);

    bool closed = false;
    EXPECT_TRUE(firstWords(local, &closed).isEmpty());
    EXPECT_TRUE(closed);
    EXPECT_EQ(t.lastStatus(), TunnelState::ErrorStop);
    EXPECT_FALSE(t.lastAlert().isEmpty());
    const QByteArray logged = test::readFile(t.logFilePath());

    // Again at once: closed without a new attempt. After the retry delay: a new attempt.
    EXPECT_TRUE(firstWords(local, &closed).isEmpty());
    EXPECT_TRUE(closed);
    EXPECT_EQ(test::readFile(t.logFilePath()).count("A connection came"), 1);
    QTest::qWait(3100);
    EXPECT_TRUE(firstWords(local, &closed).isEmpty());
    EXPECT_TRUE(closed);
    EXPECT_EQ(test::readFile(t.logFilePath()).count("A connection came"), 2);
    host.actions().turnOff({&t});
}

namespace {

// A destination on loopback that reads one line, answers `size` bytes and closes the connection: an
// answer that ends with it, as HTTP/1.0 and many plain protocols give.
class AnswerThenClose
{
public:
    explicit AnswerThenClose(qsizetype size) : m_answer(size, 'a')
    {
        EXPECT_TRUE(m_server.listen(QHostAddress::LocalHost, 0));
        QObject::connect(&m_server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = m_server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine())
                    return;
                socket->readAll();
                socket->write(m_answer);
                socket->disconnectFromHost(); // closes once the answer is written
            });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
    QByteArray m_answer;
};

} // namespace

// Each connection of an on-demand tunnel is handed to its ssh whole: an answer that ends with the
// connection ends it for the client too, though the client never closed its side; a destination
// that refuses is the problem of its own forwarding; a stale file where ssh shares its connection
// (an ssh that was killed) does not turn the hand-over off.
TEST_F(EngineE2E, OnDemandHandsEachConnectionToSshWhole)
{
    test::HarnessHost host(h);
    AnswerThenClose answering(3 * 1024 * 1024);
    Tunnel& t = keyTunnel(QStringLiteral("handed"));
    t.forwardings()[0].set(ForwardingField::hostport, answering.port());
    Forwarding refused;
    refused.set(ForwardingField::port, test::freeLoopbackPort());
    refused.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    refused.set(ForwardingField::hostport, test::freeLoopbackPort());
    t.forwardings() << refused;
    t.set(TunnelField::on_demand, true);
    host.actions().turnOn({&t});
    ASSERT_EQ(t.lastStatus(), TunnelState::Standby);
    const QString control = t.runtime()->demandRoute().controlPath;
    ASSERT_FALSE(control.isEmpty());
    QFile stale(control);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();

    const auto ask = [](quint16 port, QByteArray* answer) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.write("hello\n");
        const bool ended = EngineHarness::waitFor(
            [&] {
                *answer += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            15000);
        *answer += socket.readAll();
        return ended;
    };
    for (int round = 0; round < 2; ++round) {
        QByteArray answer;
        EXPECT_TRUE(ask(quint16(t.forwardings()[0].integer(ForwardingField::port)), &answer))
            << "the end of the answer reached the client";
        EXPECT_EQ(answer.size(), 3 * 1024 * 1024) << test::readFile(t.logFilePath()).toStdString();
    }
    const QByteArray logged = test::readFile(t.logFilePath());
    EXPECT_FALSE(logged.contains("disabling multiplexing")) << logged.toStdString();
    EXPECT_FALSE(logged.contains(" -L ")) << "ssh listens for none of the local forwardings";
    EXPECT_FALSE(logged.contains("debug2")) << "ssh's DEBUG2 lines are read, not logged";

    // A connection held open is ssh's both ways: ssh holds it as its input and its output.
    const QList<qint64> ssh = liveSshChildren();
    ASSERT_EQ(ssh.size(), 1);
    const auto heldTwice = [pid = ssh.first()] {
        QHash<QString, int> held;
        for (const QFileInfo& fd : QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System))
            if (const QString target = fd.symLinkTarget(); target.contains(QLatin1StringView("socket:")))
                ++held[target];
        QStringList twice;
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            if (it.value() > 1)
                twice << it.key();
        return twice;
    };
    const quint16 port = quint16(t.forwardings()[0].integer(ForwardingField::port));
    QTcpSocket held;
    held.connectToHost(QHostAddress::LocalHost, port);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return heldTwice().size() == 1; }, 5000));
    // And ssh writes into it as into the connections of its own -L: at once, without Nagle's wait
    // (the socket is this process's too, where Burrow accepted it).
    const QStringList handed = heldTwice();
    int noDelay = -1;
    for (const QFileInfo& fd : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
        if (!handed.isEmpty() &&
            fd.symLinkTarget().section(QLatin1Char('/'), -1) == handed.first().section(QLatin1Char('/'), -1)) {
            int on = 0;
            socklen_t length = sizeof on;
            if (::getsockopt(fd.fileName().toInt(), IPPROTO_TCP, TCP_NODELAY, &on, &length) == 0)
                noDelay = on;
        }
    }
    EXPECT_EQ(noDelay, 1);
    held.write("hello\n");
    EXPECT_TRUE(EngineHarness::waitFor([&] { return held.state() == QAbstractSocket::UnconnectedState; }, 15000));

    // Several at once, and again: ssh uses its channels' numbers again, and each connection still
    // gets its whole answer and its end.
    for (int round = 0; round < 3; ++round) {
        std::vector<std::unique_ptr<QTcpSocket>> clients;
        QList<QByteArray> answers(4);
        for (int i = 0; i < 4; ++i) {
            clients.push_back(std::make_unique<QTcpSocket>());
            clients.back()->connectToHost(QHostAddress::LocalHost, port);
            clients.back()->write("hello\n");
        }
        EXPECT_TRUE(EngineHarness::waitFor(
            [&] {
                bool ended = true;
                for (int i = 0; i < 4; ++i) {
                    answers[i] += clients[size_t(i)]->readAll();
                    ended = ended && clients[size_t(i)]->state() == QAbstractSocket::UnconnectedState;
                }
                return ended;
            },
            15000))
            << "round " << round;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(answers[i].size() + clients[size_t(i)]->readAll().size(), 3 * 1024 * 1024);
    }

    QByteArray none;
    EXPECT_TRUE(ask(quint16(refused.integer(ForwardingField::port)), &none));
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(EngineHarness::waitFor([&] {
        return t.runtime()->forwardActivity().size() == 2 && !t.runtime()->forwardActivity()[1].problem.isEmpty();
    })) << test::readFile(t.logFilePath()).toStdString();
    EXPECT_EQ(t.runtime()->forwardActivity().value(1).problem, QStringLiteral("Connection refused"));
    EXPECT_TRUE(t.runtime()->forwardActivity().value(0).problem.isEmpty());

    host.actions().turnOff({&t});
    EXPECT_TRUE(EngineHarness::waitFor([] { return liveSshChildren().isEmpty(); }, 5000));
    EXPECT_FALSE(QFileInfo::exists(control)) << "nothing is left in the runtime folder";
}

// An ssh still sharing its connection on the tunnel's socket (left running by a Burrow that was
// killed: ssh can sleep through the signal Burrow's end sends it) is asked to end before the next
// start, rather than left to run unseen once its socket is gone.
TEST_F(EngineE2E, OnDemandEndsAnSshLeftOnItsSharingSocket)
{
    test::HarnessHost host(h);
    Tunnel& t = keyTunnel(QStringLiteral("left"));
    t.set(TunnelField::on_demand, true);
    host.actions().turnOn({&t});
    ASSERT_EQ(t.lastStatus(), TunnelState::Standby);
    const QString control = t.runtime()->demandRoute().controlPath;
    QProcess left;
    left.setProcessEnvironment(SshCommandLine::environment(t, h.store()));
    left.start(QStringLiteral("/usr/bin/ssh"), *SshCommandLine::arguments(t, h.store()));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return QFileInfo(control).exists(); }, 15000))
        << left.readAllStandardError().toStdString();

    EXPECT_TRUE(firstWords(quint16(t.forwardings()[0].integer(ForwardingField::port))).startsWith("SSH-2.0-"))
        << test::readFile(t.logFilePath()).toStdString();
    EXPECT_TRUE(left.state() == QProcess::NotRunning || left.waitForFinished(5000)) << "the ssh left there ended";
    EXPECT_EQ(liveSshChildren().size(), 1);
    host.actions().turnOff({&t});
    EXPECT_TRUE(EngineHarness::waitFor([] { return liveSshChildren().isEmpty(); }, 5000));
}

// A flood of connections to one on-demand port takes no more than the tunnel's share of Burrow's
// descriptors: one more than the most is closed as it comes (the destination holds every one it
// gets), the log says so once, and once one ends the next is taken again.
TEST_F(EngineE2E, OnDemandTakesNoMoreConnectionsThanItsShare)
{
    test::HarnessHost host(h);
    host.gates().setMaxOpenPerTunnel(3);
    LoopbackServer holding([](int client) {
        char buffer[256];
        while (::read(client, buffer, sizeof buffer) > 0) {
        }
        ::close(client);
    });
    Tunnel& t = keyTunnel(QStringLiteral("share"));
    t.forwardings()[0].set(ForwardingField::hostport, holding.port());
    t.set(TunnelField::on_demand, true);
    host.actions().turnOn({&t});
    ASSERT_EQ(t.lastStatus(), TunnelState::Standby);
    const DemandGate* gate = host.gates().gate(t.tunnelId());
    ASSERT_NE(gate, nullptr);
    const auto port = quint16(t.forwardings()[0].integer(ForwardingField::port));
    const auto open = [port] {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, port);
        socket->write("hello\n");
        return socket;
    };
    const auto closedSoon = [](QTcpSocket& socket, int withinMs = 5000) {
        return EngineHarness::waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, withinMs);
    };

    std::vector<std::unique_ptr<QTcpSocket>> held;
    for (int i = 0; i < 3; ++i)
        held.push_back(open());
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected)) << test::readFile(t.logFilePath()).toStdString();
    EXPECT_TRUE(EngineHarness::waitFor([&] { return gate->openCount() == 3; }, 5000));
    for (int i = 0; i < 2; ++i) {
        const auto extra = open();
        EXPECT_TRUE(closedSoon(*extra)) << "connection " << 4 + i << " is closed by Burrow";
    }
    const QByteArray logged = test::readFile(t.logFilePath());
    EXPECT_EQ(logged.count("3 connections open at once, the most one tunnel takes"), 1) << logged.toStdString();
    for (const auto& socket : held)
        EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState) << "the ones taken stay";

    held.front()->close();
    EXPECT_TRUE(EngineHarness::waitFor([&] { return gate->openCount() == 2; }, 10000));
    const auto next = open();
    EXPECT_TRUE(EngineHarness::waitFor([&] { return gate->openCount() == 3; }, 5000));
    EXPECT_FALSE(closedSoon(*next, 1000)) << "taken again once one ended";
    host.actions().turnOff({&t});
}

// What each forwarding carries comes from the kernel's counters of the sockets on its port: the
// connections open now, the bytes each way (closed connections included), and a destination that
// does not answer is named with ssh's reason until a connection through it goes through. The check
// of the forwardings says the same.
TEST_F(EngineE2E, ForwardsShowTheirConnectionsBytesAndProblems)
{
    test::HarnessHost host(h);
    ForwardCounting counting(host);
    // The destination reads each connection to its end, counting, then answers one byte.
    std::atomic<quint64> received{0};
    LoopbackServer sink([&received](int client) {
        char buffer[65536];
        ssize_t n = 0;
        while ((n = ::read(client, buffer, sizeof buffer)) > 0)
            received += quint64(n);
        [[maybe_unused]] const ssize_t w = ::write(client, "!", 1);
        ::close(client);
    });
    const quint16 closedPort = test::freeLoopbackPort();
    Tunnel& t = keyTunnel(QStringLiteral("figures"));
    t.forwardings()[0].set(ForwardingField::hostport, sink.port());
    Forwarding toNobody = t.forwardings()[0];
    toNobody.set(ForwardingField::port, test::freeLoopbackPort());
    toNobody.set(ForwardingField::hostport, closedPort);
    t.forwardings() << toNobody;
    const auto local = quint16(t.forwardings()[0].integer(ForwardingField::port));
    const auto broken = quint16(t.forwardings()[1].integer(ForwardingField::port));
    host.actions().turnOn({&t});
    ASSERT_TRUE(waitForStatus(t, TunnelState::Connected));
    const auto activity = [&](int index) {
        counting.refresh();
        return t.runtime()->forwardActivity().value(index);
    };
    EXPECT_EQ(activity(0).connections, 0);
    EXPECT_EQ(activity(0).received, 0u);

    // Two connections held open, then gone.
    const int first = connectLoopback(local), second = connectLoopback(local);
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return activity(0).connections == 2; }, 5000))
        << activity(0).connections.value_or(-1);
    ::close(first);
    ::close(second);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return activity(0).connections == 0; }, 5000));

    // 10 MB through it, counted though the connection closed before anyone looked.
    constexpr quint64 tenMegabytes = 10'000'000;
    std::thread sender([local] {
        const int fd = connectLoopback(local);
        std::vector<char> chunk(100'000, 'x');
        for (quint64 sent = 0; sent < tenMegabytes; sent += chunk.size())
            [[maybe_unused]] const ssize_t n = ::write(fd, chunk.data(), chunk.size());
        ::shutdown(fd, SHUT_WR);
        char answer = 0;
        [[maybe_unused]] const ssize_t r = ::read(fd, &answer, 1);
        ::close(fd);
    });
    EXPECT_TRUE(EngineHarness::waitFor([&] { return received >= tenMegabytes; }, 20000));
    sender.join();
    EXPECT_TRUE(EngineHarness::waitFor([&] { return activity(0).sent >= tenMegabytes; }, 5000));
    const ForwardActivity after = activity(0);
    EXPECT_LE(after.sent.value_or(0), tenMegabytes * 11 / 10);
    EXPECT_GE(after.received.value_or(0), 1u) << "the answer came back";
    EXPECT_TRUE(after.problem.isEmpty());

    // The second forwarding's destination refuses: named, with the reason and the time.
    EXPECT_TRUE(firstWords(broken).isEmpty());
    ASSERT_TRUE(EngineHarness::waitFor([&] { return !activity(1).problem.isEmpty(); }, 5000));
    EXPECT_EQ(activity(1).problem, QStringLiteral("Connection refused"));
    EXPECT_TRUE(activity(1).problemSince.isValid());
    EXPECT_TRUE(activity(0).problem.isEmpty()) << "the other forwarding is fine";

    ForwardCheck check(t);
    bool finished = false;
    QObject::connect(&check, &ForwardCheck::finished, [&] { finished = true; });
    QElapsedTimer clock;
    clock.start();
    check.start();
    ASSERT_TRUE(EngineHarness::waitFor([&] { return finished; }, 5000));
    EXPECT_LE(clock.elapsed(), ForwardCheck::timeLimitMs + 500);
    ASSERT_EQ(check.results().size(), 2);
    EXPECT_TRUE(check.results()[0].answered);
    EXPECT_FALSE(check.results()[1].answered);
    EXPECT_EQ(check.results()[1].reason, QStringLiteral("Connection refused"));
    EXPECT_EQ(check.results()[1].destination, QStringLiteral("127.0.0.1:%1").arg(closedPort));

    // Something listens there now: the next connection goes through and the problem is gone.
    QTcpServer destination;
    ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, closedPort));
    const int fd = connectLoopback(broken);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return destination.hasPendingConnections(); }, 5000));
    ::close(fd);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return activity(1).problem.isEmpty(); }, 5000));

    host.actions().turnOff({&t});
    EXPECT_TRUE(t.runtime()->forwardActivity().isEmpty()) << "off: nothing is known";
}
