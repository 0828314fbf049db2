#include "OnDemandBench.h"

#include "Measure.h"
#include "engine/SshCommandLine.h"
#include "model/TunnelRuntime.h"
#include "session/DemandGates.h"
#include "support/EngineHarness.h"
#include "support/LoopbackServer.h"
#include "support/SshServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <iostream>
#include <thread>

namespace burrow::bench {

using test::connectLoopback;
using test::LoopbackServer;
using test::SshServer;

namespace {

constexpr qint64 kBulkBytes = 200LL * 1000 * 1000;
constexpr ssize_t kAnswerHead = 40, kAnswerBody = 400;

// Takes a transfer's bytes or gives them, on threads of its own, so that a transfer through a
// tunnel measures the tunnel: a connection that starts with "u" sends everything it has and is
// answered one byte when it ends; one that starts with "d" is sent kBulkBytes and closed (an
// answer that ends with the connection); one that starts with "r" is a conversation: each byte it
// sends is answered with a head and a body, written one after the other as many servers do.
void serveBulk(int client)
{
    static thread_local char buffer[1 << 16];
    char mode = 0;
    if (::read(client, &mode, 1) == 1 && mode == 'r') {
        // This side sends at once: what is measured is the tunnel's side of the conversation.
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        do {
            if (::write(client, buffer, kAnswerHead) != kAnswerHead ||
                ::write(client, buffer, kAnswerBody) != kAnswerBody)
                break;
        } while (::read(client, &mode, 1) == 1);
    } else if (mode == 'd') {
        for (qint64 sent = 0; sent < kBulkBytes;) {
            const ssize_t n = ::write(client, buffer, size_t(std::min<qint64>(sizeof buffer, kBulkBytes - sent)));
            if (n <= 0)
                break;
            sent += n;
        }
    } else {
        while (::read(client, buffer, sizeof buffer) > 0) {
        }
        (void)!::write(client, "k", 1);
    }
    ::close(client);
}

// Sends bytes through 127.0.0.1:port to the bulk server and waits for its answer; the time, or -1.
double sendThrough(quint16 port, qint64 bytes)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return -1;
    static char chunk[1 << 16];
    chunk[0] = 'u';
    QElapsedTimer clock;
    clock.start();
    for (qint64 sent = 0; sent < bytes;) {
        const ssize_t n = ::write(fd, chunk, size_t(std::min<qint64>(sizeof chunk, bytes - sent)));
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        sent += n;
    }
    ::shutdown(fd, SHUT_WR);
    char answer = 0;
    const bool answered = ::read(fd, &answer, 1) == 1;
    ::close(fd);
    return answered ? ms(clock.nsecsElapsed()) : -1;
}

// Has the bulk server send kBulkBytes through 127.0.0.1:port and reads them to the end the server
// gives them (it closes the connection, this side does not); the time, or -1.
double receiveThrough(quint16 port)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return -1;
    static char chunk[1 << 16];
    QElapsedTimer clock;
    clock.start();
    qint64 received = 0;
    ssize_t n = ::write(fd, "d", 1);
    while (n > 0 && (n = ::read(fd, chunk, sizeof chunk)) > 0)
        received += n;
    ::close(fd);
    return n == 0 && received == kBulkBytes ? ms(clock.nsecsElapsed()) : -1;
}

// Asks the conversation server through 127.0.0.1:port this many times, one byte each, and reads
// each whole answer before the next question; the mean time of one exchange in ms, or -1.
double converseThrough(quint16 port, int exchanges)
{
    const int fd = connectLoopback(port);
    if (fd < 0)
        return -1;
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    char answer[kAnswerHead + kAnswerBody];
    QElapsedTimer clock;
    clock.start();
    bool answered = true;
    for (int i = 0; i < exchanges && answered; ++i) {
        answered = ::write(fd, "r", 1) == 1;
        for (size_t got = 0; answered && got < sizeof answer;) {
            const ssize_t n = ::read(fd, answer + got, sizeof answer - got);
            answered = n > 0;
            got += size_t(std::max<ssize_t>(n, 0));
        }
    }
    ::close(fd);
    return answered ? ms(clock.nsecsElapsed()) / exchanges : -1;
}

