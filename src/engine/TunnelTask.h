#pragma once

#include "SshOutputStateMachine.h"
#include "model/Tunnel.h"
#include "platform/PipeDrain.h"

#include <QObject>
#include <QProcess>

namespace burrow {

// One run of ssh for one tunnel: the process, the reading of its error stream, and what the
// engine has learnt about it.
class TunnelTask final : public QObject
{
    Q_OBJECT

public:
    TunnelTask(const Tunnel& tunnel, QObject* parent = nullptr);
    ~TunnelTask() override;

    const Tunnel& tunnel() const { return m_tunnel; }
    QString tunnelId() const { return m_tunnel.tunnelId(); }
    QProcess& process() { return m_process; }
    // ssh's process id, kept after it ended; 0 before it started.
    qint64 pid() const { return m_pid; }
    bool isRunning() const { return m_process.state() != QProcess::NotRunning; }
    // Given to this run's burrow-askpass alone (in ssh's environment): it names the run when the
    // askpass asks Burrow for the run's secret.
    const QString& askpassToken() const { return m_askpassToken; }

    // Where the run is in its life. Only a running or failing run speaks for its tunnel; what a
    // stopping or replaced one prints is logged and nothing more.
    enum class Life {
        Running,  // ssh runs and has said nothing against itself
        Failing,  // ssh said a stop or retry and is about to end (or be ended)
        Stopping, // ended on purpose: turned off, reloaded, or ended after its failure
        Replaced, // a newer run of the same tunnel took its place
        Finished, // its end has been handled
    };
    Life life() const { return m_life; }
    bool speaksForTunnel() const { return m_life == Life::Running || m_life == Life::Failing; }
    // ssh said a stop or retry; a later "Authenticated to" takes it back (recover()).
    void fail();
    void recover();
    // Asks ssh to end (SIGTERM), again a moment later if it slept through it, and kills it if it
    // has not ended a few seconds later.
    void terminate();
    // Ends this run because a newer one of the same tunnel starts.
    void replace();
    void finish() { m_life = Life::Finished; }

    // The system error behind a failed start, among those that mean a limit was met (EMFILE,
    // ENFILE, EAGAIN), read back from QProcess's text, which is strerror's; 0 for any other.
    int launchErrno() const;
    // Sends the signal to ssh's whole process group.
    void signalGroup(int signal);

    SshOutputStateMachine& stateMachine() { return m_stateMachine; }

    // ssh's stderr, read by the engine's drain whatever the main thread is doing.
    void setErrors(std::shared_ptr<PipeDrain::Stream> errors) { m_errors = std::move(errors); }
    QByteArray takeErrors(bool* ended) { return m_errors ? m_errors->take(ended) : (*ended = true, QByteArray()); }
    bool errorsEnded() const { return !m_errors || m_errors->ended(); }
    // ssh itself has ended; its output may still be on the way.
    bool processEnded() const { return m_processEnded; }
    void setProcessEnded() { m_processEnded = true; }

private:
    Tunnel m_tunnel;
    QProcess m_process;
    SshOutputStateMachine m_stateMachine;
    qint64 m_pid = 0;
    QString m_askpassToken;
    Life m_life = Life::Running;
    std::shared_ptr<PipeDrain::Stream> m_errors;
    bool m_processEnded = false;
};

} // namespace burrow
