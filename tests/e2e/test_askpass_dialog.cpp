// burrow-askpass's dialogs on a real X server (Xvfb), answered with real key presses (xdotool),
// with a real keyring and, at the end, a real ssh to a real sshd that asks about its host key.

#include "credentials/AskpassPayload.h"
#include "credentials/KeyringItem.h"
#include "model/SshConnection.h"
#include "model/TunnelRuntime.h"
#include "support/EngineHarness.h"
#include "support/Processes.h"
#include "support/SshServer.h"
#include "support/XDriver.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace burrow;
using namespace burrow::test;

namespace {

class AskpassDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!XDriver::available() || qEnvironmentVariable("BURROW_TEST_KEYRING") != QStringLiteral("yes"))
            GTEST_SKIP() << "run through run-with-display.sh and run-with-keyring.sh, with xdotool installed";
    }

    void start(const QString& prompt, const QMap<QString, QString>& variables = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Why no dialog came, should one not come (in diag()).
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("burrow.askpass.debug=true"));
        for (auto it = variables.cbegin(); it != variables.cend(); ++it)
            env.insert(it.key(), it.value());
        m_askpass.setProcessEnvironment(env);
        m_askpass.start(SshConnection::askPassAppPath(), {prompt});
        ASSERT_TRUE(m_askpass.waitForStarted());
    }

    static std::string gdbTrace(qint64 pid)
    {
        QProcess gdb;
        gdb.start(QStringLiteral("gdb"), {"-p", QString::number(pid), "-batch", "-ex", "thread apply all bt 25"});
        gdb.waitForFinished(60000);
        return gdb.readAllStandardOutput().right(6000).toStdString();
    }

    std::string diag()
    {
        const qint64 pid = m_askpass.processId();
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT | WNOHANG);
        const std::string ended = info.si_pid == 0             ? std::string("running")
                                  : info.si_code == CLD_EXITED ? "exited " + std::to_string(info.si_status)
                                                               : "killed by signal " + std::to_string(info.si_status);
        return ended + "; askpass " + std::to_string(pid) + " state " + std::to_string(m_askpass.state()) + " exit " +
               std::to_string(m_askpass.exitCode()) + " out " + m_askpass.readAllStandardOutput().toStdString() +
               " err " + m_askpass.readAllStandardError().toStdString() + " wchan " +
               readFile(QStringLiteral("/proc/%1/wchan").arg(pid)).toStdString() + " status " +
               readFile(QStringLiteral("/proc/%1/status").arg(pid)).left(300).toStdString() + gdbTrace(pid);
    }

    std::pair<QByteArray, int> finish()
    {
        EXPECT_TRUE(m_askpass.waitForFinished(15000));
        return {m_askpass.readAllStandardOutput(), m_askpass.exitCode()};
    }

    QProcess m_askpass;
};

} // namespace