// Runs work on a thread while this one turns its event loop (Burrow's listeners live here). The
// worker posts the loop's end itself: a timer polling for it would wake this thread a thousand
// times a second during Burrow's runs only.
template <typename T> T whileTurning(std::function<T()> work)
{
    T result{};
    QEventLoop loop;
    std::thread worker([&] {
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    return result;
}

// Whether something listens on 127.0.0.1:port within ten seconds (what listens here takes no probe:
// the bulk server waits for a first byte).
bool listening(quint16 port)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 10000) {
        if (const int fd = connectLoopback(port); fd >= 0) {
            ::close(fd);
            return true;
        }
        ::usleep(1000);
    }
    return false;
}

} // namespace

void benchOnDemand(const SshServer& server, quint16 echoPort, int runs, int standbyCount, int idleSeconds)
{
    test::EngineHarness h;
    h.knowHosts({server.knownHostsLine()});
    h.importKey(QStringLiteral("k1"), QStringLiteral("client"), server.clientKeyPath());
    test::HarnessHost host(h);
    QSet<quint16> used;
    LoopbackServer bulk(serveBulk);
    const auto tunnel = [&](const QString& name, quint16 target) -> Tunnel& {
        Tunnel& t = h.add(name);
        t.set(TunnelField::ssh_port, server.port());
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, QStringLiteral("k1"));
        t.set(TunnelField::on_demand, true);
        t.set(TunnelField::idle_timeout, 0);
        Forwarding f;
        f.set(ForwardingField::port, uniqueLoopbackPort(used));
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, target);
        t.forwardings() << f;
        return t;
    };
    const auto localPort = [](const Tunnel& t) {
        return quint16(t.forwardings().first().integer(ForwardingField::port));
    };
    const auto plainArguments = [&](const Tunnel& t) {
        Tunnel plain = t.copy();
        plain.set(TunnelField::on_demand, false);
        return *SshCommandLine::arguments(plain, h.store());
    };

    // The first request through a cold on-demand tunnel, against plain ssh -L started and polled.
    QList<double> cold, plainCold;
    for (int i = 0; i < runs; ++i) {
        Tunnel& t = tunnel(QStringLiteral("cold-%1").arg(i), echoPort);
        host.actions().turnOn({&t});
        const quint16 port = localPort(t);
        QElapsedTimer clock;
        clock.start();
        const bool carried = whileTurning<bool>([port] { return probe(port); });
        const double burrow = ms(clock.nsecsElapsed());
        host.actions().turnOff({&t});
        test::EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }, 10000);
        const PlainTimes p = runPlainSsh(plainArguments(t), SshCommandLine::environment(t, h.store()), port);
        if (!carried || p.carriedMs < 0) {
            std::cerr << "a cold run failed" << std::endl;
            continue;
        }
        cold << burrow;
        plainCold << p.carriedMs;
    }
    const double c = median(cold), pc = median(plainCold);
    report("first request through a cold on-demand tunnel", c, "ms",
           QStringLiteral("plain ssh -L started and polled %1 ms, ratio %2 (target <= 1.2)")
               .arg(pc, 0, 'f', 1)
               .arg(c / pc, 0, 'f', 3));

    // 200 MB each way through a warm on-demand forward, against the same through plain ssh -L;
    // each pair of runs in turns, so that neither always goes first.
    Tunnel& warm = tunnel(QStringLiteral("warm"), bulk.port());
    host.actions().turnOn({&warm});
    const quint16 warmPort = localPort(warm);
    whileTurning<double>([warmPort] { return sendThrough(warmPort, 1000); });
    QList<double> up, plainUp, down, plainDown;
    QProcess plain;
    plain.setProcessEnvironment(SshCommandLine::environment(warm, h.store()));
    Tunnel plainTunnel = warm.copy();
    plainTunnel.forwardings()[0].set(ForwardingField::port, uniqueLoopbackPort(used));
    const quint16 plainPort = localPort(plainTunnel);
    plain.start(QStringLiteral("/usr/bin/ssh"), plainArguments(plainTunnel));
    listening(plainPort);
    QThread::msleep(500); // its login is over before the port listens, and then some
    for (int i = 0; i < std::max(6, runs); ++i) {
        const auto burrowUp = [&] {
            up << whileTurning<double>([warmPort] { return sendThrough(warmPort, kBulkBytes); });
        };
        const auto burrowDown = [&] { down << whileTurning<double>([warmPort] { return receiveThrough(warmPort); }); };
        if (i % 2) {
            burrowUp();
            plainUp << sendThrough(plainPort, kBulkBytes);
            burrowDown();
            plainDown << receiveThrough(plainPort);
        } else {
            plainUp << sendThrough(plainPort, kBulkBytes);
            burrowUp();
            plainDown << receiveThrough(plainPort);
            burrowDown();
        }
    }
    // A conversation through the same two: one byte asked, a head and a body answered, in turns.
    QList<double> talk, plainTalk;
    constexpr int kExchanges = 200;
    for (int i = 0; i < std::max(6, runs); ++i) {
        const auto burrowTalk = [&] {
            talk << whileTurning<double>([warmPort] { return converseThrough(warmPort, kExchanges); });
        };
        if (i % 2)
            burrowTalk();
        plainTalk << converseThrough(plainPort, kExchanges);
        if (!(i % 2))
            burrowTalk();
    }
    plain.terminate();
    plain.waitForFinished(5000);
    host.actions().turnOff({&warm});
    if (talk.contains(-1) || plainTalk.contains(-1))
        std::cerr << "a conversation failed" << std::endl;
    const double tk = median(talk), ptk = median(plainTalk);
    report("one question and its answer through a warm on-demand forward", tk, "ms",
           QStringLiteral("plain ssh -L %1 ms; ratio %2 (%3 exchanges a run)")
               .arg(ptk, 0, 'f', 3)
               .arg(tk / ptk, 0, 'f', 3)
               .arg(kExchanges));
    if (up.contains(-1) || down.contains(-1) || plainUp.contains(-1) || plainDown.contains(-1))
        std::cerr << "a warm transfer failed" << std::endl;
    const double w = median(up), pw = median(plainUp);
    report("200 MB through a warm on-demand forward", w, "ms",
           QStringLiteral("plain ssh -L %1 ms; throughput ratio %2 (target >= 0.95)")
               .arg(pw, 0, 'f', 1)
               .arg(pw / w, 0, 'f', 3));
    const double wd = median(down), pwd = median(plainDown);
    report("200 MB back through a warm on-demand forward", wd, "ms",
           QStringLiteral("plain ssh -L %1 ms; throughput ratio %2 (target >= 0.95)")
               .arg(pwd, 0, 'f', 1)
               .arg(pwd / wd, 0, 'f', 3));

    // Tunnels on standby, idle: what the process spends meanwhile.
    QList<Tunnel*> standby;
    for (int i = 0; i < standbyCount; ++i)
        standby << &tunnel(QStringLiteral("standby-%1").arg(i), echoPort);
    host.actions().turnOn(standby);
    const auto idle = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    idle(1000);
    const double before = cpuMs();
    idle(idleSeconds * 1000);
    const double spent = cpuMs() - before;
    host.actions().turnOff(standby);
    const QByteArray what = QStringLiteral("%1 on-demand tunnels on standby for %2 s: CPU time of the process")
                                .arg(standbyCount)
                                .arg(idleSeconds)
                                .toUtf8();
    report(what.constData(), spent, "ms", QStringLiteral("none wanted (target 0 at the scheduler's resolution)"));
    test::EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }, 10000);
}

} // namespace burrow::bench
