// The control protocol's frames and the list the running Burrow gives the command line.

#include "control/ControlProtocol.h"
#include "control/TunnelControl.h"
#include "control/TunnelListJson.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "session/DemandGates.h"
#include "session/TunnelHost.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// A TunnelHost over a plain list, so TunnelControl can be driven without the application's model;
// tunnelAt and updateTunnel index list directly, so rows must be valid.
class ListHost final : public TunnelHost
{
public:
    QList<Tunnel> list;
    int tunnelCount() const override { return int(list.size()); }
    Tunnel& tunnelAt(int row) override { return list[row]; }
    QList<Tunnel> tunnels() const override { return list; }
    void appendTunnels(const QList<Tunnel>& tunnels) override { list += tunnels; }
    // Applies the change in place; nothing is sent through notifier.
    void updateTunnel(int row, const std::function<void(Tunnel&)>& change) override { change(list[row]); }
    TunnelStateNotifier& stateNotifier() override { return notifier; }
    TunnelActions& actions() override { return m_actions; }
    void quit() override {}
    TunnelStateNotifier notifier;

private:
    // Members are built in declaration order, and m_actions takes m_gates, so the gates must be
    // declared first.
    DemandGates m_gates{*this, burrow::test::engine()};
    TunnelActions m_actions{*this, burrow::test::engine(), m_gates};
};

} // namespace

// Frames arrive in pieces and back to back; a frame that cannot be one is refused, not waited for.
TEST(ControlFrames, WholeFramesOnlyAndNothingMalformed)
{
    const QByteArray one = ControlProtocol::frame({{QStringLiteral("request"), QStringLiteral("list")}});
    const QByteArray two = ControlProtocol::frame({{QStringLiteral("request"), QStringLiteral("quit")}});
    QByteArray buffer;
    bool malformed = false;
    // Every byte of the first frame but its last is fed alone, so takeFrame must return nothing
    // and leave malformed false for every incomplete prefix.
    for (const char c : one.left(one.size() - 1)) {
        buffer += c;
        EXPECT_FALSE(ControlProtocol::takeFrame(buffer, &malformed));
        EXPECT_FALSE(malformed);
    }
    // The last byte of the first frame arrives together with the whole second frame; the two takes
    // must come out in order and leave the buffer empty.
    buffer += one.right(1) + two;
    EXPECT_EQ(ControlProtocol::takeFrame(buffer, &malformed)->value(QStringLiteral("request")), QStringLiteral("list"));
    EXPECT_EQ(ControlProtocol::takeFrame(buffer, &malformed)->value(QStringLiteral("request")), QStringLiteral("quit"));
    EXPECT_TRUE(buffer.isEmpty());

    // Four 0xff length bytes and one byte of body: the length is over the limit, so the frame is
    // refused as malformed at once, not waited on.
    QByteArray huge("\xff\xff\xff\xff{", 5);
    EXPECT_FALSE(ControlProtocol::takeFrame(huge, &malformed));
    EXPECT_TRUE(malformed) << "a length over the limit is never waited for";
    // Complete and valid JSON, but an array, so it is refused because a frame must hold an object.
    QByteArray notAnObject = ControlProtocol::rawFrame("[1,2]");
    EXPECT_FALSE(ControlProtocol::takeFrame(notAnObject, &malformed));
    EXPECT_TRUE(malformed);
}

