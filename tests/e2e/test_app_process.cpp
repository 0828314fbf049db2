// burrow as a process, run as an ordinary user the way people run it, on a seeded settings file,
// against the real sshd: it connects by itself, ends cleanly on SIGTERM, leaves no ssh behind when
// killed, and hands a second start over to the first.

#include "support/Processes.h"
#include "support/SshServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;
using namespace burrow::test;

namespace {

constexpr char kUser[] = "burrowuser";
const QString kTunnelId = QStringLiteral("0F8C0000-0000-4000-8000-000000000001");

// The build's burrow, or the one BURROW_PROGRAM names (an installed package, see .ci/run).
QString burrowPath()
{
    const QString installed = qEnvironmentVariable("BURROW_PROGRAM");
    if (!installed.isEmpty())
        return installed;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/burrow"));
}

class AppProcess : public WithSshServer
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || !::getpwnam(kUser))
            GTEST_SKIP() << "needs root and the user burrowuser (scripts/prepare-test-host.sh)";
        WithSshServer::SetUp();
        if (IsSkipped())
            return;
        const passwd* pw = ::getpwnam(kUser);
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        QFile::setPermissions(m_home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), s_server->knownHostsLine().toUtf8() + '\n');
        writeFile(m_home.file(QStringLiteral(".ssh/identities/client")), readFile(s_server->clientKeyPath()));
        QFile::setPermissions(m_home.file(QStringLiteral(".ssh/identities/client")),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }

    void TearDown() override
    {
        for (QProcess* p : {&m_burrow, &m_second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
        if (HasFailure())
            std::cerr << "burrow said:\n" << m_output.toStdString() << std::endl;
    }

    void seed(bool autoConnect, quint16 serverPort = 0)
    {
        if (serverPort == 0)
            serverPort = s_server->port();
        QJsonObject forwarding{
            {"_version", 0},          {"type", 0},      {"port", freeLoopbackPort()}, {"host", "127.0.0.1"},
            {"hostport", serverPort}, {"enabled", true}};
        QJsonObject tunnel{{"_version", 0},
                           {"tunnel_id", kTunnelId},
                           {"tunnel_name", "db"},
                           {"ssh_host", "127.0.0.1"},
                           {"ssh_user", "burrowtest"},
                           {"ssh_port", serverPort},
                           {"auth_method", 1},
                           {"private_key", "k1"},
                           {"auto_connect", autoConnect},
                           {"forwardings", QJsonArray{forwarding}}};
        QJsonObject settings{
            {"current_version", "26.12.0"},
            {"DoNotShowAlertTips", true},
            {"tunnels", QJsonArray{tunnel}},
            {"identities", QJsonArray{QJsonObject{{"_version", 0}, {"key_id", "k1"}, {"key_name", "client"}}}}};
        writeFile(m_home.file(QStringLiteral(".config/burrow/settings.json")), QJsonDocument(settings).toJson());
        // Everything in the home belongs to the user who runs burrow.
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    }

    void start(QProcess& process)
    {
        QObject::connect(&process, &QProcess::readyRead, &process, [this, &process] { m_output += process.readAll(); });
        startAsUser(process, burrowPath(), kUser, m_gid);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    QByteArray log() { return readFile(m_home.file(QStringLiteral(".local/state/burrow/logs/") + kTunnelId + ".log")); }

    bool waitForConnection()
    {
        return QTest::qWaitFor([this] { return log().contains("Authenticated to"); }, 20000);
    }

    TempHome m_home;
    QProcess m_burrow;
    QProcess m_second;
    QByteArray m_output;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

} // namespace

TEST_F(AppProcess, ConnectsByItselfAndEndsCleanlyOnSigterm)
{
    seed(true);
    start(m_burrow);
    ASSERT_TRUE(waitForConnection()) << log().toStdString();
    const QList<qint64> ssh = sshChildrenOf(m_burrow.processId());
    ASSERT_EQ(ssh.size(), 1);

    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGTERM);
    ASSERT_TRUE(m_burrow.waitForFinished(5000));
    EXPECT_EQ(m_burrow.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_burrow.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isGone(ssh.first()); }, 1000));
}

TEST_F(AppProcess, SigkillLeavesNoSshBehind)
{
    seed(true);
    start(m_burrow);
    ASSERT_TRUE(waitForConnection()) << log().toStdString();
    const QList<qint64> ssh = sshChildrenOf(m_burrow.processId());
    ASSERT_EQ(ssh.size(), 1);
    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGKILL);
    ASSERT_TRUE(m_burrow.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isGone(ssh.first()); }, 1000));
}

TEST_F(AppProcess, ASecondStartShowsTheFirstAndLeaves)
{
    seed(false);
    start(m_burrow);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_output.count("main window shown") == 1; }, 10000));
    start(m_second);
    ASSERT_TRUE(m_second.waitForFinished(10000));
    EXPECT_EQ(m_second.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([this] { return m_output.count("main window shown") == 2; }, 5000));
    EXPECT_EQ(m_burrow.state(), QProcess::Running);
}

