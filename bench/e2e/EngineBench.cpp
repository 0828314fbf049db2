/*
 * Times Burrow's tunnel engine, running in this process, against plain ssh, autossh -M 0, a shell
 * askpass and secret-tool, and prints each median through report. Engine owns an EngineHarness,
 * trusts the test server's host key, imports its client key as "k1", and puts a TimingDelegate
 * between the tunnel manager and the harness's recorder so that startAndProbe learns when each
 * tunnel connected. Each benchmark builds tunnels with Engine::tunnel, starts and probes them, and
 * calls stopAll before the next round. The rival then runs with the ssh command line and
 * environment that SshCommandLine built for the same tunnel. A run where either side fails is
 * reported on standard error and left out, so the medians come from complete pairs only.
 */
#include "EngineBench.h"

#include "Measure.h"
#include "control/RunningServices.h"
#include "credentials/AskpassPayload.h"
#include "credentials/KeyringItem.h"
#include "engine/SshCommandLine.h"
#include "engine/TunnelStatusUpdater.h"
#include "model/SshConnection.h"
#include "platform/SingleInstance.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTimer>

#include <openssl/evp.h>

#include <functional>
#include <iostream>
#include <memory>
#include <vector>

namespace burrow::bench {

using test::SshServer;

namespace {

// Passes every callback on to the status updater and notes when each tunnel connected.
class TimingDelegate final : public TunnelTaskDelegate
{
public:
    // Only a reference is kept. Engine declares its harness before m_timing, so the recorder this
    // wraps is destroyed after the wrapper.
    explicit TimingDelegate(TunnelTaskDelegate& inner) : m_inner(inner) {}

    // Answers with the inner delegate's set, so wrapping it does not change which callbacks the
    // manager is told are implemented.
    Callbacks implementedCallbacks() const override { return m_inner.implementedCallbacks(); }
    void tunnelTaskWaiting(const QString& id) override { m_inner.tunnelTaskWaiting(id); }
    void tunnelTaskConnecting(const QString& id) override { m_inner.tunnelTaskConnecting(id); }
    void tunnelTaskConnected(const QString& id) override
    {
        // The inner delegate goes first, so the recorder is up to date before onConnected may quit
        // the loop that startAndProbe is waiting in.
        m_inner.tunnelTaskConnected(id);
        if (onConnected)
            onConnected(id);
    }
    void tunnelTaskDisconnected(const QString& id) override { m_inner.tunnelTaskDisconnected(id); }
    void tunnelTaskTurnedOff(const QString& id) override { m_inner.tunnelTaskTurnedOff(id); }
    void tunnelTaskErrorStop(const QString& m, const QString& id) override
    {
        // Printed because startAndProbe would otherwise only see the tunnel never connect and wait
        // out its three-minute limit.
        std::cerr << "tunnel stopped: " << m.toStdString() << std::endl;
        m_inner.tunnelTaskErrorStop(m, id);
    }
    void tunnelTaskErrorRetry(const QString& m, const QString& id) override { m_inner.tunnelTaskErrorRetry(m, id); }
    void tunnelTaskHostKeyFailed(const QString& id) override { m_inner.tunnelTaskHostKeyFailed(id); }
    void tunnelTaskFoundFingerprint(const QString& id, const QString& f) override
    {
        m_inner.tunnelTaskFoundFingerprint(id, f);
    }

    // Set only while startAndProbe waits. When it is empty, connections are just passed on.
    std::function<void(const QString&)> onConnected;

private:
    TunnelTaskDelegate& m_inner;
};

// The engine in this process, with the server known and its client key imported.
class Engine
{
public:
    // Points the manager at the timing wrapper. The destructor puts the recorder back before
    // m_timing is freed, so the manager is not left holding a dangling delegate.
    Engine(const SshServer& server, quint16 echoPort) : m_server(server), m_echoPort(echoPort)
    {
        m_h.knowHosts({server.knownHostsLine()});
        m_h.importKey(QStringLiteral("k1"), QStringLiteral("client"), server.clientKeyPath());
        m_timing = std::make_unique<TimingDelegate>(m_h.recorder());
        m_h.manager().setDelegate(m_timing.get());
    }
    ~Engine() { m_h.manager().setDelegate(&m_h.recorder()); }

