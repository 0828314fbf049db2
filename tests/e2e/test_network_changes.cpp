// Tunnels follow the machine's network: real kernel routing messages, from a network namespace
// and a veth pair the test makes (its addresses are the test's own; nothing leaves the machine).
#include "control/TunnelControl.h"
#include "platform/NetworkWatcher.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"
#include "support/TestNetwork.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;
using burrow::test::EngineHarness;
using burrow::test::HarnessHost;
using burrow::test::TestNetwork;

namespace {

class NetworkChanges : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!m_network.unavailable().isEmpty())
            GTEST_SKIP() << m_network.unavailable().toStdString();
        m_far = std::make_unique<test::SshServer>(QString(), m_network.ns(), m_network.server());
        m_near = std::make_unique<test::SshServer>();
        if (!m_far->available() || !m_near->available())
            GTEST_SKIP() << (m_far->unavailableReason() + m_near->unavailableReason()).toStdString();
        h.knowHosts({m_far->knownHostsLine(), m_near->knownHostsLine()});
        h.importKey(QStringLiteral("far"), QStringLiteral("far"), m_far->clientKeyPath());
        h.importKey(QStringLiteral("near"), QStringLiteral("near"), m_near->clientKeyPath());
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << h.recorder().calls.join(u' ').toStdString() << std::endl;
    }

    // A key tunnel with one local forward to the server's own port.
    Tunnel& tunnelTo(const QString& name, const QString& address, quint16 port, quint16 local)
    {
        Tunnel& t = h.add(name);
        t.set(TunnelField::ssh_host, address);
        t.set(TunnelField::ssh_port, port);
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, name);
        Forwarding f;
        f.set(ForwardingField::port, local);
        f.set(ForwardingField::host, address);
        f.set(ForwardingField::hostport, port);
        t.forwardings() << f;
        return t;
    }

    TestNetwork m_network;
    std::unique_ptr<test::SshServer> m_far;
    std::unique_ptr<test::SshServer> m_near;
    EngineHarness h;
};

} // namespace

// The client's address goes and another comes, in a burst of address messages: the tunnel whose
// connection left from the old address starts over once and carries again; the tunnel over an
// unaffected route (loopback) is left alone.
TEST_F(NetworkChanges, AnAddressChangeRestartsOnceOnlyTheTunnelItStrands)
{
    HarnessHost host(h);
    TunnelControl control(host, h.manager(), h.store());
    NetworkWatcher watcher;
    ASSERT_TRUE(watcher.isWatching());
    int changes = 0;
    QObject::connect(&watcher, &NetworkWatcher::changed, &control, [&] {
        ++changes;
        host.actions().followNetworkChange();
    });

    const quint16 farPort = test::freeLoopbackPort();
    const quint16 nearPort = test::freeLoopbackPort();
    tunnelTo(QStringLiteral("far"), m_network.server(), m_far->port(), farPort);
    tunnelTo(QStringLiteral("near"), QStringLiteral("127.0.0.1"), m_near->port(), nearPort);
    h.manager().startTunnels(h.tunnels());
    ASSERT_TRUE(EngineHarness::waitFor([&] {
        return h.recorder().count(QStringLiteral("connected:far")) == 1 &&
               h.recorder().count(QStringLiteral("connected:near")) == 1;
    }));
    ASSERT_TRUE(test::greets(farPort));
    // Messages of the set-up are over; none of them concerned these connections.
    EngineHarness::waitFor([] { return false; }, 2 * NetworkWatcher::longestDelayMs);
    changes = 0;

    const QString dev = m_network.device();
    ASSERT_TRUE(m_network.moveClient(1, 3));
    for (int n = 10; n < 14; ++n) {
        TestNetwork::ip({"addr", "add", m_network.client(n) + "/32", "dev", dev});
        TestNetwork::ip({"addr", "del", m_network.client(n) + "/32", "dev", dev});
    }
    EXPECT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count(QStringLiteral("connected:far")) == 2; }));
    EXPECT_TRUE(EngineHarness::waitFor([&] { return test::greets(farPort); }, 5000));
    // Settled: one restart, whatever the number of messages; the loopback tunnel untouched.
    EngineHarness::waitFor([] { return false; }, 2 * NetworkWatcher::longestDelayMs);
    EXPECT_GE(changes, 1);
    EXPECT_EQ(h.recorder().count(QStringLiteral("connecting:far")), 2);
    EXPECT_EQ(h.recorder().count(QStringLiteral("connecting:near")), 1);
    EXPECT_TRUE(test::greets(nearPort));
    EXPECT_EQ(h.byName(QStringLiteral("far")).retryRemains(), h.byName(QStringLiteral("near")).retryRemains())
        << "a network change uses no retry";
}

// Tunnels waiting out their retry delay try again as soon as the network changes.
TEST_F(NetworkChanges, ATunnelWaitingToRetryTriesAgainWhenTheNetworkComesBack)
{
    HarnessHost host(h);
    TunnelControl control(host, h.manager(), h.store());
    NetworkWatcher watcher;
    QObject::connect(&watcher, &NetworkWatcher::changed, &control, [&host] { host.actions().followNetworkChange(); });

    // The client's network is gone (no address, no route): the tunnel fails and waits to retry.
    const QString dev = m_network.device();
    ASSERT_TRUE(TestNetwork::ip({"addr", "del", m_network.client(1) + "/24", "dev", dev}));
    Tunnel& far = tunnelTo(QStringLiteral("far"), m_network.server(), m_far->port(), test::freeLoopbackPort());
    far.set(TunnelField::connection_attempts, 3);
    far.resetRetryRemains();
    h.manager().startTunnel(far);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.manager().isAwaitingRetry(far); }, 10000));
    ASSERT_TRUE(TestNetwork::ip({"addr", "add", m_network.client(1) + "/24", "dev", dev}));
    // Well before the retry delay would have ended.
    EXPECT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count(QStringLiteral("connected:far")) == 1; }, 2500));
}
