#include "TunnelEngine.h"

#include "FingerprintTool.h"
#include "KnownHosts.h"
#include "LaunchPolicy.h"
#include "SshTools.h"
#include "TunnelTask.h"
#include "credentials/AskpassPayload.h"
#include "credentials/KeyringItem.h"
#include "engine/SshCommandLine.h"
#include "model/SettingsStore.h"
#include "model/TunnelLogger.h"
#include "model/TunnelRuntime.h"
#include "platform/ChildProcess.h"
#include "platform/PortHolders.h"
#include "platform/SocketRelay.h"
#include "platform/WorkerPool.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QHostInfo>
#include <QTcpSocket>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <cerrno>
#include <csignal>
#include <cstring>

namespace burrow {

namespace {

// How long an ssh that said something worth a retry may run on before it is ended.
constexpr int kRetryGraceMs = 1000;
// How long the rest of an ended ssh's output may take to arrive (a descendant may hold the pipe).
constexpr int kOutputGraceMs = 1000;

const SettingsStore& storeOrEmpty(const SettingsStore* store)
{
    // Without the app's store no key resolves; password tunnels still work.
    static const SettingsStore empty{QString()};
    return store ? *store : empty;
}

} // namespace

TunnelEngine::TunnelEngine(QObject* parent) : QObject(parent), m_sshProgram(QLatin1StringView(SshTools::sshPath))
{
    // Every launch encrypts an askpass payload; have its keys ready before the first one.
    workerPool().start([] { AskpassPayload::prepare(); });
    connect(&m_routes, &SshConfigRoutes::learned, this, &TunnelEngine::startSchedule);
}

TunnelEngine::~TunnelEngine()
{
    // Runs still going when the engine goes (the application quits without waiting): their ends
    // are no one's news any more, and nothing they started is left behind.
    for (TunnelTask* task : findChildren<TunnelTask*>(Qt::FindDirectChildrenOnly)) {
        task->process().disconnect();
        if (task->isRunning())
            task->signalGroup(SIGTERM);
        delete task;
    }
}

void TunnelEngine::setDelegate(TunnelTaskDelegate* delegate)
{
    m_delegate = delegate;
    m_delegateFlags = delegate ? delegate->implementedCallbacks() : TunnelTaskDelegate::Callbacks();
}

bool TunnelEngine::wants(TunnelTaskDelegate::Callback callback) const
{
    return m_delegate && m_delegateFlags.testFlag(callback);
}

void TunnelEngine::setIsScheduling(bool value)
{
    m_isScheduling = value;
    emit isSchedulingAssigned(value);
}

bool TunnelEngine::enqueue(const Tunnel& tunnel)
{
    m_awaitingRetry.remove(tunnel.tunnelId());
    const bool accepted = m_queue.enqueueTunnel(tunnel);
    if (!accepted)
        return false;
    stopWatching(tunnel.tunnelId());
    if (tunnel.integer(TunnelField::auth_method) == SshConnection::Password)
        lookUpPassword(tunnel);
    if (wants(TunnelTaskDelegate::Waiting))
        m_delegate->tunnelTaskWaiting(tunnel.tunnelId());
    return true;
}

bool TunnelEngine::startTunnel(const Tunnel& tunnel)
{
    const bool accepted = enqueue(tunnel);
    startSchedule();
    return accepted;
}

bool TunnelEngine::startTunnels(const QList<Tunnel>& tunnels)
{
    // All in the queue first: the schedule then sees them together.
    for (const Tunnel& tunnel : tunnels)
        enqueue(tunnel);
    startSchedule();
    return true;
}

void TunnelEngine::lookUpPassword(const Tunnel& tunnel)
{
    const QString id = tunnel.tunnelId();
    if (m_passwordLookups.contains(id))
        return;
    m_passwordLookups.insert(id);
    const QString host = tunnel.string(TunnelField::ssh_host);
    const qint64 port = tunnel.integer(TunnelField::ssh_port);
    const QString user = tunnel.string(TunnelField::ssh_user);
    runInBackground(
        this,
        [host, port, user] {
            const auto item = KeyringItem::forServer(host, port, user);
            return item && !item->password().value_or(QString()).isEmpty();
        },
        [this, id](bool stored) {
            m_passwordLookups.remove(id);
            m_passwordStored.insert(id, stored);
            if (stored)
                startSchedule();
        });
}

void TunnelEngine::rememberRefusedFromKeyring(const Tunnel& tunnel)
{
    // The askpass read the keyring itself (Burrow's socket did not answer): what the keyring holds
    // now is what it sent. Nothing stored: nothing of the keyring's was refused.
    std::optional<KeyringItem> item;
    if (tunnel.integer(TunnelField::auth_method) == Tunnel::Password)
        item = KeyringItem::forServer(tunnel.string(TunnelField::ssh_host),
                                      tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22,
                                      tunnel.string(TunnelField::ssh_user));
    else if (const auto key = tunnel.privateKey(storeOrEmpty(m_store)))
        item = KeyringItem::forKey(*key);
    if (!item)
        return;
    runInBackground(
        this, [item] { return item->password(); },
        [runtime = tunnel.runtime()](const std::optional<QString>& secret) {
            if (secret && !secret->isEmpty())
                runtime->noteRefusedSecret(*secret);
        });
}

void TunnelEngine::withdraw(const Tunnel& tunnel)
{
    m_awaitingRetry.remove(tunnel.tunnelId());
    m_serverRefused.remove(tunnel.tunnelId());
    stopWatching(tunnel.tunnelId());
    const bool removed = m_queue.removeTunnel(tunnel);
    if (removed && m_queue.isEmpty())
        setIsScheduling(false);
    if (TunnelTask* task = m_tunnelTasks.value(tunnel.tunnelId()))
        task->terminate();
}

bool TunnelEngine::stopTunnel(const Tunnel& tunnel)
{
    withdraw(tunnel);
    if (wants(TunnelTaskDelegate::TurnedOff))
        m_delegate->tunnelTaskTurnedOff(tunnel.tunnelId());
    return true;
}

bool TunnelEngine::stopTunnels(const QList<Tunnel>& tunnels)
{
    for (const Tunnel& tunnel : tunnels)
        stopTunnel(tunnel);
    return true;
}

bool TunnelEngine::reloadTunnel(const Tunnel& tunnel)
{
    withdraw(tunnel);
    if (wants(TunnelTaskDelegate::Disconnected))
        m_delegate->tunnelTaskDisconnected(tunnel.tunnelId());
    return true;
}

bool TunnelEngine::stopAllTunnels()
{
    const QList<Tunnel> waiting = m_queue.tunnels();
    m_queue.clear();
    for (const Tunnel& tunnel : waiting) {
        if (wants(TunnelTaskDelegate::TurnedOff))
            m_delegate->tunnelTaskTurnedOff(tunnel.tunnelId());
    }
    const auto tasks = m_tunnelTasks;
    for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
        it.value()->terminate();
        if (wants(TunnelTaskDelegate::TurnedOff))
            m_delegate->tunnelTaskTurnedOff(it.key());
    }
    m_serverRefused.clear();
    for (const QString& id : m_serverWatches.keys())
        stopWatching(id);
    const QSet<QString> delayed = std::exchange(m_awaitingRetry, {});
    for (const QString& id : delayed) {
        if (!tasks.contains(id) && wants(TunnelTaskDelegate::TurnedOff))
            m_delegate->tunnelTaskTurnedOff(id);
    }
    return true;
}