    // Adds a tunnel to the harness with one forwarding, from a fresh loopback port to the echo
    // server on 127.0.0.1. auth_method 1 with key "k1" is used for key tunnels and 0 for password
    // tunnels. m_usedPorts keeps tunnels that are started together off each other's ports.
    Tunnel& tunnel(const QString& name, bool password = false)
    {
        Tunnel& t = m_h.add(name);
        t.set(TunnelField::ssh_port, m_server.port());
        t.set(TunnelField::auth_method, password ? 0 : 1);
        if (!password)
            t.set(TunnelField::private_key, QStringLiteral("k1"));
        Forwarding f;
        f.set(ForwardingField::port, uniqueLoopbackPort(m_usedPorts));
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, m_echoPort);
        t.forwardings() << f;
        return t;
    }

    // Reads the first forwarding. Each tunnel made by tunnel() has exactly one.
    static quint16 localPort(const Tunnel& t)
    {
        return static_cast<quint16>(t.forwardings().first().integer(ForwardingField::port));
    }

    // Starts the tunnels together; returns the time until every one connected and the time until
    // every one carried a connection, or negative times when one did not connect.
    PlainTimes startAndProbe(const QList<Tunnel>& tunnels)
    {
        QSet<QString> pending;
        for (const Tunnel& t : tunnels)
            pending.insert(t.tunnelId());
        QEventLoop loop;
        QList<quint16> ports;
        PlainTimes times;
        QElapsedTimer clock;
        // Captures locals by reference, so it is cleared below before they go out of scope.
        m_timing->onConnected = [&](const QString& id) {
            pending.remove(id);
            if (pending.isEmpty())
                loop.quit();
        };
        // Three-minute limit. If a tunnel never connects, the loop ends here with pending still
        // non-empty.
        QTimer::singleShot(180000, &loop, &QEventLoop::quit);
        clock.start();
        m_h.manager().startTunnels(tunnels);
        // If the connections were all reported during startTunnels, loop.quit already ran before
        // exec and would be lost, so exec is skipped.
        if (!pending.isEmpty())
            loop.exec();
        m_timing->onConnected = nullptr;
        // times comes back untouched, and callers take its negative fields as failure.
        if (!pending.isEmpty())
            return times;
        // The time until the last of the tunnels connected, since the loop quits only when pending
        // empties.
        times.authenticatedMs = ms(clock.nsecsElapsed());
        // Ports are probed one after another, and each probe may take up to 10 s. carriedMs
        // therefore includes every earlier probe, and one port that fails ends the measurement.
        for (const Tunnel& t : tunnels) {
            if (!probe(localPort(t)))
                return times;
        }
        times.carriedMs = ms(clock.nsecsElapsed());
        return times;
    }

    void stopAll()
    {
        m_h.manager().stopAllTunnels();
        // Waits at most 10 s for the manager to have no running tasks.
        test::EngineHarness::waitFor([this] { return !m_h.manager().hasRunningTasks(); }, 10000);
        // Let the queued disconnections through before the next round.
        QCoreApplication::processEvents();
    }

