// burrow as a process, run as an ordinary user the way people run it, on a seeded settings file,
// against the real sshd: it connects by itself, ends cleanly on SIGTERM, leaves no ssh behind when
// killed, and hands a second start over to the first.

#include "support/LoginSshFiles.h"
#include "support/Processes.h"
#include "support/RecordingServer.h"
#include "support/SshServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <memory>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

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

    void seed(bool autoConnect, quint16 serverPort = 0, quint16 localPort = 0, int authMethod = 1)
    {
        if (serverPort == 0)
            serverPort = s_server->port();
        if (localPort == 0)
            localPort = freeLoopbackPort();
        QJsonObject forwarding{{"_version", 0},          {"type", 0},      {"port", localPort}, {"host", "127.0.0.1"},
                               {"hostport", serverPort}, {"enabled", true}};
        QJsonObject tunnel{{"_version", 0},
                           {"tunnel_id", kTunnelId},
                           {"tunnel_name", m_tunnelName},
                           {"ssh_host", "127.0.0.1"},
                           {"ssh_user", "burrowtest"},
                           {"ssh_port", serverPort},
                           {"auth_method", authMethod},
                           {"private_key", "k1"},
                           {"auto_connect", autoConnect},
                           {"forwardings", QJsonArray{forwarding}}};
        if (!m_proxyJump.isEmpty())
            tunnel.insert(QStringLiteral("proxy_jump"), m_proxyJump);
        if (m_onDemand)
            tunnel.insert(QStringLiteral("on_demand"), true);
        QJsonArray tunnels{tunnel};
        for (qsizetype i = 0; i < m_moreNames.size(); ++i) {
            QJsonObject more = tunnel;
            more.insert(QStringLiteral("tunnel_id"),
                        QStringLiteral("0F8C0000-0000-4000-8000-0000000001%1").arg(i, 2, 10, QChar(u'0')));
            more.insert(QStringLiteral("tunnel_name"), m_moreNames[i]);
            if (i < m_moreGroups.size())
                more.insert(QStringLiteral("group"), m_moreGroups[i]);
            QJsonObject own = forwarding;
            own.insert(QStringLiteral("port"), freeLoopbackPort());
            more.insert(QStringLiteral("forwardings"), QJsonArray{own});
            more.insert(QStringLiteral("auto_connect"), false);
            tunnels.append(more);
        }
        QJsonObject settings{
            {"current_version", "26.12.0"},
            {"DoNotShowAlertTips", true},
            {"tunnels", tunnels},
            {"identities", QJsonArray{QJsonObject{{"_version", 0}, {"key_id", "k1"}, {"key_name", "client"}}}}};
        writeFile(m_home.file(QStringLiteral(".config/burrow/settings.json")), QJsonDocument(settings).toJson());
        // Everything in the home belongs to the user who runs burrow.
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    }

    void start(QProcess& process, const QStringList& arguments = {})
    {
        QObject::connect(&process, &QProcess::readyRead, &process, [this, &process] { m_output += process.readAll(); });
        process.setProcessChannelMode(QProcess::MergedChannels);
        startAsUser(process, burrowPath(), kUser, m_gid, {}, arguments);
        ASSERT_TRUE(process.waitForStarted(5000));
    }

    struct Outcome
    {
        int status = -1;
        QByteArray out;
        QByteArray err;
    };
    // The command-line client, as the same user, to the running Burrow.
    Outcome client(const QStringList& arguments)
    {
        QProcess p;
        startAsUser(p, burrowPath(), kUser, m_gid, {}, arguments);
        if (!p.waitForFinished(20000))
            p.kill();
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }
    // The state "burrow list --json" gives the tunnel, once it is the expected one.
    bool stateBecomes(const QString& nameOrId, const QString& state)
    {
        return QTest::qWaitFor(
            [&] {
                for (const QJsonValue& t : QJsonDocument::fromJson(client({"list", "--json"}).out).array()) {
                    if ((t[QStringLiteral("name")] == nameOrId || t[QStringLiteral("id")] == nameOrId) &&
                        t[QStringLiteral("state")] == state)
                        return true;
                }
                return false;
            },
            20000);
    }

    // script(1) gives the client a pseudo-terminal; what the test writes is what the person types.
    bool atTerminal(QProcess& terminal, const QString& command)
    {
        terminal.setProcessChannelMode(QProcess::MergedChannels);
        startAsUser(terminal, QStringLiteral("/usr/bin/script"), kUser, m_gid, {},
                    {"-qfec", burrowPath() + u' ' + command, "/dev/null"});
        return terminal.waitForStarted(5000);
    }
    // `burrow answer` at a terminal of its own, once it says it waits for questions.
    bool answeringAtTerminal(QProcess& terminal, QByteArray& heard)
    {
        if (!atTerminal(terminal, QStringLiteral("answer")))
            return false;
        const auto waiting = [&] {
            heard += terminal.readAll();
            return heard.contains("Waiting for questions");
        };
        return QTest::qWaitFor(waiting, 10000);
    }
    // Waits for the terminal to show the prompt, then types the line.
    static bool reply(QProcess& terminal, QByteArray& seen, const char* prompt, const QByteArray& line)
    {
        const bool shown = QTest::qWaitFor(
            [&] {
                seen += terminal.readAll();
                return seen.contains(prompt);
            },
            20000);
        if (shown)
            terminal.write(line + '\n');
        return shown;
    }

    QByteArray log() { return readFile(m_home.file(QStringLiteral(".local/state/burrow/logs/") + kTunnelId + ".log")); }

    bool waitForConnection()
    {
        return QTest::qWaitFor([this] { return log().contains("Authenticated to"); }, 20000);
    }

    TempHome m_home;
    QString m_tunnelName = QStringLiteral("db");
    QString m_proxyJump;
    bool m_onDemand = false;  // the first tunnel connects when first used
    QStringList m_moreNames;  // more tunnels, off, like the first
    QStringList m_moreGroups; // their groups, in the same order (none past its end)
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
    // The summaries never run into their synopsis, and fit 80 columns.
    for (const QByteArray& line : help.split('\n')) {
        // The usage line names the program's own path.
        EXPECT_TRUE(line.startsWith("Usage:") || line.size() <= 80) << line.toStdString();
    }
    EXPECT_TRUE(help.contains("  up [--no-ask] [--no-wait] [--timeout S] NAME|ID... | --all | --group G\n"))
        << help.toStdString();
    // In the person's language, folded as well.
    QProcess german;
    QProcessEnvironment de = QProcessEnvironment::systemEnvironment();
    de.insert(QStringLiteral("LANGUAGE"), QStringLiteral("de"));
    german.setProcessEnvironment(de);
    german.start(burrowPath(), {"--help"});
    ASSERT_TRUE(german.waitForFinished(10000));
    const QString deutsch = QString::fromUtf8(german.readAllStandardOutput());
    EXPECT_TRUE(deutsch.contains(QStringLiteral("Befehle (an das laufende Burrow):"))) << deutsch.toStdString();
    EXPECT_TRUE(deutsch.contains(QStringLiteral("up: zurückkehren, sobald die Tunnel eingeschaltet sind.")))
        << deutsch.toStdString();
    for (const QString& line : deutsch.split(u'\n'))
        EXPECT_TRUE(line.startsWith(QStringLiteral("Aufruf:")) || line.size() <= 80) << line.toStdString();
    // Help or version that could not be written is no success.
    for (const char* option : {"--help", "--version"}) {
        QProcess full;
        full.setStandardOutputFile(QStringLiteral("/dev/full"));
        full.start(burrowPath(), {QString::fromLatin1(option)});
        ASSERT_TRUE(full.waitForFinished(10000));
        EXPECT_EQ(full.exitCode(), 1) << option;
        EXPECT_TRUE(full.readAllStandardError().contains("No space left on device")) << option;
    }

    // A window without a display: the way that works is named, not Qt's advice to reinstall.
    QProcess windowed;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1StringView(variable));
    windowed.setProcessEnvironment(env);
    windowed.start(burrowPath());
    ASSERT_TRUE(windowed.waitForFinished(10000));
    EXPECT_EQ(windowed.exitCode(), 1);
    EXPECT_TRUE(windowed.readAllStandardError().contains("burrow --headless"));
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

