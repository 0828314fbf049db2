/*
 * Unit tests that fix how the record types read, write and compare: port forwardings, tunnels and
 * imported private keys. Two helpers make the inputs. `json` parses literal text into an object,
 * and `forwarding` fills a Forwarding's type, port, host and host port while leaving `enabled` at
 * its default. Parameterized suites list their cases as small structs. The key tests run inside a
 * TempHome, which gives them their own key directory and settings file. Each test builds its own
 * records, so no state passes from one test to the next.
 */
#include "model/ImportedKey.h"
#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "support/TempHome.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// Text that does not parse, or that is not a JSON object, yields an empty object, because
// QJsonDocument::fromJson returns a null document and object() on it is empty.
QJsonObject json(const char* text)
{
    return QJsonDocument::fromJson(QByteArray(text)).object();
}

// Numbers are wrapped with QVariant::fromValue so the field holds a qint64. The type is stored as
// given, so callers can build the out-of-range types 5 and 7 that later tests need.
Forwarding forwarding(qint64 type, qint64 port, const char* host, qint64 hostport)
{
    Forwarding f;
    f.set(ForwardingField::type, QVariant::fromValue(type));
    f.set(ForwardingField::port, QVariant::fromValue(port));
    f.set(ForwardingField::host, QString::fromUtf8(host));
    f.set(ForwardingField::hostport, QVariant::fromValue(hostport));
    return f;
}

} // namespace

// A default Forwarding holds type 0, the first name in types(). It reads as enabled, and port,
// host and host port are all absent.
TEST(PortForwarding, NewRecordIsAnEnabledLocalForwardingWithNothingElse)
{
    const Forwarding f;
    EXPECT_EQ(f.integer(ForwardingField::type), 0);
    EXPECT_TRUE(f.has(ForwardingField::type));
    EXPECT_TRUE(f.isEnabled());
    EXPECT_FALSE(f.has(ForwardingField::port));
    EXPECT_FALSE(f.has(ForwardingField::host));
    EXPECT_FALSE(f.has(ForwardingField::hostport));
    // The list index is the type number: 0 Local, 1 Remote, 2 Dynamic. The -L, -R and -D rows of
    // the argument cases follow the same order.
    EXPECT_EQ(Forwarding::types(), (QStringList{"Local", "Remote", "Dynamic"}));
}

// One row per type and gateway-ports setting, with the exact ssh argument list expected.
struct ArgumentCase
{
    qint64 type;
    bool gatewayPorts;
    QStringList expected;
};

class ForwardingArguments : public ::testing::TestWithParam<ArgumentCase>
{};