// The list is JSON whatever the names hold (quotes, backslashes, line breaks, a leading dash), with
// every field the command line documents, written as QJsonDocument writes it: the client passes it
// on unparsed.
TEST(ControlList, IsValidJsonForAnyName)
{
    test::TempHome home;
    ListHost host;
    // Names chosen to strain JSON escaping: quotes, a backslash, control characters, a
    // shell-looking string, accented letters, an emoji, and a lone surrogate 0xd800 with no
    // partner.
    const QStringList names{QStringLiteral("plain"), QStringLiteral("say \"hi\"\\ \n\t$(x); -rf"),
                            QStringLiteral("Ünïcødé ✓"),
                            QString::fromUtf16(u"\b\f\r\x01\x1f\x7f 😀 ") + QChar(0xd800) + u'x'};
    for (const QString& name : names) {
        Tunnel t;
        t.set(TunnelField::tunnel_name, name);
        t.set(TunnelField::ssh_host, QStringLiteral("h"));
        Forwarding f;
        f.set(ForwardingField::type, 2);
        f.set(ForwardingField::port, 1080);
        t.forwardings() << f;
        host.list << t;
    }
    Forwarding odd; // a type from a later version, with no ports yet
    odd.set(ForwardingField::type, 7);
    odd.set(ForwardingField::host, QStringLiteral("db \"1\""));
    odd.set(ForwardingField::enabled, false);
    host.list[2].forwardings() << odd;
    // ErrorStop on tunnel 1 is what the checks below expect to see as status 4 and state
    // "stopped".
    host.list[1].setLastStatus(TunnelState::ErrorStop);
    // A forwarding the tunnel's address family cannot reach says why.
    Forwarding unreachable;
    unreachable.set(ForwardingField::port, 15001);
    unreachable.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    unreachable.set(ForwardingField::hostport, 80);
    host.list[1].forwardings() << unreachable;
    host.list[1].set(TunnelField::address_family, SshConnection::IPv6);
    SettingsStore store(home.file(QStringLiteral("settings.json")));
    TunnelControl control(host, burrow::test::engine(), store);
    QJsonParseError error;
    const QJsonArray listed = QJsonDocument::fromJson(control.listJson(), &error).array();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    ASSERT_EQ(listed.size(), names.size());
    // Serialising the parsed array compactly must give the same bytes back, which pins the output
    // to QJsonDocument's own compact form.
    EXPECT_EQ(QJsonDocument(listed).toJson(QJsonDocument::Compact), control.listJson());
    // The fourth name, with its lone surrogate, is left out here; for it only a valid document of
    // the right length is required above.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(listed[i][QStringLiteral("name")], names[i]);
        EXPECT_EQ(listed[i][QStringLiteral("id")], host.list[i].tunnelId());
    }
    EXPECT_EQ(listed[1][QStringLiteral("status")], 4);
    EXPECT_EQ(listed[1][QStringLiteral("state")], QStringLiteral("stopped"));
    EXPECT_EQ(listed[0][QStringLiteral("state")], QStringLiteral("not-connected"));
    EXPECT_EQ(listed[0][QStringLiteral("message")], QStringLiteral("Not Connected"));
    EXPECT_EQ(listed[0][QStringLiteral("active")], false);
    const QJsonObject forwarding = listed[0][QStringLiteral("forwardings")][0].toObject();
    EXPECT_EQ(forwarding[QStringLiteral("type")], QStringLiteral("dynamic"));
    EXPECT_EQ(forwarding[QStringLiteral("port")], 1080);
    // A dynamic forwarding with no host lists host as null instead of leaving the key out.
    EXPECT_TRUE(forwarding[QStringLiteral("host")].isNull());
    EXPECT_EQ(forwarding[QStringLiteral("enabled")], true);
    // problem is present only on forwardings that have one.
    EXPECT_FALSE(forwarding.contains(QStringLiteral("problem")));
    EXPECT_TRUE(listed[1][QStringLiteral("forwardings")][1][QStringLiteral("problem")].toString().startsWith(
        QStringLiteral("127.0.0.1 is an IPv4 address, but the tunnel uses IPv6 alone")));

    // A client that shows some fields gets those alone; names it does not know ask for all.
    const struct
    {
        QStringList asked;
        QStringList keys;
    } cases[] = {
        {{QStringLiteral("name")}, {QStringLiteral("name")}},
        {{QStringLiteral("state"), QStringLiteral("name"), QStringLiteral("message")},
         {QStringLiteral("message"), QStringLiteral("name"), QStringLiteral("state")}},
        {{QStringLiteral("bogus")}, listed[0].toObject().keys()},
        {{}, listed[0].toObject().keys()},
    };
    for (const auto& c : cases) {
        // Calls tunnelListJson directly with the parsed field set and checks tunnel 1, the one
        // with a status and a forwarding problem.
        const QByteArray text = tunnelListJson(host.list, listFieldsNamed(c.asked));
        const QJsonArray some = QJsonDocument::fromJson(text).array();
        ASSERT_EQ(some.size(), names.size()) << c.asked.join(u',').toStdString();
        EXPECT_EQ(some[1].toObject().keys(), c.keys) << c.asked.join(u',').toStdString();
        EXPECT_EQ(QJsonDocument(some).toJson(QJsonDocument::Compact), text);
    }
}

