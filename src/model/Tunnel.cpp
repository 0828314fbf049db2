/*
 * Keeps a tunnel's settings, its field table kFields and its forwardings, by value, and its live
 * state in a TunnelRuntime held by shared pointer, so plain copies of a Tunnel share status,
 * messages, forward activity and logger, while copy() gives a new identity and runtime. The status
 * and alert setters derive the brief and detail messages from the current state and then announce
 * the change under the tunnel's id. Two serial forms exist: toJson/fromJson carry the retry budget
 * and reject malformed forwardings, toStored/fromStored omit the budget and skip malformed
 * elements.
 */
#include "Tunnel.h"

#include <QRegularExpression>

#include "TunnelLogger.h"
#include "TunnelRuntime.h"
#include "TunnelStateNotifier.h"
#include "model/Identifiers.h"
#include "model/SshPrograms.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace burrow {

namespace {

using T = FieldType;

// No JSON name is listed for HostBased.
const JsonName kAuthMethodNames[] = {{SshConnection::Password, "password"}, {SshConnection::PublicKey, "publickey"}};
const JsonName kProxyTypeNames[] = {
    {SshConnection::Socks5, "socks5"}, {SshConnection::Socks4, "socks4"}, {SshConnection::Http, "http"}};
const JsonName kAddressFamilyNames[] = {
    {SshConnection::IPv4, "ipv4"}, {SshConnection::IPv6, "ipv6"}, {SshConnection::AnyFamily, "any"}};

// Wraps the number as qint64 so a default holds the same type as an Integer field's value rather
// than int.
QVariant number(qint64 n)
{
    return QVariant::fromValue<qint64>(n);
}

// In TunnelField order. Columns: name, type, value in a new tunnel, JSON names, exchanged, compared.
const FieldDescriptor kFields[] = {
    {"ssh_host", T::String, {}, {}, true, true},
    {"ssh_user", T::String, {}, {}, true, true},
    {"ssh_port", T::Integer, number(22), {}, true, true},
    {"auth_method", T::Integer, {}, kAuthMethodNames, true, true},
    {"private_key", T::String, {}, {}, true, true},
    {"auto_connect", T::Boolean, {}, {}, true, true},
    {"fingerprint", T::String, {}, {}, false, false},
    {"comment", T::String, {}, {}, true, true},
    {"proxy_command", T::Boolean, {}, {}, true, true},
    {"proxy_command_type", T::Integer, {}, kProxyTypeNames, true, true},
    {"proxy_command_host", T::String, {}, {}, true, true},
    {"proxy_command_port", T::Integer, {}, {}, true, true},
    {"proxy_command_auth", T::Boolean, {}, {}, true, true},
    {"proxy_command_username", T::String, {}, {}, true, true},
    {"proxy_command_password", T::String, {}, {}, true, true},
    {"check_host_ip", T::Boolean, true, {}, true, true},
    {"compression", T::Boolean, false, {}, true, true},
    {"gateway_ports", T::Boolean, false, {}, true, true},
    {"no_host_auth_localhost", T::Boolean, false, {}, true, true},
    {"strict_hostkey_checking", T::Boolean, true, {}, true, true},
    {"tcp_keepalive", T::Boolean, false, {}, true, true},
    {"address_familly", T::Integer, number(2), kAddressFamilyNames, true, true},
    {"connection_attempts", T::Integer, number(999), {}, true, true},
    {"connect_timeout", T::Integer, number(15), {}, true, true},
    {"server_alive_count_max", T::Integer, number(3), {}, true, true},
    {"server_alive_interval", T::Integer, number(8), {}, true, true},
    {"proxy_jump", T::String, {}, {}, true, true},
    {"enable_compression", T::Boolean, {}, {}, false, false},
    {"tunnel_id", T::String, {}, {}, false, false},
    {"tunnel_name", T::String, {}, {}, true, true},
    {"tunnel_type", T::Integer, {}, {}, false, false},
    {"forward_port", T::Integer, {}, {}, false, false},
    {"forward_host", T::String, {}, {}, false, false},
    {"forward_hostport", T::Integer, {}, {}, false, false},
    {"lan_share", T::Boolean, {}, {}, false, false},
    {"group", T::String, {}, {}, true, true},
    {"on_demand", T::Boolean, false, {}, true, true},
    {"idle_timeout", T::Integer, number(600), {}, true, true},
};
// Only the count is checked: a TunnelField without a row fails to compile, but rows out of enum
// order are not caught.
static_assert(std::size(kFields) == static_cast<size_t>(TunnelField::idle_timeout) + 1);

const QLatin1StringView kForwardingsKey{"forwardings"};
const QLatin1StringView kRetryRemainsKey{"retryRemains"};

} // namespace

