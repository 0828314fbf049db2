/*
 * Defines a forwarding record's five fields and turns them into ssh's -L, -R or -D arguments, a
 * description line, a browser address and a warning about the destination's address family. The
 * table starts type at Local (0), named local, remote or dynamic in the exchange file, and enabled
 * at true, and leaves port, host and hostport absent; all five fields are exchanged and compared.
 * The helpers listenAddress, shownAddress and text shape addresses and values for ssh and for
 * people. Each method that builds arguments or descriptions starts from isEnabled() and the type
 * value.
 */
#include "Forwarding.h"

#include "SshConnection.h"

#include <QCoreApplication>
#include <QHostAddress>

namespace burrow {

namespace {

// Each number matches the corresponding Type enumerator value.
const JsonName kTypeNames[] = {{0, "local"}, {1, "remote"}, {2, "dynamic"}};

// Row order must follow ForwardingField, because the enum values are used as table indices.
const FieldDescriptor kFields[] = {
    {"type", FieldType::Integer, QVariant::fromValue<qint64>(0), kTypeNames, true, true},
    {"port", FieldType::Integer, {}, {}, true, true},
    {"host", FieldType::String, {}, {}, true, true},
    {"hostport", FieldType::Integer, {}, {}, true, true},
    {"enabled", FieldType::Boolean, true, {}, true, true},
};

// An absent value shows as the empty text, never as "0" or "(null)".
QString text(const Forwarding& f, ForwardingField field)
{
    // An absent port gives "" rather than "0".
    if (!f.has(field))
        return {};
    if (field == ForwardingField::host)
        return f.string(field);
    return QString::number(f.integer(field));
}

} // namespace

Forwarding::Forwarding() : FieldRecord(kFields) {}

FieldTable Forwarding::fieldTable()
{
    return kFields;
}

QStringList Forwarding::types()
{
    return {QCoreApplication::translate("Forwarding", "Local"), QCoreApplication::translate("Forwarding", "Remote"),
            QCoreApplication::translate("Forwarding", "Dynamic")};
}

QString Forwarding::listenAddress(bool gatewayPorts, bool ipv6Only)
{
    return gatewayPorts ? QString() : ipv6Only ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
}

namespace {

// An address as ssh and people write it before ":port": IPv6 in brackets, every address as "*".
QString shownAddress(const QString& address)
{
    return address.isEmpty() ? QStringLiteral("*") : address.contains(u':') ? u'[' + address + u']' : address;
}

} // namespace

QString Forwarding::sshTarget() const
{
    // ssh splits a forwarding at its colons: an IPv6 address goes in brackets.
    QString host = text(*this, ForwardingField::host);
    // For example host fe80::1 with hostport 22 gives "[fe80::1]:22"; a host already in brackets
    // is left as it is.
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    return host + u':' + text(*this, ForwardingField::hostport);
}

std::optional<QStringList> Forwarding::sshArguments(bool gatewayPorts, bool ipv6Only) const
{
    // A disabled forwarding gives an empty list rather than nullopt, so callers can tell it apart
    // from an unknown type.
    if (!isEnabled())
        return QStringList();
    const QString address = listenAddress(gatewayPorts, ipv6Only);
    const QString bind = address.isEmpty() ? QString() : shownAddress(address) + u':';
    const QString port = text(*this, ForwardingField::port);
    const QString target = sshTarget();
    switch (integer(ForwardingField::type)) {
    case Local:
        return QStringList{QStringLiteral("-L"), bind + port + u':' + target};
    case Remote:
        // A remote forwarding gets no bind prefix, because its port is on the server.
        return QStringList{QStringLiteral("-R"), port + u':' + target};
    case Dynamic:
        return QStringList{QStringLiteral("-D"), bind + port};
    default:
        // A type value outside 0 to 2.
        return std::nullopt;
    }
}

QString Forwarding::browserHost(bool gatewayPorts, bool ipv6Only) const
{
    const QString address = listenAddress(gatewayPorts, ipv6Only);
    if (!address.isEmpty())
        return address;
    // Gateway ports leave listenAddress empty, so the loopback of the address family is used
    // instead.
    return ipv6Only ? QStringLiteral("::1") : QStringLiteral("127.0.0.1");
}

QUrl Forwarding::browserUrl(bool gatewayPorts, bool ipv6Only) const
{
    const qint64 remotePort = integer(ForwardingField::hostport);
    QUrl url;
    url.setScheme(remotePort == 443 || remotePort == 8443 ? QStringLiteral("https") : QStringLiteral("http"));
    url.setHost(browserHost(gatewayPorts, ipv6Only));
    url.setPort(int(integer(ForwardingField::port)));
    url.setPath(QStringLiteral("/"));
    return url;
}

QString Forwarding::destinationProblem(qint64 addressFamily) const
{
    const qint64 type = integer(ForwardingField::type);
    // No warning is given for a disabled or dynamic forwarding, or when the tunnel allows either
    // family.
    if (!isEnabled() || (type != Local && type != Remote) || addressFamily == SshConnection::AnyFamily)
        return {};
    QString host = string(ForwardingField::host);
    // Brackets are stripped so that QHostAddress can parse "[::1]".
    if (host.startsWith(u'[') && host.endsWith(u']'))
        host = host.mid(1, host.size() - 2);
    QHostAddress address;
    // A host name rather than a literal address cannot be judged here, so it gets no warning.
    if (!address.setAddress(host))
        return {};
    const bool ipv6 = address.protocol() == QAbstractSocket::IPv6Protocol;
    if (ipv6 == (addressFamily == SshConnection::IPv6))
        return {};
    return ipv6 ? QCoreApplication::translate("Forwarding", "%1 is an IPv6 address, but the tunnel uses IPv4 alone: "
                                                            "no connection through this forwarding can reach it")
                      .arg(host)
                : QCoreApplication::translate("Forwarding", "%1 is an IPv4 address, but the tunnel uses IPv6 alone: "
                                                            "no connection through this forwarding can reach it")
                      .arg(host);
}

QString Forwarding::appendDescription(const QString& textSoFar, bool gatewayPorts, const QString& sshHost,
                                      bool ipv6Only) const
{
    if (!isEnabled())
        return textSoFar;
    // Unlike in sshArguments, an empty listen address is shown as "*" here.
    const QString bind = shownAddress(listenAddress(gatewayPorts, ipv6Only));
    const QString port = text(*this, ForwardingField::port);
    QString host = text(*this, ForwardingField::host);
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']'; // "::1:3182" reads as one address
    const QString hostport = text(*this, ForwardingField::hostport);
    switch (integer(ForwardingField::type)) {
    case Local:
        return textSoFar + QCoreApplication::translate(
                               "Forwarding", "• Local connections to %1:%2 forwarded to remote address %3:%4\n")
                               .arg(bind, port, host, hostport);
    case Remote:
        // A remote forwarding listens on the server, so the server's name stands where the bind
        // address would be.
        return textSoFar +
               QCoreApplication::translate("Forwarding", "• Remote connections from %1:%2 forwarded to address %3:%4\n")
                   .arg(sshHost, port, host, hostport);
    case Dynamic:
        return textSoFar +
               QCoreApplication::translate("Forwarding", "• Dynamic forwarding listening on %1:%2\n").arg(bind, port);
    default:
        return textSoFar;
    }
}

QJsonObject Forwarding::toJson() const
{
    QJsonObject object;
    m_fields.writeJson(object);
    return object;
}

Forwarding Forwarding::fromJson(const QJsonObject& object)
{
    Forwarding f;
    f.m_fields.readJson(object);
    return f;
}

QJsonObject Forwarding::toStored() const
{
    return storedFields();
}

Forwarding Forwarding::fromStored(const QJsonObject& object)
{
    Forwarding f;
    f.m_fields.readStored(object);
    return f;
}

} // namespace burrow
