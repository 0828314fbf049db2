// Many tunnels to one server that drops sessions at random: every tunnel comes back, the
// scheduler never stalls, and Burrow's engine holds no more descriptors or memory afterwards.
// BURROW_CHURN_TUNNELS and BURROW_CHURN_DROPS set the size (CI: 10 and 20; the documented long
// run: 100 and 200, see docs/reliability.md).

#include "platform/WorkerPool.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QTest>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace burrow;
using namespace burrow::test;

namespace {

// Returns the fallback when the variable is unset, not an integer, zero or negative; for example
// "0" or "abc" both give the fallback.
int envInt(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Reduces each open descriptor to its kind: the link target's last path segment, cut before any
// '['. For example "socket:[81234]" becomes "socket:" and "/dev/null" becomes "null", so counts
// can be compared by kind rather than by inode.
QStringList descriptorTargets()
{
    QStringList targets;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries))
        targets << fd.symLinkTarget().section(u'/', -1).section(u'[', 0, 0);
    targets.sort();
    return targets;
}

int openDescriptors()
{
    return static_cast<int>(descriptorTargets().size());
}

// Reads the "VmRSS:   51234 kB" line: mid(6) and trimmed give "51234 kB", and the first word gives
// 51234. Returns 0 when no such line exists.
qint64 residentKiB()
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/self/status")).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Builds the failure text for the connect and recover assertions, one entry per tunnel that is not
// connected.
std::string notConnected(const QList<Tunnel>& tunnels)
{
    std::string out;
    for (const Tunnel& t : tunnels) {
        if (t.lastStatus() != TunnelState::Connected)
            out += t.tunnelName().toStdString() + " status " + std::to_string(qint64(t.lastStatus())) + " (" +
                   t.lastAlert().toStdString() + "); ";
    }
    return out;
}

bool allConnected(const QList<Tunnel>& tunnels)
{
    return std::all_of(tunnels.cbegin(), tunnels.cend(),
                       [](const Tunnel& t) { return t.lastStatus() == TunnelState::Connected; });
}

} // namespace

TEST(Churn, EveryTunnelComesBackAndNothingLeaks)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    // Both counts fall back to the CI size unless the environment gives a positive number.
    const int count = envInt("BURROW_CHURN_TUNNELS", 10);
    const int drops = envInt("BURROW_CHURN_DROPS", 20);

    // Idle worker threads keep their event dispatcher's descriptors until they expire; let them
    // expire quickly, so that both counts see none.
    workerPool().setExpiryTimeout(300);
    EngineHarness h;
    h.knowHosts({server.knownHostsLine()});
    h.importKey(QStringLiteral("k"), QStringLiteral("client"), server.clientKeyPath());
    for (int i = 0; i < count; ++i) {
        Tunnel& t = h.add(QStringLiteral("t%1").arg(i));
        t.set(TunnelField::ssh_port, server.port());
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, QStringLiteral("k"));
        // A budget far above any drop count: in the retry tests each dropped session uses one
        // retry, and an exhausted budget would end in a stop.
        t.set(TunnelField::connection_attempts, 1000);
        t.resetRetryRemains();
        Forwarding f;
        f.set(ForwardingField::port, freeLoopbackPort());
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, server.port());
        t.forwardings() << f;
    }

    QElapsedTimer clock;
    clock.start();
    h.manager().startTunnels(h.tunnels());
    // The timeout scales with the tunnel count, for example 10 tunnels give 70000 ms.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return allConnected(h.tunnels()); }, 60000 + count * 1000))
        << notConnected(h.tunnels());
    const qint64 connectMs = clock.elapsed();
    QTest::qWait(1500); // fingerprint look-ups settle, idle worker threads end
    // The baseline is taken only after every tunnel has connected and settled, so the descriptors
    // and memory of the first connections do not count as growth.
    const int fdsBefore = openDescriptors();
    const QStringList targetsBefore = descriptorTargets();
    const qint64 rssBefore = residentKiB();

    // The fixed seed makes the choice of sessions and the pauses the same on every run.
    QRandomGenerator random(42);
    clock.restart();
    for (int i = 0; i < drops; ++i) {
        // The random value selects which session the server drops. Each pause is 20 to 119 ms,
        // because bounded excludes its upper end.
        server.dropOneSession(random.generate());
        QTest::qWait(random.bounded(20, 120));
    }
    // The recovery timeout grows with the drops, for example 20 drops give 140000 ms.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return allConnected(h.tunnels()); }, 120000 + drops * 1000))
        << notConnected(h.tunnels());
    const qint64 recoverMs = clock.elapsed();
    // Being connected is not enough: a scheduler still busy after recovery counts as a stall.
    EXPECT_TRUE(EngineHarness::waitFor([&] { return !h.manager().isScheduling(); }, 10000)) << "the scheduler stalled";
    QTest::qWait(1500); // the same settling as before the churn
    const int fdsAfter = openDescriptors();
    const qint64 rssAfter = residentKiB();
    EXPECT_EQ(h.recorder().callsOf("stop").size(), 0) << "a drop is worth a retry, never a stop";
    const QStringList targetsAfter = descriptorTargets();
    // Descriptors by kind (pipe, socket, anon_inode ...) that grew.
    QStringList added;
    // Iterating a set visits each kind once. Comparing per-kind counts names which kinds grew, for
    // example "socket: 12 -> 15".
    for (const QString& kind : QSet<QString>(targetsAfter.cbegin(), targetsAfter.cend())) {
        const auto before = targetsBefore.count(kind);
        const auto after = targetsAfter.count(kind);
        if (after > before)
            added << QStringLiteral("%1 %2 -> %3").arg(kind).arg(before).arg(after);
    }
    // Two descriptors of slack are allowed; anything beyond that is reported with the kinds that
    // grew.
    EXPECT_LE(fdsAfter, fdsBefore + 2) << "descriptors before " << fdsBefore << ", after " << fdsAfter
                                       << "; new: " << added.join(u' ').toStdString();
#ifndef __SANITIZE_ADDRESS__
    // (AddressSanitizer keeps freed memory in quarantine: resident size says nothing there.)
    EXPECT_LT(rssAfter, rssBefore + 20 * 1024) << "resident KiB before " << rssBefore << ", after " << rssAfter;
#endif
    // Prints timings and counts even when the test passes, so long runs can be compared.
    std::cout << "churn: " << count << " tunnels connected in " << connectMs << " ms; " << drops
              << " drops recovered in " << recoverMs << " ms; retries " << h.recorder().callsOf("retry").size()
              << "; descriptors " << fdsBefore << " -> " << fdsAfter << "; resident " << rssBefore << " -> " << rssAfter
              << " KiB" << std::endl;
}