    test::EngineHarness& harness() { return m_h; }

private:
    const SshServer& m_server;
    quint16 m_echoPort;
    QSet<quint16> m_usedPorts;
    test::EngineHarness m_h;
    std::unique_ptr<TimingDelegate> m_timing;
};

// Takes the median of 15 PBKDF2-HMAC-SHA1 derivations of a 32-byte key with 10,000 iterations. The
// result is shown beside burrow-askpass running alone, and the fixed inputs matter only for their
// cost.
double pbkdf2Ms()
{
    QList<double> runs;
    for (int i = 0; i < 15; ++i) {
        unsigned char key[32];
        const char pass[] = "passphrase";
        const unsigned char salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        QElapsedTimer clock;
        clock.start();
        PKCS5_PBKDF2_HMAC(pass, sizeof pass - 1, salt, 8, 10000, EVP_sha1(), 32, key);
        runs << ms(clock.nsecsElapsed());
    }
    return median(runs);
}

// Returns the wall time until the program finishes, fails to start, or reaches 20 s, whichever
// comes first. Output is read after the loop, so it holds whatever the program wrote by then.
double runProcessMs(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    p.start(program, arguments);
    // Waited for in the event loop: a Burrow in this process may have to answer the program.
    loop.exec();
    // Taken before reading the output, so copying stdout is not counted.
    const double elapsed = ms(clock.nsecsElapsed());
    if (out)
        *out = p.readAllStandardOutput();
    return elapsed;
}

} // namespace

// One run of the engine and one of plain ssh, alternating, so that noise falls on both alike.
void benchOneTunnel(const SshServer& server, quint16 echoPort, int runs)
{
    Engine engine(server, echoPort);
    QList<double> burrowConnected, burrowCarried, plainConnected, plainCarried;
    for (int i = 0; i < runs; ++i) {
        // Each run gets a new name and a new local port.
        Tunnel& t = engine.tunnel(QStringLiteral("one-%1").arg(i));
        const PlainTimes b = engine.startAndProbe({t});
        engine.stopAll();
        // Plain ssh gets the engine's own arguments and environment for this tunnel, and its local
        // port, once stopAll has ended the engine's run.
        const auto args = SshCommandLine::arguments(t, engine.harness().store());
        const PlainTimes p =
            runPlainSsh(*args, SshCommandLine::environment(t, engine.harness().store()), Engine::localPort(t));
        // Both sides of a run are dropped together, so the lists stay paired.
        if (b.carriedMs < 0 || p.carriedMs < 0) {
            std::cerr << "a run failed to connect" << std::endl;
            continue;
        }
        burrowConnected << b.authenticatedMs;
        burrowCarried << b.carriedMs;
        plainConnected << p.authenticatedMs;
        plainCarried << p.carriedMs;
    }
    // For example, Burrow at 105 ms against plain ssh at 100 ms gives a ratio of 1.050, right at
    // the target.
    const double bc = median(burrowConnected), pc = median(plainConnected);
    const double bt = median(burrowCarried), pt = median(plainCarried);
    report("startTunnel to connected, key tunnel", bc, "ms",
           QStringLiteral("plain ssh %1 ms, ratio %2 (target <= 1.05)").arg(pc, 0, 'f', 2).arg(bc / pc, 0, 'f', 3));
    report("startTunnel to a carried connection", bt, "ms",
           QStringLiteral("plain ssh %1 ms, ratio %2 (target <= 1.05)").arg(pt, 0, 'f', 2).arg(bt / pt, 0, 'f', 3));
}

