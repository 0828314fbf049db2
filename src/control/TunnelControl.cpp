/*
 * Answers the command-line requests that reach the running Burrow: handle() reads the "request"
 * field and dispatches to listing, turning tunnels on, off or over, answering questions, logs,
 * import, export, forward tests and quitting. Replies go out as JSON frames through answer() and
 * send(). Names, ids and groups in a request become tunnels through resolve(), whose refusals
 * carry a "refusal" kind a client can word itself. Heavy work (a big list, an import) runs on a
 * worker through runInBackground, and its result is applied on the main thread after a QPointer
 * check that the client is still there. An ssh-config import keeps a shared cancel flag in m_jobs,
 * which cancelJobs sets on quit or handover.
 */
#include "TunnelControl.h"

#include "TunnelListJson.h"

#include "ControlProtocol.h"
#include "QuestionQueue.h"
#include "engine/SshConfigImport.h"
#include "engine/SshConfigReader.h"
#include "engine/TunnelEngine.h"
#include "model/LogTail.h"
#include "model/SettingsStore.h"
#include "model/TunnelExchange.h"
#include "model/TunnelLogger.h"
#include "model/TunnelRuntime.h"
#include "platform/WorkerPool.h"
#include "session/ForwardCheck.h"
#include "session/TunnelHost.h"
#include "session/TunnelListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <atomic>
#include <memory>

namespace burrow {

namespace {

using namespace ControlProtocol;

// How much of a followed log may wait in a client's socket before more is read from the file.
constexpr qint64 kFollowWindow = 256 * 1024;
// How long a tunnel must have been connected before `up` counts it as carrying: ssh says it is
// authenticated a moment before it says a forward could not listen.
constexpr int kSettleMs = 500;
// How often a long import tells its client how far it is: well within the client's wait for a frame.
constexpr qint64 kProgressEveryMs = 1000;

// Every failed reply has the same three keys; the exit code is Failed unless the caller names
// another, as an unknown request does with UsageError.
QJsonObject failure(const QString& error, ExitCode code = Failed)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}, {QStringLiteral("code"), code}};
}

// A refusal the client words in its own language ("refusal" and what it names), with the words in
// Burrow's for a client that does not know it.
QJsonObject refusal(const QString& error, const char* kind, const QJsonObject& about)
{
    // The about keys sit beside the failure's, so a client reads e.g. {"ok":false,"error":"no
    // group is named “x”","code":…,"refusal":"no-such-group","name":"x"}.
    QJsonObject reply = failure(error);
    reply.insert(QStringLiteral("refusal"), QLatin1StringView(kind));
    for (auto it = about.constBegin(); it != about.constEnd(); ++it)
        reply.insert(it.key(), it.value());
    return reply;
}

} // namespace

TunnelControl::TunnelControl(TunnelHost& host, TunnelEngine& manager, SettingsStore& store, QObject* parent)
    : QObject(parent), m_host(host), m_manager(manager), m_store(store)
{
    // However Burrow ends (quit, a signal, the window's Quit), long work ends with it.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &TunnelControl::cancelJobs);
}

QByteArray TunnelControl::listJson() const
{
    // The forward figures are refreshed before the tunnels are read, so the JSON carries them as
    // they are now.
    m_host.refreshForwardFigures();
    return tunnelListJson(m_host.tunnels());
}