// The same engine without a display, driven from the command line as a person scripts it.
TEST_F(AppProcess, HeadlessBurrowIsDrivenFromTheCommandLine)
{
    EXPECT_EQ(client({"list"}).status, 3) << "no Burrow yet";
    EXPECT_TRUE(client({"list"}).err.contains("burrow --headless"));
    seed(true);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(waitForConnection()) << log().toStdString() << m_output.toStdString();
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")));
    const QJsonArray listed = QJsonDocument::fromJson(client({"list", "--json"}).out).array();
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0][QStringLiteral("id")], kTunnelId);
    EXPECT_EQ(listed[0][QStringLiteral("status")], 3);
    EXPECT_EQ(listed[0][QStringLiteral("message")], QStringLiteral("Connected"));
    EXPECT_EQ(listed[0][QStringLiteral("forwardings")][0][QStringLiteral("type")], QStringLiteral("local"));
    const QByteArray text = client({"list"}).out;
    EXPECT_TRUE(text.startsWith("db ") && text.contains(" connected ") && text.endsWith(" Connected\n"))
        << text.toStdString();

    // Down by name, up by id, restart: the state follows.
    EXPECT_EQ(client({"down", "db"}).status, 0);
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return sshChildrenOf(m_burrow.processId()).isEmpty(); }, 5000));
    EXPECT_EQ(client({"up", kTunnelId}).status, 0);
    EXPECT_TRUE(stateBecomes(kTunnelId, QStringLiteral("connected")));

    // Following the log: a restart's new lines arrive as they are written.
    QProcess follower;
    startAsUser(follower, burrowPath(), kUser, m_gid, {}, {"logs", "-f", "db"});
    ASSERT_TRUE(follower.waitForStarted(5000));
    QByteArray followed;
    const auto authenticated = [&] {
        followed += follower.readAllStandardOutput();
        return followed.count("Authenticated to");
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return authenticated() >= 1; }, 5000)) << followed.toStdString();
    const qsizetype before = authenticated();
    EXPECT_EQ(client({"restart", "db"}).status, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return authenticated() > before; }, 15000)) << followed.toStdString();
    follower.kill();
    follower.waitForFinished(5000);

    // Errors: an unknown tunnel names itself; an unknown command or a misplaced option is a usage
    // error; a name two tunnels share lists their ids.
    const Outcome unknown = client({"up", "nosuch"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(unknown.err.contains("nosuch"));
    EXPECT_EQ(client({"frobnicate"}).status, 2);
    EXPECT_EQ(client({"list", "--all"}).status, 2);
    EXPECT_EQ(client({"up"}).status, 2);

    // Import as the dialog reports it: the tunnel as exported exists already, a second "db" is new
    // and comes in as "db 2", so that each name still picks one tunnel.
    const Outcome exported = client({"export", "-"});
    ASSERT_EQ(exported.status, 0);
    const QJsonObject again = QJsonDocument::fromJson(exported.out).array()[0].toObject();
    QJsonObject other = again;
    other.insert(QStringLiteral("ssh_port"), 1);
    const QString exchange = m_home.file(QStringLiteral("exchange.json"));
    writeFile(exchange, QJsonDocument(QJsonArray{again, other}).toJson());
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), exchange});
    const Outcome imported = client({"import", exchange});
    EXPECT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(QString::fromUtf8(imported.out),
              QStringLiteral("Imported successfully\n1 tunnel imported, 1 was already there.\n"
                             "“db” was imported as “db 2”: another tunnel has that name\n"));
    const Outcome none = client({"import", exchange});
    EXPECT_EQ(none.status, 0) << "nothing new to import is no failure";
    EXPECT_EQ(none.out, "Nothing new to import\n0 tunnels imported, 2 were already there.\n");
    writeFile(exchange, "\"text\"");
    const Outcome failed = client({"import", exchange});
    EXPECT_EQ(failed.status, 1) << "Import failed! is a failure";
    EXPECT_EQ(failed.out, "Import failed!\n0 tunnels imported.\n");
    EXPECT_EQ(client({"down", "db 2"}).status, 0);
    EXPECT_EQ(QJsonDocument::fromJson(client({"export", "-"}).out).array().size(), 2);

    // TERM ends it cleanly, its ssh with it.
    const QList<qint64> ssh = sshChildrenOf(m_burrow.processId());
    ASSERT_EQ(ssh.size(), 1);
    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGTERM);
    ASSERT_TRUE(m_burrow.waitForFinished(10000));
    EXPECT_EQ(m_burrow.exitCode(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return isGone(ssh.first()); }, 1000));
    EXPECT_EQ(client({"list"}).status, 3);
}

// The windowed Burrow answers the same commands; quit ends it as Quit does.
TEST_F(AppProcess, TheWindowedBurrowTakesCommandsToo)
{
    seed(false);
    start(m_burrow);
    ASSERT_TRUE(QTest::qWaitFor([this] { return m_output.contains("main window shown"); }, 10000));
    EXPECT_EQ(client({"up", "--all"}).status, 0);
    ASSERT_TRUE(waitForConnection()) << log().toStdString();
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")));
    const QList<qint64> ssh = sshChildrenOf(m_burrow.processId());
    EXPECT_EQ(client({"quit"}).status, 0);
    ASSERT_TRUE(m_burrow.waitForFinished(10000));
    EXPECT_EQ(m_burrow.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_burrow.exitCode(), 0);
    for (const qint64 pid : ssh)
        EXPECT_TRUE(QTest::qWaitFor([&] { return isGone(pid); }, 1000));
}

// Without a window no one can accept an unknown server key: the tunnel stops saying so and how to
// settle it, instead of a hint about a button there is none of.
TEST_F(AppProcess, HeadlessSaysWhatOnlyAPersonCouldSettle)
{
    seed(true);
    QFile::remove(m_home.file(QStringLiteral(".ssh/known_hosts")));
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("stopped"))) << log().toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(client({"list", "--json"}).out).array();
    const QString message = listed[0][QStringLiteral("message")].toString();
    EXPECT_TRUE(message.contains(QStringLiteral("without a window no one can accept it"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("ssh -p %1 burrowtest@127.0.0.1").arg(s_server->port())))
        << message.toStdString();
}

// The server wants a one-time code, which is never stored: without a window or a terminal the tunnel
// stops saying so and where it can be typed, rather than blaming a password.
TEST_F(AppProcess, HeadlessSaysWhenTheServerWantsACode)
{
    RecordingServer server({QStringLiteral("Verification code: ")});
    ASSERT_TRUE(server.available()) << server.unavailableReason().toStdString();
    writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), server.knownHostsLine().toUtf8() + '\n');
    seed(true, server.port(), 0, 0);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("stopped"))) << log().toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(client({"list", "--json"}).out).array();
    const QString message = listed[0][QStringLiteral("message")].toString();
    EXPECT_TRUE(message.contains(QStringLiteral("one-time code"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("burrow up db"))) << message.toStdString();
    EXPECT_TRUE(server.describe().contains(QStringLiteral("Verification code"))) << server.describe().toStdString();
}

// Burrow's ssh config lies in a state folder whose path a shell would split and ssh would expand
// ("%h"): the jump host's ssh, which gets that path pasted into a shell command, still reads it.
TEST_F(AppProcess, AJumpHostTunnelRunsFromAStateFolderWithSpaces)
{
    SshServer jump;
    if (!jump.available())
        GTEST_SKIP() << jump.unavailableReason().toStdString();
    LoginSshFiles login(*::getpwnam(kUser));
    const QString jumpKey = login.put(QStringLiteral("burrow-test-jump-key"), readFile(jump.clientKeyPath()));
    login.put(QStringLiteral("known_hosts"), jump.knownHostsLine().toUtf8() + '\n');
    login.put(QStringLiteral("config"), QStringLiteral("Host bastion\n  HostName 127.0.0.1\n  Port %1\n"
                                                       "  User burrowtest\n  IdentityFile %2\n")
                                            .arg(jump.port())
                                            .arg(jumpKey)
                                            .toUtf8());
    m_proxyJump = QStringLiteral("bastion");
    seed(true);
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const QString state = m_home.file(QStringLiteral("my state $(id) 100%h"));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state));
    start(m_burrow, {"--headless"});
    qputenv("XDG_STATE_HOME", saved);
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")))
        << readFile(state + QStringLiteral("/burrow/logs/") + kTunnelId + ".log").right(3000).toStdString();
    EXPECT_TRUE(jump.log().contains(QStringLiteral("Accepted "))) << jump.log().toStdString();
}

