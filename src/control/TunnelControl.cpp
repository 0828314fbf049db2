#include "TunnelControl.h"

#include "ControlProtocol.h"
#include "TunnelHost.h"
#include "engine/TunnelTaskManger.h"
#include "model/LogTail.h"
#include "model/TunnelExchange.h"
#include "model/TunnelStatusRegistry.h"

#include <QFile>
#include <QJsonArray>
#include <QLocalSocket>
#include <QTimer>

namespace burrow {

namespace {

using namespace ControlProtocol;

const char* const kForwardingTypes[] = {"local", "remote", "dynamic"};

QJsonValue optionalInteger(const KHPortForwarding& f, ForwardingField field)
{
    return f.has(field) ? QJsonValue(f.integer(field)) : QJsonValue();
}

QJsonObject failure(const QString& error, ExitCode code = Failed)
{
    return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), error}, {QStringLiteral("code"), code}};
}

void send(QLocalSocket* socket, QJsonObject message)
{
    message.insert(QStringLiteral("v"), version);
    socket->write(frame(message));
    socket->flush();
}

void answer(QLocalSocket* socket, const QJsonObject& reply)
{
    send(socket, reply);
    socket->disconnectFromServer();
}

} // namespace

TunnelControl::TunnelControl(TunnelHost& host, TunnelTaskManger& manager, QObject* parent)
    : QObject(parent), m_host(host), m_manager(manager)
{}

QJsonArray TunnelControl::listJson() const
{
    QJsonArray list;
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        const KHTunnel& t = m_host.tunnelAt(row);
        QJsonArray forwardings;
        for (const KHPortForwarding& f : t.forwardings()) {
            const qint64 type = f.integer(ForwardingField::type);
            forwardings.append(QJsonObject{
                {QStringLiteral("type"),
                 type >= 0 && type < 3 ? QLatin1StringView(kForwardingTypes[type]).toString() : QString::number(type)},
                {QStringLiteral("port"), optionalInteger(f, ForwardingField::port)},
                {QStringLiteral("host"),
                 f.has(ForwardingField::host) ? QJsonValue(f.string(ForwardingField::host)) : QJsonValue()},
                {QStringLiteral("hostport"), optionalInteger(f, ForwardingField::hostport)},
                {QStringLiteral("enabled"), f.isEnabled()},
            });
        }
        const qint64 status = t.lastStatus();
        list.append(QJsonObject{
            {QStringLiteral("id"), t.tunnelId()},
            {QStringLiteral("name"), t.tunnelName()},
            {QStringLiteral("status"), status},
            {QStringLiteral("state"), stateName(status)},
            {QStringLiteral("message"), t.lastBriefMessage()},
            {QStringLiteral("active"), t.isActive()},
            {QStringLiteral("forwardings"), forwardings},
        });
    }
    return list;
}

void TunnelControl::handle(const QJsonObject& request, QLocalSocket* socket)
{
    const QString command = request.value(QStringLiteral("request")).toString();
    QString error;
    if (command == QStringLiteral("list")) {
        answer(socket, {{QStringLiteral("ok"), true}, {QStringLiteral("tunnels"), listJson()}});
    } else if (command == QStringLiteral("up") || command == QStringLiteral("down") ||
               command == QStringLiteral("restart")) {
        const auto tunnels = resolve(request, &error);
        if (!tunnels) {
            answer(socket, failure(error));
            return;
        }
        if (command == QStringLiteral("up"))
            turnOn(*tunnels);
        else if (command == QStringLiteral("down"))
            turnOff(*tunnels);
        else
            restart(*tunnels);
        answer(socket, {{QStringLiteral("ok"), true}});
    } else if (command == QStringLiteral("logs")) {
        const auto tunnels = resolve(request, &error);
        if (!tunnels || tunnels->size() != 1) {
            answer(socket, failure(tunnels ? QStringLiteral("name one tunnel") : error));
            return;
        }
        followLog(*tunnels->first(), socket);
        if (!request.value(QStringLiteral("follow")).toBool())
            socket->disconnectFromServer();
    } else if (command == QStringLiteral("import")) {
        answer(socket, importFile(request.value(QStringLiteral("path")).toString()));
    } else if (command == QStringLiteral("export")) {
        answer(socket, exportFile(request.value(QStringLiteral("path")).toString()));
    } else if (command == QStringLiteral("handover")) {
        // A windowed Burrow takes over: it is told which tunnels were on, and this one ends.
        QJsonArray on;
        for (int row = 0; row < m_host.tunnelCount(); ++row) {
            const KHTunnel& t = m_host.tunnelAt(row);
            if (t.isActive() || t.needReload())
                on.append(t.tunnelId());
        }
        answer(socket, {{QStringLiteral("ok"), true}, {QStringLiteral("on"), on}});
        QTimer::singleShot(0, this, [this] { m_host.quit(); });
    } else if (command == QStringLiteral("quit")) {
        answer(socket, {{QStringLiteral("ok"), true}});
        QTimer::singleShot(0, this, [this] { m_host.quit(); });
    } else {
        answer(socket, failure(QStringLiteral("unknown request “%1”").arg(command), UsageError));
    }
}