void TunnelControl::handle(const QJsonObject& request, QLocalSocket* socket)
{
    const QString command = request.value(QStringLiteral("request")).toString();
    QJsonObject refused;
    if (command == QStringLiteral("list")) {
        // 100,000 tunnels are a 23 MB reply: written on a worker from a shared copy of the list,
        // while Burrow goes on answering.
        QPointer<QLocalSocket> client(socket);
        m_host.refreshForwardFigures();
        // QList shares its data until one side writes, so handing this copy to the worker is
        // cheap, and the worker's view does not change when the main thread edits the list.
        QList<Tunnel> tunnels = m_host.tunnels();
        // One group's tunnels; a group no tunnel has is refused by name.
        if (const QString group = request.value(QStringLiteral("group")).toString(); !group.isEmpty()) {
            // The filter runs before the worker starts, so a group no tunnel has is refused at
            // once rather than after the JSON is built.
            tunnels.removeIf([&group](const Tunnel& t) { return t.groupName() != group; });
            if (tunnels.isEmpty()) {
                answer(socket, refusal(QStringLiteral("no group is named “%1”").arg(group), "no-such-group",
                                       {{QStringLiteral("name"), group}}));
                return;
            }
        }
        runInBackground(
            this,
            [tunnels = std::move(tunnels),
             fields = listFieldsNamed(request.value(QStringLiteral("fields")).toVariant().toStringList())] {
                // The frame is assembled from bytes around the list's JSON, with the protocol
                // version as "v".
                return rawFrame("{\"ok\":true,\"v\":" + QByteArray::number(version) +
                                ",\"tunnels\":" + tunnelListJson(tunnels, fields) + '}');
            },
            [client](const QByteArray& frame) {
                // The client may have gone while the worker wrote; the frame is then dropped.
                if (!client)
                    return;
                client->write(frame);
                client->flush();
                // The list is a one-frame reply: the connection closes once the frame is flushed.
                client->disconnectFromServer();
            });
    } else if (command == QStringLiteral("up") || command == QStringLiteral("down") ||
               command == QStringLiteral("restart")) {
        // Whatever resolve refuses (a missing name, a shared name, an unknown group) is the whole
        // reply.
        const auto tunnels = resolve(request, &refused);
        if (!tunnels) {
            answer(socket, refused);
            return;
        }
        // For restart, "all" takes another path than a list of tunnels: the resolved tunnels are
        // ignored and reestablish is called instead.
        if (command == QStringLiteral("up"))
            m_host.actions().turnOn(*tunnels);
        else if (command == QStringLiteral("down"))
            m_host.actions().turnOff(*tunnels);
        else if (request.value(QStringLiteral("all")).toBool())
            m_host.actions().reestablish(); // every tunnel that is on starts over, as after sleep
        else
            m_host.actions().restart(*tunnels);
        // Asking needs a question queue; without one, "ask" is dropped. The timeout defaults to 60
        // seconds and is held between 1 and 86,400 before it becomes milliseconds: 0 gives 1000,
        // and 100000 gives 86,400,000. An ask without wait passes 0, meaning no deadline.
        const bool ask =
            command == QStringLiteral("up") && request.value(QStringLiteral("ask")).toBool() && m_questions;
        // A client of this version waits to hear how it ended; an older one asked only to answer.
        if (command == QStringLiteral("up") && (request.value(QStringLiteral("wait")).toBool() || ask))
            waitUntilSettled(
                *tunnels, socket, ask,
                request.value(QStringLiteral("wait")).toBool()
                    ? int(std::clamp<qint64>(request.value(QStringLiteral("timeout")).toInteger(60), 1, 24 * 3600)) *
                          1000
                    : 0);
        else
            answer(socket, {{QStringLiteral("ok"), true}});
    } else if (command == QStringLiteral("answer")) {
        // A terminal that answers questions (of the named tunnels, or all) for as long as it stays.
        QStringList ids;
        // With names, only those tunnels' questions come to this terminal. Without them, ids stays
        // empty, which addAnswerer takes as every tunnel.
        if (!request.value(QStringLiteral("names")).toArray().isEmpty()) {
            const auto tunnels = resolve(request, &refused);
            if (!tunnels) {
                answer(socket, refused);
                return;
            }
            for (const Tunnel* t : *tunnels)
                ids << t->tunnelId();
        }
        // This check comes after resolve, so a bad name is refused even where no queue exists.
        if (!m_questions) {
            answer(socket, failure(QStringLiteral("this Burrow takes no answers")));
            return;
        }
        // The acknowledgement goes out before the client is added, so it precedes any question
        // frame.
        send(socket, {{QStringLiteral("ok"), true}, {QStringLiteral("answering"), true}});
        m_questions->addAnswerer(socket, ids);
    } else if (command == QStringLiteral("logs")) {
        const auto tunnels = resolve(request, &refused);
        // Logs need exactly one tunnel. A group or "all" that matches several, or an empty names
        // list that matches none, gets the name-one refusal.
        if (!tunnels || tunnels->size() != 1) {
            answer(socket, tunnels ? refusal(QStringLiteral("name one tunnel"), "name-one", {}) : refused);
            return;
        }
        sendLog(*tunnels->first(), socket, request.value(QStringLiteral("follow")).toBool());
    } else if (command == QStringLiteral("import")) {
        importFile(request.value(QStringLiteral("path")).toString(), socket);
    } else if (command == QStringLiteral("import-ssh-config")) {
        importSshConfig(request.value(QStringLiteral("path")).toString(),
                        request.value(QStringLiteral("group")).toString(), socket);
    } else if (command == QStringLiteral("export")) {
        answer(socket, exportFile(request.value(QStringLiteral("path")).toString()));
    } else if (command == QStringLiteral("proxy-wants-password")) {
        // burrow-askpass: the tunnel's proxy asked for a password, and the tunnel has no proxy login.
        const QString id = request.value(QStringLiteral("id")).toString();
        // Every tunnel with this id is marked; an unknown id marks none.
        for (int row = 0; row < m_host.tunnelCount(); ++row) {
            if (m_host.tunnelAt(row).tunnelId() == id)
                m_host.tunnelAt(row).runtime()->setProxyWantsPassword(true);
        }
        // The reply is ok even when no tunnel has the id.
        answer(socket, {{QStringLiteral("ok"), true}});
    } else if (command == QStringLiteral("keep-proxy-password")) {
        // burrow-askpass: the person chose to keep the proxy password they typed with the tunnel.
        answer(socket, keepProxyPassword(request.value(QStringLiteral("id")).toString(),
                                         request.value(QStringLiteral("password")).toString()));
    } else if (command == QStringLiteral("handover")) {
        // A windowed Burrow takes over: it is told which tunnels were on, and this one ends.
        QJsonArray on;
        // A tunnel counts as on when it is active or waits for a reload, so the taker can turn on
        // both.
        for (int row = 0; row < m_host.tunnelCount(); ++row) {
            const Tunnel& t = m_host.tunnelAt(row);
            if (t.isActive() || t.needReload())
                on.append(t.tunnelId());
        }
        answer(socket, {{QStringLiteral("ok"), true}, {QStringLiteral("on"), on}});
        // The jobs are cancelled now, and quitting is left to the event loop, so the reply above
        // is written before Burrow starts to end.
        cancelJobs();
        QTimer::singleShot(0, this, [this] { m_host.quit(); });
    } else if (command == QStringLiteral("open") || command == QStringLiteral("test")) {
        const auto tunnels = resolve(request, &refused);
        if (!tunnels || tunnels->size() != 1) {
            answer(socket, tunnels ? refusal(QStringLiteral("name one tunnel"), "name-one", {}) : refused);
            return;
        }
        if (command == QStringLiteral("open"))
            answer(socket, browserUrl(*tunnels->first(), request.value(QStringLiteral("port")).toInt()));
        else
            testForwardings(*tunnels->first(), socket);
    } else if (command == QStringLiteral("quit")) {
        answer(socket, {{QStringLiteral("ok"), true}});
        cancelJobs();
        // As with handover, the reply goes out first.
        QTimer::singleShot(0, this, [this] { m_host.quit(); });
    } else {
        // A request name the protocol lacks is a usage error, not a failure of Burrow's.
        answer(socket, failure(QStringLiteral("unknown request “%1”").arg(command), UsageError));
    }
}