// Folders another user can change (a shared folder without the sticky bit, a link or a folder of
// theirs on the way) would let them swap Burrow's ssh config for one that runs a command, or plant
// its lock: Burrow does not start, and says which folder and how to fix it.
TEST_F(AppProcess, FoldersAnotherUserCanChangeAreRefused)
{
    const passwd* other = ::getpwnam("burrowtest");
    ASSERT_NE(other, nullptr);
    const auto owned = [](const QString& path, uid_t uid, gid_t gid, mode_t mode) {
        ::lchown(QFile::encodeName(path).constData(), uid, gid);
        if (!QFileInfo(path).isSymLink())
            ::chmod(QFile::encodeName(path).constData(), mode);
    };
    seed(false);
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/burrow-shared-XXXXXX"));
    owned(shared.path(), 0, 0, 0777);
    QTemporaryDir sticky(QDir::tempPath() + QStringLiteral("/burrow-sticky-XXXXXX"));
    owned(sticky.path(), 0, 0, 01777);
    QDir().mkpath(sticky.filePath(QStringLiteral("burrow")));
    owned(sticky.filePath(QStringLiteral("burrow")), other->pw_uid, other->pw_gid, 0700);
    const QString mine = m_home.file(QStringLiteral("elsewhere"));
    QDir().mkpath(mine);
    owned(mine, m_uid, m_gid, 0700);
    const QString linked = m_home.file(QStringLiteral("linked"));
    QDir().mkpath(linked);
    owned(linked, m_uid, m_gid, 0700);
    QFile::link(mine, linked + QStringLiteral("/burrow"));
    owned(linked + QStringLiteral("/burrow"), other->pw_uid, other->pw_gid, 0);
    struct Case
    {
        const char* variable;
        QString value;
        QString said;
    } cases[] = {
        {"XDG_STATE_HOME", shared.path(),
         QStringLiteral("%1, on the way to Burrow's folder %1/burrow, can be written by other users: run “chmod go-w "
                        "%1”, or set XDG_STATE_HOME to a folder of your own")
             .arg(shared.path())},
        {"XDG_CONFIG_HOME", shared.path(), QStringLiteral("set XDG_CONFIG_HOME to a folder of your own")},
        {"XDG_CACHE_HOME", sticky.path(),
         QStringLiteral("Burrow's folder %1/burrow belongs to another user").arg(sticky.path())},
        {"XDG_CONFIG_HOME", linked,
         QStringLiteral("leads through %1/burrow, a link another user made: remove the link").arg(linked)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        const QByteArray saved = qgetenv(c.variable);
        qputenv(c.variable, QFile::encodeName(c.value));
        m_output.clear();
        QProcess burrow;
        start(burrow, {"--headless"});
        qputenv(c.variable, saved);
        ASSERT_TRUE(burrow.waitForFinished(10000));
        EXPECT_EQ(burrow.exitCode(), 1);
        EXPECT_TRUE(m_output.contains(c.said.toUtf8())) << m_output.toStdString();
    }
    EXPECT_FALSE(QFileInfo::exists(shared.filePath(QStringLiteral("burrow")))) << "nothing is made there";
    EXPECT_FALSE(QFileInfo::exists(mine + QStringLiteral("/settings.lock")));
}

// `burrow up` waits until its tunnels carry or stop and says how they ended: 0 only when all carry,
// else 1 with each one's reason as the window shows it; --no-wait returns at once.
TEST_F(AppProcess, UpSaysHowItEnded)
{
    QTcpServer squatter; // holds the forward's port
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    QTcpServer silent; // accepts and never says a word
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    struct Case
    {
        const char* what;
        quint16 server;
        quint16 local;
        QStringList options;
        int status;
        QString said;
    } cases[] = {
        {"it carries", 0, 0, {}, 0, QString()},
        {"its port is held",
         0,
         squatter.serverPort(),
         {},
         1,
         QStringLiteral("burrow: db: Port %1 is in use by another user's program\n").arg(squatter.serverPort())},
        {"the server says nothing",
         silent.serverPort(),
         0,
         {"--timeout", "2"},
         1,
         QStringLiteral("burrow: db: not carrying after 2 s: Connecting...\n")},
        {"no waiting", silent.serverPort(), 0, {"--no-wait"}, 0, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        seed(false, c.server, c.local);
        m_output.clear();
        QProcess burrow;
        start(burrow, {"--headless"});
        ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
        QElapsedTimer clock;
        clock.start();
        const Outcome up = client(QStringList{"up"} + c.options + QStringList{"db"});
        EXPECT_EQ(up.status, c.status) << up.err.toStdString();
        EXPECT_EQ(QString::fromUtf8(up.err), c.said);
        if (c.status == 0 && c.options.isEmpty()) {
            EXPECT_EQ(QJsonDocument::fromJson(client({"list", "--json"}).out)[0][QStringLiteral("state")],
                      QStringLiteral("connected"));
        }
        if (!c.options.isEmpty() && c.options.first() == QStringLiteral("--no-wait")) {
            EXPECT_LT(clock.elapsed(), 2000);
        }
        EXPECT_EQ(client({"quit"}).status, 0);
        ASSERT_TRUE(burrow.waitForFinished(10000));
    }
    EXPECT_EQ(client({"up", "--timeout", "0", "db"}).status, 2);
    EXPECT_EQ(client({"down", "--no-wait", "db"}).status, 2);
}

// Tunnels that may ask start one after another: an `up` whose tunnel waits behind another's
// question says whose, and goes on once it is answered.
TEST_F(AppProcess, AQueuedUpSaysWhoseQuestionItWaitsBehind)
{
    m_moreNames = QStringList{QStringLiteral("db2")};
    seed(false, 0, 0, 0); // password tunnels, no password stored anywhere
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db2"), QStringLiteral("not-connected"))) << m_output.toStdString();
    QProcess answering;
    answering.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(answering, QStringLiteral("/usr/bin/script"), kUser, m_gid, {},
                {"-qfec", burrowPath() + QStringLiteral(" answer"), "/dev/null"});
    QByteArray heard;
    const auto hears = [&](const char* text, qsizetype times) {
        return QTest::qWaitFor(
            [&] {
                heard += answering.readAll();
                return heard.count(text) >= times;
            },
            20000);
    };
    ASSERT_TRUE(hears("Waiting for questions", 1)) << heard.toStdString();
    EXPECT_EQ(client({"up", "--no-wait", "db"}).status, 0);
    ASSERT_TRUE(hears("Answer (not shown", 1)) << heard.toStdString();
    QProcess second;
    startAsUser(second, burrowPath(), kUser, m_gid, {}, {"up", "db2"});
    QByteArray said;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            said += second.readAllStandardError();
            return said.contains("waiting behind the question of “db”");
        },
        10000))
        << said.toStdString();
    // Typed once echo is off (what comes before is flushed, as at any password prompt).
    QTest::qWait(300);
    answering.write(QByteArray(SshServer::password) + '\n');
    ASSERT_TRUE(hears("Answer (not shown", 2)) << heard.toStdString();
    QTest::qWait(300);
    answering.write(QByteArray(SshServer::password) + '\n');
    answering.waitForBytesWritten(5000);
    ASSERT_TRUE(second.waitForFinished(30000))
        << heard.toStdString() << answering.readAll().toStdString() << client({"list"}).out.toStdString()
        << said.toStdString() << second.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << said.toStdString() << second.readAllStandardError().toStdString();
    answering.kill();
    answering.waitForFinished(5000);
}

// The port of a forward is held by a program of another user (this test, as root): Burrow cannot
// see whose it is and says so rather than naming nothing or guessing.
TEST_F(AppProcess, APortHeldByAnotherUserIsSaidToBe)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    seed(true, 0, squatter.serverPort());
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("stopped"))) << log().toStdString();
    const QJsonArray listed = QJsonDocument::fromJson(client({"list", "--json"}).out).array();
    EXPECT_EQ(listed[0][QStringLiteral("message")].toString(),
              QStringLiteral("Port %1 is in use by another user's program").arg(squatter.serverPort()));
}

namespace {

// Answers every connection with what it receives.
class EchoServer final
{
public:
    EchoServer()
    {
        m_server.listen(QHostAddress::LocalHost);
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                QObject::connect(s, &QTcpSocket::readyRead, s, [s] { s->write(s->readAll()); });
        });
    }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};

// A round trip through a forwarded local port.
bool carries(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!socket.waitForConnected(5000))
        return false;
    socket.write("through the tunnel");
    QByteArray back;
    (void)QTest::qWaitFor(
        [&] {
            back += socket.readAll();
            return back.size() >= 18;
        },
        10000);
    return back == "through the tunnel";
}

} // namespace

// The person's own ~/.ssh/config comes in as tunnels: hosts with forwards only, their key imported
// once, one reached through a jump host (a second sshd, key authentication, as the config says);
// both then carry traffic.
TEST_F(AppProcess, AnSshConfigIsImportedAndItsTunnelsCarry)
{
    SshServer jump;
    if (!jump.available())
        GTEST_SKIP() << jump.unavailableReason().toStdString();
    LoginSshFiles login(*::getpwnam(kUser));
    EchoServer echo;
    const quint16 direct = freeLoopbackPort();
    const quint16 jumped = freeLoopbackPort();
    const QString tunnelKey = login.put(QStringLiteral("burrow-test-key"), readFile(s_server->clientKeyPath()));
    const QString jumpKey = login.put(QStringLiteral("burrow-test-jump-key"), readFile(jump.clientKeyPath()));
    login.put(QStringLiteral("known_hosts"), jump.knownHostsLine().toUtf8() + '\n');
    login.put(QStringLiteral("config"), QStringLiteral(R"cfg(Host bastion
  HostName 127.0.0.1
  Port %1
  User burrowtest
  IdentityFile %2
Host direct viajump
  HostName 127.0.0.1
  Port %3
  User burrowtest
  IdentityFile %4
Host direct
  LocalForward %5 127.0.0.1:%6
Host viajump
  ProxyJump bastion
  LocalForward %7 127.0.0.1:%6
Host *
  ControlMaster auto
  ControlPersist yes
  ControlPath ~/.ssh/burrow-test-cm-%C
)cfg")
                                            .arg(jump.port())
                                            .arg(jumpKey)
                                            .arg(s_server->port())
                                            .arg(tunnelKey)
                                            .arg(direct)
                                            .arg(echo.port())
                                            .arg(jumped)
                                            .toUtf8());
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return client({"list"}).status == 0; }, 10000)) << m_output.toStdString();

    const Outcome imported = client({"import-ssh-config"});
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_EQ(imported.out, "Imported successfully\n2 tunnels imported.\n1 host without forwards left out\n");
    const QJsonArray listed = QJsonDocument::fromJson(client({"export", "-"}).out).array();
    ASSERT_EQ(listed.size(), 3);
    EXPECT_EQ(listed[2][QStringLiteral("proxy_jump")], QStringLiteral("bastion"));
    // Both use the one key, now imported under its file's name.
    EXPECT_EQ(listed[1][QStringLiteral("private_key")], listed[2][QStringLiteral("private_key")]);
    EXPECT_TRUE(QFileInfo::exists(m_home.file(QStringLiteral(".ssh/identities/burrow-test-key"))));

    EXPECT_EQ(client({"up", "direct", "viajump"}).status, 0);
    EXPECT_TRUE(stateBecomes(QStringLiteral("direct"), QStringLiteral("connected")));
    EXPECT_TRUE(stateBecomes(QStringLiteral("viajump"), QStringLiteral("connected")))
        << client({"logs", "viajump"}).out.toStdString() << jump.log().toStdString();
    EXPECT_TRUE(carries(direct));
    EXPECT_TRUE(carries(jumped));
    EXPECT_TRUE(jump.log().contains("Accepted publickey for burrowtest")) << jump.log().toStdString();

    // Again: nothing new.
    const Outcome again = client({"import-ssh-config"});
    EXPECT_TRUE(again.out.startsWith("Nothing new to import\n0 tunnels imported, 2 were already there."))
        << again.out.toStdString();
    EXPECT_EQ(client({"import-ssh-config", m_home.file(QStringLiteral("nosuch"))}).status, 1);
    EXPECT_EQ(client({"import-ssh-config", "a", "b"}).status, 2);
    EXPECT_EQ(client({"quit"}).status, 0);
    EXPECT_TRUE(m_burrow.waitForFinished(15000));
    // The person's ControlMaster and ControlPersist made no ssh, on any hop, a master that lives on.
    const auto sshOfTheUser = [this] {
        QList<qint64> found;
        for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(entry));
            if (status.startsWith("Name:\tssh\n") && status.contains("\nUid:\t" + QByteArray::number(m_uid) + '\t') &&
                !isGone(entry.toLongLong()))
                found << entry.toLongLong();
        }
        return found;
    };
    EXPECT_TRUE(QTest::qWaitFor([&] { return sshOfTheUser().isEmpty(); }, 3000)) << sshOfTheUser().size();
    for (const qint64 pid : sshOfTheUser())
        ::kill(pid_t(pid), SIGKILL);
    const QString sshDir = QFile::decodeName(::getpwnam(kUser)->pw_dir) + QStringLiteral("/.ssh");
    const QStringList sockets = QDir(sshDir).entryList({QStringLiteral("burrow-test-cm-*")}, QDir::System);
    EXPECT_TRUE(sockets.isEmpty()) << sockets.join(u' ').toStdString();
    for (const QString& socket : sockets)
        QFile::remove(sshDir + u'/' + socket);
}