// Every new tunnel gets its own runtime and a fresh UUID, which fromStored later replaces when the
// record has one.
Tunnel::Tunnel() : SshConnection(kFields), m_runtime(std::make_shared<TunnelRuntime>())
{
    set(TunnelField::tunnel_id, newUUIDString());
}

FieldTable Tunnel::fieldTable()
{
    return kFields;
}

QStringList Tunnel::compareKeys()
{
    // tunnel_name and forwardings come first; the contains test keeps tunnel_name from appearing
    // twice when the compared fields are added in table order.
    QStringList keys{QStringLiteral("tunnel_name"), kForwardingsKey};
    for (const FieldDescriptor& d : kFields) {
        if (d.compared && !keys.contains(QLatin1StringView(d.name)))
            keys << QLatin1StringView(d.name);
    }
    return keys;
}

QString Tunnel::briefTextForStatus(TunnelState status)
{
    switch (status) {
    case TunnelState::Waiting:
    case TunnelState::ErrorRetry:
    case TunnelState::Reload:
        return QCoreApplication::translate("Tunnel", "Waiting...");
    case TunnelState::Connecting:
        return QCoreApplication::translate("Tunnel", "Connecting...");
    case TunnelState::Connected:
        return QCoreApplication::translate("Tunnel", "Connected");
    case TunnelState::Standby:
        return QCoreApplication::translate("Tunnel", "Ready: connects when used");
    default:
        return QCoreApplication::translate("Tunnel", "Not Connected");
    }
}

void Tunnel::resetRetryRemains()
{
    // A new tunnel starts with connection_attempts' default of 999.
    m_retryRemains = integer(TunnelField::connection_attempts);
    // A new budget starts a new run: a refused connection is a stop again until it connects.
    m_runtime->setConnectedSinceTurnOn(false);
}

bool Tunnel::decreaseRetryRemains()
{
    // An exhausted budget stays at zero and reports false, so callers stop retrying.
    if (m_retryRemains < 1)
        return false;
    --m_retryRemains;
    return true;
}

Tunnel Tunnel::copy() const
{
    // Until m_runtime is replaced below, the copy still shares the original's runtime.
    Tunnel c = *this;
    c.set(TunnelField::tunnel_id, newUUIDString());
    c.m_runtime = std::make_shared<TunnelRuntime>();
    return c;
}

bool Tunnel::operator==(const Tunnel& other) const
{
    // Only compared fields and forwardings count: fingerprint, tunnel_id and the runtime state
    // play no part, so two tunnels with different ids can be equal.
    return m_fields.comparedFieldsEqual(other.m_fields) && m_forwardings == other.m_forwardings;
}

size_t Tunnel::settingsHash() const
{
    // Each forwarding's hash is seeded with the result so far, so the forwardings are fed in in
    // order.
    size_t seed = m_fields.hash(true);
    for (const Forwarding& forwarding : m_forwardings)
        seed = forwarding.fields().hash(false, seed);
    return seed;
}

void Tunnel::takeSettingsFrom(const Tunnel& other)
{
    // The identity, runtime and retry budget of this tunnel stay as they are.
    m_fields.copyComparedFrom(other.m_fields);
    m_forwardings = other.m_forwardings;
}

TunnelState Tunnel::lastStatus() const
{
    return m_runtime->status();
}

void Tunnel::setLastStatus(TunnelState status)
{
    // ErrorRetry leaves the messages to the alert that follows; ErrorStop shows the current alert
    // as the brief text; any other state clears the alert, which through setLastAlert resets both
    // messages for the new state before the status announcement.
    const auto& entry = m_runtime;
    entry->setStatus(status);
    if (status == TunnelState::ErrorRetry) {
        // The alert that follows sets the messages.
    } else if (status == TunnelState::ErrorStop) {
        entry->setBriefMessage(entry->alert());
    } else {
        setLastAlert(QString());
    }
    m_runtime->announce(TunnelChange::Status, tunnelId());
}

QString Tunnel::lastAlert() const
{
    return m_runtime->alert();
}