// A cold start of many key tunnels against as many plain ssh started together, alternating.
void benchManyTunnels(const SshServer& server, quint16 echoPort, int count, int runs)
{
    Engine engine(server, echoPort);
    QList<double> burrow, plain, burrowCpu, burrowSshCpu, plainSelfCpu, plainSshCpu;
    for (int r = 0; r < runs; ++r) {
        QList<Tunnel> tunnels;
        // Every run makes count new tunnels, each with its own port, so both sides use distinct
        // forwardings.
        for (int i = 0; i < count; ++i)
            tunnels << engine.tunnel(QStringLiteral("many-%1-%2").arg(r).arg(i));
        QList<PlainSsh> together;
        // These are built before either side runs, from the same tunnels, so both launch identical
        // ssh command lines.
        for (const Tunnel& t : tunnels)
            together << PlainSsh{*SshCommandLine::arguments(t, engine.harness().store()),
                                 SshCommandLine::environment(t, engine.harness().store()), Engine::localPort(t)};
        // CPU per tunnel: of this process (Burrow's engine, or the loop that reads the plain ssh),
        // and of the ssh clients, counted once they ended. Burrow goes first in every other run.
        PlainTimes b, p;
        double bSelf = 0, bSsh = 0, pSelf = 0, pSsh = 0;
        // getrusage counts children only once they have ended and been waited for. The ssh figure
        // is therefore read after stopAll, or after runPlainSshTogether, which reaps its clients.
        const auto runBurrow = [&] {
            const double self = cpuMs(), children = cpuMs(CpuOf::EndedChildren);
            b = engine.startAndProbe(tunnels);
            bSelf = cpuMs() - self;
            engine.stopAll();
            bSsh = cpuMs(CpuOf::EndedChildren) - children;
        };
        const auto runPlain = [&] {
            const double self = cpuMs(), children = cpuMs(CpuOf::EndedChildren);
            p = runPlainSshTogether(together);
            pSelf = cpuMs() - self;
            pSsh = cpuMs(CpuOf::EndedChildren) - children;
        };
        // Even runs start with Burrow and odd runs with plain ssh, so warm caches favour neither
        // side.
        if (r % 2 == 0) {
            runBurrow();
            runPlain();
        } else {
            runPlain();
            runBurrow();
        }
        if (b.carriedMs < 0 || p.carriedMs < 0) {
            std::cerr << "a tunnel failed to connect" << std::endl;
            continue;
        }
        burrow << b.carriedMs;
        plain << p.carriedMs;
        // Per-tunnel CPU. For example, 250 ms over 10 tunnels is recorded as 25 ms.
        burrowCpu << bSelf / count;
        burrowSshCpu << bSsh / count;
        plainSelfCpu << pSelf / count;
        plainSshCpu << pSsh / count;
        std::printf("  run %d (%s first): Burrow %.0f ms, plain %.0f ms, ratio %.3f; ssh CPU %.1f against %.1f ms\n",
                    r + 1, r % 2 == 0 ? "Burrow" : "plain", b.carriedMs, p.carriedMs, b.carriedMs / p.carriedMs,
                    bSsh / count, pSsh / count);
    }
    const double b = median(burrow), p = median(plain);
    const QByteArray what = QStringLiteral("%1 key tunnels from a cold start, all carrying").arg(count).toUtf8();
    report(what.constData(), b, "ms",
           QStringLiteral("%1 plain ssh started together %2 ms, ratio %3 (target <= 1.0)")
               .arg(count)
               .arg(p, 0, 'f', 1)
               .arg(b / p, 0, 'f', 3));
    report("  CPU per tunnel: Burrow's process", median(burrowCpu), "ms",
           QStringLiteral("the loop reading the plain ssh %1 ms").arg(median(plainSelfCpu), 0, 'f', 2));
    report("  CPU per tunnel: each ssh client under Burrow", median(burrowSshCpu), "ms",
           QStringLiteral("each plain ssh %1 ms").arg(median(plainSshCpu), 0, 'f', 2));
}

namespace {

void waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Probes every port until each carries (the tunnels come back in their own time); the time in ms
// from the clock's start, or -1 after the limit. A probe blocks this thread while nothing listens:
// Burrow's engine, which runs here, is waited for with its event loop turning first.
double untilAllCarry(const QList<quint16>& ports, const QElapsedTimer& clock, int limitMs)
{
    for (const quint16 port : ports) {
        while (!probe(port)) {
            QCoreApplication::processEvents();
            if (clock.elapsed() > limitMs)
                return -1;
        }
    }
    return ms(clock.nsecsElapsed());
}

} // namespace