// A tunnel's name comes from whoever shared the exchange file: TAB offers it as it is, and never
// runs what it says.
// Every name completion offers picks its tunnel again as the shell reads the line it makes, and
// none runs anything: a command substitution, a slash, control characters, a leading "-".
TEST_F(AppProcess, CompletionOffersEveryNameSoThatItPicksItsTunnel)
{
    const QString marker = m_home.file(QStringLiteral("ran"));
    m_tunnelName = QStringLiteral("db $(touch %1) `touch %1`; touch %1").arg(marker);
    m_moreNames = QStringList{QStringLiteral("web/eu-1"), QStringLiteral("ctl\x1b[2J\nfake\u202e"),
                              QStringLiteral("-oProxyCommand=touch %1").arg(marker), QStringLiteral("it's \"quoted\"")};
    // Group names come from the same strangers' files.
    m_moreGroups = QStringList{QStringLiteral("$(touch %1); `touch %1`").arg(marker),
                               QStringLiteral("-oProxyCommand=touch %1").arg(marker), QStringLiteral("eu\nfake 'q'")};
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(m_tunnelName, QStringLiteral("not-connected"))) << m_output.toStdString();

    // What the shell does: complete the word, put the offer in the line, run the line.
    const QString script = QStringLiteral(R"sh(
        export PATH="%1:$PATH"
        source /usr/share/bash-completion/bash_completion
        source "%2"
        complete_line() {
            COMP_LINE=$1 COMP_POINT=${#1}
            read -ra COMP_WORDS <<<"$1"
            [[ $1 == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMPREPLY=()
            _burrow
        }
        complete_line "burrow logs "
        printf '[%s]\n' "${COMPREPLY[@]}"
        for offer in "${COMPREPLY[@]}"; do
            [ "$offer" = -f ] && continue
            eval "burrow logs $offer" >/dev/null && echo picked || echo "refused: $offer"
        done
        complete_line "burrow up --"
        printf '[%s]\n' "${COMPREPLY[@]}"
        complete_line "burrow list --names --"
        printf '<%s>\n' "${COMPREPLY[@]}"
        complete_line "burrow down web"
        printf '[%s]\n' "${COMPREPLY[@]}"
        complete_line "burrow list --group "
        for offer in "${COMPREPLY[@]}"; do
            [ "$(eval "burrow list --names --null --group $offer" | tr -cd '\0' | wc -c)" = 1 ] && echo grouped
        done
    )sh")
                               .arg(QFileInfo(burrowPath()).absolutePath(), QStringLiteral(BURROW_COMPLETION_SCRIPT));
    QProcess bash;
    bash.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(bash, QStringLiteral("/bin/bash"), kUser, m_gid, {}, {"-c", script});
    ASSERT_TRUE(bash.waitForFinished(20000));
    const QString offered = QString::fromUtf8(bash.readAll());
    EXPECT_EQ(offered.count(QStringLiteral("picked\n")), 5) << offered.toStdString();
    EXPECT_FALSE(offered.contains(QStringLiteral("refused"))) << offered.toStdString();
    EXPECT_EQ(offered.count(QStringLiteral("grouped\n")), 3) << "each group's name picks its one tunnel";
    EXPECT_TRUE(offered.contains(QStringLiteral("[--all]\n[--group]\n[--no-ask]\n[--no-wait]\n[--timeout]\n")))
        << offered.toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("[web/eu-1]\ngrouped\n"))) << offered.toStdString();
    EXPECT_TRUE(offered.contains(QStringLiteral("<--json>\n<--groups>\n<--null>\n<--group>\n[web/eu-1]")))
        << "an option given is offered again";
    EXPECT_FALSE(QFileInfo::exists(marker)) << "completion ran a command from a tunnel name";
}

// An on-demand tunnel from the command line: up says it carries once Burrow listens for it
// (standby), no ssh runs before a connection comes, and the first connection starts it and is
// carried.
TEST_F(AppProcess, AnOnDemandTunnelIsUpOnStandbyUntilUsed)
{
    m_onDemand = true;
    const quint16 local = freeLoopbackPort();
    seed(false, 0, local);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    const Outcome up = client({"up", "db"});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("standby")));
    const QJsonArray listed = QJsonDocument::fromJson(client({"list", "--json"}).out).array();
    EXPECT_EQ(listed[0][QStringLiteral("message")], QStringLiteral("Ready: connects when used"));
    EXPECT_TRUE(sshChildrenOf(m_burrow.processId()).isEmpty());

    QTcpSocket user;
    user.connectToHost(QHostAddress::LocalHost, local);
    ASSERT_TRUE(user.waitForConnected(5000));
    ASSERT_TRUE(user.waitForReadyRead(15000)) << log().toStdString();
    EXPECT_TRUE(user.readAll().startsWith("SSH-2.0-"));
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")));
    EXPECT_EQ(client({"down", "db"}).status, 0);
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected")));
    // Well before the kill, 5 s on: ssh ends on SIGTERM, asked again if it slept through the first.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sshChildrenOf(m_burrow.processId()).isEmpty(); }, 3000))
        << describeProcesses(sshChildrenOf(m_burrow.processId())) << log().toStdString();
}

// What each forwarding carries, from the command line: the list's figures and connections column,
// `burrow test` (its destination, the test sshd, answers; a forwarding to a closed port does not, with
// ssh's reason, and the exit status says so), and `burrow open`, which hands the address to the
// person's own xdg-open (here a stand-in on PATH that notes what it was given).
TEST_F(AppProcess, ForwardingsAreCountedTriedAndOpenedFromTheCommandLine)
{
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    EXPECT_EQ(client({"test", "db"}).status, 1) << "off: nothing to try";
    EXPECT_TRUE(client({"test", "db"}).err.contains("“db” is off"));
    ASSERT_EQ(client({"up", "db"}).status, 0);
    const QJsonObject forwarding =
        QJsonDocument::fromJson(client({"list", "--json"}).out)[0][QStringLiteral("forwardings")][0].toObject();
    EXPECT_EQ(forwarding[QStringLiteral("connections")], 0);
    EXPECT_TRUE(forwarding[QStringLiteral("sent")].isDouble());
    EXPECT_TRUE(forwarding[QStringLiteral("received")].isDouble());
    EXPECT_TRUE(client({"list"}).out.contains("connected          0  Connected")) << client({"list"}).out.toStdString();

    const Outcome tried = client({"test", "db"});
    EXPECT_EQ(tried.status, 0) << tried.err.toStdString();
    EXPECT_TRUE(tried.out.contains(": answers")) << tried.out.toStdString();

    const QString bin = m_home.file(QStringLiteral("bin"));
    QDir().mkpath(bin);
    const QString opened = m_home.file(QStringLiteral("opened"));
    writeFile(bin + QStringLiteral("/xdg-open"),
              QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > %1\n").arg(opened).toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/xdg-open"), QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                                 QFileDevice::ReadOther | QFileDevice::ExeOther);
    QProcess::execute(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), bin});
    const auto open = [&](const QStringList& arguments) {
        QProcess p;
        startAsUser(
            p, QStringLiteral("/usr/bin/env"), kUser, m_gid, {},
            QStringList{QStringLiteral("PATH=%1:/usr/bin:/bin").arg(bin), burrowPath(), QStringLiteral("open")} +
                arguments);
        p.waitForFinished(20000);
        return Outcome{p.exitCode(), p.readAllStandardOutput(), p.readAllStandardError()};
    };
    const QJsonObject tunnel = QJsonDocument::fromJson(client({"list", "--json"}).out)[0].toObject();
    const int port = tunnel[QStringLiteral("forwardings")][0][QStringLiteral("port")].toInt();
    const Outcome first = open({"db"});
    EXPECT_EQ(first.status, 0) << first.err.toStdString();
    EXPECT_EQ(readFile(opened), QStringLiteral("http://127.0.0.1:%1/\n").arg(port).toUtf8());
    const Outcome wrongPort = open({"db", "1"});
    EXPECT_EQ(wrongPort.status, 1);
    EXPECT_TRUE(wrongPort.err.contains("no local forwarding on port 1")) << wrongPort.err.toStdString();
    EXPECT_EQ(open({"db", "x"}).status, 2);
    EXPECT_EQ(client({"down", "db"}).status, 0);
}