QJsonObject TunnelControl::browserUrl(const Tunnel& tunnel, int port) const
{
    // The first enabled local forwarding wins: port 0 takes any, so with several forwardings the
    // earliest in the list is opened. Gateway ports and the IPv6 family are passed to the
    // forwarding, which builds the URL's address from them.
    const bool gatewayPorts = tunnel.boolean(TunnelField::gateway_ports);
    const bool ipv6 = tunnel.integer(TunnelField::address_family) == SshConnection::IPv6;
    for (const Forwarding& f : tunnel.forwardings()) {
        if (f.isEnabled() && f.integer(ForwardingField::type) == Forwarding::Local &&
            (port == 0 || f.integer(ForwardingField::port) == port))
            return {{QStringLiteral("ok"), true}, {QStringLiteral("url"), f.browserUrl(gatewayPorts, ipv6).toString()}};
    }
    // The wording names the port only when one was asked for; the refusal carries the name and the
    // port either way, with port 0 when none was given.
    return refusal(port ? QStringLiteral("“%1” has no local forwarding on port %2").arg(tunnel.tunnelName()).arg(port)
                        : QStringLiteral("“%1” has no local forwarding").arg(tunnel.tunnelName()),
                   "no-local-forwarding",
                   {{QStringLiteral("name"), tunnel.tunnelName()}, {QStringLiteral("port"), port}});
}

