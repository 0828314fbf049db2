#pragma once

#include "KnownHosts.h"
#include "SshConfigRoutes.h"
#include "SshOutputStateMachine.h"
#include "TunnelQueue.h"
#include "TunnelTaskDelegate.h"
#include "platform/PipeDrain.h"

#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <functional>
#include <optional>

namespace burrow {

class SettingsStore;
class TunnelTask;

// The tunnel engine: one ssh process per active tunnel, launched from a waiting queue as
// LaunchPolicy says (those that may ask the person one at a time, the others together), its output
// turned into TunnelTaskDelegate callbacks. The engine never writes a tunnel's
// status; its delegate does, and the engine reads the status back.
//
// Everything runs on the main thread: the processes are QProcess objects there, and only the
// ssh-keygen look-ups run on worker threads, reporting back queued.
class TunnelEngine final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool isScheduling READ isScheduling NOTIFY isSchedulingAssigned)

public:
    // Each program makes one in its main and hands it down; its runs end with it.
    explicit TunnelEngine(QObject* parent = nullptr);
    ~TunnelEngine() override;

    // The store key tunnels are resolved against; the app sets it once at start-up.
    void setSettingsStore(const SettingsStore* store) { m_store = store; }
    void setDelegate(TunnelTaskDelegate* delegate);
    TunnelTaskDelegate* delegate() const { return m_delegate; }
    TunnelTaskDelegate::Callbacks delegateFlags() const { return m_delegateFlags; }
    // The ssh program; only tests change it.
    void setSshProgram(const QString& program) { m_sshProgram = program; }

    bool isScheduling() const { return m_isScheduling; }

    bool startTunnel(const Tunnel& tunnel);
    bool startTunnels(const QList<Tunnel>& tunnels);
    bool stopTunnel(const Tunnel& tunnel);
    bool stopTunnels(const QList<Tunnel>& tunnels);
    bool reloadTunnel(const Tunnel& tunnel);
    bool stopAllTunnels();
    // The tunnel waits out its retry delay: Turn All Off reaches it there, and turning it on or off
    // meanwhile ends the wait.
    void awaitRetry(const Tunnel& tunnel);
    // The end of a retry delay: starts the tunnel only if it still waits for a restart.
    bool delayStartTunnel(const Tunnel& tunnel);
    bool isTunnelRunning(const Tunnel& tunnel) const;
    bool isAwaitingRetry(const Tunnel& tunnel) const { return m_awaitingRetry.contains(tunnel.tunnelId()); }
    // The process id of the tunnel's running ssh; 0 when none runs.
    qint64 sshPid(const Tunnel& tunnel) const;
    // The tunnel as the running ssh was started with it, when token is the one that run's
    // burrow-askpass was given; nothing for any other run, an ended one, or a wrong token.
    const Tunnel* runOfAskpass(const QString& tunnelId, const QString& token) const;
    bool hasRunningTasks() const;
    // Calls then once no ssh of the engine runs any more, or after graceMs at the latest (the
    // ssh were asked to end; what is left is killed with the engine).
    void whenStopped(int graceMs, std::function<void()> then);
    const TunnelQueue& waitingTunnelQueue() const { return m_queue; }

    static constexpr int watchIntervalMs = 250;

    void startSchedule();
    void scheduleNext();

    // Looks the tunnel's server up in the known-hosts file on a worker thread and reports a found
    // fingerprint through the delegate.
    void scanTunnelFingerprint(const Tunnel& tunnel);
    // Removes the server's keys on a worker thread; done runs on the main thread afterwards.
    void removeFingerprint(const Tunnel& tunnel, std::function<void()> done = {});

signals:
    // Every assignment, also of an unchanged value.
    void isSchedulingAssigned(bool value);

private:
    void setIsScheduling(bool value);
    // Puts the tunnel in the waiting queue (and looks its password up); false when it is active or
    // waiting already.
    bool enqueue(const Tunnel& tunnel);
    // Takes the tunnel out of the queue and ends its ssh; what stopping and reloading share.
    void withdraw(const Tunnel& tunnel);
    void launch(const Tunnel& tunnel, bool mayAsk, bool configProxy);
    // The run's handshake is over (it connected or ended): its place goes to a waiting tunnel.
    void endHandshake(TunnelTask* task);
    // Looks up on a worker whether the keyring holds the tunnel's password, for LaunchPolicy.
    void lookUpPassword(const Tunnel& tunnel);
    // Remembers the tunnel's keyring secret as refused, read afresh on a worker.
    void rememberRefusedFromKeyring(const Tunnel& tunnel);
    // A tunnel waits out its retry delay because its server refused connections: the server's port
    // is tried every watchIntervalMs, and once it accepts after refusing, the wait ends early. Only
    // for a direct connection to a server whose name resolves (no proxy, no jump hosts).
    void watchForServer(const Tunnel& tunnel);
    void stopWatching(const QString& tunnelId);
    void readStandardError(TunnelTask* task);
    void readStandardOutput(TunnelTask* task);
    void apply(TunnelTask* task, const SshOutputStateMachine::Result& result);
    // ssh ended: the run completes once the rest of its output has arrived.
    void processEnded(TunnelTask* task);
    void complete(TunnelTask* task);
    // ssh could not run at all: reported as a stop, then handled like an ended run.
    void failLaunch(TunnelTask* task, const Tunnel& tunnel, const QString& message);
    // The run's end is handled: it leaves the engine, and the delegate hears of it unless a newer
    // run replaced it.
    void endRun(TunnelTask* task, bool scanFingerprint);

    bool wants(TunnelTaskDelegate::Callback callback) const;
    // The first local port of the run's forwardings that someone else listens on, said with its
    // holder ("Port 15001 is in use by python3 (pid 4242)"); nothing when none is.
    std::optional<QString> portConflict(const TunnelTask& task) const;

    const SettingsStore* m_store = nullptr;
    TunnelTaskDelegate* m_delegate = nullptr;
    TunnelTaskDelegate::Callbacks m_delegateFlags;
    QString m_sshProgram;
    TunnelQueue m_queue;
    QHash<QString, TunnelTask*> m_tunnelTasks;
    PipeDrain m_drain;
    QSet<QString> m_awaitingRetry;
    // The runs between their start and their connection or end, and whether each may ask.
    QHash<const TunnelTask*, bool> m_handshakes;
    // Whether the keyring holds each password tunnel's password, as last looked up.
    QHash<QString, bool> m_passwordStored;
    QSet<QString> m_passwordLookups;
    // The tunnels whose last run found their server refusing connections, and the watches of those
    // that wait out their retry delay.
    QSet<QString> m_serverRefused;
    QHash<QString, QObject*> m_serverWatches;
    // known_hosts as last read, read again when it changes.
    std::optional<KnownHosts> m_knownHosts;
    // The same for the fingerprints read after each connection, on the workers.
    struct HostKeys
    {
        QMutex mutex;
        std::shared_ptr<const KnownHosts> file;
    };
    std::shared_ptr<HostKeys> m_hostKeys = std::make_shared<HostKeys>();
    // Where the person's ssh config sends each destination.
    SshConfigRoutes m_routes;
    bool m_isScheduling = false;
};

} // namespace burrow
