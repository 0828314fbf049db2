#pragma once

#include "FieldSet.h"

#include <QStringList>
#include <QUrl>

#include <optional>

namespace burrow {

enum class ForwardingField { type, port, host, hostport, enabled };

// A forwarding as ssh's log names it: by where it listens (a local forwarding's local port, a
// remote one's port on the server), or, for a local forwarding whose ssh listens on a socket of
// Burrow's (an on-demand tunnel's), by its destination ("host:hostport" as sshTarget() writes it).
struct ForwardEnd
{
    bool remote = false;
    int listenPort = 0;
    QString destination;

    bool operator==(const ForwardEnd&) const = default;
};

// One port forwarding of a tunnel: local (-L), remote (-R) or dynamic (-D).
class Forwarding final : public FieldRecord<ForwardingField>
{
public:
    enum Type : qint64 { Local = 0, Remote = 1, Dynamic = 2 };

    Forwarding();

    static FieldTable fieldTable();
    // Display titles of the three types, at the index of their type value.
    static QStringList types();

    bool isEnabled() const { return boolean(ForwardingField::enabled); }

    // The two ssh arguments of an enabled forwarding, none for a disabled one, and nothing at all
    // for an enabled one whose type is unknown. Without gateway ports local and dynamic listeners
    // are bound to 127.0.0.1 explicitly, so that ssh cannot fall back to ::1 alone.
    // ipv6Only: the tunnel's ssh uses IPv6 alone (AddressFamily=inet6), so the loopback it binds is
    // ::1, not 127.0.0.1, which such an ssh cannot even resolve.
    std::optional<QStringList> sshArguments(bool gatewayPorts, bool ipv6Only = false) const;
    // Where a local or remote forwarding leads, as ssh takes it: "host:hostport", an IPv6 host in brackets.
    QString sshTarget() const;

    // Where local and dynamic forwardings listen: every address with gateway ports (empty), else
    // the loopback of the tunnel's address family, ::1 for IPv6 alone and 127.0.0.1 otherwise.
    static QString listenAddress(bool gatewayPorts, bool ipv6Only);
    // Where a browser on this computer reaches a local forwarding: its listen address, or the
    // loopback when it listens on every address.
    QString browserHost(bool gatewayPorts, bool ipv6Only) const;
    // The address Open in Browser opens for a local forwarding: http, or https when the destination
    // port is 443 or 8443.
    QUrl browserUrl(bool gatewayPorts, bool ipv6Only) const;
    // Why ssh can never connect to this forwarding's destination over the tunnel's address family
    // (an IPv4 address when it uses IPv6 alone, or the other way round), translated; empty when it
    // can. ssh reports it only at each connection ("Address family for hostname not supported").
    QString destinationProblem(qint64 addressFamily) const;

    // Appends this forwarding's line ("• Local connections to ...\n") to a connected tunnel's
    // description, naming the address it really listens on.
    QString appendDescription(const QString& text, bool gatewayPorts, const QString& sshHost,
                              bool ipv6Only = false) const;

    QJsonObject toJson() const;
    static Forwarding fromJson(const QJsonObject& object);
    QJsonObject toStored() const;
    static Forwarding fromStored(const QJsonObject& object);

    bool operator==(const Forwarding& other) const { return m_fields == other.m_fields; }
};

} // namespace burrow