void TunnelEngine::awaitRetry(const Tunnel& tunnel)
{
    m_awaitingRetry.insert(tunnel.tunnelId());
    if (m_serverRefused.remove(tunnel.tunnelId()))
        watchForServer(tunnel);
}

void TunnelEngine::watchForServer(const Tunnel& tunnel)
{
    const QString id = tunnel.tunnelId();
    if (m_serverWatches.contains(id) || tunnel.boolean(TunnelField::proxy_command) ||
        tunnel.has(TunnelField::proxy_jump))
        return;
    const QString host = tunnel.string(TunnelField::ssh_host);
    const auto port =
        static_cast<quint16>(tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22);
    auto* watch = new QObject(this);
    m_serverWatches.insert(id, watch);
    // The name is resolved once (an alias of the person's ssh config does not resolve: the delay
    // then runs its course), then the address is tried.
    QHostInfo::lookupHost(host, watch, [this, watch, id, port, tunnel](const QHostInfo& info) {
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty()) {
            stopWatching(id);
            return;
        }
        const QHostAddress address = info.addresses().constFirst();
        auto* timer = new QTimer(watch);
        auto refusedOnce = std::make_shared<bool>(false);
        connect(timer, &QTimer::timeout, watch, [this, watch, id, port, address, tunnel, refusedOnce] {
            auto* socket = new QTcpSocket(watch);
            connect(socket, &QTcpSocket::connected, watch, [this, socket, id, tunnel, refusedOnce] {
                socket->abort();
                socket->deleteLater();
                // Accepting at once, it was never the port that refused (the person's ssh config
                // names another): the delay runs its course rather than ssh being started again
                // and again.
                const bool returned = *refusedOnce;
                stopWatching(id);
                if (returned)
                    delayStartTunnel(tunnel);
            });
            connect(socket, &QTcpSocket::errorOccurred, watch, [socket, refusedOnce] {
                *refusedOnce = true;
                socket->deleteLater();
            });
            socket->connectToHost(address, port);
        });
        timer->start(watchIntervalMs);
    });
}