TEST_P(ForwardingArguments, FollowTypeAndBindAddress)
{
    const ArgumentCase& c = GetParam();
    // Every row uses port 993, host mail and host port 143. sshArguments returns an optional list,
    // so the test asserts it is engaged before comparing.
    const auto args = forwarding(c.type, 993, "mail", 143).sshArguments(c.gatewayPorts);
    ASSERT_TRUE(args.has_value());
    EXPECT_EQ(*args, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Types, ForwardingArguments,
                         ::testing::Values(ArgumentCase{0, false, {"-L", "127.0.0.1:993:mail:143"}},
                                           ArgumentCase{0, true, {"-L", "993:mail:143"}},
                                           ArgumentCase{1, false, {"-R", "993:mail:143"}},
                                           ArgumentCase{1, true, {"-R", "993:mail:143"}},
                                           ArgumentCase{2, false, {"-D", "127.0.0.1:993"}},
                                           ArgumentCase{2, true, {"-D", "993"}}));

// An IPv6-only tunnel binds ::1; an IPv6 destination is bracketed (ssh splits at colons).
TEST(PortForwarding, IPv6BindAndDestination)
{
    // The second flag marks an IPv6-only tunnel: the bind address becomes [::1], and a literal
    // IPv6 host is bracketed too.
    EXPECT_EQ(*forwarding(0, 993, "::1", 143).sshArguments(false, true), (QStringList{"-L", "[::1]:993:[::1]:143"}));
    // A dynamic forwarding ignores host and host port and gives only bind:port.
    EXPECT_EQ(*forwarding(2, 1080, "", 0).sshArguments(false, true), (QStringList{"-D", "[::1]:1080"}));
    // An IPv6 destination is bracketed even when the tunnel is not IPv6-only.
    EXPECT_EQ(*forwarding(1, 80, "fe80::1", 8080).sshArguments(false), (QStringList{"-R", "80:[fe80::1]:8080"}));
    // A host that already has brackets is not bracketed a second time.
    EXPECT_EQ(*forwarding(0, 993, "[::1]", 143).sshArguments(true), (QStringList{"-L", "993:[::1]:143"}));
    // With gatewayPorts set, the IPv6-only flag adds no bind address, and a host name is left as
    // it is.
    EXPECT_EQ(*forwarding(0, 993, "mail", 143).sshArguments(true, true), (QStringList{"-L", "993:mail:143"}));
}

TEST(PortForwarding, DisabledGivesNothingAndUnknownTypeGivesNoList)
{
    Forwarding f = forwarding(0, 993, "mail", 143);
    f.set(ForwardingField::enabled, false);
    // A disabled forwarding gives an engaged, empty list, not an absent one.
    EXPECT_EQ(f.sshArguments(false), QStringList());
    // A disabled forwarding returns the text passed in unchanged.
    EXPECT_EQ(f.appendDescription(QStringLiteral("x"), false, QStringLiteral("h")), QStringLiteral("x"));

    Forwarding odd = forwarding(5, 993, "mail", 143);
    // An unknown type while enabled gives no list at all. Callers can tell this apart from the
    // empty list of a disabled forwarding.
    EXPECT_FALSE(odd.sshArguments(false).has_value());
    EXPECT_EQ(odd.appendDescription(QStringLiteral("x"), false, QStringLiteral("h")), QStringLiteral("x"));
    odd.set(ForwardingField::enabled, false);
    // The enabled check comes before the type check: type 5, once disabled, gives the empty list
    // rather than nothing.
    EXPECT_EQ(odd.sshArguments(false), QStringList());
}

// Each description is one bullet line ending in a newline, appended after the text passed in.
TEST(PortForwarding, DescriptionLines)
{
    // With gateway ports on, the local listening address reads as *.
    EXPECT_EQ(forwarding(0, 993, "mail", 143).appendDescription({}, true, QStringLiteral("gw")),
              QStringLiteral("• Local connections to *:993 forwarded to remote address mail:143\n"));
    EXPECT_EQ(forwarding(0, 993, "mail", 143).appendDescription({}, false, QStringLiteral("gw")),
              QStringLiteral("• Local connections to 127.0.0.1:993 forwarded to remote address mail:143\n"));
    // A remote forwarding names the third argument, here the ssh host "gw", as the listening side.
    EXPECT_EQ(forwarding(1, 80, "web", 8080).appendDescription(QStringLiteral("A\n"), false, QStringLiteral("gw")),
              QStringLiteral("A\n• Remote connections from gw:80 forwarded to address web:8080\n"));
    // A dynamic forwarding's description ignores its host and host port.
    EXPECT_EQ(forwarding(2, 1080, "ignored", 1).appendDescription({}, false, QStringLiteral("gw")),
              QStringLiteral("• Dynamic forwarding listening on 127.0.0.1:1080\n"));
    // A tunnel on IPv6 alone listens on ::1, and says so.
    EXPECT_EQ(forwarding(0, 993, "mail", 143).appendDescription({}, false, QStringLiteral("gw"), true),
              QStringLiteral("• Local connections to [::1]:993 forwarded to remote address mail:143\n"));
    // Gateway ports win over the IPv6-only flag: the line shows * rather than [::1].
    EXPECT_EQ(forwarding(2, 1080, "ignored", 1).appendDescription({}, true, QStringLiteral("gw"), true),
              QStringLiteral("• Dynamic forwarding listening on *:1080\n"));
}

// A destination the tunnel's address family cannot reach: ssh connects and then refuses every
// connection through the forwarding. The details say so beside it, with IPv6 in brackets.
TEST(PortForwarding, DestinationsTheAddressFamilyCannotReach)
{
    // Each case gives a forwarding type, a destination host, the tunnel's address family and
    // whether a problem is expected.
    const struct
    {
        int type;
        const char* host;
        qint64 family;
        bool problem;
    } cases[] = {
        {0, "127.0.0.1", SshConnection::IPv6, true},
        {1, "127.0.0.1", SshConnection::IPv6, true},
        {0, "::1", SshConnection::IPv4, true},
        {1, "[::1]", SshConnection::IPv4, true},
        {0, "127.0.0.1", SshConnection::IPv4, false},
        {0, "::1", SshConnection::IPv6, false},
        {0, "127.0.0.1", SshConnection::AnyFamily, false},
        {0, "db.internal", SshConnection::IPv6, false},
        {2, "127.0.0.1", SshConnection::IPv6, false},
    };
    // Only whether destinationProblem returns non-empty text is checked. A literal address of the
    // other family is flagged, with or without brackets. Host names, AnyFamily and dynamic
    // forwardings are never flagged.
    for (const auto& c : cases)
        EXPECT_EQ(!forwarding(c.type, 15001, c.host, 80).destinationProblem(c.family).isEmpty(), c.problem)
            << c.type << " " << c.host << " " << c.family;
    Tunnel t;
    t.set(TunnelField::ssh_host, QStringLiteral("gw"));
    t.set(TunnelField::address_family, SshConnection::IPv4);
    t.forwardings() << forwarding(0, 3191, "::1", 3182);
    EXPECT_EQ(t.forwardingsDescription(),
              QStringLiteral("• Local connections to 127.0.0.1:3191 forwarded to remote address [::1]:3182\n"
                             "  \u26a0 ::1 is an IPv6 address, but the tunnel uses IPv4 alone: no connection through "
                             "this forwarding can reach it\n"));
}

// Absent values print as empty text. With gateway ports on, the empty port, host and host port
// joined by colons give "::".
TEST(PortForwarding, AbsentValuesShowAsEmptyText)
{
    Forwarding f; // local, enabled, nothing else
    EXPECT_EQ(*f.sshArguments(true), (QStringList{"-L", "::"}));
    EXPECT_EQ(f.appendDescription({}, false, {}),
              QStringLiteral("• Local connections to 127.0.0.1: forwarded to remote address :\n"));
}

// JSON type names are lowercase, and an unknown or wrongly cased name clears the field.
TEST(PortForwarding, JsonMapping)
{
    // Type names are exact and case-sensitive; an unknown one clears the field, which reads as local.
    EXPECT_EQ(Forwarding::fromJson(json(R"({"type":"dynamic"})")).integer(ForwardingField::type), 2);
    // "Dynamic" is not a known name, so the type is cleared. A cleared type reads as 0, which is
    // why the arguments begin with -L.
    const Forwarding capital = Forwarding::fromJson(json(R"({"type":"Dynamic","port":5})"));
    EXPECT_FALSE(capital.has(ForwardingField::type));
    EXPECT_EQ(capital.sshArguments(false)->first(), QStringLiteral("-L"));
    // Missing keys keep the defaults; null clears, and a cleared "enabled" reads as false.
    const Forwarding bare = Forwarding::fromJson(json("{}"));
    EXPECT_TRUE(bare.isEnabled());
    EXPECT_EQ(bare.integer(ForwardingField::type), 0);
    // A JSON null clears the field, and a cleared `enabled` reads as disabled, so the argument
    // list is empty.
    const Forwarding nulled = Forwarding::fromJson(json(R"({"enabled":null})"));
    EXPECT_FALSE(nulled.has(ForwardingField::enabled));
    EXPECT_EQ(nulled.sshArguments(false), QStringList());
    // An out-of-range type is written as null.
    EXPECT_TRUE(forwarding(7, 1, "h", 2).toJson().value("type").isNull());
    EXPECT_EQ(forwarding(1, 1, "h", 2).toJson().value("type").toString(), QStringLiteral("remote"));
}

TEST(PortForwarding, EqualityIncludesEnabled)
{
    // Equality covers `enabled`, and absent differs from present.
    Forwarding a = forwarding(0, 1, "h", 2);
    Forwarding b = a;
    EXPECT_EQ(a, b);
    b.set(ForwardingField::enabled, false);
    EXPECT_NE(a, b);
    // After clearing, b's `enabled` is absent. It reads as false, but it still differs from a's
    // present true.
    b.clear(ForwardingField::enabled);
    EXPECT_NE(a, b);
}

// A new Tunnel's initial values: some fields present with set numbers or booleans, others absent.
TEST(Tunnel, NewRecordDefaults)
{
    const Tunnel t;
    EXPECT_EQ(t.integer(TunnelField::ssh_port), 22);
    EXPECT_EQ(t.integer(TunnelField::connect_timeout), 15);
    EXPECT_EQ(t.integer(TunnelField::connection_attempts), 999);
    EXPECT_EQ(t.integer(TunnelField::server_alive_count_max), 3);
    EXPECT_EQ(t.integer(TunnelField::server_alive_interval), 8);
    // 2 is the value that the JSON name "any" maps to under address_familly.
    EXPECT_EQ(t.integer(TunnelField::address_family), 2);
    EXPECT_TRUE(t.boolean(TunnelField::check_host_ip));
    EXPECT_TRUE(t.boolean(TunnelField::strict_hostkey_checking));
    // These four booleans are present and false, unlike the fields in the next loop, which are
    // absent.
    for (const TunnelField f : {TunnelField::compression, TunnelField::gateway_ports,
                                TunnelField::no_host_auth_localhost, TunnelField::tcp_keepalive}) {
        EXPECT_TRUE(t.has(f));
        EXPECT_FALSE(t.boolean(f));
    }
    for (const TunnelField f : {TunnelField::ssh_host, TunnelField::ssh_user, TunnelField::auth_method,
                                TunnelField::private_key, TunnelField::auto_connect, TunnelField::fingerprint,
                                TunnelField::proxy_command, TunnelField::proxy_command_port, TunnelField::tunnel_name,
                                TunnelField::lan_share, TunnelField::enable_compression}) {
        // The streamed field number names the field that failed.
        EXPECT_FALSE(t.has(f)) << static_cast<int>(f);
    }
    EXPECT_TRUE(t.forwardings().isEmpty());
    // The retry budget starts at 0 even though connection_attempts is 999; only resetRetryRemains
    // fills it.
    EXPECT_EQ(t.retryRemains(), 0);
    // A tunnel id is an uppercase hexadecimal UUID in 8-4-4-4-12 form.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"))
                    .match(t.tunnelId())
                    .hasMatch());
    // List indexes match the stored numbers: Password 0 and Private Key 1 for auth_method, SOCKS
    // v5 0, SOCKS v4 1 and HTTP 2 for the proxy type.
    EXPECT_EQ(SshConnection::authMethods(), (QStringList{"Password", "Private Key"}));
    EXPECT_EQ(SshConnection::proxyCommandTypes(), (QStringList{"SOCKS v5", "SOCKS v4", "HTTP"}));
}