TEST(ControlList, StateNamesFollowTheStatuses)
{
    const char* const expected[] = {"not-connected", "waiting",  "connecting", "connected",
                                    "stopped",       "retrying", "reloading"};
    // Each value 0 to 6 is cast straight to TunnelState, so this ties the enum's numeric order to
    // the names in expected.
    for (int status = 0; status < 7; ++status)
        EXPECT_EQ(ControlProtocol::stateName(TunnelState(status)), QLatin1StringView(expected[status]));
}

// A proxy password the person chose to keep at the relay's question is stored with the tunnel it
// belongs to, and only there; an unknown tunnel is an error, not a guess.
TEST(ControlRequests, AKeptProxyPasswordGoesToItsTunnel)
{
    test::TempHome home;
    ListHost host;
    for (int i = 0; i < 2; ++i) {
        Tunnel t;
        t.set(TunnelField::tunnel_name, QStringLiteral("t%1").arg(i));
        host.list << t;
    }
    SettingsStore store(home.file(QStringLiteral("settings.json")));
    TunnelControl control(host, burrow::test::engine(), store);
    QLocalServer server;
    ASSERT_TRUE(server.listen(home.file(QStringLiteral("control"))));
    // Each request gets a fresh socket pair: the server end is handed to handle, and the reply
    // frame is read from the client end, an empty object when none arrives within 2 s.
    const auto ask = [&](const QJsonObject& request) {
        QLocalSocket client;
        client.connectToServer(server.fullServerName());
        EXPECT_TRUE(client.waitForConnected(2000) && server.waitForNewConnection(2000));
        control.handle(request, server.nextPendingConnection());
        return ControlProtocol::readFrame(client, 2000).value_or(QJsonObject());
    };
    const QJsonObject kept = ask({{QStringLiteral("request"), QStringLiteral("keep-proxy-password")},
                                  {QStringLiteral("id"), host.list[1].tunnelId()},
                                  {QStringLiteral("password"), QStringLiteral("s3cret")}});
    EXPECT_EQ(kept.value(QStringLiteral("ok")), true);
    // Keeping the password also turns proxy_command_auth on for that tunnel, while the other
    // tunnel gets no password.
    EXPECT_EQ(host.list[1].string(TunnelField::proxy_command_password), QStringLiteral("s3cret"));
    EXPECT_TRUE(host.list[1].boolean(TunnelField::proxy_command_auth));
    EXPECT_FALSE(host.list[0].has(TunnelField::proxy_command_password));
    const QJsonObject unknown = ask({{QStringLiteral("request"), QStringLiteral("keep-proxy-password")},
                                     {QStringLiteral("id"), QStringLiteral("nope")},
                                     {QStringLiteral("password"), QStringLiteral("x")}});
    // An id that names no tunnel answers ok false with the Failed code.
    EXPECT_EQ(unknown.value(QStringLiteral("ok")), false);
    EXPECT_EQ(unknown.value(QStringLiteral("code")), ControlProtocol::Failed);
}