void benchOutage(SshServer& server, quint16 echoPort, int count, int downSeconds, int runs)
{
    if (!QFile::exists(QStringLiteral("/usr/bin/autossh"))) {
        std::cerr << "outage: autossh is not installed (scripts/install-deps.sh)" << std::endl;
        return;
    }
    Engine engine(server, echoPort);
    QList<double> burrow, autossh;
    for (int r = 0; r < runs; ++r) {
        QList<Tunnel> tunnels;
        QList<quint16> ports;
        for (int i = 0; i < count; ++i) {
            Tunnel& t = engine.tunnel(QStringLiteral("outage-%1-%2").arg(r).arg(i));
            // The attempt count is raised and the retry count reset, so retries are not used up
            // while the server is down.
            t.set(TunnelField::connection_attempts, 1000);
            t.resetRetryRemains();
            tunnels << t;
            ports << Engine::localPort(t);
        }
        // Burrow: every tunnel carrying, the server away, then back.
        if (engine.startAndProbe(tunnels).carriedMs < 0) {
            std::cerr << "outage: Burrow's tunnels did not connect" << std::endl;
            engine.stopAll();
            continue;
        }
        server.goDown();
        // The wait turns an event loop, so the engine on this thread keeps running and retrying.
        waitMs(downSeconds * 1000);
        QElapsedTimer clock;
        // If the server cannot return, the whole benchmark ends without a report.
        if (!server.comeBack())
            return;
        // Started only after the server is back, so the times measure recovery from its return.
        clock.start();
        // The engine runs on this thread: wait with its event loop turning, then probe.
        const bool back = test::EngineHarness::waitFor(
            [&] {
                return std::all_of(tunnels.cbegin(), tunnels.cend(),
                                   [](const Tunnel& t) { return t.lastStatus() == TunnelState::Connected; });
            },
            120000);
        // Uses the same clock, so b covers both reconnection and probing. If the tunnels never
        // reach Connected within 120 s, b is -1.
        const double b = back ? untilAllCarry(ports, clock, 120000) : -1;
        engine.stopAll();

        // autossh -M 0 per tunnel, with the very ssh command line.
        std::vector<std::unique_ptr<QProcess>> watchdogs;
        for (const Tunnel& t : tunnels) {
            auto process = std::make_unique<QProcess>();
            QProcessEnvironment env = SshCommandLine::environment(t, engine.harness().store());
            // With a gate time of 0, autossh keeps restarting even an ssh that exits soon after it
            // starts, as ssh does while the server is away.
            env.insert(QStringLiteral("AUTOSSH_GATETIME"), QStringLiteral("0"));
            process->setProcessEnvironment(env);
            process->setStandardOutputFile(QProcess::nullDevice());
            process->setStandardErrorFile(QProcess::nullDevice());
            // -M 0 turns off autossh's monitoring port, so it restarts ssh only when ssh exits.
            process->start(QStringLiteral("/usr/bin/autossh"),
                           QStringList{QStringLiteral("-M"), QStringLiteral("0")} +
                               *SshCommandLine::arguments(t, engine.harness().store()));
            watchdogs.push_back(std::move(process));
        }
        QElapsedTimer first;
        first.start();
        double a = -1;
        // autossh's tunnels must first carry from their own start, so both sides enter the outage
        // carrying.
        if (untilAllCarry(ports, first, 120000) >= 0) {
            server.goDown();
            waitMs(downSeconds * 1000);
            if (!server.comeBack())
                return;
            // Restarted on the server's return, as for Burrow.
            clock.restart();
            a = untilAllCarry(ports, clock, 120000);
        }
        for (auto& process : watchdogs) {
            process->terminate(); // autossh ends its ssh on TERM
            process->waitForFinished(5000);
        }
        if (b < 0 || a < 0) {
            std::cerr << "outage: a tunnel did not come back (Burrow " << b << " ms, autossh " << a << " ms)"
                      << std::endl;
            continue;
        }
        burrow << b;
        autossh << a;
    }
    const QByteArray what =
        QStringLiteral("%1 tunnels back after the server was down %2 s").arg(count).arg(downSeconds).toUtf8();
    report(what.constData(), median(burrow), "ms",
           QStringLiteral("autossh -M 0 per tunnel %1 ms, ratio %2 (target <= 1.2)")
               .arg(median(autossh), 0, 'f', 0)
               .arg(median(burrow) / median(autossh), 0, 'f', 3));
}

