// Secrets and tunnel data against the real ssh, real sshd and a real keyring (run-with-keyring.sh):
// a jump host named in the user's ssh config never gets the tunnel's password, names from an
// exchange file never run a command, and the running Burrow answers only a run's own askpass.

#include "control/RunningServices.h"
#include "credentials/AskpassPayload.h"
#include "credentials/KeyringItem.h"
#include "model/SettingsStore.h"
#include "model/TunnelExchange.h"
#include "platform/SingleInstance.h"
#include "support/EngineHarness.h"
#include "support/RecordingServer.h"
#include "support/SshServer.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include <cstring>

using namespace burrow;
using burrow::test::EngineHarness;
using burrow::test::RecordingServer;
using burrow::test::SshServer;

namespace {

bool keyringSession()
{
    return qEnvironmentVariable("BURROW_TEST_KEYRING") == QStringLiteral("yes");
}

// The person's own ssh config sends the tunnel (to 127.0.0.1) through a jump host on this port,
// which ssh reaches as "localhost": a login of its own, "burrowtest@localhost". (ssh reads the config
// of the passwd home, so the test hands it over with a last -F, which wins over Burrow's and which ssh
// passes on to the jump's ssh.)
bool sendThroughJumpHost(EngineHarness& h, quint16 port, QString knownHostsLine)
{
    const QString ssh = h.home().file(QStringLiteral(".ssh"));
    const QString jumpKnownHosts = ssh + QStringLiteral("/jump_known_hosts");
    const QString config = ssh + QStringLiteral("/config");
    if (!test::writeFile(jumpKnownHosts,
                         knownHostsLine.replace(QStringLiteral("[127.0.0.1]"), QStringLiteral("[localhost]")).toUtf8() +
                             '\n') ||
        !test::writeFile(config, QStringLiteral("Host 127.0.0.1\n"
                                                "  ProxyJump burrowtest@localhost:%1\n"
                                                "Host localhost\n"
                                                "  UserKnownHostsFile %2\n"
                                                "  IdentityFile none\n"
                                                "  IdentitiesOnly yes\n")
                                     .arg(port)
                                     .arg(jumpKnownHosts)
                                     .toUtf8()))
        return false;
    h.manager().setSshProgram(h.script(QStringLiteral("ssh-with-config"),
                                       QStringLiteral("exec /usr/bin/ssh \"$@\" -F '%1'\n").arg(config).toUtf8()));
    return true;
}

} // namespace

// Every string an exchange file gives for the server, the login or the proxy, tried with what a
// shell would run: the tunnel stops with a plain message and nothing runs.
TEST(ImportedNames, NeverRunACommand)
{
    EngineHarness h;
    const QString marker = h.home().file(QStringLiteral("ran"));
    const QStringList hostile{
        QStringLiteral("127.0.0.1$(touch %1)").arg(marker), QStringLiteral("127.0.0.1`touch %1`").arg(marker),
        QStringLiteral("127.0.0.1;touch %1").arg(marker), QStringLiteral("127.0.0.1\ntouch %1").arg(marker),
        QStringLiteral("-oProxyCommand=touch %1").arg(marker)};
    struct Field
    {
        const char* key;
        const char* message;
    };
    const Field fields[] = {{"proxy_command_host", "Invalid proxy server"},
                            {"ssh_host", "Invalid server or login name"},
                            {"ssh_user", "Invalid server or login name"}};
    QJsonArray file;
    for (const Field& field : fields) {
        for (const QString& value : hostile) {
            QJsonObject tunnel{
                {"tunnel_name", QStringLiteral("%1 %2").arg(QLatin1StringView(field.key)).arg(file.size())},
                {"ssh_host", "127.0.0.1"},
                {"ssh_user", "me"},
                {"ssh_port", 22},
                {"proxy_command", true},
                {"proxy_command_host", "127.0.0.1"},
                {"proxy_command_port", 1080},
                {"proxy_command_type", 0},
                {"forwardings", QJsonArray{QJsonObject{{"type", 2}, {"port", 1080}, {"enabled", true}}}}};
            tunnel.insert(QLatin1StringView(field.key), value);
            file.append(tunnel);
        }
    }
    const auto read = TunnelExchange::read(QJsonDocument(file).toJson());
    ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
    ASSERT_EQ(read.tunnels.size(), file.size());
    for (const Tunnel& imported : read.tunnels) {
        Tunnel& t = h.add(imported.tunnelName());
        t.takeSettingsFrom(imported);
        h.manager().startTunnel(t);
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        const Tunnel& t = h.tunnels()[i];
        ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::ErrorStop; }))
            << t.tunnelName().toStdString() << ": " << qint64(t.lastStatus());
        const Field& field = fields[i / hostile.size()];
        EXPECT_EQ(t.lastAlert(), QString::fromLatin1(field.message)) << t.tunnelName().toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(marker));
}

class JumpHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!keyringSession())
            GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
        if (!m_target.available())
            GTEST_SKIP() << m_target.unavailableReason().toStdString();
        const QString ssh = m_h.home().file(QStringLiteral(".ssh"));
        ASSERT_TRUE(test::writeFile(ssh + QStringLiteral("/known_hosts"), m_target.knownHostsLine().toUtf8() + '\n'));
        // The user's own ssh config sends the tunnel through the jump host, which ssh reaches as
        // "localhost": a login of its own, "burrowtest@localhost". (ssh reads the config of the
        // passwd home, so the test hands it over with a last -F, which wins over Burrow's and which
        // ssh passes on to the jump's ssh.)
        ASSERT_TRUE(sendThroughJumpHost(m_h, m_jump.port(), m_jump.knownHostsLine()));

        Tunnel& t = m_h.add(QStringLiteral("behind the jump"));
        t.set(TunnelField::ssh_port, m_target.port());
        t.set(TunnelField::auth_method, 0);
        Forwarding f;
        f.set(ForwardingField::type, 2);
        f.set(ForwardingField::port, test::freeLoopbackPort());
        t.forwardings() << f;
        KeyringItem::forServer(QStringLiteral("127.0.0.1"), m_target.port(), QStringLiteral("burrowtest"))
            ->setPassword(QString::fromLatin1(SshServer::password));
    }

    void TearDown() override
    {
        if (HasFailure() && !m_h.tunnels().isEmpty())
            std::cerr << "log:\n"
                      << test::readFile(m_h.tunnels().first().logFilePath()).right(4000).toStdString()
                      << "\njump sshd:\n"
                      << m_jump.log().right(3000).toStdString() << std::endl;
    }

    bool jumpAccepted() const { return m_jump.log().contains(QStringLiteral("Accepted ")); }

    SshServer m_target;
    SshServer m_jump;
    EngineHarness m_h;
};

TEST_F(JumpHost, NeverReceivesTheTunnelsPassword)
{
    Tunnel& t = m_h.tunnels().first();
    m_h.manager().startTunnel(t);
    // Nothing is stored for the jump login and no one can be asked (no display): it fails, and the
    // jump sshd saw no accepted login (the tunnel's password would have been accepted, the account
    // being the same).
    ASSERT_TRUE(EngineHarness::waitFor(
        [&] { return t.lastStatus() == TunnelState::ErrorStop || t.lastStatus() == TunnelState::ErrorRetry; }, 30000))
        << qint64(t.lastStatus());
    m_h.manager().stopTunnel(t);
    EXPECT_FALSE(jumpAccepted());
    // It was asked, and what it got was refused.
    EXPECT_TRUE(m_jump.log().contains(QStringLiteral("Failed keyboard-interactive")) ||
                m_jump.log().contains(QStringLiteral("Failed password")));
}

// What is remembered for a jump login is kept with its port; the askpass finds that port from the
// jump's own ssh, as ssh resolves it.
TEST_F(JumpHost, ARememberedJumpLoginConnectsWithoutAsking)
{
    KeyringItem::forServer(QStringLiteral("localhost"), m_jump.port(), QStringLiteral("burrowtest"))
        ->setPassword(QString::fromLatin1(SshServer::password));
    Tunnel& t = m_h.tunnels().first();
    m_h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::Connected; }, 30000))
        << qint64(t.lastStatus()) << " " << t.lastAlert().toStdString();
    EXPECT_TRUE(jumpAccepted());
}