TEST_F(AskpassDialog, TypedPasswordIsPrintedAndRemembered)
{
    const QString payload =
        AskpassPayload::encryptServerInfo(QStringLiteral("typed.example"), 22, QStringLiteral("me"));
    start(QStringLiteral("me@typed.example's password: "),
          {{QString::fromLatin1(AskpassPayload::serverInfoVariable), payload}});
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"));
    ASSERT_FALSE(window.isEmpty()) << diag();
    ASSERT_TRUE(XDriver::type(window, QStringLiteral("typed secret")));
    ASSERT_TRUE(XDriver::keys(window, {"Tab", "space", "Return"})); // the remember box, then OK
    const auto [out, status] = finish();
    EXPECT_EQ(out, QByteArray("typed secret"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(KeyringItem::forServer(QStringLiteral("typed.example"), 22, QStringLiteral("me"))->password(),
              QStringLiteral("typed secret"));
}

// Someone else's question (the proxy relay's, a one-time code): cancelling sends nothing, so the
// asker is not handed a made-up answer as if it were the password.
TEST_F(AskpassDialog, CancellingAnotherProgramsQuestionPrintsNothing)
{
    start(QStringLiteral("Verification code: "));
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"));
    ASSERT_FALSE(window.isEmpty()) << diag();
    ASSERT_TRUE(XDriver::type(window, QStringLiteral("123456")));
    ASSERT_TRUE(XDriver::keys(window, {"Escape"}));
    const auto [out, status] = finish();
    EXPECT_EQ(out, QByteArray());
    EXPECT_EQ(status, 255);
}

// The server refused the stored password last time: the person is asked, not the keyring, and
// "remember" replaces what was stored.
TEST_F(AskpassDialog, ARejectedStoredPasswordIsAskedForAndReplaced)
{
    const auto item = KeyringItem::forServer(QStringLiteral("again.example"), 22, QStringLiteral("me"));
    item->setPassword(QStringLiteral("refused"));
    start(QStringLiteral("me@again.example's password: "),
          {{QString::fromLatin1(AskpassPayload::serverInfoVariable),
            AskpassPayload::encryptServerInfo(QStringLiteral("again.example"), 22, QStringLiteral("me"), true)}});
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"));
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(XDriver::type(window, QStringLiteral("corrected")));
    ASSERT_TRUE(XDriver::keys(window, {"Tab", "space", "Return"}));
    const auto [out, status] = finish();
    EXPECT_EQ(out, QByteArray("corrected"));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(item->password(), QStringLiteral("corrected"));
}

TEST_F(AskpassDialog, ReturnRefusesAHostKey)
{
    start(QStringLiteral("Are you sure you want to continue connecting (yes/no/[fingerprint])? "));
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Unknown Server Key"));
    ASSERT_FALSE(window.isEmpty()) << diag();
    ASSERT_TRUE(XDriver::keys(window, {"Return"}));
    const auto [out, status] = finish();
    EXPECT_EQ(out, QByteArray("NO"));
    EXPECT_EQ(status, 255);
}

TEST_F(AskpassDialog, PasswordTunnelAcceptsANewHostKeyAndUsesTheKeyring)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    EngineHarness h;
    Tunnel& t = h.add(QStringLiteral("pw"));
    t.set(TunnelField::ssh_port, server.port());
    t.set(TunnelField::auth_method, 0);
    Forwarding f;
    f.set(ForwardingField::port, freeLoopbackPort());
    f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    f.set(ForwardingField::hostport, server.port());
    t.forwardings() << f;
    KeyringItem::forServer(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("burrowtest"))
        ->setPassword(QString::fromLatin1(SshServer::password));

    h.manager().startTunnel(t);
    // The server is unknown: ssh asks through burrow-askpass, and the user says yes.
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Unknown Server Key"), 20000);
    ASSERT_FALSE(window.isEmpty()) << h.recorder().calls.join(u' ').toStdString();
    // Tab from the default "No" to "Yes", then press it.
    ASSERT_TRUE(XDriver::keys(window, {"Tab", "space"}));

    // Meanwhile no process shows the password on its command line or in its environment (ssh's
    // and burrow-askpass's hold only the encrypted payload).
    bool leaked = false;
    bool sawPayload = false;
    ASSERT_TRUE(EngineHarness::waitFor(
        [&] {
            for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
                const QByteArray environment = readFile(QStringLiteral("/proc/%1/environ").arg(pid));
                if (readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).contains(SshServer::password) ||
                    environment.contains(SshServer::password))
                    leaked = true;
                sawPayload = sawPayload || environment.contains("KESTRELHAVEN_SSH_SERVER_INFO=");
            }
            return t.lastStatus() == TunnelState::Connected || t.lastStatus() == TunnelState::ErrorStop;
        },
        30000));
    EXPECT_FALSE(leaked);
    EXPECT_TRUE(sawPayload) << "the scan saw ssh's environment";
    // Nor is it in any file Burrow writes, and those files are the user's alone.
    EXPECT_FALSE(readFile(t.logFilePath()).contains(SshServer::password));
    EXPECT_EQ(QFileInfo(t.logFilePath()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther), 0);
    EXPECT_EQ(t.lastStatus(), TunnelState::Connected) << t.lastAlert().toStdString() << "\n"
                                                      << readFile(t.logFilePath()).right(3000).toStdString();
    EXPECT_TRUE(readFile(t.logFilePath()).contains("using \"keyboard-interactive\"") ||
                readFile(t.logFilePath()).contains("using \"password\""));
    EXPECT_FALSE(readFile(t.logFilePath()).contains(SshServer::password));
    // The key was added to Burrow's known-hosts file.
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {"-F", QStringLiteral("[127.0.0.1]:%1").arg(server.port()), "-f",
                                                SshConnection::getKnownHostsFilePath()});
    keygen.waitForFinished(10000);
    EXPECT_EQ(keygen.exitCode(), 0);
}