// A password not stored, asked at the first use of an on-demand tunnel: the connection that
// started ssh waits while the person answers (here at `burrow answer`), and is then carried.
TEST_F(AppProcess, AnOnDemandTunnelAsksAtFirstUseWhileTheConnectionWaits)
{
    m_onDemand = true;
    const quint16 local = freeLoopbackPort();
    seed(false, 0, local, 0);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    QProcess answering;
    QByteArray heard;
    ASSERT_TRUE(answeringAtTerminal(answering, heard)) << heard.toStdString();
    EXPECT_EQ(client({"up", "db"}).status, 0);
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("standby")));

    // Cancelled (an empty line): the tunnel is off, the waiting connection closed, the port let go.
    QTcpSocket refused;
    refused.connectToHost(QHostAddress::LocalHost, local);
    ASSERT_TRUE(refused.waitForConnected(5000));
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("asking"))) << log().toStdString();
    ASSERT_TRUE(reply(answering, heard, "Answer (not shown", "")) << heard.toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return refused.state() == QAbstractSocket::UnconnectedState; }, 5000))
        << "the connection waits for a question nobody will answer";
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("stopped")));
    EXPECT_EQ(QJsonDocument::fromJson(client({"list", "--json"}).out).array()[0][QStringLiteral("message")],
              QStringLiteral("Cancelled by you"));
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, local);
    EXPECT_FALSE(probe.waitForConnected(2000)) << "a tunnel turned off still listens";
    EXPECT_TRUE(QTest::qWaitFor([&] { return sshChildrenOf(m_burrow.processId()).isEmpty(); }, 5000));
    heard.clear();

    // Turned on again, the next connection is asked once more and waits for the answer.
    EXPECT_EQ(client({"up", "db"}).status, 0);
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("standby")));
    QTcpSocket user;
    user.connectToHost(QHostAddress::LocalHost, local);
    ASSERT_TRUE(user.waitForConnected(5000));
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("asking"))) << log().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(user.state(), QAbstractSocket::ConnectedState) << "the connection waits for the answer";
    ASSERT_TRUE(reply(answering, heard, "Answer (not shown", SshServer::password)) << heard.toStdString();
    EXPECT_TRUE(heard.contains("Tunnel “db”: Enter the password for user “burrowtest”")) << heard.toStdString();
    // (The event loop turns meanwhile, so that the answer reaches the terminal.)
    ASSERT_TRUE(QTest::qWaitFor([&] { return user.bytesAvailable() > 0; }, 20000)) << log().toStdString();
    EXPECT_TRUE(user.readAll().startsWith("SSH-2.0-"));
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")));
    answering.kill();
    answering.waitForFinished(5000);
    EXPECT_EQ(client({"down", "db"}).status, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return sshChildrenOf(m_burrow.processId()).isEmpty(); }, 5000));
}

// Files named by other people's data or planted by another user: nothing freezes, fills or
// overwrites what it should not, and each refusal says why.
TEST_F(AppProcess, StrangersFilesNeitherFreezeNorOverwrite)
{
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    const QString fifo = m_home.file(QStringLiteral("exchange.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0666), 0);
    const QString huge = m_home.file(QStringLiteral("huge.json"));
    QFile sparse(huge);
    ASSERT_TRUE(sparse.open(QIODevice::WriteOnly) && sparse.resize(200LL * 1024 * 1024));
    sparse.close();
    struct Case
    {
        const char* what;
        QString path;
        const char* reason;
    } imports[] = {
        {"a FIFO", fifo, "not a regular file"},
        {"/dev/zero", QStringLiteral("/dev/zero"), "not a regular file"},
        {"a sparse 200 MiB file", huge, "larger than 128 MiB"},
    };
    for (const Case& c : imports) {
        const Outcome o = client({"import", c.path});
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_TRUE(o.err.contains(c.reason)) << c.what << ": " << o.err.toStdString();
    }

    // Links and files of a third user (burrowtest) in the shared /tmp.
    const passwd* other = ::getpwnam("burrowtest");
    ASSERT_TRUE(other);
    const QString notes = m_home.file(QStringLiteral("notes.txt"));
    writeFile(notes, "my notes\n");
    QProcess::execute(QStringLiteral("chown"), {QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), notes});
    const QString planted = QStringLiteral("/tmp/burrow-test-planted-%1.json").arg(::getpid());
    const QString theirs = QStringLiteral("/tmp/burrow-test-theirs-%1.json").arg(::getpid());
    QFile::remove(planted);
    ASSERT_TRUE(QFile::link(notes, planted));
    ASSERT_EQ(::lchown(QFile::encodeName(planted).constData(), other->pw_uid, other->pw_gid), 0);
    writeFile(theirs, "their file\n");
    ASSERT_EQ(::chown(QFile::encodeName(theirs).constData(), other->pw_uid, other->pw_gid), 0);
    Case exports[] = {
        {"another user's link", planted, "is a link that belongs to another user"},
        {"another user's file in /tmp", theirs, "belongs to another user, in a folder shared with others"},
        {"a FIFO", fifo, "not a regular file"},
    };
    for (const Case& c : exports) {
        const Outcome o = client({"export", c.path});
        EXPECT_EQ(o.status, 1) << c.what;
        EXPECT_TRUE(o.err.contains(c.reason)) << c.what << ": " << o.err.toStdString();
    }
    EXPECT_EQ(readFile(notes), "my notes\n");
    EXPECT_EQ(readFile(theirs), "their file\n");
    QFile::remove(planted);
    QFile::remove(theirs);

    // The other user flips a link to the person's notes in and out of a shared folder while exports
    // run: whatever they win, the notes are never written.
    QTemporaryDir shared(QDir::tempPath() + QStringLiteral("/burrow-flip-XXXXXX"));
    ::chmod(QFile::encodeName(shared.path()).constData(), 0777);
    const QString flipped = shared.filePath(QStringLiteral("x.json"));
    QProcess flipper;
    flipper.start(QStringLiteral("setpriv"),
                  {"--reuid", "burrowtest", "--regid", QString::number(other->pw_gid), "--init-groups", "timeout", "5",
                   "sh", "-c", QStringLiteral("while :; do ln -sfn '%1' '%2'; rm -f '%2'; done").arg(notes, flipped)});
    ASSERT_TRUE(flipper.waitForStarted(5000));
    int exported = 0;
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 3000;) {
        if (!clock.isValid())
            clock.start();
        const Outcome o = client({"export", flipped});
        EXPECT_TRUE(o.status == 0 || o.status == 1) << o.err.toStdString();
        exported += o.status == 0;
    }
    flipper.waitForFinished(10000);
    EXPECT_EQ(readFile(notes), "my notes\n") << "an export went through the other user's link";
    EXPECT_GT(exported, 0);

    // The person's own link is theirs to write through.
    const QString own = m_home.file(QStringLiteral("latest.json"));
    QProcess::execute(QStringLiteral("setpriv"),
                      {"--reuid", kUser, "--regid", QString::number(m_gid), "--init-groups", "ln", "-s", notes, own});
    EXPECT_EQ(client({"export", own}).status, 0);
    EXPECT_TRUE(readFile(notes).startsWith("[")) << readFile(notes).toStdString();

    // A config file to import that another user keeps swapping for a FIFO: no import waits on it,
    // and quit then ends Burrow at once.
    QTemporaryDir theirFolder(QDir::tempPath() + QStringLiteral("/burrow-swap-XXXXXX"));
    ASSERT_EQ(::chown(QFile::encodeName(theirFolder.path()).constData(), other->pw_uid, other->pw_gid), 0);
    ::chmod(QFile::encodeName(theirFolder.path()).constData(), 0755);
    const QString swapped = theirFolder.filePath(QStringLiteral("config"));
    QProcess swapper;
    swapper.start(QStringLiteral("setpriv"),
                  {"--reuid", "burrowtest", "--regid", QString::number(other->pw_gid), "--init-groups", "timeout", "6",
                   "sh", "-c",
                   QStringLiteral("cd '%1' && printf 'Host x\\n  LocalForward 1 a:1\\n' > r && mkfifo p && "
                                  "while :; do ln -f r config; ln -f p config; done")
                       .arg(theirFolder.path())});
    ASSERT_TRUE(swapper.waitForStarted(5000));
    QTest::qWait(200);
    for (QElapsedTimer clock; !clock.isValid() || clock.elapsed() < 3000;) {
        if (!clock.isValid())
            clock.start();
        QProcess import;
        startAsUser(import, burrowPath(), kUser, m_gid, {}, {"import-ssh-config", swapped});
        ASSERT_TRUE(import.waitForFinished(15000)) << "an import waits on a FIFO";
    }
    swapper.waitForFinished(10000);
    EXPECT_EQ(client({"quit"}).status, 0);
    EXPECT_TRUE(m_burrow.waitForFinished(5000)) << "quit left Burrow waiting on a worker";
}

// The client's exit status tells the truth about its output, and text from others reaches the
// terminal as text.
TEST_F(AppProcess, TheClientSaysWhenItsOutputFailed)
{
    m_tunnelName = QStringLiteral("db\x1b[2J\nfake  connected  Connected\u202e");
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(m_tunnelName, QStringLiteral("not-connected"))) << m_output.toStdString();
    const QByteArray listed = client({"list"}).out;
    EXPECT_EQ(listed.count('\n'), 1) << listed.toStdString();
    EXPECT_FALSE(listed.contains('\x1b'));
    EXPECT_TRUE(listed.startsWith("db\\x1b[2J\\x0afake  connected  Connected\\u202e")) << listed.toStdString();

    // A full disk: a small tmpfs, filled.
    QTemporaryDir mountPoint;
    ASSERT_EQ(QProcess::execute(QStringLiteral("mount"),
                                {"-t", "tmpfs", "-o", "size=64k,mode=0777", "tmpfs", mountPoint.path()}),
              0);
    QFile filler(mountPoint.filePath(QStringLiteral("filler")));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    while (filler.write(QByteArray(4096, 'x')) > 0) {
    }
    filler.close();
    const QString script = QStringLiteral(R"sh(
        "%1" export - > "%2/exported.json"; echo "full disk: $?"
        exec 1> >(true); sleep 0.3; "%1" list --json; echo "closed pipe: $?" >&2
    )sh")
                               .arg(burrowPath(), mountPoint.path());
    QProcess bash;
    bash.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(bash, QStringLiteral("/bin/bash"), kUser, m_gid, {}, {"-c", script});
    ASSERT_TRUE(bash.waitForFinished(20000));
    const QByteArray said = bash.readAll();
    QProcess::execute(QStringLiteral("umount"), {mountPoint.path()});
    EXPECT_TRUE(said.contains("No space left on device")) << said.toStdString();
    EXPECT_TRUE(said.contains("full disk: 1")) << said.toStdString();
    EXPECT_TRUE(said.contains("Broken pipe")) << said.toStdString();
    EXPECT_TRUE(said.contains("closed pipe: 1")) << said.toStdString();
}