void TunnelEngine::stopWatching(const QString& tunnelId)
{
    if (QObject* watch = m_serverWatches.take(tunnelId))
        watch->deleteLater();
}

bool TunnelEngine::delayStartTunnel(const Tunnel& tunnel)
{
    stopWatching(tunnel.tunnelId());
    if (!m_awaitingRetry.remove(tunnel.tunnelId()) || !tunnel.needReload())
        return false;
    return startTunnel(tunnel);
}

bool TunnelEngine::isTunnelRunning(const Tunnel& tunnel) const
{
    const TunnelTask* task = m_tunnelTasks.value(tunnel.tunnelId());
    return task && task->isRunning();
}

qint64 TunnelEngine::sshPid(const Tunnel& tunnel) const
{
    const TunnelTask* task = m_tunnelTasks.value(tunnel.tunnelId());
    return task && task->isRunning() ? task->pid() : 0;
}

const Tunnel* TunnelEngine::runOfAskpass(const QString& tunnelId, const QString& token) const
{
    const TunnelTask* task = m_tunnelTasks.value(tunnelId);
    if (!task || !task->isRunning() || !task->speaksForTunnel() || token.isEmpty() || token != task->askpassToken())
        return nullptr;
    return &task->tunnel();
}

bool TunnelEngine::hasRunningTasks() const
{
    // Replaced runs too: their ssh may still be ending.
    const auto tasks = findChildren<TunnelTask*>(Qt::FindDirectChildrenOnly);
    return std::any_of(tasks.cbegin(), tasks.cend(), [](const TunnelTask* task) { return task->isRunning(); });
}

void TunnelEngine::whenStopped(int graceMs, std::function<void()> then)
{
    auto* poll = new QTimer(this);
    QElapsedTimer waited;
    waited.start();
    connect(poll, &QTimer::timeout, this, [this, poll, waited, graceMs, then = std::move(then)] {
        if (hasRunningTasks() && waited.elapsed() < graceMs)
            return;
        poll->deleteLater();
        poll->stop();
        then();
    });
    poll->start(20);
}

void TunnelEngine::startSchedule()
{
    scheduleNext();
}

void TunnelEngine::scheduleNext()
{
    const QList<Tunnel> waiting = m_queue.tunnels();
    if (waiting.isEmpty()) {
        if (m_handshakes.isEmpty())
            setIsScheduling(false);
        return;
    }
    if (!m_knownHosts || m_knownHosts->isStale())
        m_knownHosts.emplace(SshConnection::getKnownHostsFilePath());
    m_routes.refresh();
    // A tunnel whose route ssh is still telling waits for it (a few milliseconds, once per destination).
    QList<int> ready;
    QList<bool> mayAsk;
    QList<bool> configProxy;
    for (int i = 0; i < waiting.size(); ++i) {
        const Tunnel& tunnel = waiting[i];
        const std::optional<bool> throughProxy = m_routes.throughProxy(tunnel);
        if (!throughProxy)
            continue;
        LaunchPolicy::Facts facts = LaunchPolicy::localFacts(tunnel, storeOrEmpty(m_store), *m_knownHosts);
        if (const auto stored = m_passwordStored.constFind(tunnel.tunnelId()); stored != m_passwordStored.cend())
            facts.passwordStored = *stored;
        facts.configProxy = *throughProxy;
        ready << i;
        mayAsk << LaunchPolicy::mayAsk(tunnel, facts);
        configProxy << *throughProxy;
    }
    const bool askingInHandshake = std::any_of(m_handshakes.cbegin(), m_handshakes.cend(), [](bool a) { return a; });
    const QList<int> chosen = LaunchPolicy::choose(mayAsk, askingInHandshake, int(m_handshakes.size()));
    if (!chosen.isEmpty())
        setIsScheduling(true);
    for (const int index : chosen) {
        // A launch reports to the delegate, which may turn tunnels off: only what still waits starts.
        if (m_queue.removeTunnel(waiting[ready[index]]))
            launch(waiting[ready[index]], mayAsk[index], configProxy[index]);
    }
    if (m_queue.isEmpty() && m_handshakes.isEmpty())
        setIsScheduling(false);
}