void Tunnel::setLastAlert(const QString& alert)
{
    const auto& entry = m_runtime;
    entry->setAlert(alert);
    const TunnelState status = entry->status();

    // An empty alert gives the status's own brief text; with ErrorRetry the brief is the retry
    // message with %n as 3, "retry after 3 seconds"; in other states a non-empty alert leaves the
    // brief as it was.
    if (alert.isEmpty())
        entry->setBriefMessage(briefTextForStatus(status));
    else if (status == TunnelState::ErrorStop)
        entry->setBriefMessage(alert);
    else if (status == TunnelState::ErrorRetry)
        entry->setBriefMessage(QCoreApplication::translate("Tunnel", SshPrograms::retryingMessage, nullptr,
                                                           SshPrograms::retryDelaySeconds));

    QString detail;
    switch (status) {
    case TunnelState::NotConnected:
        detail = QCoreApplication::translate("Tunnel", "Tunnel is not connected.");
        break;
    case TunnelState::Waiting:
    case TunnelState::Reload:
        detail = QCoreApplication::translate("Tunnel", "Tunnel is waiting to be turned on.");
        break;
    case TunnelState::Connecting:
        detail = QCoreApplication::translate("Tunnel", "Tunnel is turned on but is not connected.");
        break;
    case TunnelState::Connected:
        detail = forwardingsDescription();
        break;
    case TunnelState::Standby:
        // Where it listens, as a connected tunnel says it: the ports are open for use already.
        detail =
            QCoreApplication::translate("Tunnel", "Burrow listens on the tunnel's forwarded ports and connects when "
                                                  "the first connection comes.") +
            u'\n' + forwardingsDescription();
        break;
    case TunnelState::ErrorStop:
    case TunnelState::ErrorRetry:
        // An alert "Host key changed" reads "Host key changed. Click Log for details.".
        detail = QCoreApplication::translate("Tunnel", "%1. Click Log for details.").arg(alert);
        break;
    default:
        detail = alert;
        break;
    }
    entry->setDetailMessage(detail);
    entry->announce(TunnelChange::Alert, tunnelId());
}

QString Tunnel::lastBriefMessage() const
{
    // Before any status was set the runtime holds no brief text, and the not-connected text stands
    // in.
    return m_runtime->briefMessage().value_or(QCoreApplication::translate("Tunnel", "Not Connected"));
}

QString Tunnel::lastDetailMessage() const
{
    return m_runtime->detailMessage().value_or(QCoreApplication::translate("Tunnel", "Tunnel is not connected."));
}

bool Tunnel::hostKeyFailed() const
{
    return m_runtime->hostKeyFailed().value_or(false);
}

void Tunnel::setHostKeyFailed(bool failed)
{
    m_runtime->setHostKeyFailed(failed);
    m_runtime->announce(TunnelChange::Messages, tunnelId());
}

std::optional<qsizetype> Tunnel::forwardingAt(const ForwardEnd& end) const
{
    // The first enabled forwarding of the same direction wins; dynamic ones are never matched. A
    // listen port above zero matches on port, otherwise the destination is compared with
    // sshTarget.
    for (qsizetype i = 0; i < m_forwardings.size(); ++i) {
        const Forwarding& f = m_forwardings[i];
        const qint64 type = f.integer(ForwardingField::type);
        if (!f.isEnabled() || (type == Forwarding::Remote) != end.remote || type == Forwarding::Dynamic)
            continue;
        if (end.listenPort > 0 ? f.integer(ForwardingField::port) == end.listenPort : f.sshTarget() == end.destination)
            return i;
    }
    return std::nullopt;
}

void Tunnel::setForwardProblem(const ForwardEnd& end, const QString& reason)
{
    const std::optional<qsizetype> index = forwardingAt(end);
    if (!index)
        return;
    // The same reason changes nothing; an empty reason clears the time, any other starts it now in
    // UTC. The announcement follows only when the runtime reports a change.
    const bool changed = m_runtime->updateForwardActivity(*index, [&reason](ForwardActivity& a) {
        if (a.problem == reason)
            return;
        a.problem = reason;
        a.problemSince = reason.isEmpty() ? QDateTime() : QDateTime::currentDateTimeUtc();
    });
    if (changed)
        m_runtime->announce(TunnelChange::Messages, tunnelId());
}

void Tunnel::clearForwardProblems()
{
    bool changed = false;
    for (qsizetype i = 0; i < m_forwardings.size(); ++i) {
        // Every forwarding's problem is cleared, and one announcement covers them all.
        changed |= m_runtime->updateForwardActivity(i, [](ForwardActivity& a) {
            a.problem.clear();
            a.problemSince = {};
        });
    }
    if (changed)
        m_runtime->announce(TunnelChange::Messages, tunnelId());
}

void Tunnel::clearForwardActivity()
{
    // Nothing is announced when there is no activity to clear.
    if (m_runtime->forwardActivity().isEmpty())
        return;
    m_runtime->clearForwardActivity();
    m_runtime->announce(TunnelChange::Messages, tunnelId());
}

void Tunnel::setForwardingRefused(const QString& reason)
{
    // A refusal is only shown on a connected tunnel; an empty reason restores the connected
    // messages through setLastAlert.
    if (lastStatus() != TunnelState::Connected)
        return;
    if (reason.isEmpty()) {
        setLastAlert(QString());
        return;
    }
    const auto& entry = m_runtime;
    entry->setBriefMessage(QCoreApplication::translate("Tunnel", "Connected, but the server refuses forwarding"));
    entry->setDetailMessage(
        QCoreApplication::translate("Tunnel",
                                    "The server refuses to open forwarded connections (%1). Click Log for details.")
            .arg(reason));
    m_runtime->announce(TunnelChange::Messages, tunnelId());
}