// The settings are one Burrow's, whatever runtime folder a second one is started with.
TEST_F(AppProcess, ASecondBurrowWithAnotherRuntimeFolderLeavesTheSettingsAlone)
{
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    for (const QByteArray& other : {m_home.file(QStringLiteral("run2")).toUtf8(), QByteArray()}) {
        if (other.isEmpty())
            qunsetenv("XDG_RUNTIME_DIR");
        else
            qputenv("XDG_RUNTIME_DIR", other);
        for (const QStringList& arguments : {QStringList{"--headless"}, QStringList{}}) {
            QProcess second;
            second.setProcessChannelMode(QProcess::MergedChannels);
            startAsUser(second, burrowPath(), kUser, m_gid, {}, arguments);
            const bool ended = second.waitForFinished(10000);
            if (!ended)
                second.kill();
            EXPECT_TRUE(ended) << "a second Burrow runs beside the first, runtime folder " << other.toStdString();
            EXPECT_EQ(second.exitCode(), 4) << "the user unit must not restart it";
            const QByteArray said = second.readAll();
            EXPECT_TRUE(said.contains("already running") || said.contains("uses these settings")) << said.toStdString();
        }
    }
    qputenv("XDG_RUNTIME_DIR", runtime);
    EXPECT_EQ(client({"list"}).status, 0);
}

// nohup's ignored hang-up stays ignored; TERM still ends Burrow cleanly.
TEST_F(AppProcess, NohupKeepsAHeadlessBurrowThroughAHangUp)
{
    seed(true);
    QObject::connect(&m_burrow, &QProcess::readyRead, &m_burrow, [this] { m_output += m_burrow.readAll(); });
    m_burrow.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(m_burrow, QStringLiteral("/usr/bin/nohup"), kUser, m_gid, {}, {burrowPath(), "--headless"});
    ASSERT_TRUE(waitForConnection()) << log().toStdString() << m_output.toStdString();
    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGHUP);
    EXPECT_FALSE(m_burrow.waitForFinished(1500)) << m_output.toStdString();
    EXPECT_EQ(client({"list"}).status, 0);
    ::kill(static_cast<pid_t>(m_burrow.processId()), SIGTERM);
    ASSERT_TRUE(m_burrow.waitForFinished(10000));
    EXPECT_EQ(m_burrow.exitCode(), 0);
}