// A tunnel's burrow-askpass gets the run's own password from the running Burrow, which holds the
// keyring connection; the askpass of another run, another login's prompt or a wrong token get
// nothing from it (and then ask as they can by themselves: here, with no payload and no display,
// not at all).
TEST(KeyringAnswers, OnlyTheRunsOwnPromptIsAnswered)
{
    if (!keyringSession())
        GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    EngineHarness h;
    h.knowHosts({server.knownHostsLine()});
    test::HarnessHost host(h);
    SettingsStore store(h.home().file(QStringLiteral("settings.json")));
    SingleInstance instance;
    ASSERT_EQ(instance.becomePrimary(), SingleInstance::Role::Primary);
    RunningServices running(host, h.manager(), store, instance);
    Tunnel& t = h.add(QStringLiteral("password tunnel"));
    t.set(TunnelField::ssh_port, server.port());
    t.set(TunnelField::auth_method, Tunnel::Password);
    KeyringItem::forServer(QStringLiteral("127.0.0.1"), server.port(), QLatin1StringView(SshServer::user))
        ->setPassword(QString::fromLatin1(SshServer::password));
    h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::Connected; }, 30000))
        << t.lastAlert().toStdString();

    // The token as ssh has it, read from its environment as the askpass inherits it.
    QString token;
    const QByteArray sshEnvironment = test::readFile(QStringLiteral("/proc/%1/environ").arg(h.manager().sshPid(t)));
    for (const QByteArray& entry : sshEnvironment.split('\0')) {
        if (entry.startsWith(QByteArray(AskpassPayload::runTokenVariable) + '='))
            token = QString::fromLatin1(entry.mid(qsizetype(std::strlen(AskpassPayload::runTokenVariable)) + 1));
    }
    ASSERT_EQ(token.size(), 32);

    const QString own = QStringLiteral("%1@127.0.0.1's password: ").arg(QLatin1StringView(SshServer::user));
    const auto ask = [&](const QString& id, const QString& runToken, const QString& prompt) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        env.insert(QString::fromLatin1(AskpassPayload::tunnelIdVariable), id);
        env.insert(QString::fromLatin1(AskpassPayload::runTokenVariable), runToken);
        p.setProcessEnvironment(env);
        p.start(SshConnection::askPassAppPath(), {prompt});
        // Burrow answers from this thread's event loop.
        EngineHarness::waitFor([&] { return p.state() == QProcess::NotRunning; }, 20000);
        return p.readAllStandardOutput();
    };
    struct Case
    {
        const char* what;
        QString id;
        QString token;
        QString prompt;
        bool answered;
    };
    const Case cases[] = {
        {"the run's own prompt", t.tunnelId(), token, own, true},
        {"a wrong token", t.tunnelId(), QString(token).replace(0, 1, token[0] == u'a' ? u'b' : u'a'), own, false},
        {"no token", t.tunnelId(), QString(), own, false},
        {"another tunnel's id", QStringLiteral("another"), token, own, false},
        {"another login (a jump host)", t.tunnelId(), token, QStringLiteral("root@127.0.0.1's password: "), false},
        {"another host", t.tunnelId(), token,
         QStringLiteral("%1@localhost's password: ").arg(QLatin1StringView(SshServer::user)), false},
        {"a key's passphrase", t.tunnelId(), token, QStringLiteral("Enter passphrase for key '/tmp/k': "), false},
        {"a one-time code", t.tunnelId(), token, QStringLiteral("Verification code: "), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ask(c.id, c.token, c.prompt), c.answered ? QByteArray(SshServer::password) : QByteArray());
    }

    // The run has ended: its token answers nothing any more.
    h.manager().stopTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.manager().sshPid(t) == 0; }, 10000));
    EXPECT_EQ(ask(t.tunnelId(), token, own), QByteArray());
}

namespace {

// A hostile server records what Burrow's ssh sends it; the running Burrow (no window, no terminal)
// takes the questions its askpass hands over.
class HostileServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!keyringSession())
            GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
        ASSERT_EQ(m_instance.becomePrimary(), SingleInstance::Role::Primary);
    }

    void TearDown() override
    {
        if (HasFailure() && !m_h.tunnels().isEmpty())
            std::cerr << "log:\n"
                      << test::readFile(m_h.tunnels().first().logFilePath()).right(4000).toStdString() << std::endl;
    }

    // Starts the tunnel and waits until its first run has failed.
    void runOnce(Tunnel& t)
    {
        m_h.manager().startTunnel(t);
        ASSERT_TRUE(EngineHarness::waitFor(
            [&] { return t.lastStatus() == TunnelState::ErrorStop || t.lastStatus() == TunnelState::ErrorRetry; },
            30000))
            << qint64(t.lastStatus());
        m_h.manager().stopTunnel(t);
    }

    EngineHarness m_h;
    test::HarnessHost m_host{m_h};
    SettingsStore m_store{m_h.home().file(QStringLiteral("settings.json"))};
    SingleInstance m_instance;
    RunningServices m_running{m_host, m_h.manager(), m_store, m_instance};
};

} // namespace