void TunnelControl::testForwardings(const Tunnel& tunnel, QLocalSocket* socket)
{
    // Only an active tunnel is checked; an off one is refused before any ForwardCheck is made.
    if (!tunnel.isActive()) {
        answer(socket, refusal(QStringLiteral("“%1” is off").arg(tunnel.tunnelName()), "tunnel-off",
                               {{QStringLiteral("name"), tunnel.tunnelName()}}));
        return;
    }
    QPointer<QLocalSocket> client(socket);
    // The check is parented to this and deletes itself when it finishes, whether or not the client
    // is still there.
    auto* check = new ForwardCheck(tunnel, this);
    connect(check, &ForwardCheck::finished, this, [check, client] {
        check->deleteLater();
        // The client may have left during the check; its results are then thrown away.
        if (!client)
            return;
        QJsonArray results;
        for (const ForwardCheck::Result& r : check->results())
            results.append(QJsonObject{{QStringLiteral("listens_on"), r.listensOn},
                                       {QStringLiteral("destination"), r.destination},
                                       {QStringLiteral("answered"), r.answered},
                                       {QStringLiteral("reason"), r.reason}});
        answer(client, {{QStringLiteral("ok"), true}, {QStringLiteral("forwardings"), results}});
    });
    // The check starts only after it is connected, so a finished signal sent at once is not
    // missed.
    check->start();
}

// "all" wins, then "group", then "names": a request with "all" ignores the other two. A name
// matches a tunnel's id (case-insensitively, and only when the text has an id's form) or its exact
// name. For example, names ["web","web"] with one tunnel called web give that tunnel once; with
// two tunnels called web, the request is refused with both ids.
std::optional<QList<Tunnel*>> TunnelControl::resolve(const QJsonObject& request, QJsonObject* refused) const
{
    QList<Tunnel*> all;
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        all << &m_host.tunnelAt(row);
    if (request.value(QStringLiteral("all")).toBool())
        return all;
    if (const QString group = request.value(QStringLiteral("group")).toString(); !group.isEmpty()) {
        all.removeIf([&group](const Tunnel* t) { return t->groupName() != group; });
        // An empty group result is a refusal, unlike an empty names list.
        if (all.isEmpty()) {
            *refused = refusal(QStringLiteral("no group is named “%1”").arg(group), "no-such-group",
                               {{QStringLiteral("name"), group}});
            return std::nullopt;
        }
        return all;
    }
    QList<Tunnel*> chosen;
    for (const QJsonValue& value : request.value(QStringLiteral("names")).toArray()) {
        const QString name = value.toString();
        // An identity is unique; a name may not be.
        QList<Tunnel*> matches;
        for (Tunnel* t : all) {
            // A tunnel named like another's id still matches by name too, which makes the match
            // ambiguous and refused.
            const bool byId = Tunnel::isTunnelId(name) && t->tunnelId().compare(name, Qt::CaseInsensitive) == 0;
            if (byId || t->tunnelName() == name)
                matches << t;
        }
        if (matches.isEmpty()) {
            *refused = refusal(QStringLiteral("no tunnel is named “%1”").arg(name), "no-such-tunnel",
                               {{QStringLiteral("name"), name}});
            return std::nullopt;
        }
        // A name shared by several tunnels is refused rather than guessed; the refusal lists every
        // id so the client can retry with one.
        if (matches.size() > 1) {
            QStringList ids;
            for (const Tunnel* t : matches)
                ids << t->tunnelId();
            *refused =
                refusal(QStringLiteral("%1 tunnels are named “%2”; give one of their ids: %3")
                            .arg(matches.size())
                            .arg(name, ids.join(QStringLiteral(", "))),
                        "same-name",
                        {{QStringLiteral("name"), name}, {QStringLiteral("ids"), QJsonArray::fromStringList(ids)}});
            return std::nullopt;
        }
        // Naming a tunnel twice, by name and by id, acts on it once.
        if (!chosen.contains(matches.first()))
            chosen << matches.first();
    }
    // With no "all", group or names, this is an empty list, not a refusal; each command decides
    // what that means.
    return chosen;
}