namespace {

qint64 residentKiB(qint64 pid)
{
    for (const QByteArray& line : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

QByteArray requestFrame(const QByteArray& json)
{
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(json.size()), out.data());
    return out + json;
}

} // namespace

// The control socket against clients that flood, stall, idle, or find no descriptor left.
TEST_F(AppProcess, TheControlSocketOutlastsFloodsStallsAndExhaustion)
{
    seed(false);
    // A long log for a reader to stall on: 8 MiB of lines.
    QByteArray lines;
    for (int i = 0; lines.size() < 8 * 1024 * 1024; ++i)
        lines += "12:00:00  line " + QByteArray::number(i) + " of an old run of the tunnel, long enough to add up\n";
    const QString logPath = m_home.file(QStringLiteral(".local/state/burrow/logs/") + kTunnelId + ".log");
    writeFile(logPath, lines);
    QProcess::execute(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    // Few descriptors, so that clients can take the last ones (prlimit execs Burrow: the same PID).
    QObject::connect(&m_burrow, &QProcess::readyRead, &m_burrow, [this] { m_output += m_burrow.readAll(); });
    m_burrow.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(m_burrow, QStringLiteral("/usr/bin/prlimit"), kUser, m_gid, {},
                {"--nofile=48:48", burrowPath(), "--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    const qint64 pid = m_burrow.processId();
    const QString path = m_home.file(QStringLiteral("run/burrow/instance"));

    // A request that claims 32 MiB is turned away at its header; one that never comes, after a while.
    QLocalSocket flood;
    flood.connectToServer(path);
    ASSERT_TRUE(flood.waitForConnected(3000));
    flood.write(requestFrame(QByteArray(64 * 1024, 'x')).replace(0, 4, QByteArray("\x02\x00\x00\x00", 4)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return flood.state() == QLocalSocket::UnconnectedState; }, 3000));
    QLocalSocket idle;
    idle.connectToServer(path);
    ASSERT_TRUE(idle.waitForConnected(3000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle.state() == QLocalSocket::UnconnectedState; }, 15000))
        << "an idle client is never let go";

    // A follower that reads nothing: Burrow holds a window of the log for it, not the log.
    const qint64 before = residentKiB(pid);
    const int stalled = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof address.sun_path - 1);
    ASSERT_EQ(::connect(stalled, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const QByteArray follow = requestFrame(R"({"v":2,"request":"logs","names":["db"],"follow":true})");
    ASSERT_EQ(::write(stalled, follow.constData(), size_t(follow.size())), follow.size());
    QTest::qWait(1500);
    // The old way held the whole log several times over (40 MiB and more); AddressSanitizer's
    // allocator keeps freed memory resident, so its build gets more room.
#ifdef __SANITIZE_ADDRESS__
    constexpr qint64 roomKiB = 24 * 1024;
#else
    constexpr qint64 roomKiB = 4 * 1024;
#endif
    EXPECT_LT(residentKiB(pid) - before, roomKiB) << "Burrow buffers the log for a reader that stalls";
    // Once it reads, all of it arrives.
    QByteArray received;
    char chunk[65536];
    pollfd readable{stalled, POLLIN, 0};
    while (received.count("\\n") < lines.count('\n') && ::poll(&readable, 1, 5000) == 1) {
        const ssize_t n = ::read(stalled, chunk, sizeof chunk);
        if (n <= 0)
            break;
        received.append(chunk, n);
    }
    EXPECT_GE(received.count("\\n"), lines.count('\n')) << "lines lost"; // escaped in JSON
    ::close(stalled);

    // Clients that keep sending after their request (a follower, a terminal answering questions):
    // Burrow holds a request's worth of what they send, and lets them go with an error.
    const QByteArray answer = requestFrame(R"({"answer":{"serial":"1","answered":true,"text":"x"}})");
    const QByteArray floods[] = {follow, requestFrame(R"({"v":2,"request":"answer"})")};
    for (const QByteArray& request : floods) {
        const qint64 start = residentKiB(pid);
        const int sender = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(sender, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(sender, request.constData(), size_t(request.size())), request.size());
        const QByteArray more = request == follow ? QByteArray(1024 * 1024, '\n') : answer.repeated(8192);
        bool dropped = false;
        QElapsedTimer clock;
        clock.start();
        while (!dropped && clock.elapsed() < 5000) {
            pollfd writable{sender, POLLOUT, 0};
            ::poll(&writable, 1, 100);
            const ssize_t n = ::send(sender, more.constData(), size_t(more.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            dropped = n < 0 && errno != EAGAIN;
            // What it was sent back meanwhile (the log) is read, so that Burrow never waits on it.
            char sink[65536];
            while (::recv(sender, sink, sizeof sink, MSG_DONTWAIT) > 0) {
            }
        }
        ::close(sender);
        EXPECT_TRUE(dropped || request != follow) << "a follower that floods is let go";
        EXPECT_LT(residentKiB(pid) - start, roomKiB) << "Burrow holds what a client floods it with";
    }

    // No descriptor left: accepting fails, Burrow says so, and the socket comes back once there
    // are some again. More clients than descriptors, whatever Burrow holds besides; fewer than
    // Burrow's limit of clients at once, even with every client of the steps above still counted.
    const auto open = [this] {
        return QDir(QStringLiteral("/proc/%1/fd").arg(m_burrow.processId())).entryList(QDir::NoDotAndDotDot).size();
    };
    qsizetype most = 0;
    const auto ranOut = [&] {
        most = std::max(most, open());
        return m_output.contains("the control socket stopped accepting:");
    };
    std::vector<std::unique_ptr<QLocalSocket>> many;
    for (int i = 0; i < 80; ++i) {
        many.push_back(std::make_unique<QLocalSocket>());
        many.back()->connectToServer(path);
        many.back()->waitForConnected(1000);
    }
    if (!QTest::qWaitFor(ranOut, 10000)) {
        QString held;
        const QDir fds(QStringLiteral("/proc/%1/fd").arg(m_burrow.processId()));
        for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot))
            held += fd + QStringLiteral(" ") + QFile::symLinkTarget(fds.filePath(fd)) + u'\n';
        ADD_FAILURE() << "the descriptors never ran out (at most " << most << " open, " << many.size()
                      << " clients): the test proves nothing\n"
                      << m_output.toStdString() << "Burrow holds:\n"
                      << held.toStdString();
    }
    EXPECT_FALSE(m_output.contains("a client was turned away")) << "clients that left are still counted";
    many.clear();
    EXPECT_TRUE(QTest::qWaitFor([&] { return client({"list"}).status == 0; }, 10000))
        << "the control socket is gone for good";
}

// An import of thousands of hosts: the client hears how far it is, leaving cancels it, and quit
// ends Burrow at once instead of after the import.
TEST_F(AppProcess, ALongImportReportsProgressAndEndsWithItsClientOrBurrow)
{
    seed(false);
    QByteArray hosts;
    for (int i = 0; i < 3000; ++i)
        hosts += "Host h" + QByteArray::number(i) + "\n  HostName 127.0.0.1\n  LocalForward " +
                 QByteArray::number(20000 + i) + " localhost:80\n";
    const QString config = m_home.file(QStringLiteral("many-hosts.conf"));
    writeFile(config, hosts);
    QProcess::execute(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    const QString path = m_home.file(QStringLiteral("run/burrow/instance"));

    // Progress frames come, then the client goes: nothing is added.
    QLocalSocket socket;
    socket.connectToServer(path);
    ASSERT_TRUE(socket.waitForConnected(3000));
    socket.write(requestFrame(QJsonDocument(QJsonObject{{"v", 2}, {"request", "import-ssh-config"}, {"path", config}})
                                  .toJson(QJsonDocument::Compact)));
    QByteArray frames;
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            frames += socket.readAll();
            return frames.contains("\"progress\"");
        },
        10000))
        << frames.toStdString();
    socket.abort();
    QTest::qWait(1500);
    EXPECT_EQ(QJsonDocument::fromJson(client({"list", "--json"}).out).array().size(), 1);

    // Quit during an import: Burrow ends within seconds, not when the import would have.
    QProcess importer;
    startAsUser(importer, burrowPath(), kUser, m_gid, {}, {"import-ssh-config", config});
    QTest::qWait(1500);
    QElapsedTimer quitting;
    quitting.start();
    EXPECT_EQ(client({"quit"}).status, 0);
    ASSERT_TRUE(m_burrow.waitForFinished(20000));
    EXPECT_LT(quitting.elapsed(), 5000);
    importer.waitForFinished(5000);
    EXPECT_EQ(importer.exitCode(), 1);
}

// A password nobody stored, and no window: `burrow up` typed at a terminal asks it there (echo
// off), and `burrow answer` takes a headless Burrow's questions for a `burrow up` elsewhere.
TEST_F(AppProcess, TheTerminalAnswersWhatNoWindowCan)
{
    seed(false);
    // A password tunnel, whose password no keyring holds.
    const QString settingsPath = m_home.file(QStringLiteral(".config/burrow/settings.json"));
    QJsonObject settings = QJsonDocument::fromJson(readFile(settingsPath)).object();
    QJsonArray tunnels = settings[QStringLiteral("tunnels")].toArray();
    QJsonObject tunnel = tunnels[0].toObject();
    tunnel.insert(QStringLiteral("auth_method"), 0);
    tunnel.remove(QStringLiteral("private_key"));
    tunnels[0] = tunnel;
    settings.insert(QStringLiteral("tunnels"), tunnels);
    writeFile(settingsPath, QJsonDocument(settings).toJson());
    QProcess::execute(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();

    // No keyring is there for this user: keeping the password is not offered.
    const auto answer = [this](QProcess& terminal, QByteArray& seen) {
        return reply(terminal, seen, "Answer (not shown", SshServer::password);
    };

    QProcess up;
    ASSERT_TRUE(atTerminal(up, QStringLiteral("up db")));
    QByteArray seen;
    // While the question waits, the list says so as the window would, and what it is for.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen += up.readAll();
            return seen.contains("Answer (not shown");
        },
        20000))
        << seen.toStdString();
    const QJsonObject asking = QJsonDocument::fromJson(client({"list", "--json"}).out)[0].toObject();
    EXPECT_EQ(asking[QStringLiteral("state")], QStringLiteral("asking"));
    EXPECT_EQ(asking[QStringLiteral("message")], QStringLiteral("Waiting for your answer"));
    EXPECT_EQ(asking[QStringLiteral("question")].toObject(),
              (QJsonObject{{"kind", "password"}, {"for", "burrowtest@127.0.0.1"}}));
    EXPECT_TRUE(client({"list"}).out.contains("asking             0  Waiting for your answer"))
        << client({"list"}).out.toStdString();
    ASSERT_TRUE(answer(up, seen)) << seen.toStdString() << m_output.toStdString();
    EXPECT_TRUE(seen.contains("Tunnel “db”: Enter the password for user “burrowtest”")) << seen.toStdString();
    EXPECT_FALSE(seen.contains(SshServer::password)) << "the password was echoed";
    ASSERT_TRUE(up.waitForFinished(20000)) << seen.toStdString();
    seen += up.readAll();
    EXPECT_FALSE(seen.contains("Remember")) << seen.toStdString();
    EXPECT_EQ(up.exitCode(), 0);
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected"))) << log().toStdString();

    // Another terminal waits with `burrow answer`; a `burrow up` without a terminal is answered there.
    EXPECT_EQ(client({"down", "db"}).status, 0);
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected")));
    QProcess answering;
    QByteArray heard;
    ASSERT_TRUE(answeringAtTerminal(answering, heard)) << heard.toStdString();
    EXPECT_EQ(client({"up", "--no-wait", "db"}).status, 0);
    ASSERT_TRUE(answer(answering, heard)) << heard.toStdString();
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected"))) << log().toStdString();
    answering.kill();
    answering.waitForFinished(5000);

    // A wrong password typed at the terminal: up ends with 1 and says why, not a silent 0.
    EXPECT_EQ(client({"down", "db"}).status, 0);
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected")));
    QProcess wrong;
    ASSERT_TRUE(atTerminal(wrong, QStringLiteral("up db")));
    QByteArray said;
    // ssh asks once per method (keyboard-interactive, then password); each wrong answer is refused.
    const auto shows = [&](const char* prompt) {
        return QTest::qWaitFor(
                   [&] {
                       said += wrong.readAll();
                       return said.contains(prompt) || wrong.state() == QProcess::NotRunning;
                   },
                   30000) &&
               said.contains(prompt);
    };
    while (shows("Answer (not shown")) {
        wrong.write("not the password\n");
        said.replace("Answer (not shown", "answered");
    }
    ASSERT_EQ(wrong.state(), QProcess::NotRunning) << said.toStdString();
    said += wrong.readAll();
    EXPECT_EQ(wrong.exitCode(), 1) << said.toStdString();
    EXPECT_TRUE(said.contains("burrow: db: ")) << said.toStdString();

    // Ctrl-C at the hidden question leaves the shell's terminal as it was: echo on.
    QProcess interrupted;
    interrupted.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(interrupted, QStringLiteral("/usr/bin/script"), kUser, m_gid, {},
                {"-qfec",
                 QStringLiteral("/bin/sh -c 'trap \"echo interrupted\" INT; %1 up db; stty -a'").arg(burrowPath()),
                 "/dev/null"});
    QByteArray typed;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            typed += interrupted.readAll();
            return typed.contains("Answer (not shown");
        },
        20000))
        << typed.toStdString();
    interrupted.write("\x03");
    ASSERT_TRUE(interrupted.waitForFinished(15000)) << typed.toStdString();
    typed += interrupted.readAll();
    EXPECT_TRUE(typed.contains("interrupted")) << typed.toStdString();
    EXPECT_TRUE(typed.contains(" echo ")) << "echo stayed off: " << typed.toStdString();
    EXPECT_FALSE(typed.contains(" -echo ")) << typed.toStdString();
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("stopped")));

    // The terminal goes away at the question, and nobody else is there to answer: the tunnel stops
    // at once, saying where its question can be answered, instead of ssh waiting for minutes.
    QProcess leaving;
    ASSERT_TRUE(atTerminal(leaving, QStringLiteral("up db")));
    QByteArray shown;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            shown += leaving.readAll();
            return shown.contains("Answer (not shown");
        },
        20000))
        << shown.toStdString();
    QElapsedTimer gone;
    gone.start();
    ::kill(static_cast<pid_t>(leaving.processId()), SIGKILL);
    leaving.waitForFinished(5000);
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("stopped"))) << log().right(2000).toStdString();
    EXPECT_LT(gone.elapsed(), 15000);
    const QString message =
        QJsonDocument::fromJson(client({"list", "--json"}).out)[0][QStringLiteral("message")].toString();
    EXPECT_TRUE(message.contains(QStringLiteral("run “burrow up db” at a terminal or keep “burrow answer” running")))
        << message.toStdString();
}

// Tunnels that share a name (settings of an older version) are refused by name, listing their ids;
// and the client speaks the person's language, in what Burrow refuses as well.
TEST_F(AppProcess, RefusalsNameTheirTunnelsInThePersonsLanguage)
{
    m_moreNames = QStringList{QStringLiteral("twin"), QStringLiteral("twin")};
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    const Outcome twice = client({"up", "twin"});
    EXPECT_EQ(twice.status, 1);
    EXPECT_TRUE(twice.err.startsWith("burrow: 2 tunnels are named “twin”; give one of their ids: "))
        << twice.err.toStdString();
    const QByteArray language = qgetenv("LANGUAGE");
    qputenv("LANGUAGE", "de");
    const Outcome deUnknown = client({"up", "nosuch"});
    const Outcome deTwice = client({"up", "twin"});
    const Outcome deUsage = client({"list", "extra"});
    qputenv("LANGUAGE", language);
    EXPECT_EQ(QString::fromUtf8(deUnknown.err), QStringLiteral("burrow: kein Tunnel heißt „nosuch“\n"));
    EXPECT_TRUE(QString::fromUtf8(deTwice.err)
                    .startsWith(QStringLiteral("burrow: 2 Tunnel heißen „twin“; geben Sie eine ihrer Kennungen an: ")))
        << deTwice.err.toStdString();
    EXPECT_EQ(deUsage.status, 2);
    EXPECT_EQ(QString::fromUtf8(deUsage.err),
              QStringLiteral("burrow: list erwartet keine Argumente\nSiehe „burrow --help“.\n"));
}

