#pragma once

// What the end-to-end benchmarks measure with: medians, the report line, an echo server, a probe
// through a forwarded port, and plain ssh as the baseline.

#include <QList>
#include <QProcessEnvironment>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>

namespace burrow::bench {

double ms(qint64 ns);
double median(QList<double> values);
// One line of the report: what, the figure, its unit, and what it is measured against.
void report(const char* what, double value, const char* unit, const QString& against = {});
// CPU time (user and system) in ms of this process, or of its children that ended and were waited for.
enum class CpuOf { ThisProcess, EndedChildren };
double cpuMs(CpuOf who = CpuOf::ThisProcess);

// Answers every connection with what it sent, on a thread of its own, so that a probe through a
// tunnel measures the tunnel and not this process's event loop.
class EchoServer
{
public:
    EchoServer();
    ~EchoServer();
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    quint16 port() const { return m_port; }

private:
    void serve();

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

// Sends a few bytes through 127.0.0.1:port and waits for them to come back, trying again every
// millisecond while nothing listens yet. False after ten seconds.
bool probe(quint16 port);

// A free loopback port not handed out before: the kernel may offer a port it just gave back, and
// tunnels started together each need their own.
quint16 uniqueLoopbackPort(QSet<quint16>& used);

// Times from the start until "Authenticated to" and until a connection was carried; negative
// when that did not happen.
struct PlainTimes
{
    double authenticatedMs = -1;
    double carriedMs = -1;
};

// A plain ssh with Burrow's command line: started with posix_spawn, judged by reading its
// standard error for "Authenticated to", then probed like a tunnel.
PlainTimes runPlainSsh(const QStringList& arguments, const QProcessEnvironment& environment, quint16 localPort);

// Many plain ssh started together, each with its own command line, environment and local port:
// the times until every one said "Authenticated to" and until every forward carried.
struct PlainSsh
{
    QStringList arguments;
    QProcessEnvironment environment;
    quint16 localPort = 0;
};
PlainTimes runPlainSshTogether(const QList<PlainSsh>& runs);

} // namespace burrow::bench
