// Secrets and tunnel data against the real ssh, real sshd and a real keyring (run-with-keyring.sh):
// a jump host named in the user's ssh config never gets the tunnel's password, and names from an
// exchange file never run a command.

#include "credentials/KHSSHAuthHelper.h"
#include "model/TunnelExchange.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace burrow;
using burrow::test::EngineHarness;
using burrow::test::SshServer;

namespace {

bool keyringSession()
{
    return qEnvironmentVariable("BURROW_TEST_KEYRING") == QStringLiteral("yes");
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
    for (const KHTunnel& imported : read.tunnels) {
        KHTunnel& t = h.add(imported.tunnelName());
        t.takeSettingsFrom(imported);
        h.manager().startTunnel(t);
    }
    for (qsizetype i = 0; i < file.size(); ++i) {
        const KHTunnel& t = h.tunnels()[i];
        ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelStatusErrorStop; }))
            << t.tunnelName().toStdString() << ": " << t.lastStatus();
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
        const QString jumpKnownHosts = ssh + QStringLiteral("/jump_known_hosts");
        ASSERT_TRUE(test::writeFile(
            jumpKnownHosts,
            m_jump.knownHostsLine().replace(QStringLiteral("[127.0.0.1]"), QStringLiteral("[localhost]")).toUtf8() +
                '\n'));
        const QString config = ssh + QStringLiteral("/config");
        ASSERT_TRUE(test::writeFile(config, QStringLiteral("Host 127.0.0.1\n"
                                                           "  ProxyJump burrowtest@localhost:%1\n"
                                                           "Host localhost\n"
                                                           "  UserKnownHostsFile %2\n"
                                                           "  IdentityFile none\n"
                                                           "  IdentitiesOnly yes\n")
                                                .arg(m_jump.port())
                                                .arg(jumpKnownHosts)
                                                .toUtf8()));
        m_h.manager().setSshProgram(
            m_h.script(QStringLiteral("ssh-with-config"),
                       QStringLiteral("exec /usr/bin/ssh \"$@\" -F '%1'\n").arg(config).toUtf8()));

        KHTunnel& t = m_h.add(QStringLiteral("behind the jump"));
        t.set(TunnelField::ssh_port, m_target.port());
        t.set(TunnelField::auth_method, 0);
        KHPortForwarding f;
        f.set(ForwardingField::type, 2);
        f.set(ForwardingField::port, test::freeLoopbackPort());
        t.forwardings() << f;
        KHSSHAuthHelper::initWithServer(QStringLiteral("127.0.0.1"), m_target.port(), QStringLiteral("burrowtest"))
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
    KHTunnel& t = m_h.tunnels().first();
    m_h.manager().startTunnel(t);
    // Nothing is stored for the jump login and no one can be asked (no display): it fails, and the
    // jump sshd saw no accepted login (the tunnel's password would have been accepted, the account
    // being the same).
    ASSERT_TRUE(EngineHarness::waitFor(
        [&] { return t.lastStatus() == TunnelStatusErrorStop || t.lastStatus() == TunnelStatusErrorRetry; }, 30000))
        << t.lastStatus();
    m_h.manager().stopTunnel(t);
    EXPECT_FALSE(jumpAccepted());
    // It was asked, and what it got was refused.
    EXPECT_TRUE(m_jump.log().contains(QStringLiteral("Failed keyboard-interactive")) ||
                m_jump.log().contains(QStringLiteral("Failed password")));
}

TEST_F(JumpHost, ARememberedJumpLoginConnectsWithoutAsking)
{
    KHSSHAuthHelper::initWithLogin(QStringLiteral("localhost"), QStringLiteral("burrowtest"))
        ->setPassword(QString::fromLatin1(SshServer::password));
    KHTunnel& t = m_h.tunnels().first();
    m_h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelStatusConnected; }, 30000))
        << t.lastStatus() << " " << t.lastAlert().toStdString();
    EXPECT_TRUE(jumpAccepted());
}