// ssh runs its askpass with SSH_ASKPASS_PROMPT=none while it waits for a security key's touch, and
// with =confirm for a yes or no of its own. No security key exists here: the test calls the askpass
// as ssh does, against a headless Burrow whose questions a terminal answers.
TEST_F(AppProcess, ASecurityKeyTouchAndAYesOrNoReachThePerson)
{
    seed(false);
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();
    QProcess answering;
    answering.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(answering, QStringLiteral("/usr/bin/script"), kUser, m_gid, {},
                {"-qfec", burrowPath() + QStringLiteral(" answer"), "/dev/null"});
    QByteArray heard;
    const auto hears = [&](const QByteArray& words) {
        return QTest::qWaitFor(
            [&] {
                heard += answering.readAll();
                return heard.contains(words);
            },
            10000);
    };
    ASSERT_TRUE(hears("Waiting for questions")) << heard.toStdString();

    const QString askpassPath =
        QDir::cleanPath(QFileInfo(burrowPath()).absolutePath() + QStringLiteral("/../libexec/burrow/burrow-askpass"));
    const auto askAs = [&](QProcess& askpass, const char* hint, const QString& prompt) {
        askpass.setProcessChannelMode(QProcess::SeparateChannels);
        startAsUser(askpass, QStringLiteral("/usr/bin/env"), kUser, m_gid, {},
                    {QStringLiteral("SSH_ASKPASS_PROMPT=") + QLatin1StringView(hint),
                     QStringLiteral("BURROW_TUNNEL_ID=") + kTunnelId, QStringLiteral("BURROW_TUNNEL_NAME=db"),
                     askpassPath, prompt});
        return askpass.waitForStarted(5000);
    };
    const auto listed = [this] { return QJsonDocument::fromJson(client({"list", "--json"}).out)[0].toObject(); };

    // The touch: said at the terminal and in the list, for as long as ssh waits, and no longer.
    QProcess touch;
    ASSERT_TRUE(askAs(touch, "none", QStringLiteral("Confirm user presence for key ED25519-SK SHA256:abc")));
    ASSERT_TRUE(hears("Tunnel “db”: Confirm user presence for key ED25519-SK SHA256:abc")) << heard.toStdString();
    EXPECT_TRUE(hears("Touch your security key")) << heard.toStdString();
    QJsonObject tunnel = listed();
    EXPECT_EQ(tunnel[QStringLiteral("state")], QStringLiteral("asking"));
    EXPECT_EQ(tunnel[QStringLiteral("message")], QStringLiteral("Touch your security key"));
    EXPECT_EQ(tunnel[QStringLiteral("question")][QStringLiteral("kind")], QStringLiteral("security-key"));
    EXPECT_EQ(touch.state(), QProcess::Running) << "the notice waits for ssh, not for an answer";
    ::kill(static_cast<pid_t>(touch.processId()), SIGTERM); // the key was touched: ssh ends its askpass
    touch.waitForFinished(5000);
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected")));

    // A yes or no while the notice is gone: asked at the terminal, answered there, both ways.
    for (const auto& [typed, output, status] : {std::tuple{"y", QByteArray("yes"), 0}, {"n", QByteArray(), 1}}) {
        QProcess confirm;
        ASSERT_TRUE(askAs(confirm, "confirm", QStringLiteral("Allow shared connection to 127.0.0.1? ")));
        heard.clear();
        ASSERT_TRUE(hears("Tunnel “db”: Allow shared connection to 127.0.0.1? [y/N] ")) << heard.toStdString();
        EXPECT_EQ(listed()[QStringLiteral("question")][QStringLiteral("kind")], QStringLiteral("confirm"));
        answering.write(QByteArray(typed) + '\n');
        answering.waitForBytesWritten(5000);
        ASSERT_TRUE(confirm.waitForFinished(10000)) << heard.toStdString();
        EXPECT_EQ(confirm.readAllStandardOutput(), output) << typed;
        EXPECT_EQ(confirm.exitCode(), status) << typed;
    }
    // Saying no to ssh's own question is an answer, not a cancelled login: the tunnel is left alone.
    EXPECT_EQ(listed()[QStringLiteral("state")], QStringLiteral("not-connected"));
    answering.kill();
    answering.waitForFinished(5000);
}

// A jump host only the person's ~/.ssh/config names asks for its password: ssh's connect time-out
// (15 s) does not run under the question, answered here after 17 s at the terminal of `burrow up`.
TEST_F(AppProcess, AJumpHostOfTheSshConfigWaitsForItsAnswer)
{
    SshServer jump;
    if (!jump.available())
        GTEST_SKIP() << jump.unavailableReason().toStdString();
    LoginSshFiles login(*::getpwnam(kUser));
    login.put(QStringLiteral("known_hosts"), jump.knownHostsLine().toUtf8() + '\n');
    login.put(QStringLiteral("config"), QStringLiteral("Host viajump\n  HostName 127.0.0.1\n"
                                                       "  ProxyJump burrowtest@127.0.0.1:%1\n"
                                                       "Host 127.0.0.1\n  PubkeyAuthentication no\n")
                                            .arg(jump.port())
                                            .toUtf8());
    seed(false);
    const QString settingsPath = m_home.file(QStringLiteral(".config/burrow/settings.json"));
    QJsonObject settings = QJsonDocument::fromJson(readFile(settingsPath)).object();
    QJsonArray tunnels = settings[QStringLiteral("tunnels")].toArray();
    QJsonObject tunnel = tunnels[0].toObject();
    tunnel.insert(QStringLiteral("ssh_host"), QStringLiteral("viajump"));
    tunnels[0] = tunnel;
    settings.insert(QStringLiteral("tunnels"), tunnels);
    writeFile(settingsPath, QJsonDocument(settings).toJson());
    QProcess::execute(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();

    QProcess up;
    up.setProcessChannelMode(QProcess::MergedChannels);
    startAsUser(up, QStringLiteral("/usr/bin/script"), kUser, m_gid, {},
                {"-qfec", burrowPath() + QStringLiteral(" up db"), "/dev/null"});
    QByteArray seen;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            seen += up.readAll();
            return seen.contains("Answer (not shown");
        },
        20000))
        << seen.toStdString() << log().toStdString();
    EXPECT_TRUE(seen.contains(QStringLiteral("“burrowtest” on “127.0.0.1:%1”").arg(jump.port()).toUtf8()))
        << seen.toStdString();
    EXPECT_FALSE(log().contains("ConnectTimeout")) << log().toStdString();
    QTest::qWait(17000);
    EXPECT_EQ(QJsonDocument::fromJson(client({"list", "--json"}).out)[0][QStringLiteral("state")],
              QStringLiteral("asking"));
    up.write(QByteArray(SshServer::password) + '\n');
    ASSERT_TRUE(QTest::qWaitFor([&] { return up.state() == QProcess::NotRunning; }, 30000)) << seen.toStdString();
    seen += up.readAll();
    EXPECT_EQ(up.exitCode(), 0) << seen.toStdString() << log().right(3000).toStdString();
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")));
}

// Groups from the command line: listed, chosen with --group, an unknown one refused by name; and
// restart --all starts over what is on (leaving what is off), as after sleep.
TEST_F(AppProcess, GroupsAreChosenFromTheCommandLine)
{
    m_moreNames = QStringList{QStringLiteral("web"), QStringLiteral("ci")};
    seed(false);
    const QString settingsPath = m_home.file(QStringLiteral(".config/burrow/settings.json"));
    QJsonObject settings = QJsonDocument::fromJson(readFile(settingsPath)).object();
    QJsonArray tunnels = settings[QStringLiteral("tunnels")].toArray();
    for (const int i : {0, 1}) {
        QJsonObject t = tunnels[i].toObject();
        t.insert(QStringLiteral("group"), QStringLiteral("eu west"));
        tunnels[i] = t;
    }
    settings.insert(QStringLiteral("tunnels"), tunnels);
    writeFile(settingsPath, QJsonDocument(settings).toJson());
    QProcess::execute(QStringLiteral("chown"), {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
    start(m_burrow, {"--headless"});
    ASSERT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected"))) << m_output.toStdString();

    const QJsonArray all = QJsonDocument::fromJson(client({"list", "--json"}).out).array();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0][QStringLiteral("group")], QStringLiteral("eu west"));
    EXPECT_EQ(all[2][QStringLiteral("group")], QString());
    EXPECT_EQ(client({"list", "--groups"}).out, "eu west\n");
    EXPECT_EQ(client({"list", "--names", "--group", "eu west"}).out, "db\nweb\n");

    const Outcome up = client({"up", "--group", "eu west"});
    EXPECT_EQ(up.status, 0) << up.err.toStdString();
    EXPECT_TRUE(stateBecomes(QStringLiteral("web"), QStringLiteral("connected")));
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("connected")));
    EXPECT_TRUE(stateBecomes(QStringLiteral("ci"), QStringLiteral("not-connected")));

    // Every tunnel that is on starts over; the one that is off stays off.
    const auto authenticated = [this] { return log().count("Authenticated to"); };
    const qsizetype before = authenticated();
    EXPECT_EQ(client({"restart", "--all"}).status, 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return authenticated() > before; }, 15000));
    EXPECT_TRUE(stateBecomes(QStringLiteral("ci"), QStringLiteral("not-connected")));

    EXPECT_EQ(client({"down", "--group", "eu west"}).status, 0);
    EXPECT_TRUE(stateBecomes(QStringLiteral("db"), QStringLiteral("not-connected")));
    const Outcome unknown = client({"up", "--group", "nowhere"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "burrow: no group is named “nowhere”\n");
    EXPECT_EQ(client({"up", "--group", "eu west", "db"}).status, 2) << "a group or names, not both";
}
