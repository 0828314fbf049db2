/*
 * Measures the burrow program end to end, run as a separate process under the user burrowUser:
 * start-up time, command-line client latency, memory and idle CPU with connected tunnels,
 * responsiveness during a large import, and `burrow up` against plain ssh. BurrowProcess fills a
 * temporary home with a known_hosts line, a client key and a settings file, gives that home to the
 * user with chown, then starts burrow windowed or headless and waits for a marker line in its
 * merged output. Each bench function builds a BurrowProcess, drives it with client processes
 * through runClient or startClient, samples /proc for memory, CPU and context switches, and passes
 * the figures to report and median. Destroying the BurrowProcess stops burrow.
 */
#include "AppBench.h"

#include "Measure.h"
#include "engine/SshCommandLine.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"
#include "support/Processes.h"
#include "support/SshServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>

#include <algorithm>
#include <iostream>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace burrow::bench {

using test::SshServer;

namespace {

// The burrow program as a user runs it (as burrowuser, offscreen), on a seeded settings file.
class BurrowProcess
{
public:
    // The server is held by reference, so it must outlive this object. The user's uid and gid are
    // looked up once here; seed, giveHomeToUser and writeOwnFile use them to chown, and every
    // start helper is given the gid.
    BurrowProcess(const SshServer& server, quint16 echoPort) : m_server(server), m_echoPort(echoPort)
    {
        const passwd* pw = ::getpwnam(burrowUser);
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
    }
    // Stopping in the destructor means a bench that returns early, for example after a failed
    // start, still ends its burrow.
    ~BurrowProcess() { stop(); }