// The server asks the password, then a one-time code, as a PAM with a second factor does: the
// stored password answers the first alone; the code is the person's, and with nobody to ask the
// tunnel says so instead of blaming the password.
TEST_F(HostileServer, AOneTimeCodeNeverGetsTheStoredPassword)
{
    RecordingServer server({QStringLiteral("Password: "), QStringLiteral("Verification code: ")});
    ASSERT_TRUE(server.available()) << server.unavailableReason().toStdString();
    m_h.knowHosts({server.knownHostsLine()});
    Tunnel& t = m_h.add(QStringLiteral("two factors"));
    t.set(TunnelField::ssh_port, server.port());
    t.set(TunnelField::ssh_user, QStringLiteral("me"));
    t.set(TunnelField::auth_method, Tunnel::Password);
    KeyringItem::forServer(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("me"))
        ->setPassword(QStringLiteral("stored secret"));
    runOnce(t);

    int passwords = 0;
    for (const QJsonObject& said : server.answers()) {
        const bool code = said.value(QStringLiteral("prompt")).toString().startsWith(QStringLiteral("Verification"));
        if (code)
            EXPECT_NE(said.value(QStringLiteral("answer")).toString(), QStringLiteral("stored secret"));
        else if (said.value(QStringLiteral("answer")).toString() == QStringLiteral("stored secret"))
            ++passwords;
    }
    EXPECT_GE(passwords, 1) << server.describe().toStdString();
    EXPECT_TRUE(server.describe().contains(QStringLiteral("Verification"))) << server.describe().toStdString();
    EXPECT_EQ(t.runtime()->unansweredQuestion(), QuestionKind::Code);
    EXPECT_FALSE(t.runtime()->secretRejected()) << "the password was not what failed";
}

// A jump login kept by an earlier version without its port, and a stranger's server on another
// port of the same host that the person's ssh config points the tunnel through: it never gets it.
TEST_F(HostileServer, ARememberedJumpLoginNeverReachesAnotherPort)
{
    RecordingServer jump;
    ASSERT_TRUE(jump.available()) << jump.unavailableReason().toStdString();
    ASSERT_TRUE(sendThroughJumpHost(m_h, jump.port(), jump.knownHostsLine()));
    KeyringItem::forPortlessLogin(QStringLiteral("localhost"), QStringLiteral("burrowtest"))
        ->setPassword(QStringLiteral("jump secret"));
    Tunnel& t = m_h.add(QStringLiteral("through a stranger's jump"));
    t.set(TunnelField::ssh_port, 22);
    t.set(TunnelField::auth_method, Tunnel::Password);
    runOnce(t);

    EXPECT_TRUE(EngineHarness::waitFor([&] { return !jump.answers().isEmpty(); }, 5000)) << "the jump host was asked";
    for (const QJsonObject& said : jump.answers())
        EXPECT_NE(said.value(QStringLiteral("answer")).toString(), QStringLiteral("jump secret"));
}