// One "waiting" frame goes out, then the named tunnels are checked again each time a status
// changes, and "done" follows with each tunnel's state and message. report is shared by the status
// connection, the first check and the timers; all of them are tied to the socket and end with it.
void TunnelControl::waitUntilSettled(const QList<Tunnel*>& tunnels, QLocalSocket* socket, bool ask, int timeoutMs)
{
    QStringList ids;
    for (const Tunnel* t : tunnels)
        ids << t->tunnelId();
    send(socket, {{QStringLiteral("ok"), true}, {QStringLiteral("waiting"), true}, {QStringLiteral("asking"), ask}});
    // The same socket both waits and answers its tunnels' questions.
    if (ask)
        m_questions->addAnswerer(socket, ids);
    // Settled: connected, stopped, or turned off; a retrying tunnel is not, until its retries end.
    auto finished = std::make_shared<bool>(false);
    auto behindSaid = std::make_shared<QStringList>();
    auto settledSince = std::make_shared<QElapsedTimer>();
    auto report = std::make_shared<std::function<void(bool)>>();
    // The settle timer reaches report through a weak pointer; report captures it, and a strong
    // pointer there would keep report alive in a cycle.
    const std::weak_ptr<std::function<void(bool)>> again = report;
    *report = [this, ids, socket, finished, behindSaid, settledSince, again](bool timedOut) {
        // Once "done" is sent, or the client has gone, later triggers do nothing.
        if (*finished || socket->state() != QLocalSocket::ConnectedState)
            return;
        QJsonArray results;
        bool settled = true;
        bool asking = false;
        bool queued = false;
        bool anyConnected = false;
        QStringList behind; // other tunnels whose questions hold the queue
        for (int row = 0; row < m_host.tunnelCount(); ++row) {
            const Tunnel& t = m_host.tunnelAt(row);
            if (!ids.contains(t.tunnelId())) {
                // Tunnels outside the request count only for the "behind" frame: another tunnel's
                // question can hold this one's start.
                if (t.runtime()->pendingQuestion())
                    behind << t.tunnelName();
                continue;
            }
            // Waiting means queued behind someone else's question; only then is "behind" worth
            // telling.
            queued |= t.lastStatus() == TunnelState::Waiting;
            anyConnected |= t.lastStatus() == TunnelState::Connected || t.lastStatus() == TunnelState::Standby;
            const TunnelState status = t.lastStatus();
            // Settled states: connected, standby, stopped with an error, or not connected.
            // Connecting and retrying keep it unsettled.
            settled &= status == TunnelState::Connected || status == TunnelState::ErrorStop ||
                       status == TunnelState::NotConnected || status == TunnelState::Standby;
            asking |= m_questions && m_questions->isAsking(t.tunnelId());
            results.append(
                QJsonObject{{QStringLiteral("name"), t.tunnelName()},
                            {QStringLiteral("state"), stateName(status)},
                            {QStringLiteral("message"),
                             t.runtime()->pendingQuestion()
                                 ? TunnelListModel::waitingForAnswerText(t.runtime()->pendingQuestion()->kind)
                                 : t.runtime()->briefMessage().value_or(Tunnel::briefTextForStatus(status))}});
        }
        // A tunnel that may ask starts only after the question before it: the client hears whose.
        if (!queued)
            behind.clear();
        // "behind" is sent only when it changes, so repeated checks do not repeat the frame; going
        // back to empty is remembered but not sent.
        if (behind != *behindSaid) {
            *behindSaid = behind;
            if (!behind.isEmpty())
                send(socket, {{QStringLiteral("behind"), QJsonArray::fromStringList(behind)}});
        }
        // A tunnel that leaves a settled state restarts the settle clock.
        if (!settled)
            settledSince->invalidate();
        // The person is not cut off while they answer.
        if (!settled && (!timedOut || asking))
            return;
        // ssh says it is authenticated a moment before it says a forward could not listen (a port
        // taken): a connected tunnel counts once it has stayed so for a moment.
        if (settled && anyConnected && !timedOut) {
            // The first settled check starts the clock and schedules one more after kSettleMs. A
            // status change that comes sooner returns early, and the scheduled check finishes it.
            // Example: connected at 0 ms, checked at 0 and again at 500 ms, "done" then. When all
            // are stopped and none is connected, or the deadline has passed, there is no pause.
            if (!settledSince->isValid()) {
                settledSince->start();
                QTimer::singleShot(kSettleMs, socket, [again] {
                    if (const auto check = again.lock())
                        (*check)(false);
                });
                return;
            }
            if (settledSince->elapsed() < kSettleMs)
                return;
        }
        *finished = true;
        // timed_out is true only when the deadline fired while a tunnel was still unsettled and no
        // question held it.
        answer(socket, {{QStringLiteral("done"), true},
                        {QStringLiteral("timed_out"), !settled},
                        {QStringLiteral("tunnels"), results}});
    };
    // Queued, so the check runs after the code that emitted statusChanged has returned, not inside
    // it.
    connect(
        &m_host.stateNotifier(), &TunnelStateNotifier::statusChanged, socket, [report] { (*report)(false); },
        Qt::QueuedConnection);
    // A first check on the next turn of the loop covers tunnels already settled, whose status may
    // never change again.
    QTimer::singleShot(0, socket, [report] { (*report)(false); });
    if (timeoutMs > 0) {
        // The deadline timer belongs to the socket, so it stops when the client goes.
        auto* deadline = new QTimer(socket);
        deadline->setInterval(timeoutMs);
        connect(deadline, &QTimer::timeout, socket, [report, deadline] {
            deadline->setInterval(1000); // again shortly, should a question hold it
            (*report)(true);
        });
        deadline->start();
    }
}