TEST(BurrowCommandLine, VersionHelpAndUnknownOptions)
{
    const auto run = [](const QStringList& args) {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        p.setProcessEnvironment(env);
        p.start(burrowPath(), args);
        p.waitForFinished(10000);
        return std::pair{p.exitCode(), p.readAllStandardOutput() + p.readAllStandardError()};
    };
    const auto [versionStatus, version] = run({"--version"});
    EXPECT_EQ(versionStatus, 0);
    EXPECT_TRUE(version.contains("26.12.0"));
    const auto [helpStatus, help] = run({"--help"});
    EXPECT_EQ(helpStatus, 0);
    EXPECT_TRUE(help.contains("--version"));
    const auto [badStatus, bad] = run({"--frobnicate"});
    EXPECT_EQ(badStatus, 2);
    EXPECT_TRUE(bad.contains("frobnicate"));
}

TEST_F(AppProcess, TheLoginHelperStartsBurrowOnlyWhenItIsNotRunning)
{
    seed(false);
    const QString helper =
        QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../libexec/burrow/burrow-helper"));
    const auto runHelper = [&] {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral("setpriv"),
                {"--reuid", kUser, "--regid", QString::number(m_gid), "--init-groups", helper});
        EXPECT_TRUE(p.waitForFinished(10000));
        return p.exitCode();
    };
    const auto burrows = [this] {
        // burrow processes of this test's user with this test's home.
        int n = 0;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            const QByteArray environment = readFile(QStringLiteral("/proc/%1/environ").arg(entry));
            const QByteArray cmdline = readFile(QStringLiteral("/proc/%1/cmdline").arg(entry));
            if (cmdline.startsWith(QFile::encodeName(burrowPath())) &&
                environment.contains("HOME=" + QFile::encodeName(m_home.path()) + '\0') &&
                !readFile(QStringLiteral("/proc/%1/status").arg(entry)).contains("State:\tZ"))
                ++n;
        }
        return n;
    };
    // HOME and XDG_* of the helper come from this test (TempHome): the started burrow gets them too.
    EXPECT_EQ(runHelper(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return burrows() == 1; }, 10000));
    QTest::qWait(1000); // let it take the single-instance lock
    EXPECT_EQ(runHelper(), 0);
    QTest::qWait(1000);
    EXPECT_EQ(burrows(), 1);
    // End the burrow the helper started, by its PID.
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray environment = readFile(QStringLiteral("/proc/%1/environ").arg(entry));
        if (readFile(QStringLiteral("/proc/%1/cmdline").arg(entry)).startsWith(QFile::encodeName(burrowPath())) &&
            environment.contains("HOME=" + QFile::encodeName(m_home.path()) + '\0'))
            ::kill(static_cast<pid_t>(entry.toLongLong()), SIGTERM);
    }
}

TEST_F(AppProcess, SigpipeNeitherStopsTunnelsNorEndsBurrow)
{
    seed(true);
    start(m_burrow);
    ASSERT_TRUE(waitForConnection()) << log().toStdString();
    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGPIPE);
    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGPIPE);
    QTest::qWait(300);
    EXPECT_EQ(m_burrow.state(), QProcess::Running);
    EXPECT_EQ(sshChildrenOf(m_burrow.processId()).size(), 1);
}

class AppKilled : public AppProcess, public ::testing::WithParamInterface<std::tuple<int, bool>>
{};

TEST_P(AppKilled, LeavesNoSshBehind)
{
    const auto [signal, connected] = GetParam();
    // A server that accepts and never says a word keeps ssh connecting.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    seed(true, connected ? 0 : silent.serverPort());
    start(m_burrow);
    if (connected)
        ASSERT_TRUE(waitForConnection()) << log().toStdString();
    else
        ASSERT_TRUE(QTest::qWaitFor([&] { return sshChildrenOf(m_burrow.processId()).size() == 1; }, 10000));
    const QList<qint64> ssh = sshChildrenOf(m_burrow.processId());
    ASSERT_EQ(ssh.size(), 1);
    ::kill(static_cast<pid_t>(m_burrow.processId()), signal);
    ASSERT_TRUE(m_burrow.waitForFinished(5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return isGone(ssh.first()); }, 1000))
        << "ssh " << ssh.first() << " outlived burrow";
}

INSTANTIATE_TEST_SUITE_P(Signals, AppKilled,
                         ::testing::Combine(::testing::Values(SIGKILL, SIGTERM, SIGSEGV, SIGALRM), ::testing::Bool()));

TEST_F(AppProcess, ACorruptSettingsFileIsKeptAside)
{
    seed(false);
    const QByteArray garbage = "{\"tunnels\": [ {\"tunnel_name\": ";
    const QString path = m_home.file(QStringLiteral(".config/burrow/settings.json"));
    writeFile(path, garbage);
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), path});
    start(m_burrow);
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_output.contains("main window shown"); }, 10000))
        << m_output.toStdString();
    const QStringList aside =
        QDir(QFileInfo(path).absolutePath()).entryList({QStringLiteral("settings.json.corrupt-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(readFile(QFileInfo(path).absolutePath() + u'/' + aside.first()), garbage);
    // Burrow started empty and writes a new, valid file beside it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QJsonDocument::fromJson(readFile(path)).isObject(); }, 5000));
    m_burrow.terminate();
    m_burrow.waitForFinished(5000);
    EXPECT_EQ(readFile(QFileInfo(path).absolutePath() + u'/' + aside.first()), garbage);
}