// The server refuses the password the keyring holds: the tunnel stops, and the next start asks the
// person instead of sending the same password again; remembering the answer replaces it.
TEST_F(AskpassDialog, ARejectedStoredPasswordLeadsToADialogOnTheNextStart)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    EngineHarness h;
    ASSERT_TRUE(writeFile(h.home().file(QStringLiteral(".ssh/known_hosts")), server.knownHostsLine().toUtf8() + '\n'));
    Tunnel& t = h.add(QStringLiteral("pw"));
    t.set(TunnelField::ssh_port, server.port());
    t.set(TunnelField::auth_method, 0);
    Forwarding f;
    f.set(ForwardingField::type, 2);
    f.set(ForwardingField::port, freeLoopbackPort());
    t.forwardings() << f;
    const auto item = KeyringItem::forServer(QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("burrowtest"));
    item->setPassword(QStringLiteral("an old password"));

    h.manager().startTunnel(t);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::ErrorStop; }, 30000));
    EXPECT_EQ(t.lastAlert(), QStringLiteral("Authentication failed"));
    // The run is over (the window below is awaited without turning the event loop).
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count(QStringLiteral("disconnected:pw")) == 1; }));
    // Burrow did not give the password itself here (no control socket): what the keyring holds is
    // read on a worker after the refusal, and remembered as refused.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.runtime()->secretRejected(); }, 10000));

    h.manager().startTunnel(t);
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"), 20000);
    ASSERT_FALSE(window.isEmpty()) << "no question on the second start: "
                                   << h.recorder().calls.join(u' ').toStdString();
    ASSERT_TRUE(XDriver::type(window, QString::fromLatin1(SshServer::password)));
    ASSERT_TRUE(XDriver::keys(window, {"Tab", "space", "Return"}));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return t.lastStatus() == TunnelState::Connected; }, 30000))
        << qint64(t.lastStatus()) << " " << t.lastAlert().toStdString();
    EXPECT_EQ(item->password(), QString::fromLatin1(SshServer::password));
    EXPECT_FALSE(t.runtime()->secretRejected());
}

// ssh (here a shell standing in for it) ends while its question is open: the dialog goes with it.
TEST_F(AskpassDialog, TheDialogEndsWithTheProgramThatAsked)
{
    QProcess asker;
    asker.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("\"$0\" 'Verification code: ' & echo $!; read x"),
                 SshConnection::askPassAppPath()});
    ASSERT_TRUE(asker.waitForReadyRead(5000));
    const qint64 askpass = asker.readLine().trimmed().toLongLong();
    ASSERT_GT(askpass, 0);
    ASSERT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password")).isEmpty());
    asker.kill();
    asker.waitForFinished(5000);
    EXPECT_TRUE(EngineHarness::waitFor([askpass] { return isGone(askpass); }, 5000));
}

// ssh's own yes or no (SSH_ASKPASS_PROMPT=confirm): Return says no; yes takes a deliberate press.
// ssh ends its askpass with SIGTERM once the security key it waits for is touched: the notice goes.
TEST_F(AskpassDialog, AYesOrNoAndASecurityKeyNotice)
{
    const QMap<QString, QString> confirm{{QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("confirm")}};
    start(QStringLiteral("Allow shared connection to db? "), confirm);
    QString window = XDriver::waitForWindow(QStringLiteral("Burrow - Confirm"));
    ASSERT_FALSE(window.isEmpty()) << diag();
    ASSERT_TRUE(XDriver::keys(window, {"Return"}));
    EXPECT_EQ(finish(), std::make_pair(QByteArray(), 1));

    start(QStringLiteral("Allow shared connection to db? "), confirm);
    window = XDriver::waitForWindow(QStringLiteral("Burrow - Confirm"));
    ASSERT_FALSE(window.isEmpty()) << diag();
    ASSERT_TRUE(XDriver::keys(window, {"Escape"}));
    EXPECT_EQ(finish(), std::make_pair(QByteArray(), 1)) << "Escape says no";

    start(QStringLiteral("Allow shared connection to db? "), confirm);
    window = XDriver::waitForWindow(QStringLiteral("Burrow - Confirm"));
    ASSERT_FALSE(window.isEmpty()) << diag();
    ASSERT_TRUE(XDriver::keys(window, {"Tab", "space"}));
    EXPECT_EQ(finish(), std::make_pair(QByteArray("yes"), 0));

    start(QStringLiteral("Confirm user presence for key ED25519-SK SHA256:abc"),
          {{QStringLiteral("SSH_ASKPASS_PROMPT"), QStringLiteral("none")}});
    ASSERT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - Security Key")).isEmpty()) << diag();
    m_askpass.terminate();
    EXPECT_TRUE(m_askpass.waitForFinished(5000));
    EXPECT_TRUE(XDriver::waitForWindow(QStringLiteral("Burrow - Security Key"), 1000).isEmpty());
}