void TunnelEngine::endHandshake(TunnelTask* task)
{
    if (m_handshakes.remove(task))
        QMetaObject::invokeMethod(this, &TunnelEngine::scheduleNext, Qt::QueuedConnection);
}

void TunnelEngine::launch(const Tunnel& tunnel, bool mayAsk, bool configProxy)
{
    // One ssh per tunnel: an earlier run still going (a reload, a start from its retry delay) ends
    // before the new one starts, and no longer speaks for the tunnel.
    if (TunnelTask* earlier = m_tunnelTasks.take(tunnel.tunnelId()))
        earlier->replace();
    auto* task = new TunnelTask(tunnel, this);
    m_handshakes.insert(task, mayAsk);
    tunnel.runtime()->setUnansweredQuestion(QuestionKind::None);
    tunnel.runtime()->setProxyWantsPassword(false);
    const auto logger = tunnel.logger();
    logger->setActive(true);
    QString error;
    const auto arguments = SshCommandLine::arguments(tunnel, storeOrEmpty(m_store), &error,
                                                     configProxy ? SshCommandLine::ConfigRoute::ThroughProxy
                                                                 : SshCommandLine::ConfigRoute::Direct);
    logger->log(QLatin1StringView(SshTools::sshPath) + u' ' + arguments.value_or(QStringList()).join(u' '));
    if (!arguments) {
        failLaunch(task, tunnel, error);
        return;
    }
    // A sharing socket left by an on-demand tunnel's ssh that was killed would make the next one
    // turn its sharing off: it goes before each start, and an ssh still sharing there (left running
    // by a Burrow that was killed) is asked to end first.
    if (const QString control = tunnel.runtime()->demandRoute().controlPath; !control.isEmpty()) {
        SocketRelay::endSharingSsh(QFile::encodeName(control));
        QFile::remove(control);
    }
    // A log that is not a plain file of the user's (a link someone put there) is never written;
    // the tunnel says so instead of running unseen.
    if (!logger->isWriting()) {
        failLaunch(task, tunnel, tr("The tunnel's log cannot be written: %1").arg(logger->problem()));
        return;
    }

    // ssh writes a line for every connection through a forward: read off the main thread, so that
    // a busy window never leaves ssh waiting on a full pipe with its traffic.
    int errorsWriteEnd = -1;
    auto errors = m_drain.open(&errorsWriteEnd, [this, task] {
        QMetaObject::invokeMethod(
            task, [this, task] { readStandardError(task); }, Qt::QueuedConnection);
    });
    if (!errors) {
        failLaunch(
            task, tunnel,
            tr("Too many tunnels for the system's limits (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
        return;
    }
    if (const auto channels = tunnel.runtime()->demandRoute().channels) {
        errors->setLineWatcher([channels, run = channels->sshStarting()](QByteArrayView line) {
            channels->readLine(run, line);
            return !line.startsWith("debug2: ") && !line.startsWith("debug3: ");
        });
    }
    task->setErrors(errors);
    QProcess& process = task->process();
    ChildProcess::configure(process, errorsWriteEnd);
    process.setProgram(m_sshProgram);
    process.setArguments(*arguments);
    process.setWorkingDirectory(SshCommandLine::workingDirectory(tunnel));
    QProcessEnvironment environment = SshCommandLine::environment(tunnel, storeOrEmpty(m_store));
    environment.insert(QLatin1StringView(AskpassPayload::runTokenVariable), task->askpassToken());
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice()); // replaced by the drain's pipe in the child
    connect(&process, &QProcess::readyReadStandardOutput, task, [this, task] { readStandardOutput(task); });
    connect(&process, &QProcess::finished, task, [this, task] { processEnded(task); });
    connect(&process, &QProcess::errorOccurred, task, [this, task](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart)
            return;
        task->tunnel().logger()->log(task->process().errorString());
        // Out of descriptors or processes is not a missing ssh: say which limit was met.
        const int cause = task->launchErrno();
        if (cause == EMFILE || cause == ENFILE || cause == EAGAIN)
            failLaunch(
                task, task->tunnel(),
                tr("Too many tunnels for the system's limits (%1)").arg(QString::fromLocal8Bit(std::strerror(cause))));
        else
            failLaunch(task, task->tunnel(), tr("Couldn't execute %1").arg(m_sshProgram));
    });

    m_tunnelTasks.insert(tunnel.tunnelId(), task);
    process.start();
    ::close(errorsWriteEnd); // ssh has its copy
    if (task->life() == TunnelTask::Life::Finished)
        return; // could not start; already handled
    if (wants(TunnelTaskDelegate::Connecting))
        m_delegate->tunnelTaskConnecting(tunnel.tunnelId());
}