std::optional<QList<KHTunnel*>> TunnelControl::resolve(const QJsonObject& request, QString* error) const
{
    QList<KHTunnel*> all;
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        all << &m_host.tunnelAt(row);
    if (request.value(QStringLiteral("all")).toBool())
        return all;
    QList<KHTunnel*> chosen;
    for (const QJsonValue& value : request.value(QStringLiteral("names")).toArray()) {
        const QString name = value.toString();
        // An identity is unique; a name may not be.
        QList<KHTunnel*> matches;
        for (KHTunnel* t : all) {
            const bool byId = KHTunnel::isTunnelId(name) && t->tunnelId().compare(name, Qt::CaseInsensitive) == 0;
            if (byId || t->tunnelName() == name)
                matches << t;
        }
        if (matches.isEmpty()) {
            *error = QStringLiteral("no tunnel is named “%1”").arg(name);
            return std::nullopt;
        }
        if (matches.size() > 1) {
            QStringList ids;
            for (const KHTunnel* t : matches)
                ids << t->tunnelId();
            *error = QStringLiteral("%1 tunnels are named “%2”; give one of their ids: %3")
                         .arg(matches.size())
                         .arg(name, ids.join(QStringLiteral(", ")));
            return std::nullopt;
        }
        if (!chosen.contains(matches.first()))
            chosen << matches.first();
    }
    return chosen;
}

void TunnelControl::turnOn(const QList<KHTunnel*>& tunnels)
{
    // As Turn On in the window: a fresh retry budget.
    for (KHTunnel* t : tunnels) {
        if (t->isActive())
            continue;
        t->resetRetryRemains();
        m_manager.startTunnel(*t);
    }
}

void TunnelControl::turnOff(const QList<KHTunnel*>& tunnels)
{
    for (KHTunnel* t : tunnels)
        m_manager.stopTunnel(*t);
}

void TunnelControl::restart(const QList<KHTunnel*>& tunnels)
{
    // As Reconnect after an edit for a tunnel that is on (or waiting to retry); a tunnel that is off
    // is turned on.
    QList<KHTunnel*> off;
    for (KHTunnel* t : tunnels) {
        if (!t->isActive() && !t->needReload()) {
            off << t;
            continue;
        }
        t->setLastStatus(TunnelStatusReload);
        t->resetRetryRemains();
        m_manager.reloadTunnel(*t);
    }
    turnOn(off);
}

void TunnelControl::followLog(const KHTunnel& tunnel, QLocalSocket* socket)
{
    tunnel.synchronizeLogFile();
    auto tail = std::make_shared<LogTail>(tunnel.logFilePath());
    send(socket, {{QStringLiteral("ok"), true}, {QStringLiteral("text"), QString::fromUtf8(tail->readAvailable())}});
    // New entries as they are written, until the client goes (the socket with this connection).
    const QString id = tunnel.tunnelId();
    connect(&TunnelStatusRegistry::instance(), &TunnelStatusRegistry::logWritten, socket,
            [tunnel, socket, tail, id](const QString& written) {
                if (written != id || socket->state() != QLocalSocket::ConnectedState)
                    return;
                tunnel.synchronizeLogFile();
                bool restarted = false;
                const QByteArray bytes = tail->readAvailable(&restarted);
                if (!bytes.isEmpty() || restarted)
                    send(socket, {{QStringLiteral("text"), QString::fromUtf8(bytes)},
                                  {QStringLiteral("restarted"), restarted}});
            });
}

QJsonObject TunnelControl::importFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("%1: %2").arg(path, file.errorString()));
    const auto read = TunnelExchange::read(file.readAll());
    if (!read.error.isEmpty())
        return failure(QStringLiteral("%1: %2").arg(path, read.error));
    QList<KHTunnel> list;
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        list << m_host.tunnelAt(row);
    const qsizetype before = list.size();
    const TunnelExchange::ImportCounts counts = TunnelExchange::classify(list, read.tunnels);
    if (list.size() > before)
        m_host.appendTunnels(list.mid(before));
    return {{QStringLiteral("ok"), true},
            {QStringLiteral("message"), TunnelExchange::reportMessage(counts)},
            {QStringLiteral("report"), TunnelExchange::reportText(counts)}};
}

QJsonObject TunnelControl::exportFile(const QString& path) const
{
    QList<KHTunnel> list;
    for (int row = 0; row < m_host.tunnelCount(); ++row)
        list << m_host.tunnelAt(row);
    if (path.isEmpty())
        return {{QStringLiteral("ok"), true},
                {QStringLiteral("text"), QString::fromUtf8(TunnelExchange::exportText(list))}};
    QString error;
    if (!TunnelExchange::exportToFile(path, list, &error))
        return failure(QStringLiteral("%1: %2").arg(path, error));
    return {{QStringLiteral("ok"), true}};
}

} // namespace burrow