// The twenty-seven edited settings, the jump hosts, the group and the two of on-demand tunnels.
TEST(Tunnel, CompareKeysAreTheEditedSettings)
{
    // The 31 keys are JSON names, all distinct. address_familly appears with the same spelling
    // toJson writes.
    const QStringList keys = Tunnel::compareKeys();
    EXPECT_EQ(keys.size(), 31);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), 31);
    for (const char* k :
         {"tunnel_name", "forwardings", "ssh_host", "address_familly", "proxy_command_password",
          "server_alive_interval", "connection_attempts", "proxy_jump", "group", "on_demand", "idle_timeout"})
        EXPECT_TRUE(keys.contains(QLatin1StringView(k))) << k;
    // Identity, fingerprint and the other fields that are not edited settings never take part in
    // comparisons.
    for (const char* k : {"fingerprint", "enable_compression", "tunnel_id", "lan_share", "tunnel_type"})
        EXPECT_FALSE(keys.contains(QLatin1StringView(k))) << k;
}

TEST(Tunnel, SetByNameIgnoresUnknownNames)
{
    Tunnel t;
    // setValueForKey returns whether the name was accepted.
    EXPECT_TRUE(t.setValueForKey(u"ssh_host", QStringLiteral("db")));
    // "address_family" is refused, and so is the uppercase spelling below, so the name match is
    // exact and case-sensitive.
    EXPECT_FALSE(t.setValueForKey(u"address_family", 1));
    EXPECT_FALSE(t.setValueForKey(u"SSH_HOST", QStringLiteral("x")));
    EXPECT_EQ(t.string(TunnelField::ssh_host), QStringLiteral("db"));
}