void TunnelEngine::readStandardError(TunnelTask* task)
{
    if (task->life() == TunnelTask::Life::Finished)
        return;
    bool ended = false;
    const QByteArray bytes = task->takeErrors(&ended);
    const bool connected = task->tunnel().lastStatus() == TunnelState::Connected;
    if (!bytes.isEmpty())
        apply(task, task->stateMachine().feed(bytes, connected));
    if (ended && task->processEnded())
        complete(task);
}

void TunnelEngine::processEnded(TunnelTask* task)
{
    task->setProcessEnded();
    // What ssh left behind in its session (a proxy relay, a question on screen) ends with it; they
    // hold its stderr open too.
    task->signalGroup(SIGTERM);
    if (task->errorsEnded()) {
        complete(task);
        return;
    }
    // The rest of its output is on its way; a descendant that keeps the pipe open is not waited for.
    QTimer::singleShot(kOutputGraceMs, task, [this, task] { complete(task); });
}

void TunnelEngine::readStandardOutput(TunnelTask* task)
{
    const QStringList lines =
        SshOutputStateMachine::splitLines(QString::fromUtf8(task->process().readAllStandardOutput()));
    if (!lines.isEmpty())
        task->tunnel().logger()->logLines(lines);
}

void TunnelEngine::apply(TunnelTask* task, const SshOutputStateMachine::Result& result)
{
    // A run a newer one replaced says its last words after the new run's command line: they belong
    // to neither, and are left out of the log.
    if (!result.logLines.isEmpty() && task->life() != TunnelTask::Life::Replaced)
        task->tunnel().logger()->logLines(result.logLines);
    if (!task->speaksForTunnel())
        return;
    const QString id = task->tunnelId();
    for (const auto& event : result.events) {
        switch (event.kind) {
        case SshOutputStateMachine::Event::Connected:
            // It connected after all: what it said before is old news, and its end must be reported.
            task->recover();
            task->tunnel().runtime()->forgetRefusedSecret();
            task->tunnel().runtime()->setFailureReason(FailureReason::None);
            task->tunnel().runtime()->setConnectedSinceTurnOn(true);
            if (wants(TunnelTaskDelegate::Connected))
                m_delegate->tunnelTaskConnected(id);
            scanTunnelFingerprint(task->tunnel());
            endHandshake(task);
            break;
        case SshOutputStateMachine::Event::HostKeyFailed:
            if (wants(TunnelTaskDelegate::HostKeyFailed))
                m_delegate->tunnelTaskHostKeyFailed(id);
            break;
        case SshOutputStateMachine::Event::ErrorRetry:
            // The proxy wants a login the tunnel does not give it: no retry can cure that.
            if (!task->tunnel().runtime()->proxyWantsPassword()) {
                task->fail();
                task->tunnel().runtime()->setFailureReason(event.reason);
                if (wants(TunnelTaskDelegate::ErrorRetry))
                    m_delegate->tunnelTaskErrorRetry(event.message, id);
                break;
            }
            [[fallthrough]];
        case SshOutputStateMachine::Event::ErrorStop: {
            task->fail();
            // A port someone holds: say which, and who.
            QString message = event.message;
            if (task->tunnel().runtime()->proxyWantsPassword())
                message = tr("The proxy asks for a password: turn on proxy authentication in the tunnel's Proxy "
                             "settings");
            if (event.reason == FailureReason::PortInUse)
                message = portConflict(*task).value_or(message);
            task->tunnel().runtime()->setFailureReason(event.reason);
            // A code nobody gave is what the server refused, not the stored secret.
            if (event.reason == FailureReason::AuthenticationFailed &&
                task->tunnel().runtime()->unansweredQuestion() != QuestionKind::Code) {
                // With a refusal already remembered the askpass asked the person, never the keyring.
                const bool refusedBefore = task->tunnel().runtime()->secretRejected();
                if (!task->tunnel().runtime()->noteLoginRefused() && !refusedBefore)
                    rememberRefusedFromKeyring(task->tunnel());
            }
            // The server was there a moment ago (a restart, a dropped network): worth the budget.
            if (event.reason == FailureReason::ConnectionRefused && task->tunnel().runtime()->connectedSinceTurnOn()) {
                // The server refused the connection: nobody listens there now.
                m_serverRefused.insert(id);
                if (wants(TunnelTaskDelegate::ErrorRetry))
                    m_delegate->tunnelTaskErrorRetry(message, id);
                break;
            }
            if (wants(TunnelTaskDelegate::ErrorStop))
                m_delegate->tunnelTaskErrorStop(message, id);
            break;
        }
        case SshOutputStateMachine::Event::ForwardingRefused:
        case SshOutputStateMachine::Event::ForwardingWorks:
            if (wants(TunnelTaskDelegate::ForwardingRefused))
                m_delegate->tunnelTaskForwardingRefused(id, event.message);
            break;
        case SshOutputStateMachine::Event::ForwardProblem:
        case SshOutputStateMachine::Event::ForwardFine:
            if (wants(TunnelTaskDelegate::ForwardProblem))
                m_delegate->tunnelTaskForwardProblem(id, event.forward, event.message);
            break;
        }
    }
    // A tunnel shown stopped or waiting for a retry has no ssh: one that said a failure and runs on
    // (listening on one address family only, say) is ended, and what it says later is not heard.
    // After a retry row it has a moment first: ssh usually ends by itself, and a stop it says
    // meanwhile outranks the retry.
    if (task->life() != TunnelTask::Life::Failing || !task->isRunning())
        return;
    const bool stopped = std::any_of(result.events.cbegin(), result.events.cend(),
                                     [](const auto& e) { return e.kind == SshOutputStateMachine::Event::ErrorStop; });
    if (stopped) {
        task->terminate();
        return;
    }
    QTimer::singleShot(kRetryGraceMs, task, [task] {
        if (task->life() == TunnelTask::Life::Failing && task->isRunning())
            task->terminate();
    });
}