void benchAskpass(const SshServer& server, quint16 echoPort, const QString& scratch, int runs)
{
    // A password tunnel of the engine in this process, connected, with the control layer listening
    // as a running Burrow's does: its askpass is answered by Burrow's own keyring connection.
    Engine engine(server, echoPort);
    test::HarnessHost host(engine.harness());
    SingleInstance instance;
    // RunningServices needs the control socket. If another instance holds it, the benchmark cannot
    // stand in for a running Burrow.
    if (instance.becomePrimary() != SingleInstance::Role::Primary) {
        std::cerr << "askpass: the control socket could not be taken" << std::endl;
        return;
    }
    RunningServices running(host, engine.harness().manager(), engine.harness().store(), instance);
    Tunnel& t = engine.tunnel(QStringLiteral("askpass"), true);
    const QString user = QLatin1StringView(SshServer::user);
    const QByteArray password = SshServer::password;
    KeyringItem::forServer(QStringLiteral("127.0.0.1"), server.port(), user)
        ->setPassword(QString::fromLatin1(password));
    // ssh must be running, because its environment is read from /proc below.
    if (engine.startAndProbe({t}).authenticatedMs < 0) {
        std::cerr << "askpass: the password tunnel did not connect" << std::endl;
        return;
    }
    // The environment ssh gives its askpass, read from ssh itself.
    QProcessEnvironment resident = QProcessEnvironment::systemEnvironment();
    resident.remove(QStringLiteral("DISPLAY"));
    resident.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // Copied before the variables taken from ssh are added, so the standalone run lacks them and
    // has to rely on the encrypted payload.
    QProcessEnvironment payload = resident;
    const QByteArray sshEnvironment =
        test::readFile(QStringLiteral("/proc/%1/environ").arg(engine.harness().manager().sshPid(t)));
    for (const QByteArray& entry : sshEnvironment.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        const QString name = QString::fromLatin1(entry.left(equals));
        // Only variables with these two prefixes are carried over into the resident environment.
        if (name.startsWith(QStringLiteral("BURROW_")) || name.startsWith(QStringLiteral("KESTRELHAVEN_")))
            resident.insert(name, QString::fromUtf8(entry.mid(equals + 1)));
    }
    // burrow-askpass on its own (no Burrow to ask): the payload and its own keyring connection.
    payload.insert(QLatin1StringView(AskpassPayload::serverInfoVariable),
                   AskpassPayload::encryptServerInfo(QStringLiteral("127.0.0.1"), server.port(), user));
    const QString shell = scratch + QStringLiteral("/askpass.sh");
    // Prints the password with no newline, as an askpass answer.
    test::writeFile(shell, "#!/bin/sh\nprintf '%s' '" + password + "'\n");
    // Owner-only read and execute, enough for the process to run it.
    QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // A prompt in the form ssh gives its askpass.
    const QStringList prompt{QStringLiteral("%1@127.0.0.1's password: ").arg(user)};

    // What any program pays for one keyring look-up through libsecret: secret-tool, in C.
    const QStringList secretTool{QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("127.0.0.1"),
                                 QStringLiteral("user"), user};
    QList<double> burrow, alone, plain, lookup;
    const auto check = [&password](const char* who, const QByteArray& answer) {
        if (answer != password)
            std::cerr << who << " answered \"" << answer.constData() << '"' << std::endl;
    };
    // The four programs run in turn within each round, so drift in the machine falls on all of
    // them alike.
    for (int i = 0; i < runs; ++i) {
        QByteArray answer;
        burrow << runProcessMs(SshConnection::askPassAppPath(), prompt, resident, &answer);
        check("burrow-askpass", answer);
        alone << runProcessMs(SshConnection::askPassAppPath(), prompt, payload, &answer);
        check("burrow-askpass without Burrow", answer);
        // Only timed, because the shell's answer is fixed.
        plain << runProcessMs(shell, prompt, resident);
        lookup << runProcessMs(QStringLiteral("secret-tool"), secretTool, resident, &answer);
        check("secret-tool", answer);
    }
    engine.stopAll();
    // For example, 6 ms against a secret-tool lookup of 4 ms gives a ratio of 1.500, at the
    // target.
    const double b = median(burrow), l = median(lookup);
    report("burrow-askpass answering from the keyring through the running Burrow", b, "ms",
           QStringLiteral("secret-tool lookup %1 ms: ratio %2 (target <= 1.5); a shell askpass %3 ms")
               .arg(l, 0, 'f', 2)
               .arg(b / l, 0, 'f', 3)
               .arg(median(plain), 0, 'f', 2));
    report("burrow-askpass answering from the keyring by itself (no Burrow running)", median(alone), "ms",
           QStringLiteral("payload decryption (one PBKDF2: %1 ms) and a keyring connection of its own")
               .arg(pbkdf2Ms(), 0, 'f', 2));
}

