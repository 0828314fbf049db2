// End-to-end cost of Burrow against the real sshd on loopback, each figure next to its baseline
// measured in the same run: plain /usr/bin/ssh with the same command line, a shell askpass, and
// the burrow program itself for start-up, memory and idle cost. Run by scripts/bench-e2e.sh (root,
// inside a private keyring session); see docs/benchmarks.md.

#include "credentials/AskpassPayload.h"
#include "credentials/KHSSHAuthHelper.h"
#include "engine/TunnelStatusUpdater.h"
#include "model/KHSSHBaseInfo.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iostream>
#include <thread>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

using namespace burrow;
using burrow::test::SshServer;

namespace {

// The account that the burrow program runs as. main checks that it exists before the start-up and
// idle sections, and BurrowProcess reads its uid and gid.
constexpr char kBurrowUser[] = "burrowuser";

// Converts nanoseconds to milliseconds: 2,500,000 ns gives 2.5.
double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// Takes the list by value, so sorting does not change the caller's list. An empty list gives 0,
// and an even count averages the two middle values: {4, 1, 3, 2} sorts to {1, 2, 3, 4} and gives
// (2 + 3) / 2 = 2.5.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void report(const char* what, double value, const char* unit, const QString& against = {})
{
    // The label is padded to 58 columns, the value printed with two decimals in 10 columns, and
    // the unit padded to 4, so the figures line up. The flush makes each line appear as soon as it
    // is measured, even when stdout is a pipe.
    std::printf("%-58s %10.2f %-4s %s\n", what, value, unit, qPrintable(against));
    std::fflush(stdout);
}

// Answers every connection with what it sent, on a thread of its own, so that a probe through a
// tunnel measures the tunnel and not this process's event loop.
class EchoServer
{
public:
    EchoServer()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // Value-initialization leaves sin_port at zero, so bind lets the kernel choose a free
        // port, which getsockname then reads back.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(m_fd, 128);
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        // The thread starts last, after the socket is listening and m_port is set.
        m_thread = std::thread([this] { serve(); });
    }
    ~EchoServer()
    {
        // m_stopping is set first. Shutting the listening socket down then makes a blocked accept4
        // in serve fail, the loop re-checks the flag and ends, and join returns before the
        // descriptor is closed.
        m_stopping = true;
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }
    quint16 port() const { return m_port; }

private:
    void serve()
    {
        while (!m_stopping) {
            // A failed accept, including the one caused by shutdown, just goes round the loop
            // again.
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            char buffer[64];
            // Each connection gets one read of up to 64 bytes, echoed once, and is then closed; a
            // probe's 4 bytes fit in one such read.
            const ssize_t n = ::read(client, buffer, sizeof buffer);
            if (n > 0)
                (void)!::write(client, buffer, static_cast<size_t>(n));
            ::close(client);
        }
    }

    int m_fd = -1;
    quint16 m_port = 0;
    // Atomic, because the destructor's thread writes it while the serve thread reads it.
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Sends a few bytes through 127.0.0.1:port and waits for them to come back, trying again every
// millisecond while nothing listens yet. False after ten seconds.
bool probe(quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        // A new socket for every attempt, closed whether connect succeeded or not, so a refused
        // attempt leaves nothing behind.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
            char back[4] = {};
            const bool echoed =
                ::write(fd, "ping", 4) == 4 && ::read(fd, back, 4) == 4 && !std::memcmp(back, "ping", 4);
            ::close(fd);
            if (echoed)
                return true;
        } else {
            ::close(fd);
        }
        ::usleep(1000);
    }
    return false;
}

// A free loopback port not handed out before: the kernel may offer a port it just gave back, and
// tunnels started together each need their own.
quint16 uniqueLoopbackPort(QSet<quint16>& used)
{
    quint16 port = test::freeLoopbackPort();
    // A port already in the caller's set is drawn again until an unused one comes back.
    while (used.contains(port))
        port = test::freeLoopbackPort();
    used.insert(port);
    return port;
}

// A plain ssh with Burrow's command line: started with posix_spawn, judged by reading its
// standard error for "Authenticated to", then probed like a tunnel.
struct PlainTimes
{
    // -1 means the stage was not reached; callers check for a negative value.
    double authenticatedMs = -1;
    double carriedMs = -1;
};