bool Tunnel::isActive() const
{
    const TunnelState s = lastStatus();
    // ErrorRetry and Reload are not active but need a reload instead.
    return s == TunnelState::Waiting || s == TunnelState::Connecting || s == TunnelState::Connected ||
           s == TunnelState::Standby;
}

bool Tunnel::needReload() const
{
    const TunnelState s = lastStatus();
    return s == TunnelState::ErrorRetry || s == TunnelState::Reload;
}

QString Tunnel::forwardingsDescription() const
{
    QString text;
    const bool gatewayPorts = boolean(TunnelField::gateway_ports);
    const QString sshHost = string(TunnelField::ssh_host);
    const bool ipv6Only = integer(TunnelField::address_family) == IPv6;
    for (const Forwarding& f : m_forwardings) {
        text = f.appendDescription(text, gatewayPorts, sshHost, ipv6Only);
        // Each forwarding with a destination problem gets a warning line after its description.
        if (const QString problem = f.destinationProblem(integer(TunnelField::address_family)); !problem.isEmpty())
            text += QStringLiteral("  \u26a0 ") + problem + u'\n';
    }
    return text;
}

bool Tunnel::isTunnelId(const QString& text)
{
    // The 8-4-4-4-12 hexadecimal form of a UUID, letters of either case.
    static const QRegularExpression form(
        QStringLiteral(R"(\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\z)"));
    return form.match(text).hasMatch();
}

QString Tunnel::logFilePath() const
{
    return TunnelLogger::logFilePath(tunnelId());
}

std::shared_ptr<TunnelLogger> Tunnel::logger() const
{
    return TunnelLogger::loggerFor(m_runtime, tunnelId());
}

void Tunnel::synchronizeLogFile() const
{
    if (const auto log = runtime()->logger())
        log->synchronize();
}

QJsonObject Tunnel::toJson() const
{
    QJsonObject object;
    m_fields.writeJson(object);
    QJsonArray forwardings;
    for (const Forwarding& f : m_forwardings)
        forwardings.append(f.toJson());
    object.insert(kForwardingsKey, forwardings);
    // The retry budget travels in the JSON form only; toStored leaves it out.
    object.insert(kRetryRemainsKey, m_retryRemains);
    return object;
}

std::optional<Tunnel> Tunnel::fromJson(const QJsonObject& object, QString* error)
{
    Tunnel tunnel;
    tunnel.m_fields.readJson(object);

    const auto forwardings = object.constFind(kForwardingsKey);
    // A missing or null forwardings entry gives no forwardings; anything other than an array fails
    // the whole record.
    if (forwardings != object.constEnd() && !forwardings->isNull()) {
        if (!forwardings->isArray()) {
            if (error)
                *error = QCoreApplication::translate("Tunnel", "Invalid JSON dictionary");
            return std::nullopt;
        }
        for (const QJsonValue& element : forwardings->toArray()) {
            // A null element stands for nothing and is skipped.
            if (element.isNull())
                continue;
            if (!element.isObject()) {
                if (error)
                    *error = QCoreApplication::translate("Tunnel", "Invalid JSON dictionary");
                return std::nullopt;
            }
            tunnel.m_forwardings.append(Forwarding::fromJson(element.toObject()));
        }
    }

    const auto retry = object.constFind(kRetryRemainsKey);
    if (retry != object.constEnd())
        tunnel.m_retryRemains = coerceValue(FieldType::Integer, retry->toVariant()).toLongLong();
    return tunnel;
}

QJsonObject Tunnel::toStored() const
{
    QJsonObject object = storedFields();
    QJsonArray forwardings;
    for (const Forwarding& f : m_forwardings)
        forwardings.append(f.toStored());
    object.insert(kForwardingsKey, forwardings);
    return object;
}

Tunnel Tunnel::fromStored(const QJsonObject& object)
{
    Tunnel tunnel;
    // A stored record without an identity keeps the fresh one it was made with.
    const QString freshId = tunnel.tunnelId();
    tunnel.m_fields.readStored(object);
    if (tunnel.tunnelId().isEmpty())
        tunnel.set(TunnelField::tunnel_id, freshId);
    // Unlike fromJson, a missing or non-array entry and any non-object element are skipped without
    // an error.
    for (const QJsonValue& element : object.value(kForwardingsKey).toArray()) {
        if (element.isObject())
            tunnel.m_forwardings.append(Forwarding::fromStored(element.toObject()));
    }
    return tunnel;
}

} // namespace burrow