void benchPasswordTunnel(const SshServer& server, quint16 echoPort, const QString& scratch, int runs)
{
    Engine engine(server, echoPort);
    QList<double> key, password, plainPassword;
    const QString shell = scratch + QStringLiteral("/password.sh");
    test::writeFile(shell, QByteArray("#!/bin/sh\nprintf '%s' '") + SshServer::password + "'\n");
    QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < runs; ++i) {
        Tunnel& k = engine.tunnel(QStringLiteral("key-%1").arg(i));
        Tunnel& p = engine.tunnel(QStringLiteral("password-%1").arg(i), true);
        // Every password tunnel uses the same server port, so one keyring entry serves every run.
        if (i == 0) {
            KeyringItem::forServer(QStringLiteral("127.0.0.1"), p.integer(TunnelField::ssh_port),
                                   QLatin1StringView(SshServer::user))
                ->setPassword(QLatin1StringView(SshServer::password));
        }
        // Each tunnel is stopped before the next starts, so the key tunnel, the password tunnel
        // and plain ssh connect one at a time.
        const PlainTimes kt = engine.startAndProbe({k});
        engine.stopAll();
        const PlainTimes pt = engine.startAndProbe({p});
        engine.stopAll();
        QProcessEnvironment env = SshCommandLine::environment(p, engine.harness().store());
        // Plain ssh gets the password tunnel's environment with SSH_ASKPASS swapped for the shell
        // script. Only the askpass differs.
        env.insert(QStringLiteral("SSH_ASKPASS"), shell);
        const PlainTimes plain =
            runPlainSsh(*SshCommandLine::arguments(p, engine.harness().store()), env, Engine::localPort(p));
        // All three times must be valid, or the run is dropped, which keeps the lists aligned.
        if (kt.authenticatedMs < 0 || pt.authenticatedMs < 0 || plain.authenticatedMs < 0) {
            std::cerr << "a run failed to connect" << std::endl;
            continue;
        }
        key << kt.authenticatedMs;
        password << pt.authenticatedMs;
        plainPassword << plain.authenticatedMs;
    }
    // The reported extras are differences of medians, for example 140 − 110 = 30 ms over the key
    // tunnel.
    const double k = median(key), p = median(password), plain = median(plainPassword);
    report("key tunnel to connected", k, "ms");
    report("password tunnel to connected (burrow-askpass)", p, "ms",
           QStringLiteral("%1 ms more than the key tunnel").arg(p - k, 0, 'f', 2));
    report("plain ssh with a shell askpass giving the password", plain, "ms",
           QStringLiteral("the password tunnel costs %1 ms more").arg(p - plain, 0, 'f', 2));
}

} // namespace burrow::bench