// The keyring is read afresh at every start: a password stored after a stop (as the stop's message
// advises) is used at the next start; only the very secret a server refused is held back, and a
// changed one is used again.
TEST_F(HostileServer, TheKeyringIsReadAfreshAndOnlyARefusedSecretIsHeldBack)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    m_h.knowHosts({server.knownHostsLine()});
    Tunnel& t = m_h.add(QStringLiteral("afresh"));
    t.set(TunnelField::ssh_port, server.port());
    t.set(TunnelField::auth_method, Tunnel::Password);
    const auto item =
        KeyringItem::forServer(QStringLiteral("127.0.0.1"), server.port(), QLatin1StringView(SshServer::user));
    const auto startOnce = [&] {
        m_h.manager().startTunnel(t);
        EXPECT_TRUE(EngineHarness::waitFor(
            [&] {
                const TunnelState s = t.lastStatus();
                return s == TunnelState::Connected || s == TunnelState::ErrorStop || s == TunnelState::ErrorRetry;
            },
            30000));
        const TunnelState ended = t.lastStatus();
        m_h.manager().stopTunnel(t);
        EXPECT_TRUE(EngineHarness::waitFor([&] { return m_h.manager().sshPid(t) == 0; }, 10000));
        return ended;
    };
    // Nothing stored: nobody can answer, and nothing of the keyring's was refused.
    EXPECT_EQ(startOnce(), TunnelState::ErrorStop);
    EXPECT_FALSE(t.runtime()->secretRejected());
    // Stored now: used at once.
    item->setPassword(QString::fromLatin1(SshServer::password));
    EXPECT_EQ(startOnce(), TunnelState::Connected);
    EXPECT_FALSE(t.runtime()->secretRejected());

    // A wrong one is sent once, then held back until the keyring holds another: a server that
    // records every answer shows what was sent.
    RecordingServer recorder;
    ASSERT_TRUE(recorder.available()) << recorder.unavailableReason().toStdString();
    m_h.knowHosts({server.knownHostsLine(), recorder.knownHostsLine()});
    t.set(TunnelField::ssh_port, recorder.port());
    const auto wrong =
        KeyringItem::forServer(QStringLiteral("127.0.0.1"), recorder.port(), QLatin1StringView(SshServer::user));
    const auto sent = [&](const QString& secret) {
        qsizetype times = 0;
        for (const QJsonObject& said : recorder.answers())
            times += said.value(QStringLiteral("answer")).toString() == secret;
        return times;
    };
    wrong->setPassword(QStringLiteral("wrong"));
    EXPECT_EQ(startOnce(), TunnelState::ErrorStop);
    EXPECT_TRUE(t.runtime()->secretRejected());
    const qsizetype once = sent(QStringLiteral("wrong"));
    EXPECT_GE(once, 1) << recorder.describe().toStdString();
    EXPECT_EQ(startOnce(), TunnelState::ErrorStop);
    EXPECT_EQ(sent(QStringLiteral("wrong")), once) << "the refused password was sent again";
    wrong->setPassword(QStringLiteral("changed"));
    EXPECT_EQ(startOnce(), TunnelState::ErrorStop);
    EXPECT_GE(sent(QStringLiteral("changed")), 1) << recorder.describe().toStdString();
}

// A proxy that wants a login while the tunnel's proxy authentication is off: the relay would ask for
// the local login's password under its 8-second limit, attempt after attempt. The tunnel stops at
// once instead, saying what to turn on.
TEST_F(HostileServer, AProxyThatWantsALoginTheTunnelDoesNotGiveStopsAtOnce)
{
    QTcpServer proxy; // answers every request with 407, as a proxy that wants Basic authentication
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&proxy, &QTcpServer::newConnection, &proxy, [&proxy] {
        while (QTcpSocket* client = proxy.nextPendingConnection()) {
            QObject::connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
            QObject::connect(client, &QTcpSocket::readyRead, client, [client] {
                if (!client->readAll().contains("\r\n\r\n"))
                    return;
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
            });
        }
    });
    Tunnel& t = m_h.add(QStringLiteral("behind a proxy"), 5);
    t.set(TunnelField::proxy_command, true);
    t.set(TunnelField::proxy_command_type, 2); // HTTP
    t.set(TunnelField::proxy_command_host, QStringLiteral("127.0.0.1"));
    t.set(TunnelField::proxy_command_port, proxy.serverPort());
    QElapsedTimer clock;
    clock.start();
    m_h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::ErrorStop; }, 20000))
        << qint64(t.lastStatus()) << " " << t.lastAlert().toStdString();
    EXPECT_EQ(t.lastAlert(), QStringLiteral("The proxy asks for a password: turn on proxy authentication in the "
                                            "tunnel's Proxy settings"));
    EXPECT_LT(clock.elapsed(), 8000) << "it waited for the relay's time limit";
    EXPECT_EQ(m_h.recorder().count(QStringLiteral("connecting:behind a proxy")), 1) << "it was retried";
}