void TunnelEngine::complete(TunnelTask* task)
{
    if (task->life() == TunnelTask::Life::Finished)
        return;
    QProcess& process = task->process();
    readStandardOutput(task);
    bool ended = false;
    const bool connected = task->tunnel().lastStatus() == TunnelState::Connected;
    apply(task, task->stateMachine().feed(task->takeErrors(&ended), connected));
    apply(task, task->stateMachine().finish(task->tunnel().lastStatus() == TunnelState::Connected));

    // ssh ended by itself without a word the tables know: the tunnel must not stay shown as
    // connecting or connected with no process behind it. Before any connection attempt that is ssh
    // refusing its configuration: a stop, with ssh's own words.
    const TunnelState status = task->tunnel().lastStatus();
    const SshOutputStateMachine& machine = task->stateMachine();
    const bool silent = task->life() == TunnelTask::Life::Running;
    if (silent && status == TunnelState::Connecting && process.exitStatus() == QProcess::NormalExit &&
        process.exitCode() == 255 && !machine.connectionAttempted() && !machine.lastMessage().isEmpty()) {
        task->fail();
        if (wants(TunnelTaskDelegate::ErrorStop))
            m_delegate->tunnelTaskErrorStop(machine.lastMessage(), task->tunnelId());
    } else if (silent && (status == TunnelState::Connecting || status == TunnelState::Connected)) {
        task->tunnel().logger()->log(QCoreApplication::translate("TunnelEngine", "ssh exited with status %1")
                                         .arg(process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1));
        task->tunnel().runtime()->setFailureReason(FailureReason::UnexpectedExit);
        if (wants(TunnelTaskDelegate::ErrorRetry))
            m_delegate->tunnelTaskErrorRetry(
                QCoreApplication::translate("TunnelEngine", SshTools::unmatchedExitMessage), task->tunnelId());
    }
    endRun(task, true);
}