PlainTimes runPlainSsh(const QStringList& arguments, const QProcessEnvironment& environment, quint16 localPort)
{
    std::vector<QByteArray> argStore{QByteArrayLiteral("/usr/bin/ssh")};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    // Pointers are taken only after argStore is completely filled, so they point at the strings
    // that argv hands to the child.
    for (QByteArray& a : argStore)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    for (const QString& e : environment.toStringList())
        envStore.push_back(e.toLocal8Bit());
    std::vector<char*> envp;
    for (QByteArray& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the child. dup2 clears that flag on the new descriptor
    // 2, so ssh keeps only its standard error on the write end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard input comes from /dev/null.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);

    PlainTimes times;
    QElapsedTimer clock;
    // The clock starts before posix_spawn, so both times include starting the ssh process.
    clock.start();
    pid_t pid = -1;
    // posix_spawn returns an error number rather than -1, so any nonzero value means no child was
    // started.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return {};
    }
    QByteArray seen;
    char buffer[4096];
    ssize_t n;
    // Output builds up in seen, so a marker split across two reads is still found. If ssh ends
    // without authenticating, read returns 0 and both times stay -1.
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) {
        seen.append(buffer, n);
        if (seen.contains("Authenticated to")) {
            times.authenticatedMs = ms(clock.nsecsElapsed());
            break;
        }
    }
    // The carried time runs on the same clock as the authenticated time, so it counts from the
    // spawn, not from authentication.
    if (times.authenticatedMs >= 0 && probe(localPort))
        times.carriedMs = ms(clock.nsecsElapsed());
    ::kill(pid, SIGTERM);
    ::close(pipeFds[0]);
    ::waitpid(pid, nullptr, 0);
    return times;
}

// Passes every callback on to the status updater and notes when each tunnel connected.
class TimingDelegate final : public TunnelTaskDelegate
{
public:
    explicit TimingDelegate(TunnelTaskDelegate& inner) : m_inner(inner) {}

    Callbacks implementedCallbacks() const override { return m_inner.implementedCallbacks(); }
    void tunnelTaskWaiting(const QString& id) override { m_inner.tunnelTaskWaiting(id); }
    void tunnelTaskConnecting(const QString& id) override { m_inner.tunnelTaskConnecting(id); }
    // The inner delegate hears of the connection first; onConnected is called only when it is set.
    void tunnelTaskConnected(const QString& id) override
    {
        m_inner.tunnelTaskConnected(id);
        if (onConnected)
            onConnected(id);
    }
    void tunnelTaskDisconnected(const QString& id) override { m_inner.tunnelTaskDisconnected(id); }
    void tunnelTaskTurnedOff(const QString& id) override { m_inner.tunnelTaskTurnedOff(id); }
    void tunnelTaskErrorStop(const QString& m, const QString& id) override
    {
        std::cerr << "tunnel stopped: " << m.toStdString() << std::endl;
        m_inner.tunnelTaskErrorStop(m, id);
    }
    void tunnelTaskErrorRetry(const QString& m, const QString& id) override { m_inner.tunnelTaskErrorRetry(m, id); }
    void tunnelTaskHostKeyFailed(const QString& id) override { m_inner.tunnelTaskHostKeyFailed(id); }
    void tunnelTaskFoundFingerprint(const QString& id, const QString& f) override
    {
        m_inner.tunnelTaskFoundFingerprint(id, f);
    }

    // Set by startAndProbe for the length of one round, and cleared before its captured locals go
    // out of scope.
    std::function<void(const QString&)> onConnected;

private:
    TunnelTaskDelegate& m_inner;
};

