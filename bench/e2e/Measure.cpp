/*
 * Measurement helpers for the benchmarks: time and CPU conversions, medians, the fixed-width
 * report line, a loopback echo server and a probe that checks a forwarded port reaches it. It also
 * spawns plain ssh clients in parallel and times them. probe only succeeds when the four bytes it
 * writes come back, so it expects a forwarding to EchoServer. runPlainSshTogether spawns ssh with
 * posix_spawn and watches each client's standard error for its authentication line. It then probes
 * every local port and finally terminates and reaps all clients.
 */
#include "Measure.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/SshServer.h"

namespace burrow::bench {

double ms(qint64 ns)
{
    return static_cast<double>(ns) / 1e6;
}

// The argument is taken by value, so sorting leaves the caller's list alone. An empty list gives
// 0. {3, 1, 2, 4} sorts to 1 2 3 4 and yields (2 + 3) / 2 = 2.5.
double median(QList<double> values)
{
    if (values.isEmpty())
        return 0;
    std::sort(values.begin(), values.end());
    const qsizetype n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Adds user and system time in ms. RUSAGE_CHILDREN covers only children that have ended and been
// waited for.
double cpuMs(CpuOf who)
{
    rusage usage{};
    ::getrusage(who == CpuOf::ThisProcess ? RUSAGE_SELF : RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec * 1000.0 + usage.ru_utime.tv_usec / 1000.0 + usage.ru_stime.tv_sec * 1000.0 +
           usage.ru_stime.tv_usec / 1000.0;
}

void report(const char* what, double value, const char* unit, const QString& against)
{
    std::printf("%-58s %10.2f %-4s %s\n", what, value, unit, qPrintable(against));
    std::fflush(stdout);
}

// sin_port stays 0, so bind lets the kernel choose a port, and getsockname reads it back.
EchoServer::EchoServer()
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length);
    ::listen(m_fd, 128);
    ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

EchoServer::~EchoServer()
{
    // shutdown makes a blocked accept4 return, so serve can see m_stopping and the join finishes.
    m_stopping = true;
    ::shutdown(m_fd, SHUT_RDWR);
    m_thread.join();
    ::close(m_fd);
}

void EchoServer::serve()
{
    while (!m_stopping) {
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        // One read of at most 64 bytes per connection is echoed and the connection closed, which
        // covers probe's four bytes.
        char buffer[64];
        const ssize_t n = ::read(client, buffer, sizeof buffer);
        if (n > 0)
            (void)!::write(client, buffer, static_cast<size_t>(n));
        ::close(client);
    }
}

bool probe(quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    // Retries every millisecond for up to 10 s. A connection that is accepted but does not echo,
    // as when a forward listens before its far side is ready, also counts as a miss.
    while (clock.elapsed() < 10000) {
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
    while (used.contains(port))
        port = test::freeLoopbackPort();
    used.insert(port);
    return port;
}

namespace {

// Starts /usr/bin/ssh with posix_spawn, its standard error on a pipe; the pid, or -1.
pid_t spawnSsh(const QStringList& arguments, const QProcessEnvironment& environment, int* errorsFd)
{
    // argv and envp point into these byte arrays, which must outlive posix_spawn. argv[0] is the
    // program path.
    std::vector<QByteArray> argStore{QByteArrayLiteral("/usr/bin/ssh")};
    for (const QString& a : arguments)
        argStore.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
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
    // O_CLOEXEC keeps both ends out of the child, and the dup2 onto descriptor 2 gives the child a
    // copy without the flag.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // ssh gets /dev/null as standard input.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return -1;
    }
    *errorsFd = pipeFds[0];
    return pid;
}

} // namespace

PlainTimes runPlainSsh(const QStringList& arguments, const QProcessEnvironment& environment, quint16 localPort)
{
    return runPlainSshTogether({PlainSsh{arguments, environment, localPort}});
}

PlainTimes runPlainSshTogether(const QList<PlainSsh>& runs)
{
    PlainTimes times;
    QElapsedTimer clock;
    clock.start();
    std::vector<pid_t> pids;
    std::vector<pollfd> fds;
    std::vector<QByteArray> seen(static_cast<size_t>(runs.size()));
    for (const PlainSsh& run : runs) {
        int fd = -1;
        const pid_t pid = spawnSsh(run.arguments, run.environment, &fd);
        pids.push_back(pid);
        fds.push_back(pollfd{fd, POLLIN, 0});
    }
    // Until every one authenticated (or ended, or ten seconds each passed without news).
    qsizetype waiting = runs.size();
    while (waiting > 0) {
        // Each wait has 10 s. A timeout or poll error ends the watch for all clients.
        if (::poll(fds.data(), fds.size(), 10000) <= 0)
            break;
        for (size_t i = 0; i < fds.size(); ++i) {
            // POLLHUP is included so that a client which ended is read once more and counted as
            // done.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP)))
                continue;
            char buffer[4096];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0)
                seen[i].append(buffer, n);
            // End-of-file, an error, or the authentication line all stop watching that client. Its
            // descriptor is stored complemented so it can still be closed later.
            if (n <= 0 || seen[i].contains("Authenticated to")) {
                // Its later lines are few (one connection is probed): the pipe holds them.
                fds[i].fd = ~fds[i].fd; // poll skips negative descriptors
                --waiting;
            }
        }
    }
    // Only clients whose output contains the authentication line count. One that ended without it
    // leaves both times unset.
    const bool all =
        std::all_of(seen.cbegin(), seen.cend(), [](const QByteArray& s) { return s.contains("Authenticated to"); });
    if (all) {
        times.authenticatedMs = ms(clock.nsecsElapsed());
        // Probed in order. The first port that fails leaves carriedMs unset.
        if (std::all_of(runs.cbegin(), runs.cend(), [](const PlainSsh& run) { return probe(run.localPort); }))
            times.carriedMs = ms(clock.nsecsElapsed());
    }
    // Every client is sent SIGTERM and its pipe closed, whether or not it authenticated.
    for (size_t i = 0; i < pids.size(); ++i) {
        if (pids[i] > 0)
            ::kill(pids[i], SIGTERM);
        ::close(fds[i].fd < 0 ? ~fds[i].fd : fds[i].fd);
    }
    // Reaping here lets cpuMs(CpuOf::EndedChildren) count these clients.
    for (const pid_t pid : pids) {
        if (pid > 0)
            ::waitpid(pid, nullptr, 0);
    }
    return times;
}

} // namespace burrow::bench
