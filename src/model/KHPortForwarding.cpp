/*
 * Describes one port forwarding of a tunnel as a record of five fields (type, port, host,
 * hostport, enabled), and turns it into the -L, -R or -D arguments ssh takes and into a line of
 * text for people. sshArguments and appendDescription both take the listen address from
 * listenAddress, write addresses through shownAddress and read each field through text, so an
 * absent field is empty text in both. A disabled forwarding adds no arguments and no line. A type
 * that no case handles gives nullopt, or leaves the text as it was.
 */
#include "KHPortForwarding.h"

#include <QCoreApplication>

namespace burrow {

namespace {

// The stored names of the integer type values 0, 1 and 2.
const JsonName kTypeNames[] = {{0, "local"}, {1, "remote"}, {2, "dynamic"}};

// A new forwarding has type 0 and is enabled; port, host and hostport start absent.
const FieldDescriptor kFields[] = {
    {"type", FieldType::Integer, QVariant::fromValue<qint64>(0), kTypeNames, true, true},
    {"port", FieldType::Integer, {}, {}, true, true},
    {"host", FieldType::String, {}, {}, true, true},
    {"hostport", FieldType::Integer, {}, {}, true, true},
    {"enabled", FieldType::Boolean, true, {}, true, true},
};

// An absent value shows as the empty text, never as "0" or "(null)".
QString text(const KHPortForwarding& f, ForwardingField field)
{
    if (!f.has(field))
        return {};
    if (field == ForwardingField::host)
        return f.string(field);
    return QString::number(f.integer(field));
}

} // namespace

KHPortForwarding::KHPortForwarding() : FieldRecord(kFields) {}

FieldTable KHPortForwarding::fieldTable()
{
    return kFields;
}

QStringList KHPortForwarding::types()
{
    return {QCoreApplication::translate("KHPortForwarding", "Local"),
            QCoreApplication::translate("KHPortForwarding", "Remote"),
            QCoreApplication::translate("KHPortForwarding", "Dynamic")};
}

// Empty when gatewayPorts is set: sshArguments then writes no bind address, and descriptions show
// it as "*".
QString KHPortForwarding::listenAddress(bool gatewayPorts, bool ipv6Only)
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

std::optional<QStringList> KHPortForwarding::sshArguments(bool gatewayPorts, bool ipv6Only) const
{
    if (!isEnabled())
        return QStringList();
    const QString address = listenAddress(gatewayPorts, ipv6Only);
    const QString bind = address.isEmpty() ? QString() : shownAddress(address) + u':';
    const QString port = text(*this, ForwardingField::port);
    // ssh splits a forwarding at its colons: an IPv6 address goes in brackets.
    QString host = text(*this, ForwardingField::host);
    // A host already in brackets is kept as written, so fe80::1 and [fe80::1] both give [fe80::1].
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']';
    const QString target = host + u':' + text(*this, ForwardingField::hostport);
    switch (integer(ForwardingField::type)) {
    case Local:
        return QStringList{QStringLiteral("-L"), bind + port + u':' + target};
    case Remote:
        // A remote forwarding listens on the server, so the local bind address has no place here.
        return QStringList{QStringLiteral("-R"), port + u':' + target};
    case Dynamic:
        return QStringList{QStringLiteral("-D"), bind + port};
    default:
        return std::nullopt;
    }
}

// Remote forwardings name sshHost where the others name the local bind, which shows as "*" when
// gatewayPorts is set.
QString KHPortForwarding::appendDescription(const QString& textSoFar, bool gatewayPorts, const QString& sshHost,
                                            bool ipv6Only) const
{
    if (!isEnabled())
        return textSoFar;
    const QString bind = shownAddress(listenAddress(gatewayPorts, ipv6Only));
    const QString port = text(*this, ForwardingField::port);
    const QString host = text(*this, ForwardingField::host);
    const QString hostport = text(*this, ForwardingField::hostport);
    switch (integer(ForwardingField::type)) {
    case Local:
        return textSoFar + QCoreApplication::translate(
                               "KHPortForwarding", "• Local connections to %1:%2 forwarded to remote address %3:%4\n")
                               .arg(bind, port, host, hostport);
    case Remote:
        return textSoFar + QCoreApplication::translate("KHPortForwarding",
                                                       "• Remote connections from %1:%2 forwarded to address %3:%4\n")
                               .arg(sshHost, port, host, hostport);
    case Dynamic:
        return textSoFar + QCoreApplication::translate("KHPortForwarding", "• Dynamic forwarding listening on %1:%2\n")
                               .arg(bind, port);
    default:
        return textSoFar;
    }
}

QJsonObject KHPortForwarding::toJson() const
{
    QJsonObject object;
    m_fields.writeJson(object);
    return object;
}

KHPortForwarding KHPortForwarding::fromJson(const QJsonObject& object)
{
    KHPortForwarding f;
    f.m_fields.readJson(object);
    return f;
}

QJsonObject KHPortForwarding::toStored() const
{
    return storedFields();
}

KHPortForwarding KHPortForwarding::fromStored(const QJsonObject& object)
{
    KHPortForwarding f;
    f.m_fields.readStored(object);
    return f;
}

} // namespace burrow