struct JsonCase
{
    const char* json;
    TunnelField field;
    // value() returns an invalid QVariant for an absent field, so the two compare equal.
    QVariant expected; // invalid: the field is absent
};

class TunnelJsonValues : public ::testing::TestWithParam<JsonCase>
{};

TEST_P(TunnelJsonValues, ReadAsMappedOrCleared)
{
    const JsonCase& c = GetParam();
    // fromJson returns an optional, and every row here is expected to parse.
    const auto t = Tunnel::fromJson(json(c.json));
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->value(c.field), c.expected) << c.json;
}

// Enumerations map lowercase names to numbers, for example any 2, ipv6 1 and http 2. A wrong case
// or a non-string clears the field. A value under the "address_family" key is not read: "ipv4"
// there leaves the default 2, while under address_familly it would give 0.
INSTANTIATE_TEST_SUITE_P(
    Mappings, TunnelJsonValues,
    ::testing::Values(
        JsonCase{R"({"auth_method":"publickey"})", TunnelField::auth_method, QVariant::fromValue<qint64>(1)},
        JsonCase{R"({"auth_method":"password"})", TunnelField::auth_method, QVariant::fromValue<qint64>(0)},
        JsonCase{R"({"auth_method":"PublicKey"})", TunnelField::auth_method, QVariant()},
        JsonCase{R"({"auth_method":1})", TunnelField::auth_method, QVariant()},
        JsonCase{R"({"address_familly":"any"})", TunnelField::address_family, QVariant::fromValue<qint64>(2)},
        JsonCase{R"({"address_familly":"ipv6"})", TunnelField::address_family, QVariant::fromValue<qint64>(1)},
        JsonCase{R"({"address_family":"ipv4"})", TunnelField::address_family, QVariant::fromValue<qint64>(2)},
        JsonCase{R"({"proxy_command_type":"http"})", TunnelField::proxy_command_type, QVariant::fromValue<qint64>(2)},
        JsonCase{R"({"proxy_command_type":"HTTP"})", TunnelField::proxy_command_type, QVariant()},
        JsonCase{R"({"ssh_port":null})", TunnelField::ssh_port, QVariant()},
        JsonCase{R"({"ssh_port":2222})", TunnelField::ssh_port, QVariant::fromValue<qint64>(2222)},
        // Wrong JSON types: numbers and booleans convert into each other, anything else clears.
        JsonCase{R"({"ssh_port":"2222"})", TunnelField::ssh_port, QVariant()},
        JsonCase{R"({"ssh_port":22.5})", TunnelField::ssh_port, QVariant()},
        JsonCase{R"({"ssh_port":true})", TunnelField::ssh_port, QVariant::fromValue<qint64>(1)},
        JsonCase{R"({"compression":1})", TunnelField::compression, QVariant(true)},
        JsonCase{R"({"compression":0})", TunnelField::compression, QVariant(false)},
        JsonCase{R"({"compression":"yes"})", TunnelField::compression, QVariant()},
        JsonCase{R"({"ssh_host":42})", TunnelField::ssh_host, QVariant()},
        JsonCase{R"({"ssh_host":["a"]})", TunnelField::ssh_host, QVariant()},
        // Fields the exchange file does not carry are ignored.
        JsonCase{R"({"fingerprint":"SHA256:x"})", TunnelField::fingerprint, QVariant()},
        JsonCase{R"({"tunnel_type":1})", TunnelField::tunnel_type, QVariant()}));