void TunnelEngine::failLaunch(TunnelTask* task, const Tunnel& tunnel, const QString& message)
{
    if (task->life() == TunnelTask::Life::Finished)
        return;
    task->fail();
    tunnel.logger()->log(message);
    if (wants(TunnelTaskDelegate::ErrorStop))
        m_delegate->tunnelTaskErrorStop(message, tunnel.tunnelId());
    endRun(task, false);
}

void TunnelEngine::endRun(TunnelTask* task, bool scanFingerprint)
{
    const QString tunnelId = task->tunnelId();
    const bool replaced = task->life() == TunnelTask::Life::Replaced;
    task->finish();
    endHandshake(task);
    if (m_tunnelTasks.value(tunnelId) == task)
        m_tunnelTasks.remove(tunnelId);
    task->deleteLater();
    // A replaced run's tunnel belongs to the newer run: its log stays open, and the end of the old
    // ssh is no news to it.
    if (replaced)
        return;
    // An idle tunnel holds no descriptor for its log.
    task->tunnel().logger()->setActive(false);
    QMetaObject::invokeMethod(
        this,
        [this, tunnelId] {
            if (wants(TunnelTaskDelegate::Disconnected))
                m_delegate->tunnelTaskDisconnected(tunnelId);
        },
        Qt::QueuedConnection);
    if (scanFingerprint)
        this->scanTunnelFingerprint(task->tunnel());
}

std::optional<QString> TunnelEngine::portConflict(const TunnelTask& task) const
{
    const Tunnel& tunnel = task.tunnel();
    const bool gatewayPorts = tunnel.boolean(TunnelField::gateway_ports);
    const bool ipv6 = tunnel.integer(TunnelField::address_family) == SshConnection::IPv6;
    for (const Forwarding& f : tunnel.forwardings()) {
        const qint64 type = f.integer(ForwardingField::type);
        if (!f.isEnabled() || type == Forwarding::Remote || !f.has(ForwardingField::port))
            continue;
        const auto port = static_cast<quint16>(f.integer(ForwardingField::port));
        const auto holder = PortHolders::listenerOn(port, Forwarding::listenAddress(gatewayPorts, ipv6));
        if (!holder || holder->pid == task.pid())
            continue;
        // One of Burrow's own tunnels is named as such.
        QString who = PortHolders::describe(*holder);
        const auto tasks = findChildren<TunnelTask*>(Qt::FindDirectChildrenOnly);
        for (const TunnelTask* other : tasks) {
            if (holder->pid && other->pid() == holder->pid)
                who = tr("tunnel “%1”").arg(other->tunnel().tunnelName());
        }
        return tr("Port %1 is in use by %2").arg(port).arg(who);
    }
    return std::nullopt;
}

void TunnelEngine::scanTunnelFingerprint(const Tunnel& tunnel)
{
    const QString id = tunnel.tunnelId();
    // Read in this process: an ssh-keygen per connection cost as much as the rest of a start.
    runInBackground(
        this,
        [tunnel, hostKeys = m_hostKeys] {
            std::shared_ptr<const KnownHosts> file;
            {
                QMutexLocker lock(&hostKeys->mutex);
                if (!hostKeys->file || hostKeys->file->isStale())
                    hostKeys->file = std::make_shared<const KnownHosts>(SshConnection::getKnownHostsFilePath());
                file = hostKeys->file;
            }
            return file->fingerprint(tunnel.string(TunnelField::ssh_host),
                                     tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22);
        },
        [this, id](const QString& fingerprint) {
            if (!fingerprint.isEmpty() && wants(TunnelTaskDelegate::FoundFingerprint))
                m_delegate->tunnelTaskFoundFingerprint(id, fingerprint);
        });
}

void TunnelEngine::removeFingerprint(const Tunnel& tunnel, std::function<void()> done)
{
    runInBackground(
        this, [tunnel] { FingerprintTool::removeFingerprint(tunnel); },
        [done] {
            if (done)
                done();
        });
}

} // namespace burrow