void TunnelControl::sendLog(const Tunnel& tunnel, QLocalSocket* socket, bool follow)
{
    // The log file is brought up to date before it is read.
    tunnel.synchronizeLogFile();
    auto tail = std::make_shared<LogTail>(tunnel.logFilePath());
    // Without follow, whatever can be read now is the whole reply, and the connection closes after
    // it.
    if (!follow) {
        send(socket,
             {{QStringLiteral("ok"), true}, {QStringLiteral("text"), QString::fromUtf8(tail->readAvailable())}});
        socket->disconnectFromServer();
        return;
    }
    // The log file is the follower's buffer: more of it is read only when the client has taken what
    // it was sent. A reader that stalls costs a window's worth of memory, however busy the tunnel.
    auto carry = std::make_shared<QByteArray>(); // a line cut at the end of a chunk
    auto first = std::make_shared<bool>(true);
    // This sends chunks while fewer than 256 KiB wait unwritten. It runs at the start, on each log
    // write of this tunnel, and each time the socket writes bytes, so a slow reader pauses the
    // reading and its draining resumes it.
    const auto pump = [tunnel, socket, tail, carry, first] {
        while (socket->state() == QLocalSocket::ConnectedState && socket->bytesToWrite() < kFollowWindow) {
            tunnel.synchronizeLogFile();
            bool restarted = false;
            QByteArray bytes = tail->readAvailable(&restarted, kFollowWindow);
            // The first pass always sends a frame, even an empty one, to carry "ok"; after that,
            // an empty read without a restart ends the loop.
            if (bytes.isEmpty() && !restarted && !*first)
                return;
            bytes.prepend(*carry);
            carry->clear();
            // Only a chunk that fills the window is cut at its last newline. For example, a
            // 262,144-byte read ending in "abc" is sent up to the last newline, and "abc" starts
            // the next frame. A shorter read is sent whole, partial line included.
            if (const qsizetype end = bytes.lastIndexOf('\n'); bytes.size() >= kFollowWindow && end >= 0) {
                *carry = bytes.mid(end + 1);
                bytes.truncate(end + 1);
            }
            QJsonObject frame{{QStringLiteral("text"), QString::fromUtf8(bytes)},
                              {QStringLiteral("restarted"), restarted}};
            if (*first)
                frame.insert(QStringLiteral("ok"), true);
            *first = false;
            send(socket, frame);
        }
    };
    pump();
    const QString id = tunnel.tunnelId();
    // Every tunnel's log writes reach this connection; only this tunnel's id wakes the pump.
    connect(&m_host.stateNotifier(), &TunnelStateNotifier::logWritten, socket, [pump, id](const QString& written) {
        if (written == id)
            pump();
    });
    connect(socket, &QLocalSocket::bytesWritten, socket, pump);
}

