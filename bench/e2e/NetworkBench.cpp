/*
 * Measures how long a carrying forward takes to carry again after the client's address moves.
 * Burrow runs first, with its engine, control layer and network watcher wired as in the
 * application; autossh then wraps the same ssh command line. Each run starts the tunnel, waits
 * until the forwarded port greets, moves the address, polls until it greets again, moves it back
 * and stops. When the test network, autossh or sshd is missing, it prints why and skips. Both
 * medians go on one report line, with autossh's as the baseline.
 */
#include "NetworkBench.h"
#include "Measure.h"
#include "control/TunnelControl.h"
#include "engine/SshCommandLine.h"
#include "platform/ChildProcess.h"
#include "platform/NetworkWatcher.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"
#include "support/TestNetwork.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>

#include <iostream>

namespace burrow::bench {

namespace {

using test::EngineHarness;
using test::TestNetwork;

// Ninety seconds: far above the 5000 ms target, so that autossh's runs can wait out ssh's
// keep-alives.
constexpr int kGiveUpMs = 90000;

// Moves the client's address under the carrying forward and times until it carries again; the
// address goes back afterwards. Negative when it never carried again.
double timeToCarryAgain(const TestNetwork& network, quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    // A failed move returns before any timing, and the caller drops the negative result.
    if (!network.moveClient(1, 3))
        return -1;
    double carried = -1;
    while (clock.elapsed() < kGiveUpMs) {
        // A stranded forward takes the connection and never answers: short attempts.
        if (test::greets(port, 100)) {
            carried = ms(clock.nsecsElapsed());
            break;
        }
        // Waiting on a predicate that never holds just turns the event loop for 20 ms, so the
        // engine and the watcher can react between attempts.
        EngineHarness::waitFor([] { return false; }, 20);
    }
    // The address goes back whether or not the forward carried again, so every run starts from the
    // same address.
    network.moveClient(3, 1);
    return carried;
}

} // namespace

void benchAddressChange(int runs)
{
    TestNetwork network;
    if (!network.unavailable().isEmpty()) {
        std::cerr << "address change: " << network.unavailable().toStdString() << std::endl;
        return;
    }
    if (!QFile::exists(QStringLiteral("/usr/bin/autossh"))) {
        std::cerr << "address change: autossh is not installed (scripts/install-deps.sh)" << std::endl;
        return;
    }
    test::SshServer server(QString(), network.ns(), network.server());
    if (!server.available()) {
        std::cerr << "address change: " << server.unavailableReason().toStdString() << std::endl;
        return;
    }

    // Burrow as the application wires it: the engine, the control layer and the watcher.
    EngineHarness h;
    h.knowHosts({server.knownHostsLine()});
    h.importKey(QStringLiteral("k1"), QStringLiteral("client"), server.clientKeyPath());
    test::HarnessHost host(h);
    TunnelControl control(host, h.manager(), h.store());
    NetworkWatcher watcher;
    // Without this connection, Burrow would never hear of the move and would be timed only by
    // ssh's own keep-alives.
    QObject::connect(&watcher, &NetworkWatcher::changed, &control, [&host] { host.actions().followNetworkChange(); });

    QSet<quint16> used;
    Tunnel& t = h.add(QStringLiteral("far"));
    t.set(TunnelField::ssh_host, network.server());
    t.set(TunnelField::ssh_port, server.port());
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::private_key, QStringLiteral("k1"));
    Forwarding f;
    // Burrow's forward and autossh's both use this one local port, so both are probed at the same
    // address.
    const quint16 port = uniqueLoopbackPort(used);
    f.set(ForwardingField::port, port);
    f.set(ForwardingField::host, network.server());
    f.set(ForwardingField::hostport, server.port());
    t.forwardings() << f;

    QList<double> burrow, autossh;
    for (int i = 0; i < runs; ++i) {
        h.manager().startTunnel(t);
        if (!EngineHarness::waitFor([&] { return test::greets(port); }, 20000)) {
            std::cerr << "address change: the tunnel did not carry" << std::endl;
            return;
        }
        // Runs that never carried again stay out of the median.
        if (const double b = timeToCarryAgain(network, port); b >= 0)
            burrow << b;
        h.manager().stopAllTunnels();
        // The next start must not race the stopping tunnel for the same local port.
        EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }, 10000);
    }

    // autossh with the same ssh command line: it restarts ssh once ssh gives up on its own
    // keep-alives (-M 0: no monitoring port of its own).
    const auto args = SshCommandLine::arguments(t, h.store());
    QProcessEnvironment env = SshCommandLine::environment(t, h.store());
    env.insert(QStringLiteral("AUTOSSH_PATH"), QStringLiteral("/usr/bin/ssh"));
    // With a gate time of 0, autossh restarts ssh even when it exits soon after starting, which
    // happens after a move.
    env.insert(QStringLiteral("AUTOSSH_GATETIME"), QStringLiteral("0"));
    for (int i = 0; i < runs; ++i) {
        QProcess watchdog;
        ChildProcess::configure(watchdog);
        watchdog.setProcessEnvironment(env);
        watchdog.setStandardOutputFile(QProcess::nullDevice());
        watchdog.setStandardErrorFile(QProcess::nullDevice());
        watchdog.start(QStringLiteral("/usr/bin/autossh"),
                       QStringList{QStringLiteral("-M"), QStringLiteral("0")} + *args);
        if (!EngineHarness::waitFor([&] { return test::greets(port); }, 20000)) {
            std::cerr << "address change: autossh's tunnel did not carry" << std::endl;
            return;
        }
        if (const double a = timeToCarryAgain(network, port); a >= 0)
            autossh << a;
        watchdog.terminate(); // autossh ends its ssh on TERM
        // The wait is bounded at five seconds before the next run reuses the port.
        watchdog.waitForFinished(5000);
    }
    const QString options = QStringLiteral("ServerAliveInterval %1, ServerAliveCountMax %2")
                                .arg(t.integer(TunnelField::server_alive_interval))
                                .arg(t.integer(TunnelField::server_alive_count_max));
    // An empty autossh list is shown as -1 instead of being passed to median.
    report("client address changes, forward carries again", median(burrow), "ms",
           QStringLiteral("autossh -M 0 %1 ms with the same ssh options (%2); target Burrow <= 5000 ms")
               .arg(autossh.isEmpty() ? -1.0 : median(autossh), 0, 'f', 0)
               .arg(options));
}

} // namespace burrow::bench