    // count tunnels, each with one forwarding to the echo server; auto-connected when asked.
    void seed(int count, bool autoConnect)
    {
        // The server's host line goes into known_hosts so that ssh accepts the host without
        // asking.
        test::writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), m_server.knownHostsLine().toUtf8() + '\n');
        const QString key = m_home.file(QStringLiteral(".ssh/identities/client"));
        test::writeFile(key, test::readFile(m_server.clientKeyPath()));
        // The key is made readable by its owner only, because ssh refuses a private key that
        // others can read.
        QFile::setPermissions(key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QJsonArray tunnels;
        // Clearing keeps m_ids and m_ports in step with this seed alone; port(i) and
        // waitUntilAllConnected index them by tunnel.
        m_ids.clear();
        m_ports.clear();
        QSet<quint16> used;
        for (int i = 0; i < count; ++i) {
            // The index is zero-padded to 12 digits after a fixed prefix, so i = 7 gives
            // "...-000000000007". Every id is distinct, and each tunnel's log file name can be
            // built from its id.
            const QString id = QStringLiteral("0F8C0000-0000-4000-8000-%1").arg(i, 12, 10, QLatin1Char('0'));
            // Ports are chosen against the set used, one per tunnel, and kept in the same order as
            // the ids.
            const quint16 port = uniqueLoopbackPort(used);
            m_ids << id;
            m_ports << port;
            const QJsonObject forwarding{
                {"type", 0}, {"port", port}, {"host", "127.0.0.1"}, {"hostport", m_echoPort}, {"enabled", true}};
            // auth_method 1 with private_key "k1" points at the identity k1, named client, whose
            // key was copied to .ssh/identities/client above.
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
        // Old logs are removed so that waitUntilAllConnected cannot find an "Authenticated to"
        // line from an earlier run.
        QDir(m_home.file(QStringLiteral(".local/state/burrow/logs"))).removeRecursively();
        // Everything above was written by this process, so the whole home is handed to the user
        // last.
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    }

    // Starts burrow; returns the time until it said its main window is shown, or -1.
    double startUntilShown()
    {
        // The clock starts before the process does, so the figure includes exec and Qt start-up.
        QElapsedTimer clock;
        clock.start();
        // With merged channels the marker is found whether burrow prints it to stdout or stderr.
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        test::startAsUser(m_process, burrowPath(), burrowUser, m_gid);
        QByteArray said;
        // Output is accumulated because the marker can arrive split across two reads. The loop
        // gives up when no output comes for 10 s or when the process ends.
        while (m_process.waitForReadyRead(10000)) {
            said += m_process.readAll();
            if (said.contains("main window shown"))
                return ms(clock.nsecsElapsed());
        }
        std::cerr << "burrow said: " << said.constData() << std::endl;
        return -1;
    }

    // Starts burrow --headless; false when it did not say it runs.
    bool startHeadless()
    {
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        // The headless start gets 20 s per read, twice the windowed wait.
        test::startAsUser(m_process, burrowPath(), burrowUser, m_gid, {}, {QStringLiteral("--headless")});
        QByteArray said;
        while (m_process.waitForReadyRead(20000)) {
            said += m_process.readAll();
            if (said.contains("running without a window"))
                return true;
        }
        std::cerr << "burrow said: " << said.constData() << std::endl;
        return false;
    }

    // Used after this process has written into the home again (benchUp's command line files), so
    // those files are the user's too.
    void giveHomeToUser()
    {
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    }
    QString settingsPath() const { return m_home.file(QStringLiteral(".config/burrow/settings.json")); }
    // QList::value returns 0 for an index outside the seeded tunnels.
    quint16 port(int i) const { return m_ports.value(i); }

    // A file in the home, owned by the user.
    QString writeOwnFile(const QString& name, const QByteArray& data)
    {
        const QString path = m_home.file(name);
        test::writeFile(path, data);
        // A failed chown is only reported; the path is returned anyway.
        if (::chown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0)
            std::cerr << "cannot give " << path.toStdString() << " to " << burrowUser << std::endl;
        return path;
    }

    // A client started as the user, left running.
    void startClient(QProcess& client, const QStringList& arguments)
    {
        // Unlike runClient, this does not wait; the caller watches the process and ends it.
        test::startAsUser(client, burrowPath(), burrowUser, m_gid, {}, arguments);
    }
    void startProgram(QProcess& process, const QString& program, const QStringList& arguments)
    {
        test::startAsUser(process, program, burrowUser, m_gid, {}, arguments);
    }

    // Waits until every tunnel's log says it authenticated and every forwarding carries a connection.
    bool waitUntilAllConnected(int timeoutMs)
    {
        // Every 100 ms it reads each pending tunnel's log. Draining burrow's output with readAll
        // keeps the pipe from filling, which could block burrow on a write.
        QElapsedTimer clock;
        clock.start();
        QSet<QString> pending(m_ids.cbegin(), m_ids.cend());
        while (!pending.isEmpty() && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            m_process.readAll();
            for (auto it = pending.begin(); it != pending.end();) {
                const QString log = m_home.file(QStringLiteral(".local/state/burrow/logs/%1.log").arg(*it));
                if (test::readFile(log).contains("Authenticated to"))
                    it = pending.erase(it);
                else
                    ++it;
            }
            ::usleep(100 * 1000);
        }
        // Once every log has the marker, each port is probed once. The result is false on timeout
        // or on any failed probe. With no tunnels both conditions hold at once, so the result is
        // true.
        return pending.isEmpty() && std::all_of(m_ports.cbegin(), m_ports.cend(), probe);
    }

    // QProcess returns 0 here when burrow is not running.
    qint64 pid() const { return m_process.processId(); }

    // Runs a command-line client against this burrow; returns its wall time, or -1 when it did not
    // end with the status expected.
    double runClient(const QStringList& arguments, QByteArray* out, int expectedStatus = 0)
    {
        // The clock covers the whole client from start to exit. The output is read after the time
        // is taken, so reading it is not counted. On a timeout or a wrong status, out is left as
        // it was.
        QProcess client;
        QElapsedTimer clock;
        clock.start();
        test::startAsUser(client, burrowPath(), burrowUser, m_gid, {}, arguments);
        if (!client.waitForFinished(60000) || client.exitCode() != expectedStatus)
            return -1;
        const double elapsed = ms(clock.nsecsElapsed());
        if (out)
            *out = client.readAllStandardOutput();
        return elapsed;
    }

    void stop()
    {
        // SIGTERM first, so that burrow can shut down its tunnels. Only when it has not ended
        // after 10 s is it killed outright.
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
        // The burrow binary is looked for in ../bin next to the directory of this bench's
        // executable.
        return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/burrow"));
    }

private:
    const SshServer& m_server;
    quint16 m_echoPort;
    // The temporary home; seed and writeOwnFile write into it, and burrow runs with it.
    test::TempHome m_home;
    QProcess m_process;
    // m_ids and m_ports are parallel lists, one entry per seeded tunnel.
    QStringList m_ids;
    QList<quint16> m_ports;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// A field of /proc/<pid>/status, such as "VmRSS" (in kB) or "voluntary_ctxt_switches".
qint64 procStatus(qint64 pid, const char* field)
{
    // A line reads like "VmRSS:   20480 kB". The first word after the colon is taken, 20480 here.
    // Matching the name together with its colon keeps a longer field with the same beginning from
    // matching. The result is -1 when no line matches.
    for (const QByteArray& line : test::readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Context switches of each thread of a process (field as in /proc/<pid>/task/<tid>/status).
QHash<QString, qint64> contextSwitches(qint64 pid, const char* field)
{
    // One entry per thread directory under task. A thread that ended before the sample is simply
    // absent.
    QHash<QString, qint64> byThread;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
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
    // Only threads present in the later sample are summed. Before {a: 10} and after {a: 15, b: 3}
    // give 5 + 3 = 8. A thread that ended in between adds nothing.
    qint64 sum = 0;
    for (auto it = after.cbegin(); it != after.cend(); ++it)
        sum += it.value() - before.value(it.key(), 0);
    return sum;
}

// User and system CPU time of a process, in seconds.
double cpuSeconds(qint64 pid)
{
    // The fields after the command name, which is in parentheses and may hold spaces.
    const QByteArray stat = test::readFile(QStringLiteral("/proc/%1/stat").arg(pid));
    // The text after ") " starts at the state field, field 3 in proc(5). Indexes 11 and 12 are
    // therefore fields 14 and 15, utime and stime, counted in clock ticks.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (fields.value(11).toDouble() + fields.value(12).toDouble()) / ticks;
}

} // namespace

// Each run starts a fresh burrow with 0 tunnels, then another with 1000. A failed start is
// skipped, and each process is stopped at the end of its iteration. The memory figure comes from
// the last successful empty run, not a median.
void benchStartUp(const SshServer& server, quint16 echoPort, int runs)
{
    QList<double> empty, thousand;
    double emptyRss = 0;
    for (int i = 0; i < runs; ++i) {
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

void benchClientList(const SshServer& server, quint16 echoPort, int runs)
{
    // One burrow with 1000 tunnels serves every run. If it does not show its window, nothing is
    // reported.
    BurrowProcess burrow(server, echoPort);
    burrow.seed(1000, false);
    if (burrow.startUntilShown() < 0)
        return;
    QList<double> list, version;
    for (int i = 0; i < runs; ++i) {
        QByteArray out;
        const double listed = burrow.runClient({QStringLiteral("list"), QStringLiteral("--json")}, &out);
        // A listing counts only when the client exited with status 0 and its JSON array has all
        // 1000 tunnels.
        if (listed >= 0 && QJsonDocument::fromJson(out).array().size() == 1000)
            list << listed;
        // The same program started and ended without talking to anyone: the floor.
        const double alone = burrow.runClient({QStringLiteral("--version")}, &out);
        if (alone >= 0)
            version << alone;
    }
    report("burrow list --json, 1,000 tunnels, whole client process", median(list), "ms",
           QStringLiteral("target < 50"));
    report("burrow --version, whole process (start-up floor)", median(version), "ms");
}

void benchConnectedAndIdle(const SshServer& server, quint16 echoPort, int count, int idleSeconds, bool windowed)
{
    BurrowProcess burrow(server, echoPort);
    // Seeding with autoConnect makes burrow connect every tunnel by itself at start-up. The bench
    // then waits up to 120 s for all of them.
    burrow.seed(count, true);
    const bool started = windowed ? burrow.startUntilShown() >= 0 : burrow.startHeadless();
    if (!started || !burrow.waitUntilAllConnected(120000)) {
        std::cerr << "the tunnels did not all connect" << std::endl;
        return;
    }
    // Let the host-key fingerprint scans after each connection finish, and the idle worker
    // threads expire (after 30 s), so that the sample sees the threads that stay.
    ::sleep(35);
    // From here on, only the running process is sampled through /proc.
    const qint64 pid = burrow.pid();
    const QByteArray what = QStringLiteral("resident memory, %1 connected tunnels").arg(count).toUtf8();
    report(what.constData(), static_cast<double>(procStatus(pid, "VmRSS")) / 1024, "MiB",
           QStringLiteral("target < 80"));

    // CPU time and both kinds of switches are sampled before and after the idle sleep; the report
    // gives the differences.
    const double cpuBefore = cpuSeconds(pid);
    const auto voluntaryBefore = contextSwitches(pid, "voluntary_ctxt_switches");
    const auto involuntaryBefore = contextSwitches(pid, "nonvoluntary_ctxt_switches");
    ::sleep(static_cast<unsigned>(idleSeconds));
    const auto voluntaryAfter = contextSwitches(pid, "voluntary_ctxt_switches");
    // The thread count is the number of threads in the later sample.
    const QString over = QStringLiteral("over %1 s, %2 quiet tunnels, %3 threads, %4")
                             .arg(idleSeconds)
                             .arg(count)
                             .arg(voluntaryAfter.size())
                             .arg(windowed ? QStringLiteral("window showing the figures") : QStringLiteral("headless"));
    report("idle CPU time", cpuSeconds(pid) - cpuBefore, "s", over);
    report("idle voluntary context switches (wake-ups)",
           static_cast<double>(switchesBetween(voluntaryBefore, voluntaryAfter)), "", over);
    // The second involuntary sample is taken only after the voluntary figure has been reported, so
    // its window is slightly longer.
    report("idle involuntary context switches",
           static_cast<double>(switchesBetween(involuntaryBefore, contextSwitches(pid, "nonvoluntary_ctxt_switches"))),
           "", over);
}

} // namespace burrow::bench

namespace burrow::bench {

// Burrow starts headless with no tunnels. The import file holds count objects, one per line, in a
// JSON array. Ports run 20000 + i % 40000, from 20000 to 59999.
void benchBigImport(const SshServer& server, quint16 echoPort, int count)
{
    BurrowProcess burrow(server, echoPort);
    burrow.seed(0, false);
    if (!burrow.startHeadless())
        return;
    QByteArray file = "[";
    for (int i = 0; i < count; ++i) {
        file += (i ? ",\n" : "\n") +
                QJsonDocument(QJsonObject{{"tunnel_name", QStringLiteral("imported %1").arg(i)},
                                          {"ssh_host", QStringLiteral("h%1.example.org").arg(i)},
                                          {"ssh_user", "me"},
                                          {"forwardings", QJsonArray{QJsonObject{{"type", "local"},
                                                                                 {"port", 20000 + i % 40000},
                                                                                 {"host", "localhost"},
                                                                                 {"hostport", 80}}}}})
                    .toJson(QJsonDocument::Compact);
    }
    file += "\n]\n";
    // The file is owned by the user, so the importer, which runs as that user, can read it.
    const QString path = burrow.writeOwnFile(QStringLiteral("big-import.json"), file);

    // The import runs while the command line asks for the list, one client after another.
    QElapsedTimer clock;
    clock.start();
    QProcess importer;
    // The importer is started and left running. The loop below measures burrow while the import is
    // in progress.
    burrow.startClient(importer, {QStringLiteral("import"), path});
    // Meanwhile, one request after another that costs Burrow nearly nothing (a name no tunnel
    // has): its wait is how long Burrow was busy with the import. What a list costs by itself
    // grows with the tunnels; it is measured afterwards.
    QList<double> busy;
    // Each `up` for an unknown name is expected to exit with status 1. Its wall time is recorded,
    // and a client that failed in another way is skipped. Between requests the loop waits up to 50
    // ms for the importer to end.
    while (importer.state() != QProcess::NotRunning) {
        const double refused = burrow.runClient({QStringLiteral("up"), QStringLiteral("no-such-tunnel")}, nullptr, 1);
        if (refused >= 0)
            busy << refused;
        if (qEnvironmentVariableIsSet("BURROW_BENCH_VERBOSE"))
            std::printf("  at %.0f ms: %.1f ms\n", ms(clock.nsecsElapsed()), refused);
        importer.waitForFinished(50);
    }
    // The import time runs from the importer's start to the check that saw it end.
    const double imported = ms(clock.nsecsElapsed());
    if (importer.exitCode() != 0) {
        std::cerr << "the import failed: " << importer.readAll().constData() << std::endl;
        return;
    }
    const QByteArray label = QStringLiteral("burrow import of %1 tunnels, until it answered").arg(count).toUtf8();
    report(label.constData(), imported, "ms");
    report("a request during the import, longest wait", *std::max_element(busy.cbegin(), busy.cend()), "ms",
           QStringLiteral("%1 asked; target < 500").arg(busy.size()));
    report("a request during the import, median", median(busy), "ms");
    QByteArray out;
    const double names = burrow.runClient({QStringLiteral("list"), QStringLiteral("--names")}, &out);
    report("burrow list --names afterwards (the same reply, nothing else running)", names, "ms");
    const double listed = burrow.runClient({QStringLiteral("list"), QStringLiteral("--json")}, &out);
    const QByteArray listLabel = QStringLiteral("burrow list --json afterwards, %1 tunnels").arg(count).toUtf8();
    report(listLabel.constData(), listed, "ms",
           QStringLiteral("%1 tunnels listed").arg(QJsonDocument::fromJson(out).array().size()));
    // RSS is in kB, so dividing by count gives KiB per tunnel: 102400 kB over 10000 tunnels reads
    // 10.24.
    const double rss = static_cast<double>(procStatus(burrow.pid(), "VmRSS"));
    report("resident memory afterwards", rss / 1024, "MiB",
           QStringLiteral("%1 KiB a tunnel").arg(rss / count, 0, 'f', 2));
    // With BURROW_BENCH_HOLD set, burrow's pid is printed and it is kept running for 90 s before
    // being stopped.
    if (qEnvironmentVariableIsSet("BURROW_BENCH_HOLD")) {
        std::printf("burrow is %lld; holding 90 s\n", static_cast<long long>(burrow.pid()));
        std::fflush(stdout);
        ::sleep(90);
    }
}

} // namespace burrow::bench

namespace burrow::bench {

namespace {

// Probes the port every millisecond until a connection through it comes back; the time, or -1.
double untilCarried(quint16 port, const QElapsedTimer& clock, int timeoutMs = 10000)
{
    // The caller's clock is used, so both the timeout and the returned time count from the moment
    // the caller started it, not from this call.
    while (clock.elapsed() < timeoutMs) {
        if (probe(port))
            return ms(clock.nsecsElapsed());
        ::usleep(1000);
    }
    return -1;
}

// Waits until nothing listens on the port any more.
void untilClosed(quint16 port)
{
    // At most 5000 probes about 1 ms apart. If the port is still open after that, it returns
    // without saying so.
    for (int i = 0; i < 5000 && probe(port); ++i)
        ::usleep(1000);
}

} // namespace

// `burrow up NAME` typed at a terminal, until the tunnel's forwarding carries, against the plain
// ssh with the very command line Burrow builds for it, started the same way (as the user, by
// QProcess) and judged by the same probe. Alternating, run by run.
void benchUp(const SshServer& server, quint16 echoPort, int runs)
{
    // A single tunnel is seeded, and burrow runs headless so that `up` talks to a running
    // instance.
    BurrowProcess burrow(server, echoPort);
    burrow.seed(1, false);
    if (!burrow.startHeadless())
        return;
    const quint16 port = burrow.port(0);
    // The command line, made as Burrow makes it from the same settings (this process has the
    // same home).
    SettingsStore store(burrow.settingsPath());
    // The settings file is read the way burrow reads it, so the ssh arguments match those burrow
    // would build for tunnel 0.
    const QList<Tunnel> tunnels = TunnelStore::getAllTunnels(store);
    const auto arguments = SshCommandLine::arguments(tunnels.value(0), store);
    if (tunnels.size() != 1 || !arguments) {
        std::cerr << "no command line for the seeded tunnel" << std::endl;
        return;
    }
    burrow.giveHomeToUser(); // the files made for the command line (ssh's config) are the user's
    const QString name = tunnels[0].tunnelName();
    QList<double> up, plain;
    // Each run measures `burrow up` and then plain ssh, so any drift over the runs affects both
    // alike.
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer clock;
        clock.start();
        QProcess client;
        client.setProcessChannelMode(QProcess::MergedChannels);
        burrow.startClient(client, {QStringLiteral("up"), name});
        const double carried = untilCarried(port, clock);
        // The up client is waited for after the port carries, so its exit is not part of the
        // figure.
        client.waitForFinished(20000);
        if (carried < 0)
            std::cerr << "burrow up did not carry: " << client.readAll().constData()
                      << test::readFile(tunnels[0].logFilePath()).right(2000).constData() << std::endl;
        QByteArray out;
        // Bringing the tunnel down and waiting for the port to close leaves the port free for
        // plain ssh to listen on.
        burrow.runClient({QStringLiteral("down"), name}, &out);
        untilClosed(port);
        if (carried >= 0)
            up << carried;

        clock.restart();
        QProcess ssh;
        ssh.setProcessChannelMode(QProcess::MergedChannels);
        // ssh runs as the user with the same arguments. The user already owns the files those
        // arguments name.
        burrow.startProgram(ssh, QStringLiteral("/usr/bin/ssh"), *arguments);
        const double plainCarried = untilCarried(port, clock);
        // Plain ssh has no `down`, so it is killed once measured; untilClosed then frees the port
        // for the next run.
        ssh.kill();
        ssh.waitForFinished(5000);
        if (plainCarried < 0)
            std::cerr << "plain ssh did not carry: " << ssh.readAll().right(3000).constData() << std::endl;
        untilClosed(port);
        if (plainCarried >= 0)
            plain << plainCarried;
        if (qEnvironmentVariableIsSet("BURROW_BENCH_VERBOSE")) {
            std::printf("  run %d: burrow up %.1f ms, plain ssh %.1f ms\n", i, carried, plainCarried);
            std::fflush(stdout);
        }
    }
    // The ratio is burrow's median over plain ssh's: 110 ms against 100 ms gives 1.100.
    const double b = median(up), p = median(plain);
    report("burrow up until its forwarding carries", b, "ms",
           QStringLiteral("plain ssh, same command line: %1 ms; ratio %2 (target <= 1.1)")
               .arg(p, 0, 'f', 1)
               .arg(b / p, 0, 'f', 3));
    // The client's bare start-up cost, to set beside the `up` figure.
    QList<double> version;
    for (int i = 0; i < runs; ++i) {
        QByteArray out;
        const double alone = burrow.runClient({QStringLiteral("--version")}, &out);
        if (alone >= 0)
            version << alone;
    }
    report("burrow --version, whole process (the client's start)", median(version), "ms");
}

} // namespace burrow::bench