TEST(Tunnel, JsonWritesNamesAndNullForUnnamedValues)
{
    Tunnel t;
    // auth_method 2 has no name, so it is written as null, but the key is still present.
    t.set(TunnelField::auth_method, 2);
    // 0 is written as "ipv4" under address_familly.
    t.set(TunnelField::address_family, 0);
    t.set(TunnelField::fingerprint, QStringLiteral("SHA256:abc"));
    t.set(TunnelField::lan_share, true);
    // The retry budget is written to JSON under "retryRemains".
    t.setRetryRemains(7);
    const QJsonObject o = t.toJson();
    EXPECT_TRUE(o.value("auth_method").isNull());
    EXPECT_TRUE(o.contains("auth_method"));
    EXPECT_EQ(o.value("address_familly").toString(), QStringLiteral("ipv4"));
    EXPECT_EQ(o.value("retryRemains").toInteger(), 7);
    // Id, fingerprint, LAN sharing, enable_compression and status are never written. ssh_host is
    // missing only because it was never set, since absent fields are left out.
    for (const char* k : {"tunnel_id", "fingerprint", "lan_share", "enable_compression", "lastStatus", "ssh_host"})
        EXPECT_FALSE(o.contains(QLatin1StringView(k))) << k;
}

TEST(Tunnel, JsonAndStoredRoundTrips)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, QStringLiteral("db ünïcode"));
    t.set(TunnelField::ssh_host, QStringLiteral("db.example.org"));
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::private_key, QStringLiteral("3f2a"));
    t.set(TunnelField::proxy_command_type, 1);
    t.set(TunnelField::fingerprint, QStringLiteral("SHA256:abc"));
    t.set(TunnelField::connect_timeout, 0);
    t.forwardings() << forwarding(0, 5432, "127.0.0.1", 5432) << forwarding(2, 1080, "", 0);
    t.forwardings()[1].set(ForwardingField::enabled, false);

    // The JSON form gives a new id and drops the fingerprint, yet still compares equal, because
    // equality ignores both.
    const auto fromJson = Tunnel::fromJson(t.toJson());
    ASSERT_TRUE(fromJson.has_value());
    EXPECT_EQ(*fromJson, t);
    EXPECT_NE(fromJson->tunnelId(), t.tunnelId());
    EXPECT_FALSE(fromJson->has(TunnelField::fingerprint));

    // The stored form carries "_version" 0, raw numbers instead of names (auth_method 1) and zero
    // values. Each forwarding carries its own "_version".
    const QJsonObject stored = t.toStored();
    EXPECT_EQ(stored.value("_version").toInt(-1), 0);
    EXPECT_EQ(stored.value("auth_method").toInt(), 1);
    EXPECT_EQ(stored.value("connect_timeout").toInt(-1), 0);
    EXPECT_FALSE(stored.contains("comment")) << "absent fields are left out";
    EXPECT_EQ(stored.value("forwardings").toArray().at(0).toObject().value("_version").toInt(-1), 0);
    // Reading the stored form keeps the id and the fingerprint that the JSON form drops.
    const Tunnel back = Tunnel::fromStored(stored);
    EXPECT_EQ(back.tunnelId(), t.tunnelId());
    EXPECT_EQ(back.string(TunnelField::fingerprint), QStringLiteral("SHA256:abc"));
    EXPECT_EQ(back, t);

    // Both forms are read onto a new record: a field they leave out takes its default.
    QJsonObject withoutPort = stored;
    // Without ssh_port, the new record's default of 22 stays.
    withoutPort.remove("ssh_port");
    EXPECT_EQ(Tunnel::fromStored(withoutPort).integer(TunnelField::ssh_port), 22);
}