// The engine in this process, with the server known and its client key imported.
class Engine
{
public:
    Engine(const SshServer& server, quint16 echoPort) : m_server(server), m_echoPort(echoPort)
    {
        // Puts the server's host key in known_hosts and a copy of its client key under
        // .ssh/identities in the harness's home. The key is made readable by its owner alone,
        // since OpenSSH refuses private keys that others can read.
        const QString ssh = m_h.home().file(QStringLiteral(".ssh"));
        test::writeFile(ssh + QStringLiteral("/known_hosts"), server.knownHostsLine().toUtf8() + '\n');
        const QString key = ssh + QStringLiteral("/identities/client");
        test::writeFile(key, test::readFile(server.clientKeyPath()));
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Registers identity k1 under the name client, the same name as the key file written just
        // above.
        m_h.store().setIdentities(QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "client"}}});
        m_timing = std::make_unique<TimingDelegate>(m_h.recorder());
        // The timing delegate wraps the harness's recorder, so the recorder still sees every
        // callback while connections are timed.
        m_h.manager().setDelegate(m_timing.get());
    }
    // Puts the recorder back as the manager's delegate before m_timing is destroyed, so the
    // manager is not left pointing at a deleted delegate.
    ~Engine() { m_h.manager().setDelegate(&m_h.recorder()); }

    KHTunnel& tunnel(const QString& name, bool password = false)
    {
        // The returned reference is to the harness's tunnel. Its SSH port is the test server's,
        // the auth method is chosen by the flag, and its one forwarding goes from a port no other
        // tunnel here uses to the echo server.
        KHTunnel& t = m_h.add(name);
        t.set(TunnelField::ssh_port, m_server.port());
        t.set(TunnelField::auth_method, password ? 0 : 1);
        if (!password)
            t.set(TunnelField::private_key, QStringLiteral("k1"));
        KHPortForwarding f;
        f.set(ForwardingField::port, uniqueLoopbackPort(m_usedPorts));
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, m_echoPort);
        t.forwardings() << f;
        return t;
    }

    static quint16 localPort(const KHTunnel& t)
    {
        // Every tunnel made by tunnel() has exactly one forwarding, so the first one is its local
        // port.
        return static_cast<quint16>(t.forwardings().first().integer(ForwardingField::port));
    }

    // Starts the tunnels together; returns the time until every one connected and the time until
    // every one carried a connection, or negative times when one did not connect.
    PlainTimes startAndProbe(const QList<KHTunnel>& tunnels)
    {
        QSet<QString> pending;
        for (const KHTunnel& t : tunnels)
            pending.insert(t.tunnelId());
        QEventLoop loop;
        QList<quint16> ports;
        PlainTimes times;
        QElapsedTimer clock;
        // The lambda captures pending and loop by reference and quits the loop when the last
        // tunnel connects.
        m_timing->onConnected = [&](const QString& id) {
            pending.remove(id);
            if (pending.isEmpty())
                loop.quit();
        };
        // A 30-second cap stops the round if any tunnel never connects.
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        clock.start();
        m_h.manager().startTunnels(tunnels);
        // If every tunnel already connected during startTunnels, quit was called before exec,
        // which would have no effect, so the loop is only entered while some tunnel is still
        // pending.
        if (!pending.isEmpty())
            loop.exec();
        m_timing->onConnected = nullptr;
        // On timeout both times stay -1.
        if (!pending.isEmpty())
            return times;
        times.authenticatedMs = ms(clock.nsecsElapsed());
        // Ports are probed in turn, each for up to ten seconds, and the first failure ends the
        // round with only the authenticated time set.
        for (const KHTunnel& t : tunnels) {
            if (!probe(localPort(t)))
                return times;
        }
        times.carriedMs = ms(clock.nsecsElapsed());
        return times;
    }

    void stopAll()
    {
        // Waits up to ten seconds for all tasks to end.
        m_h.manager().stopAllTunnels();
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

// One run of the engine and one of plain ssh, alternating, so that noise falls on both alike.
void benchOneTunnel(Engine& engine, int runs)
{
    QList<double> burrowConnected, burrowCarried, plainConnected, plainCarried;
    for (int i = 0; i < runs; ++i) {
        // Each run gets a new tunnel with its own name and local port. The engine's run is stopped
        // before plain ssh starts, so the two never compete.
        KHTunnel& t = engine.tunnel(QStringLiteral("one-%1").arg(i));
        const PlainTimes b = engine.startAndProbe({t});
        engine.stopAll();
        const auto args = t.cmdLineArgs(engine.harness().store());
        const PlainTimes p = runPlainSsh(*args, t.cmdLineEnv(engine.harness().store()), Engine::localPort(t));
        // If either side fails, both of that run's figures are dropped, so the engine and plain
        // lists stay paired.
        if (b.carriedMs < 0 || p.carriedMs < 0) {
            std::cerr << "a run failed to connect" << std::endl;
            continue;
        }
        burrowConnected << b.authenticatedMs;
        burrowCarried << b.carriedMs;
        plainConnected << p.authenticatedMs;
        plainCarried << p.carriedMs;
    }
    const double bc = median(burrowConnected), pc = median(plainConnected);
    const double bt = median(burrowCarried), pt = median(plainCarried);
    report("startTunnel to connected, key tunnel", bc, "ms",
           QStringLiteral("plain ssh %1 ms, ratio %2 (target <= 1.05)").arg(pc, 0, 'f', 2).arg(bc / pc, 0, 'f', 3));
    report("startTunnel to a carried connection", bt, "ms",
           QStringLiteral("plain ssh %1 ms, ratio %2 (target <= 1.05)").arg(pt, 0, 'f', 2).arg(bt / pt, 0, 'f', 3));
}

void benchManyTunnels(Engine& engine, int count, int runs)
{
    QList<double> together, sums;
    for (int r = 0; r < runs; ++r) {
        QList<KHTunnel> tunnels;
        // Every round adds count new tunnels, each with its own port, and starts them all at once
        // through startAndProbe.
        for (int i = 0; i < count; ++i)
            tunnels << engine.tunnel(QStringLiteral("many-%1-%2").arg(r).arg(i));
        const PlainTimes b = engine.startAndProbe(tunnels);
        engine.stopAll();
        double sum = 0;
        // The baseline runs plain ssh for each tunnel one after another and adds up their carried
        // times, so the ratio compares starting together with starting one by one.
        for (const KHTunnel& t : tunnels) {
            const auto args = t.cmdLineArgs(engine.harness().store());
            const PlainTimes p = runPlainSsh(*args, t.cmdLineEnv(engine.harness().store()), Engine::localPort(t));
            sum += p.carriedMs;
        }
        if (b.carriedMs < 0) {
            std::cerr << "a tunnel failed to connect" << std::endl;
            continue;
        }
        together << b.carriedMs;
        sums << sum;
    }
    const double b = median(together), p = median(sums);
    const QByteArray what = QStringLiteral("%1 tunnels together, all carrying").arg(count).toUtf8();
    report(what.constData(), b, "ms",
           QStringLiteral("sum of %1 plain ssh %2 ms, ratio %3 (target <= 1.10)")
               .arg(count)
               .arg(p, 0, 'f', 1)
               .arg(b / p, 0, 'f', 3));
}

// The median of 15 single derivations with the same parameters as the payload's, used as the cost
// of one PBKDF2 in the askpass figures.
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

double runProcessMs(const QString& program, const QStringList& arguments, const QProcessEnvironment& environment,
                    QByteArray* out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    p.start(program, arguments);
    // Waits up to 20 seconds; the elapsed time is taken whether or not the process finished.
    p.waitForFinished(20000);
    const double elapsed = ms(clock.nsecsElapsed());
    if (out)
        *out = p.readAllStandardOutput();
    return elapsed;
}

void benchAskpass(const QString& scratch, int runs)
{
    // Stores the password for user me at db, port 2222, through the helper before any run, so
    // burrow-askpass has an entry to look up.
    KHSSHAuthHelper::initWithServer(QStringLiteral("db"), 2222, QStringLiteral("me"))
        ->setPassword(QStringLiteral("db password"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    // Puts the encrypted server information in the payload variable for every process started with
    // env.
    env.insert(QLatin1StringView(AskpassPayload::serverInfoVariable),
               AskpassPayload::encryptServerInfo(QStringLiteral("db"), 2222, QStringLiteral("me")));
    const QString shell = scratch + QStringLiteral("/askpass.sh");
    // printf '%s' prints the password without a trailing newline, so the answer matches exactly.
    test::writeFile(shell, "#!/bin/sh\nprintf '%s' 'db password'\n");
    QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::ExeOwner);

    // What any program pays for one keyring look-up through libsecret: secret-tool, in C.
    const QStringList secretTool{QStringLiteral("lookup"), QStringLiteral("server"), QStringLiteral("db"),
                                 QStringLiteral("user"), QStringLiteral("me")};
    QList<double> burrow, plain, lookup;
    // The three programs run in turn within each run, so noise falls on all of them alike. answer
    // is reused for burrow-askpass and secret-tool, and each output is checked against the
    // password.
    for (int i = 0; i < runs; ++i) {
        QByteArray answer;
        burrow << runProcessMs(KHSSHBaseInfo::askPassAppPath(), {QStringLiteral("me@db's password: ")}, env, &answer);
        if (answer != "db password")
            std::cerr << "burrow-askpass answered " << answer.constData() << std::endl;
        plain << runProcessMs(shell, {QStringLiteral("me@db's password: ")}, env);
        lookup << runProcessMs(QStringLiteral("secret-tool"), secretTool, env, &answer);
        if (answer != "db password")
            std::cerr << "secret-tool answered " << answer.constData() << std::endl;
    }
    const double derivation = pbkdf2Ms();
    // The floor is the shell askpass plus one derivation. For example, 2.0 ms plus 4.0 ms gives
    // 6.0 ms, and burrow-askpass at 9.5 ms would be 3.5 ms above it.
    const double b = median(burrow), floor = median(plain) + derivation;
    report("burrow-askpass answering from the keyring", b, "ms",
           QStringLiteral("floor %1 ms (shell askpass %2 + one PBKDF2 %3): %4 ms above (target <= 25)")
               .arg(floor, 0, 'f', 2)
               .arg(median(plain), 0, 'f', 2)
               .arg(derivation, 0, 'f', 2)
               .arg(b - floor, 0, 'f', 2));
    report("secret-tool lookup of the same item", median(lookup), "ms",
           QStringLiteral("burrow-askpass is %1 ms above it plus one PBKDF2")
               .arg(b - median(lookup) - derivation, 0, 'f', 2));
}

void benchPasswordTunnel(Engine& engine, const QString& scratch, int runs)
{
    QList<double> key, password, plainPassword;
    const QString shell = scratch + QStringLiteral("/password.sh");
    // A shell askpass that prints the test server's password, used as SSH_ASKPASS for plain ssh.
    test::writeFile(shell, QByteArray("#!/bin/sh\nprintf '%s' '") + SshServer::password + "'\n");
    QFile::setPermissions(shell, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (int i = 0; i < runs; ++i) {
        KHTunnel& k = engine.tunnel(QStringLiteral("key-%1").arg(i));
        KHTunnel& p = engine.tunnel(QStringLiteral("password-%1").arg(i), true);
        // Every tunnel here uses the same server port, so storing the password once, on the first
        // run, covers all runs.
        if (i == 0) {
            KHSSHAuthHelper::initWithServer(QStringLiteral("127.0.0.1"), p.integer(TunnelField::ssh_port),
                                            QLatin1StringView(SshServer::user))
                ->setPassword(QLatin1StringView(SshServer::password));
        }
        // The key tunnel, the password tunnel and plain ssh run one after another, each stopped
        // before the next starts, and only their times to authentication are compared.
        const PlainTimes kt = engine.startAndProbe({k});
        engine.stopAll();
        const PlainTimes pt = engine.startAndProbe({p});
        engine.stopAll();
        QProcessEnvironment env = p.cmdLineEnv(engine.harness().store());
        env.insert(QStringLiteral("SSH_ASKPASS"), shell);
        const PlainTimes plain = runPlainSsh(*p.cmdLineArgs(engine.harness().store()), env, Engine::localPort(p));
        if (kt.authenticatedMs < 0 || pt.authenticatedMs < 0 || plain.authenticatedMs < 0) {
            std::cerr << "a run failed to connect" << std::endl;
            continue;
        }
        key << kt.authenticatedMs;
        password << pt.authenticatedMs;
        plainPassword << plain.authenticatedMs;
    }
    const double k = median(key), p = median(password), plain = median(plainPassword);
    report("key tunnel to connected", k, "ms");
    report("password tunnel to connected (burrow-askpass)", p, "ms",
           QStringLiteral("%1 ms more than the key tunnel").arg(p - k, 0, 'f', 2));
    report("plain ssh with a shell askpass giving the password", plain, "ms",
           QStringLiteral("the password tunnel costs %1 ms more").arg(p - plain, 0, 'f', 2));
}

// The burrow program as a user runs it (as burrowuser, offscreen), on a seeded settings file.
class BurrowProcess
{
public:
    BurrowProcess(const SshServer& server, quint16 echoPort) : m_server(server), m_echoPort(echoPort)
    {
        // main starts these sections only after checking that the account exists.
        const passwd* pw = ::getpwnam(kBurrowUser);
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
    }
    ~BurrowProcess() { stop(); }

    // count tunnels, each with one forwarding to the echo server; auto-connected when asked.
    void seed(int count, bool autoConnect)
    {
        test::writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), m_server.knownHostsLine().toUtf8() + '\n');
        const QString key = m_home.file(QStringLiteral(".ssh/identities/client"));
        test::writeFile(key, test::readFile(m_server.clientKeyPath()));
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QJsonArray tunnels;
        m_ids.clear();
        m_ports.clear();
        QSet<quint16> used;
        for (int i = 0; i < count; ++i) {
            // Ids are fixed except for the index, zero-padded to 12 digits: i = 7 gives one ending
            // in 000000000007.
            const QString id = QStringLiteral("0F8C0000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            const quint16 port = uniqueLoopbackPort(used);
            m_ids << id;
            m_ports << port;
            const QJsonObject forwarding{
                {"type", 0}, {"port", port}, {"host", "127.0.0.1"}, {"hostport", m_echoPort}, {"enabled", true}};
            tunnels.append(QJsonObject{{"tunnel_id", id},
                                       {"tunnel_name", QStringLiteral("tunnel %1").arg(i)},
                                       {"ssh_host", "127.0.0.1"},
                                       {"ssh_user", SshServer::user},
                                       {"ssh_port", m_server.port()},
                                       {"auth_method", 1},
                                       {"private_key", "k1"},
                                       {"auto_connect", autoConnect},
                                       {"forwardings", QJsonArray{forwarding}}});
        }
        const QJsonObject settings{{"current_version", QStringLiteral(BURROW_VERSION)},
                                   {"DoNotShowAlertTips", true},
                                   {"tunnels", tunnels},
                                   {"identities", QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "client"}}}}};
        test::writeFile(m_home.file(QStringLiteral(".config/burrow/settings.json")), QJsonDocument(settings).toJson());
        // Old logs are removed, so waitUntilAllConnected only sees lines written by this run.
        QDir(m_home.file(QStringLiteral(".local/state/burrow/logs"))).removeRecursively();
        // Everything under the home is handed to burrowuser, since this benchmark writes it as
        // root and burrow runs as that user.
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    }

    // Starts burrow; returns the time until it said its main window is shown, or -1.
    double startUntilShown()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // Turns on the info messages of burrow.app, where the "main window shown" line comes from.
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("burrow.app.info=true"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.remove(QStringLiteral("DISPLAY"));
        m_process.setProcessEnvironment(env);
        // Standard output and standard error are merged, so the marker is found on either stream.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        QElapsedTimer clock;
        clock.start();
        // setpriv execs burrow: the PID held is burrow's own.
        m_process.start(QStringLiteral("setpriv"),
                        {"--reuid", kBurrowUser, "--regid", QString::number(m_gid), "--init-groups", burrowPath()});
        QByteArray said;
        // Each wait lasts up to ten seconds for new output, and output builds up in said so a
        // marker split across reads is still found. The result is -1 if burrow falls silent or
        // exits first.
        while (m_process.waitForReadyRead(10000)) {
            said += m_process.readAll();
            if (said.contains("main window shown"))
                return ms(clock.nsecsElapsed());
        }
        std::cerr << "burrow said: " << said.constData() << std::endl;
        return -1;
    }

    // Waits until every tunnel's log says it authenticated and every forwarding carries a connection.
    bool waitUntilAllConnected(int timeoutMs)
    {
        QElapsedTimer clock;
        clock.start();
        QSet<QString> pending(m_ids.cbegin(), m_ids.cend());
        while (!pending.isEmpty() && clock.elapsed() < timeoutMs) {
            // Processing events lets QProcess collect burrow's output, and readAll throws it away,
            // so the pipe never fills while burrow is writing to it.
            QCoreApplication::processEvents();
            m_process.readAll();
            for (auto it = pending.begin(); it != pending.end();) {
                // A tunnel counts as authenticated once its own log, named by its id, contains the
                // ssh line; it is then dropped from pending.
                const QString log = m_home.file(QStringLiteral(".local/state/burrow/logs/%1.log").arg(*it));
                if (test::readFile(log).contains("Authenticated to"))
                    it = pending.erase(it);
                else
                    ++it;
            }
            ::usleep(100 * 1000);
        }
        // The ports are probed only after every log shows authentication, and all_of stops at the
        // first port that does not echo.
        return pending.isEmpty() && std::all_of(m_ports.cbegin(), m_ports.cend(), probe);
    }

    qint64 pid() const { return m_process.processId(); }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    static QString burrowPath()
    {
        // Looks for burrow in a bin directory beside this program's own directory.
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/burrow"));
    }