// The first tunnel with the id gets proxy authentication turned on and the password stored,
// through updateTunnel on the host. An unknown id is a failure.
QJsonObject TunnelControl::keepProxyPassword(const QString& tunnelId, const QString& password)
{
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        if (m_host.tunnelAt(row).tunnelId() != tunnelId)
            continue;
        m_host.updateTunnel(row, [&password](Tunnel& t) {
            t.set(TunnelField::proxy_command_auth, true);
            t.set(TunnelField::proxy_command_password, password);
        });
        return {{QStringLiteral("ok"), true}};
    }
    return failure(QStringLiteral("no tunnel has the id “%1”").arg(tunnelId));
}

// The current list is copied for the worker, and classify appends the new tunnels to that copy, so
// everything past the old size is what was added.
void TunnelControl::importFile(const QString& path, QLocalSocket* socket)
{
    QPointer<QLocalSocket> client(socket);
    QList<Tunnel> list;
    list.reserve(m_host.tunnelCount());
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        list << m_host.tunnelAt(row);
    struct Outcome
    {
        TunnelExchange::ReadResult read;
        TunnelExchange::ImportCounts counts;
        QList<Tunnel> added;
    };
    // A big file takes seconds to read, parse and compare with the list: meanwhile tunnels
    // reconnect and clients are answered.
    runInBackground(
        this,
        [path, list]() mutable {
            Outcome o;
            o.read = TunnelExchange::readFile(path);
            // A file that could not be read or parsed stops here, with nothing classified.
            if (!o.read.error.isEmpty())
                return o;
            const qsizetype before = list.size();
            o.counts = TunnelExchange::classify(list, o.read);
            o.added = list.mid(before);
            // The read tunnels are cleared, so the outcome carries only what was added.
            o.read.tunnels.clear();
            return o;
        },
        [this, client, path](const Outcome& o) {
            if (!o.read.error.isEmpty()) {
                if (client)
                    answer(client, failure(o.read.unreadable ? o.read.error
                                                             : QStringLiteral("%1: %2").arg(path, o.read.error)));
                return;
            }
            // Tunnels are appended on the main thread, after the worker has finished.
            if (!o.added.isEmpty())
                m_host.appendTunnels(o.added);
            // Answered once the tunnels are on disk, or with why they are not.
            m_store.whenWritten(client, [this, client, counts = o.counts](const QString& error) {
                if (!error.isEmpty()) {
                    answer(client, failure(QStringLiteral("the imported tunnels could not be saved: %1").arg(error)));
                    return;
                }
                answer(client, {{QStringLiteral("ok"), true},
                                {QStringLiteral("imported"), counts.imported},
                                {QStringLiteral("failed"), TunnelExchange::failed(counts)},
                                {QStringLiteral("message"), TunnelExchange::reportMessage(counts)},
                                {QStringLiteral("report"), TunnelExchange::reportText(counts)}});
            });
        });
}

