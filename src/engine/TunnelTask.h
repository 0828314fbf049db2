#pragma once

#include "SshOutputStateMachine.h"
#include "model/KHTunnel.h"

#include <QObject>
#include <QProcess>

namespace burrow {

// One run of ssh for one tunnel: the process, the reading of its error stream, and what the
// engine has learnt about it.
class TunnelTask final : public QObject
{
    Q_OBJECT

public:
    TunnelTask(const KHTunnel& tunnel, QObject* parent = nullptr);

    const KHTunnel& tunnel() const { return m_tunnel; }
    QString tunnelId() const { return m_tunnel.tunnelId(); }
    QProcess& process() { return m_process; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }

    // Asks ssh to end (SIGTERM), and kills it if it has not ended a few seconds later. From then on
    // what it prints no longer speaks for the tunnel.
    void terminate();
    bool isStopping() const { return m_stopping; }
    // The system error behind a failed start, among those that mean a limit was met (EMFILE,
    // ENFILE, EAGAIN), read back from QProcess's text, which is strerror's; 0 for any other.
    int launchErrno() const;
    // Sends the signal to ssh's whole process group.
    void signalGroup(int signal);

    SshOutputStateMachine& stateMachine() { return m_stateMachine; }
    // Whether this run has reported a stop or retry message.
    bool reportedFailure() const { return m_reportedFailure; }
    void setReportedFailure() { m_reportedFailure = true; }
    // It connected after all: what it said before is old news, and its end must be reported.
    void clearReportedFailure() { m_reportedFailure = false; }
    // Whether the run ended, so the completion is handled once.
    bool isFinished() const { return m_finished; }
    void setFinished() { m_finished = true; }

private:
    KHTunnel m_tunnel;
    QProcess m_process;
    SshOutputStateMachine m_stateMachine;
    qint64 m_pid = 0;
    bool m_stopping = false;
    bool m_reportedFailure = false;
    bool m_finished = false;
};

} // namespace burrow