private:
    const SshServer& m_server;
    quint16 m_echoPort;
    test::TempHome m_home;
    QProcess m_process;
    QStringList m_ids;
    QList<quint16> m_ports;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// A field of /proc/<pid>/status, such as "VmRSS" (in kB) or "voluntary_ctxt_switches".
qint64 procStatus(qint64 pid, const char* field)
{
    for (const QByteArray& line : test::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        // Matches "field:" at the start of a line and returns the first token after it: "VmRSS:
        // 123456 kB" gives 123456. A missing field gives -1.
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Context switches of each thread of a process (field as in /proc/<pid>/task/<tid>/status).
QHash<QString, qint64> contextSwitches(qint64 pid, const char* field)
{
    QHash<QString, qint64> byThread;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // One entry per thread, keyed by thread id, from each task directory's status file.
    for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        for (const QByteArray& line : test::readFile(tasks + u'/' + tid + QStringLiteral("/status")).split('\n')) {
            if (line.startsWith(QByteArray(field) + ':'))
                byThread.insert(tid, line.mid(qstrlen(field) + 1).trimmed().toLongLong());
        }
    }
    return byThread;
}

// The switches between two samples, counting threads that started in between from zero.
qint64 switchesBetween(const QHash<QString, qint64>& before, const QHash<QString, qint64>& after)
{
    qint64 sum = 0;
    // Threads that ended between the samples are missing from after, so their switches are not
    // counted. With before {a: 10} and after {a: 15, b: 3} the sum is 5 + 3 = 8.
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        sum += it.value() - before.value(it.key(), 0);
    return sum;
}

// User and system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // Index 0 after the ") " is the state, the third field of stat, so indexes 11 and 12 are utime
    // and stime, the fourteenth and fifteenth fields, in clock ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    // For example, 250 + 50 ticks at 100 ticks a second gives 3.0 s.
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

void benchStartUp(const SshServer& server, quint16 echoPort, int runs)
{
    QList<double> empty, thousand;
    double emptyRss = 0;
    for (int i = 0; i < runs; ++i) {
        // Each run starts burrow with no tunnels and then with 1,000, each in a new BurrowProcess
        // that is stopped as it goes out of scope.
        for (const int count : {0, 1000}) {
            BurrowProcess burrow(server, echoPort);
            burrow.seed(count, false);
            const double shown = burrow.startUntilShown();
            if (shown < 0)
                continue;
            (count ? thousand : empty) << shown;
            if (!count)
                emptyRss = static_cast<double>(procStatus(burrow.pid(), "VmRSS")) / 1024;
        }
    }
    report("burrow start-up until the window is shown, no tunnels", median(empty), "ms");
    report("burrow start-up until the window is shown, 1,000 tunnels", median(thousand), "ms",
           QStringLiteral("target < 500"));
    report("resident memory, no tunnels, window shown", emptyRss, "MiB");
}

void benchConnectedAndIdle(const SshServer& server, quint16 echoPort, int count, int idleSeconds)
{
    BurrowProcess burrow(server, echoPort);
    burrow.seed(count, true);
    // Allows two minutes for every tunnel to authenticate and carry a connection.
    if (burrow.startUntilShown() < 0 || !burrow.waitUntilAllConnected(120000)) {
        std::cerr << "the tunnels did not all connect" << std::endl;
        return;
    }
    // Let the host-key fingerprint scans after each connection finish, and the idle worker
    // threads expire (after 30 s), so that the sample sees the threads that stay.
    ::sleep(35);
    const qint64 pid = burrow.pid();
    const QByteArray what = QStringLiteral("resident memory, %1 connected tunnels").arg(count).toUtf8();
    report(what.constData(), static_cast<double>(procStatus(pid, "VmRSS")) / 1024, "MiB",
           QStringLiteral("target < 80"));

    const double cpuBefore = cpuSeconds(pid);
    // Each count is sampled per thread before the idle period and again after it, and only the
    // difference is reported.
    const auto voluntaryBefore = contextSwitches(pid, "voluntary_ctxt_switches");
    const auto involuntaryBefore = contextSwitches(pid, "nonvoluntary_ctxt_switches");
    ::sleep(static_cast<unsigned>(idleSeconds));
    const auto voluntaryAfter = contextSwitches(pid, "voluntary_ctxt_switches");
    // The thread count is taken from the voluntary sample after the idle period.
    const QString over = QStringLiteral("over %1 s, %2 quiet tunnels, %3 threads")
                             .arg(idleSeconds)
                             .arg(count)
                             .arg(voluntaryAfter.size());
    report("idle CPU time", cpuSeconds(pid) - cpuBefore, "s", over);
    report("idle voluntary context switches (wake-ups)",
           static_cast<double>(switchesBetween(voluntaryBefore, voluntaryAfter)), "", over);
    report("idle involuntary context switches",
           static_cast<double>(switchesBetween(involuntaryBefore, contextSwitches(pid, "nonvoluntary_ctxt_switches"))),
           "", over);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    // Reads the number after a flag, as in "--runs 20". A flag that is absent or last on the line
    // gives the fallback, and text that is not a number gives 0.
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
    // One echo server, on its own thread, serves every section for the whole run.
    EchoServer echo;
    QTemporaryDir scratch;
    // One section alone with --only NAME: one, password, many, askpass, startup, idle.
    const qsizetype onlyAt = args.indexOf(QStringLiteral("--only"));
    const QString only = onlyAt >= 0 ? args.value(onlyAt + 1) : QString();
    // Without --only every section runs; with it, only the section whose name matches.
    const auto wanted = [&only](const char* section) { return only.isEmpty() || only == QLatin1StringView(section); };
    std::printf("%d runs per figure, medians\n", runs);
    // Each section has an engine of its own: a harness holds a bounded number of tunnels.
    if (wanted("one")) {
        Engine engine(server, echo.port());
        benchOneTunnel(engine, runs);
    }
    if (wanted("password")) {
        Engine engine(server, echo.port());
        benchPasswordTunnel(engine, scratch.path(), runs);
    }
    if (wanted("many")) {
        Engine engine(server, echo.port());
        // The many-tunnels section always makes three rounds, whatever --runs says.
        benchManyTunnels(engine, together, 3);
    }
    if (wanted("askpass"))
        benchAskpass(scratch.path(), runs);
    // Start-up and idle need root and the burrowuser account, so that check is made only if one of
    // them was asked for.
    if (!wanted("startup") && !wanted("idle"))
        return 0;
    if (::geteuid() == 0 && ::getpwnam(kBurrowUser)) {
        if (wanted("startup"))
            benchStartUp(server, echo.port(), std::min(runs, 7));
        if (wanted("idle"))
            benchConnectedAndIdle(server, echo.port(), option(QStringLiteral("--connected"), 100),
                                  option(QStringLiteral("--idle-seconds"), 60));
    } else {
        std::cerr << "start-up, memory and idle need root and the user burrowuser "
                     "(scripts/prepare-test-host.sh)"
                  << std::endl;
    }
    return 0;
}