void TunnelControl::importSshConfig(const QString& path, const QString& group, QLocalSocket* socket)
{
    QList<Tunnel> list;
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        list << m_host.tunnelAt(row);
    // An empty path means ssh's default config file.
    const QString file = path.isEmpty() ? SshConfigReader::defaultConfigPath() : path;
    QPointer<QLocalSocket> client(socket);
    // A config of thousands of hosts takes minutes: the client hears how far it is, and the import
    // ends early when the client goes (Ctrl-C) or Burrow quits.
    auto cancelled = std::make_shared<std::atomic_bool>(false);
    m_jobs.append(cancelled);
    // Ctrl-C closes the socket, and the flag set here is what the worker's progress callback sees.
    connect(socket, &QLocalSocket::disconnected, this, [cancelled] { *cancelled = true; });
    runInBackground(
        this,
        [file, list, keys = ImportedKey::getAllPrivateKeys(m_store), cancelled, client] {
            QElapsedTimer sinceTold;
            sinceTold.start();
            // Progress is told at most once a second. The frame is sent on the main thread, where
            // the socket lives. The return value tells the import whether to go on.
            const auto progress = [&](qsizetype done, qsizetype total) {
                if (sinceTold.elapsed() >= kProgressEveryMs) {
                    sinceTold.restart();
                    QMetaObject::invokeMethod(
                        &mainThreadDispatcher(),
                        [client, done, total] {
                            if (client && client->state() == QLocalSocket::ConnectedState)
                                send(client, {{QStringLiteral("progress"), done}, {QStringLiteral("total"), total}});
                        },
                        Qt::QueuedConnection);
                }
                return !*cancelled;
            };
            return SshConfigImport::importFile(file, list, keys, progress);
        },
        [this, client, cancelled, group](const SshConfigImport::Result& result) {
            // The job is finished either way, so its flag leaves the list.
            m_jobs.removeOne(cancelled);
            if (*cancelled)
                return; // nobody wants it any more: nothing was added
            // oneWrite gathers the keys and the tunnels into one save. finish reports whether it
            // succeeded, and a failure is answered with the store's last error.
            SettingsStore::Batch oneWrite(m_store);
            SshConfigImport::storeKeys(m_store, result);
            QList<Tunnel> added = result.added;
            for (Tunnel& t : added) {
                // An empty group leaves each tunnel's group as the import set it.
                if (!group.isEmpty())
                    t.set(TunnelField::group, group);
            }
            if (!added.isEmpty())
                m_host.appendTunnels(added);
            if (!oneWrite.finish()) {
                if (client)
                    answer(client,
                           failure(
                               QStringLiteral("the imported tunnels could not be saved: %1").arg(m_store.lastError())));
                return;
            }
            m_store.whenWritten(client, [this, client, result](const QString& error) {
                // An import error from the result is answered before a save error is.
                if (!result.error.isEmpty())
                    answer(client, failure(result.error));
                else if (!error.isEmpty())
                    answer(client, failure(QStringLiteral("the imported tunnels could not be saved: %1").arg(error)));
                else
                    answer(client, {{QStringLiteral("ok"), true},
                                    {QStringLiteral("imported"), result.counts.imported},
                                    {QStringLiteral("failed"),
                                     !result.error.isEmpty() || TunnelExchange::failed(result.counts)},
                                    {QStringLiteral("message"), SshConfigImport::reportMessage(result)},
                                    {QStringLiteral("report"), SshConfigImport::reportText(result)}});
            });
        });
}

// Only the first tunnel with the id is turned off; an unknown id does nothing.
void TunnelControl::stopCancelled(const QString& tunnelId)
{
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        Tunnel& t = m_host.tunnelAt(row);
        if (t.tunnelId() != tunnelId)
            continue;
        t.logger()->log(tr("The question was cancelled: turning the tunnel off"));
        // Off as Turn Off makes it: an on-demand tunnel stops listening too, rather than ask
        // again at the next connection.
        m_host.actions().turnOff({&t});
        // The tunnel is marked stopped with an alert, so it shows as cancelled rather than plainly
        // off.
        t.setLastStatus(TunnelState::ErrorStop);
        t.setLastAlert(tr("Cancelled by you"));
        return;
    }
}

void TunnelControl::cancelJobs()
{
    // Only ssh-config imports put flags here. A set flag makes the worker's progress callback
    // return false, and makes the finish callback drop the result.
    for (const auto& cancelled : std::as_const(m_jobs))
        *cancelled = true;
}

QJsonObject TunnelControl::exportFile(const QString& path) const
{
    QList<Tunnel> list;
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        list << m_host.tunnelAt(row);
    // With no path, the export text is the reply itself; with a path, it is written to the file,
    // and a failure is prefixed with the path.
    if (path.isEmpty())
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("text"), QString::fromUtf8(TunnelExchange::exportText(list))}};
    QString error;
    if (!TunnelExchange::exportToFile(path, list, &error))
        return failure(QStringLiteral("%1: %2").arg(path, error));
    return {{QStringLiteral("ok"), true}};
}

} // namespace burrow