TEST(Tunnel, MalformedForwardingsAreRejected)
{
    QString error;
    // Forwardings that are not an array reject the whole tunnel and set the error text.
    EXPECT_FALSE(Tunnel::fromJson(json(R"({"forwardings":{"type":"local"}})"), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Invalid JSON dictionary"));
    error.clear();
    // An element that is neither an object nor null, here 3, also rejects the whole tunnel.
    EXPECT_FALSE(Tunnel::fromJson(json(R"({"forwardings":[{}, 3]})"), &error).has_value());
    EXPECT_EQ(error, QStringLiteral("Invalid JSON dictionary"));
    // Null elements are skipped, so three entries give one forwarding.
    const auto withNull = Tunnel::fromJson(json(R"({"forwardings":[null, {"port":1}, null]})"));
    ASSERT_TRUE(withNull.has_value());
    EXPECT_EQ(withNull->forwardings().size(), 1);
}

TEST(Tunnel, EqualityIgnoresIdentityFingerprintAndRetries)
{
    Tunnel a;
    a.set(TunnelField::ssh_host, QStringLiteral("h"));
    a.forwardings() << forwarding(0, 1, "x", 2);
    // copy() gives a new id, which equality ignores.
    Tunnel b = a.copy();
    b.set(TunnelField::fingerprint, QStringLiteral("SHA256:other"));
    b.set(TunnelField::enable_compression, true);
    b.setRetryRemains(5);
    EXPECT_NE(a.tunnelId(), b.tunnelId());
    EXPECT_EQ(a, b);

    // A forwarding's `enabled` does take part in tunnel equality.
    b.forwardings()[0].set(ForwardingField::enabled, false);
    EXPECT_NE(a, b);
    Tunnel c = a;
    // An absent ssh_port differs from the default 22 it would otherwise hold.
    c.clear(TunnelField::ssh_port); // absent equals only absent
    EXPECT_NE(a, c);
}

TEST(Tunnel, CopyHasNewIdentityFreshStateAndOwnForwardings)
{
    Tunnel original;
    original.set(TunnelField::tunnel_name, QStringLiteral("n"));
    original.forwardings() << forwarding(0, 1, "x", 2);
    original.setRetryRemains(3);
    original.setLastStatus(TunnelState::Connected);

    // copy() resets the status to NotConnected and leaves the original's status alone. It keeps
    // the name and the retry budget.
    Tunnel copy = original.copy();
    EXPECT_NE(copy.tunnelId(), original.tunnelId());
    EXPECT_EQ(copy.lastStatus(), TunnelState::NotConnected);
    EXPECT_EQ(original.lastStatus(), TunnelState::Connected);
    EXPECT_EQ(copy.tunnelName(), QStringLiteral("n"));
    EXPECT_EQ(copy.retryRemains(), 3);
    EXPECT_EQ(copy.forwardings(), original.forwardings());
    // The copy's forwardings are its own: changing its port leaves the original at 1.
    copy.forwardings()[0].set(ForwardingField::port, 99);
    EXPECT_EQ(original.forwardings()[0].integer(ForwardingField::port), 1);
}

// Only values other than a field's initial one are held: setting them back, or clearing a field
// that starts empty, leaves a record equal to a new one in every comparison.
TEST(Tunnel, ValuesSetBackToTheirInitialOnesEqualANewRecord)
{
    const Tunnel fresh;
    // Plain assignment keeps the id, so t can later equal fresh. Changes to t do not reach fresh.
    Tunnel t = fresh;
    t.set(TunnelField::connect_timeout, 99);
    t.clear(TunnelField::strict_hostkey_checking);
    t.set(TunnelField::ssh_host, QStringLiteral("h"));
    EXPECT_FALSE(t.has(TunnelField::strict_hostkey_checking)) << "absent is not the initial true";
    EXPECT_FALSE(t.boolean(TunnelField::strict_hostkey_checking));
    EXPECT_FALSE(t == fresh);
    EXPECT_TRUE(fresh.boolean(TunnelField::strict_hostkey_checking)) << "the copy it came from is unchanged";

    // Setting 15 and true back, and clearing fields that start absent, makes t match fresh by ==,
    // fields(), settingsHash() and toStored(), so values equal to the initial ones are not held.
    t.set(TunnelField::connect_timeout, 15);
    t.set(TunnelField::strict_hostkey_checking, true);
    t.clear(TunnelField::ssh_host);
    t.clear(TunnelField::proxy_jump);
    EXPECT_TRUE(t == fresh);
    EXPECT_TRUE(t.fields() == fresh.fields());
    EXPECT_EQ(t.settingsHash(), fresh.settingsHash());
    EXPECT_EQ(t.toStored(), fresh.toStored());
}

TEST(Tunnel, RetryBudget)
{
    Tunnel t;
    // resetRetryRemains copies connection_attempts into the budget: 2 here.
    t.set(TunnelField::connection_attempts, 2);
    t.resetRetryRemains();
    // Each decrease returns true while something was left. The third call finds 0, returns false
    // and leaves 0.
    EXPECT_TRUE(t.decreaseRetryRemains());
    EXPECT_TRUE(t.decreaseRetryRemains());
    EXPECT_FALSE(t.decreaseRetryRemains());
    EXPECT_EQ(t.retryRemains(), 0);
    // With connection_attempts cleared, a reset gives a budget of 0.
    t.clear(TunnelField::connection_attempts);
    t.resetRetryRemains();
    EXPECT_EQ(t.retryRemains(), 0);
}

TEST(PrivateKeys, DirectoryListAndLookup)
{
    // The key directory lies under the TempHome path and exists as a directory once
    // importedKeyDir() returns.
    test::TempHome home;
    const QString dir = ImportedKey::importedKeyDir();
    EXPECT_EQ(dir, home.path() + QStringLiteral("/.ssh/identities"));
    EXPECT_TRUE(QFileInfo(dir).isDir());
    // keyFileExists looks for the file by name inside that directory.
    EXPECT_FALSE(ImportedKey::keyFileExists(QStringLiteral("id_rsa")));
    ASSERT_TRUE(test::writeFile(dir + QStringLiteral("/id_rsa"), "key"));
    EXPECT_TRUE(ImportedKey::keyFileExists(QStringLiteral("id_rsa")));

    // A store backed by a new file in the temporary home has no identities, so no key is found.
    SettingsStore store(home.file(QStringLiteral("settings.json")));
    Tunnel t;
    t.set(TunnelField::private_key, QStringLiteral("aaaa"));
    EXPECT_TRUE(ImportedKey::getAllPrivateKeys(store).isEmpty());
    EXPECT_FALSE(t.privateKey(store).has_value());

    // A later record with the same id replaces an earlier one; the tunnel's cached look-up notices.
    store.setIdentities(QJsonArray{json(R"({"key_id":"aaaa","key_name":"first"})"),
                                   json(R"({"key_id":"bbbb","key_name":"other"})"),
                                   json(R"({"key_id":"aaaa","key_name":"second","encrypted":true})")});
    // Three entries collapse to two, and the last entry with id aaaa wins.
    const auto keys = ImportedKey::getAllPrivateKeys(store);
    EXPECT_EQ(keys.size(), 2);
    EXPECT_EQ(keys.value(QStringLiteral("aaaa")).keyName(), QStringLiteral("second"));
    ASSERT_TRUE(t.privateKey(store).has_value());
    // The key's path is the directory plus key_name ("second"), not key_id.
    EXPECT_EQ(t.privateKey(store)->absolutePath(), dir + QStringLiteral("/second"));
    store.setIdentities(QJsonArray{json(R"({"key_id":"aaaa","key_name":"renamed"})")});
    EXPECT_EQ(t.privateKey(store)->keyName(), QStringLiteral("renamed"));
    // An id with no matching identity gives no key.
    t.set(TunnelField::private_key, QStringLiteral("cccc"));
    EXPECT_FALSE(t.privateKey(store).has_value());

    const ImportedKey key = keys.value(QStringLiteral("aaaa"));
    // A key survives a round trip through its stored form, which carries "_version" 0.
    EXPECT_EQ(ImportedKey::fromStored(key.toStored()), key);
    EXPECT_EQ(key.toStored().value("_version").toInt(-1), 0);
}
