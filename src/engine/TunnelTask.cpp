#include "TunnelTask.h"

#include <QRandomGenerator>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace burrow {

namespace {

// ssh ends within milliseconds of SIGTERM; one stuck on a dead proxy command is killed.
constexpr int kKillDelayMs = 5000;
// ssh can miss a SIGTERM that comes just as a shared connection's client goes (one in twenty-five
// when Burrow lets go of an on-demand tunnel's connections and turns it off at once): it sleeps on
// as if nothing came, and a second one ends it cleanly. So it is asked again, before the kill.
constexpr int kTermAgainMs[] = {300, 1500, 3000};

} // namespace

TunnelTask::TunnelTask(const Tunnel& tunnel, QObject* parent) : QObject(parent), m_tunnel(tunnel)
{
    quint32 random[4];
    QRandomGenerator::system()->fillRange(random);
    m_askpassToken = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(random), sizeof(random)).toHex());
    // Kept past the end of ssh, to reach what it left behind in its process group.
    connect(&m_process, &QProcess::started, this, [this] { m_pid = m_process.processId(); });
}

TunnelTask::~TunnelTask()
{
    // The drain must not post to a task that is gone.
    if (m_errors)
        m_errors->detach();
}

void TunnelTask::fail()
{
    if (m_life == Life::Running)
        m_life = Life::Failing;
}

void TunnelTask::recover()
{
    if (m_life == Life::Failing)
        m_life = Life::Running;
}

void TunnelTask::replace()
{
    terminate();
    if (m_life != Life::Finished)
        m_life = Life::Replaced;
}

void TunnelTask::terminate()
{
    if (m_life == Life::Running || m_life == Life::Failing)
        m_life = Life::Stopping;
    if (!isRunning())
        return;
    // ssh leads a session of its own (see ChildProcess): the signal reaches what it started too,
    // the proxy relay and any question still open on screen.
    signalGroup(SIGTERM);
    for (const int delay : kTermAgainMs) {
        QTimer::singleShot(delay, &m_process, [this] {
            if (isRunning())
                signalGroup(SIGTERM);
        });
    }
    QTimer::singleShot(kKillDelayMs, &m_process, [this] {
        if (isRunning())
            signalGroup(SIGKILL);
    });
}

int TunnelTask::launchErrno() const
{
    const QString text = m_process.errorString();
    for (const int code : {EMFILE, ENFILE, EAGAIN}) {
        if (text.contains(QString::fromLocal8Bit(std::strerror(code))))
            return code;
    }
    return 0;
}

void TunnelTask::signalGroup(int signal)
{
    // The pid is known as soon as ssh is forked, before "started" arrives.
    if (m_pid <= 0)
        m_pid = m_process.processId();
    // Just forked, ssh may not lead its group yet: then it alone is signalled.
    if (m_pid > 0 && ::kill(static_cast<pid_t>(-m_pid), signal) != 0 && isRunning())
        ::kill(static_cast<pid_t>(m_pid), signal);
}

} // namespace burrow
