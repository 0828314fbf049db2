// Many tunnels to one server that drops sessions at random: every tunnel comes back, the
// scheduler never stalls, and Burrow's engine holds no more descriptors or memory afterwards.
// BURROW_CHURN_TUNNELS and BURROW_CHURN_DROPS set the size (CI: 10 and 20; the documented long
// run: 100 and 200, see docs/reliability.md).

#include "support/EngineHarness.h"
#include "support/SshServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>

#include <gtest/gtest.h>

using namespace burrow;
using namespace burrow::test;

namespace {

int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

int openDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).size());
}

qint64 residentKiB()
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

bool allConnected(const QList<KHTunnel>& tunnels)
{
    return std::all_of(tunnels.cbegin(), tunnels.cend(),
                       [](const KHTunnel& t) { return t.lastStatus() == TunnelStatusConnected; });
}

} // namespace

TEST(Churn, EveryTunnelComesBackAndNothingLeaks)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    const int count = envInt("BURROW_CHURN_TUNNELS", 10);
    const int drops = envInt("BURROW_CHURN_DROPS", 20);

    EngineHarness h;
    writeFile(h.home().file(QStringLiteral(".ssh/known_hosts")), server.knownHostsLine().toUtf8() + '\n');
    const QString key = h.home().file(QStringLiteral(".ssh/identities/client"));
    writeFile(key, readFile(server.clientKeyPath()));
    QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    h.store().setIdentities(QJsonArray{QJsonObject{{"key_id", "k"}, {"key_name", "client"}}});
    for (int i = 0; i < count; ++i) {
        KHTunnel& t = h.add(QStringLiteral("t%1").arg(i));
        t.set(TunnelField::ssh_port, server.port());
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, QStringLiteral("k"));
        t.set(TunnelField::connection_attempts, 1000);
        t.resetRetryRemains();
        KHPortForwarding f;
        f.set(ForwardingField::port, freeLoopbackPort());
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, server.port());
        t.forwardings() << f;
    }

    QElapsedTimer clock;
    clock.start();
    h.manager().startTunnels(h.tunnels());
    ASSERT_TRUE(EngineHarness::waitFor([&] { return allConnected(h.tunnels()); }, 60000 + count * 1000));
    const qint64 connectMs = clock.elapsed();
    QTest::qWait(500); // fingerprint look-ups settle
    const int fdsBefore = openDescriptors();
    const qint64 rssBefore = residentKiB();

    QRandomGenerator random(42);
    clock.restart();
    for (int i = 0; i < drops; ++i) {
        server.dropOneSession(random.generate());
        QTest::qWait(random.bounded(20, 120));
    }
    ASSERT_TRUE(EngineHarness::waitFor([&] { return allConnected(h.tunnels()); }, 120000 + drops * 1000))
        << h.recorder().calls.size() << " callbacks";
    const qint64 recoverMs = clock.elapsed();
    EXPECT_TRUE(EngineHarness::waitFor([&] { return !h.manager().isScheduling(); }, 10000)) << "the scheduler stalled";
    QTest::qWait(1000);
    const int fdsAfter = openDescriptors();
    const qint64 rssAfter = residentKiB();
    EXPECT_EQ(h.recorder().callsOf("stop").size(), 0) << "a drop is worth a retry, never a stop";
    EXPECT_LE(fdsAfter, fdsBefore + 2) << "descriptors before " << fdsBefore << ", after " << fdsAfter;
    EXPECT_LT(rssAfter, rssBefore + 20 * 1024) << "resident KiB before " << rssBefore << ", after " << rssAfter;
    std::cout << "churn: " << count << " tunnels connected in " << connectMs << " ms; " << drops
              << " drops recovered in " << recoverMs << " ms; retries " << h.recorder().callsOf("retry").size()
              << "; descriptors " << fdsBefore << " -> " << fdsAfter << "; resident " << rssBefore << " -> "
              << rssAfter << " KiB" << std::endl;
}
