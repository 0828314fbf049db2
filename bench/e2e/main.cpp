// End-to-end cost of Burrow against the real sshd on loopback, each figure next to its baseline
// measured in the same run: plain /usr/bin/ssh with the same command line, a shell askpass, and
// the burrow program itself for start-up, memory and idle cost. Run by scripts/bench-e2e.sh (root,
// inside a private keyring session); see docs/benchmarks.md.

#include "AppBench.h"
#include "EngineBench.h"
#include "Measure.h"
#include "NetworkBench.h"
#include "OnDemandBench.h"
#include "support/SshServer.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include <pwd.h>
#include <unistd.h>

using namespace burrow::bench;
using burrow::test::SshServer;

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const auto option = [&](const QString& name, int fallback) {
        const qsizetype at = args.indexOf(name);
        return at >= 0 && at + 1 < args.size() ? args[at + 1].toInt() : fallback;
    };
    const int runs = option(QStringLiteral("--runs"), 15);
    const int together = option(QStringLiteral("--tunnels"), 50);

    SshServer server;
    if (!server.available()) {
        std::cerr << "no sshd: " << server.unavailableReason().toStdString() << std::endl;
        return 1;
    }
    if (qEnvironmentVariable("BURROW_TEST_KEYRING") != QStringLiteral("yes")) {
        std::cerr << "run inside tests/support/run-with-keyring.sh (see scripts/bench-e2e.sh)" << std::endl;
        return 1;
    }
    EchoServer echo;
    QTemporaryDir scratch;
    // One section alone with --only NAME: one, password, many, outage, askpass, network, ondemand,
    // startup, cli, idle, up, bigimport (only when named).
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 ? args.value(onlyAt + 1) : QString();
    const auto wanted = [&only](const char* section) { return only.isEmpty() || only == QLatin1StringView(section); };
    std::printf("%d runs per figure, medians\n", runs);
    if (wanted("one"))
        benchOneTunnel(server, echo.port(), runs);
    if (wanted("password"))
        benchPasswordTunnel(server, echo.port(), scratch.path(), runs);
    if (wanted("many"))
        benchManyTunnels(server, echo.port(), together, option(QStringLiteral("--many-runs"), 3));
    if (wanted("outage"))
        benchOutage(server, echo.port(), option(QStringLiteral("--outage-tunnels"), 50), 10, 3);
    if (wanted("askpass"))
        benchAskpass(server, echo.port(), scratch.path(), runs);
    // Each autossh run waits out ssh's keep-alive (half a minute): fewer runs.
    if (wanted("network"))
        benchAddressChange(std::min(runs, 5));
    if (wanted("ondemand"))
        benchOnDemand(server, echo.port(), runs, option(QStringLiteral("--standby"), 50),
                      option(QStringLiteral("--idle-seconds"), 60));
    if (!wanted("startup") && !wanted("idle") && !wanted("cli") && !wanted("bigimport") && !wanted("up"))
        return 0;
    if (::geteuid() == 0 && ::getpwnam(burrowUser)) {
        if (wanted("startup"))
            benchStartUp(server, echo.port(), std::min(runs, 7));
        if (wanted("up"))
            benchUp(server, echo.port(), runs);
        if (wanted("cli"))
            benchClientList(server, echo.port(), runs);
        // Not in the default run: a minute and a gigabyte.
        if (only == QStringLiteral("bigimport"))
            benchBigImport(server, echo.port(), option(QStringLiteral("--tunnels"), 100000));
        if (wanted("idle"))
            for (const bool windowed : {true, false})
                benchConnectedAndIdle(server, echo.port(), option(QStringLiteral("--connected"), 100),
                                      option(QStringLiteral("--idle-seconds"), 60), windowed);
    } else {
        std::cerr << "start-up, memory and idle need root and the user burrowuser "
                     "(scripts/prepare-test-host.sh)"
                  << std::endl;
    }
    return 0;
}