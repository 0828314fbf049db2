// burrow as a person meets it on a desktop: a real X server with a window manager (openbox), the
// real program run as an ordinary user, keys pressed through the X server. Dialogs come one at a
// time, and closing the last window never leaves Burrow running unseen.

#include "support/LoginSshFiles.h"
#include "support/Processes.h"
#include "support/SshServer.h"
#include "support/TempHome.h"
#include "support/XDriver.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;
using namespace burrow::test;

namespace {

constexpr char kUser[] = "burrowuser";

QString burrowPath()
{
    const QString installed = qEnvironmentVariable("BURROW_PROGRAM");
    if (!installed.isEmpty())
        return installed;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/burrow"));
}

QJsonObject connectingTunnel(quint16 port);

class AppWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0 || !::getpwnam(kUser))
            GTEST_SKIP() << "needs root and the user burrowuser (scripts/prepare-test-host.sh)";
        if (!XDriver::available() || QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
            GTEST_SKIP() << "needs an X server (run-with-display.sh), xdotool and openbox";
        const passwd* pw = ::getpwnam(kUser);
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        QFile::setPermissions(m_home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        m_wm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_wm.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
        ASSERT_TRUE(m_wm.waitForStarted(5000));
        QTest::qWait(500);
    }

    void TearDown() override
    {
        if (HasFailure()) {
            XDriver::screenshot(QDir::tempPath() + QStringLiteral("/burrow-app-windows-failure.png"));
            std::cerr << "burrow said:\n" << m_output.toStdString() << "\n(screen in the temp folder)" << std::endl;
        }
        for (QProcess* p : {&m_burrow, &m_headless, &m_wm}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    // One auto-connect tunnel to the silent server.
    void seedConnecting(const QTcpServer& server)
    {
        seed({{"current_version", "26.12.0"},
              {"DoNotShowAlertTips", true},
              {"tunnels", QJsonArray{connectingTunnel(server.serverPort())}}});
    }

    void seed(const QJsonObject& settings)
    {
        writeFile(m_home.file(QStringLiteral(".config/burrow/settings.json")), QJsonDocument(settings).toJson());
    }

    void startHeadless()
    {
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
        m_headless.setProcessChannelMode(QProcess::MergedChannels);
        startAsUser(m_headless, burrowPath(), kUser, m_gid, {}, {QStringLiteral("--headless")});
        ASSERT_TRUE(m_headless.waitForStarted(5000));
    }

    void start()
    {
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(m_uid).arg(m_gid), m_home.path()});
        QObject::connect(&m_burrow, &QProcess::readyRead, &m_burrow, [this] { m_output += m_burrow.readAll(); });
        m_burrow.setProcessChannelMode(QProcess::MergedChannels);
        startAsUser(m_burrow, burrowPath(), kUser, m_gid, qEnvironmentVariable("BURROW_TEST_DISPLAY"));
        ASSERT_TRUE(m_burrow.waitForStarted(5000));
    }

    bool ended(int timeoutMs = 10000)
    {
        return m_burrow.state() == QProcess::NotRunning || m_burrow.waitForFinished(timeoutMs);
    }

    // Runs the command line client against the running Burrow; its exit status.
    int client(const QStringList& arguments)
    {
        QProcess client;
        startAsUser(client, burrowPath(), kUser, m_gid, {}, arguments);
        client.waitForFinished(10000);
        return client.exitCode();
    }

    // The first tunnel's message, as `burrow list --json` gives it.
    QString firstMessage()
    {
        QProcess client;
        startAsUser(client, burrowPath(), kUser, m_gid, {}, {"list", "--json"});
        client.waitForFinished(10000);
        return QJsonDocument::fromJson(client.readAllStandardOutput()).array()[0][QStringLiteral("message")].toString();
    }

    // Whether a window with that title shows at any moment of the next milliseconds.
    static bool appearsWithin(const QString& title, int ms)
    {
        for (int waited = 0; waited < ms; waited += 100) {
            if (!XDriver::windows(title).isEmpty())
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Types the answer into the next question window, one other than the one already answered.
    static bool answerNextQuestion(const QString& answered, const QString& text)
    {
        QString next;
        const bool came = QTest::qWaitFor(
            [&] {
                const QStringList open = XDriver::windows(QStringLiteral("Burrow - Ask Password"));
                next = open.isEmpty() || open.first() == answered ? QString() : open.first();
                return !next.isEmpty();
            },
            20000);
        return came && XDriver::type(next, text) && XDriver::keys(next, {"Return"});
    }

    TempHome m_home;
    QProcess m_wm;
    QProcess m_burrow;
    QProcess m_headless;
    QByteArray m_output;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// A server that accepts connections and never says a word: ssh stays connecting.
class SilentServer final : public QTcpServer
{
public:
    SilentServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = nextPendingConnection())
                accepted << s;
        });
    }
    QList<QTcpSocket*> accepted;
};

// A tunnel to a server that accepts and never answers: it stays connecting, and each connection
// ssh makes reaches the server.
QJsonObject connectingTunnel(quint16 port)
{
    const QJsonObject forwarding{{"_version", 0}, {"type", 2}, {"port", freeLoopbackPort()}, {"enabled", true}};
    return {{"_version", 0},
            {"tunnel_id", "0F8C0000-0000-4000-8000-000000000002"},
            {"tunnel_name", "db"},
            {"ssh_host", "127.0.0.1"},
            {"ssh_user", "nobody"},
            {"ssh_port", port},
            {"auth_method", 0},
            {"auto_connect", true},
            {"forwardings", QJsonArray{forwarding}}};
}

} // namespace

// The first start welcomes once; Escape on it (Not Now) opens nothing and erases nothing, and closing
// the window of a Burrow with no tunnel on quits it. The next start shows neither the welcome nor
// the editor the person declined.
TEST_F(AppWindows, FirstStartAsksOneThingAtATimeAndClosingQuits)
{
    start();
    ASSERT_TRUE(QTest::qWaitFor([] { return XDriver::windows(QStringLiteral("Burrow")).size() == 2; }, 20000))
        << "the main window and the welcome";
    ASSERT_TRUE(XDriver::keys(XDriver::activeWindow(), {"Escape"}));
    EXPECT_FALSE(appearsWithin(QStringLiteral("New Tunnel"), 1500)) << "Not Now opens nothing";
    const QStringList main = XDriver::windows(QStringLiteral("Burrow"));
    ASSERT_EQ(main.size(), 1);
    ASSERT_TRUE(XDriver::keys(main.first(), {"alt+F4"})); // the window manager's close
    ASSERT_TRUE(ended()) << "nothing on and nothing on screen: Burrow quits";
    EXPECT_EQ(m_burrow.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(m_burrow.exitCode(), 0);

    m_output.clear();
    start();
    ASSERT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow"), 20000).isEmpty());
    EXPECT_FALSE(appearsWithin(QStringLiteral("New Tunnel"), 1500)) << "Not Now holds at the next start";
    EXPECT_EQ(XDriver::windows(QStringLiteral("Burrow")).size(), 1) << "the welcome came again";
    ASSERT_TRUE(XDriver::keys(XDriver::windows(QStringLiteral("Burrow")).value(0), {"alt+F4"}));
    ASSERT_TRUE(ended());
}

// With a tunnel on and no tray, closing the window asks; Escape and Return keep the window, and a
// deliberate press of "Quit and Turn Off" quits and turns the tunnel off.
TEST_F(AppWindows, ClosingTheWindowWithATunnelOnAsksFirst)
{
    // A server that accepts and never answers keeps the tunnel connecting.
    SilentServer silent;
    ASSERT_TRUE(silent.isListening());
    QList<QTcpSocket*>& accepted = silent.accepted;
    seedConnecting(silent);
    start();
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - db"), 20000);
    ASSERT_FALSE(window.isEmpty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !accepted.isEmpty(); }, 10000)) << "ssh reached the server";

    ASSERT_TRUE(XDriver::keys(window, {"alt+F4"}));
    const QString question = XDriver::waitForWindow(QStringLiteral("Burrow"));
    ASSERT_FALSE(question.isEmpty()) << "closing the last window with a tunnel on asks";
    ASSERT_TRUE(XDriver::keys(question, {"Escape"}));
    ASSERT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - db")).isEmpty()) << "Escape keeps the window";
    EXPECT_EQ(m_burrow.state(), QProcess::Running);

    ASSERT_TRUE(XDriver::keys(XDriver::windows(QStringLiteral("Burrow - db")).value(0), {"alt+F4"}));
    const QString asked = XDriver::waitForWindow(QStringLiteral("Burrow"));
    ASSERT_FALSE(asked.isEmpty());
    ASSERT_TRUE(XDriver::keys(asked, {"Return"}));
    ASSERT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - db")).isEmpty()) << "Return keeps the window";
    EXPECT_EQ(m_burrow.state(), QProcess::Running);

    ASSERT_TRUE(XDriver::keys(XDriver::windows(QStringLiteral("Burrow - db")).value(0), {"alt+F4"}));
    const QString again = XDriver::waitForWindow(QStringLiteral("Burrow"));
    ASSERT_FALSE(again.isEmpty());
    ASSERT_TRUE(XDriver::keys(again, {"Tab", "space"}));
    ASSERT_TRUE(ended()) << "Quit and Turn Off";
    EXPECT_EQ(m_burrow.exitCode(), 0);
    // Its ssh went with it: the server sees the connection close.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return std::all_of(accepted.cbegin(), accepted.cend(),
                               [](QTcpSocket* s) { return s->state() == QAbstractSocket::UnconnectedState; });
        },
        5000));
}

// A windowed Burrow started while the headless one (the user service) runs offers to take over; it
// then has the tunnels that were on, and the service has ended.
TEST_F(AppWindows, TheWindowTakesOverFromTheHeadlessBurrow)
{
    SilentServer silent;
    ASSERT_TRUE(silent.isListening());
    QList<QTcpSocket*>& accepted = silent.accepted;
    seedConnecting(silent);
    startHeadless();
    ASSERT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 1; }, 10000)) << "the service turned the tunnel on";

    // Escape declines: this Burrow leaves, the service goes on.
    start();
    const QString declined = XDriver::waitForWindow(QStringLiteral("Burrow"), 20000);
    ASSERT_FALSE(declined.isEmpty());
    ASSERT_TRUE(XDriver::keys(declined, {"Escape"}));
    ASSERT_TRUE(ended());
    EXPECT_EQ(m_burrow.exitCode(), 4) << "another Burrow runs, as the exit status says";
    EXPECT_EQ(m_headless.state(), QProcess::Running);

    start();
    const QString question = XDriver::waitForWindow(QStringLiteral("Burrow"), 20000);
    ASSERT_FALSE(question.isEmpty());
    ASSERT_TRUE(XDriver::keys(question, {"Return"})); // Take Over
    ASSERT_TRUE(m_headless.waitForFinished(15000)) << "the service hands over and ends";
    EXPECT_EQ(m_headless.exitCode(), 0);
    EXPECT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - db"), 20000).isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return accepted.size() == 2; }, 10000)) << "the window turned it on again";
    EXPECT_EQ(m_burrow.state(), QProcess::Running);
}

namespace {

// The client windows from bottom to top, as the window manager stacks them (decimal ids).
QStringList stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    xprop.waitForFinished(5000);
    QStringList ids;
    const QString text = QString::fromLatin1(xprop.readAllStandardOutput());
    for (const QString& hex : text.mid(text.indexOf(u'#') + 1).split(u',', Qt::SkipEmptyParts))
        ids << QString::number(hex.trimmed().toULongLong(nullptr, 16));
    return ids;
}

qint64 windowPid(const QString& window)
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {"getwindowpid", window});
    xdotool.waitForFinished(5000);
    return xdotool.readAllStandardOutput().trimmed().toLongLong();
}

} // namespace

// A password nobody stored: Burrow itself asks, in a dialog of its main window that stays above it
// when the person clicks the window, and the answer connects the tunnel.
TEST_F(AppWindows, ThePasswordQuestionIsBurrowsOwnAndStaysAboveItsWindow)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), server.knownHostsLine().toUtf8() + '\n');
    QJsonObject tunnel = connectingTunnel(server.port());
    tunnel.insert(QStringLiteral("ssh_user"), QStringLiteral("burrowtest"));
    seed({{"current_version", "26.12.0"}, {"DoNotShowAlertTips", true}, {"tunnels", QJsonArray{tunnel}}});
    start();

    const QString question = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"), 20000);
    ASSERT_FALSE(question.isEmpty()) << m_output.toStdString();
    EXPECT_EQ(windowPid(question), m_burrow.processId()) << "the question is not Burrow's own window";
    const QString window = XDriver::waitForWindow(QStringLiteral("Burrow - db"));
    ASSERT_FALSE(window.isEmpty());

    // A click on the main window: the question stays above it.
    ASSERT_TRUE(QProcess::execute(QStringLiteral("xdotool"), {"windowactivate", "--sync", window}) == 0);
    QTest::qWait(500);
    const QStringList stack = stacking();
    EXPECT_GT(stack.indexOf(question), stack.indexOf(window)) << stack.join(u' ').toStdString();

    // An answer typed after a while still connects. (The screen while it waits, to look at.)
    QTest::qWait(3000);
    XDriver::screenshot(QDir::tempPath() + QStringLiteral("/burrow-question-waiting.png"));
    ASSERT_TRUE(XDriver::type(question, QString::fromLatin1(SshServer::password)));
    ASSERT_TRUE(XDriver::keys(question, {"Return"}));
    const QString log =
        m_home.file(QStringLiteral(".local/state/burrow/logs/0F8C0000-0000-4000-8000-000000000002.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log).contains("Authenticated to"); }, 20000))
        << readFile(log).right(3000).toStdString();
    EXPECT_TRUE(XDriver::windows(QStringLiteral("Burrow - Ask Password")).isEmpty());

    // Asked again (nothing was remembered); the tunnel turned off meanwhile withdraws the question.
    ASSERT_EQ(client({"restart", "db"}), 0);
    ASSERT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"), 20000).isEmpty());
    ASSERT_EQ(client({"down", "db"}), 0);
    EXPECT_TRUE(
        QTest::qWaitFor([] { return XDriver::windows(QStringLiteral("Burrow - Ask Password")).isEmpty(); }, 5000))
        << "the question stays after its tunnel was turned off";

    // Escape cancels: the tunnel stops saying so, not with the failure of an answer never given.
    ASSERT_EQ(client({"up", "--no-wait", "db"}), 0);
    const QString again = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"), 20000);
    ASSERT_FALSE(again.isEmpty());
    ASSERT_TRUE(XDriver::keys(again, {"Escape"}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return firstMessage() == QStringLiteral("Cancelled by you"); }, 10000))
        << firstMessage().toStdString();
}

// Through a jump host both logins are asked in Burrow's window, one after the other, and the jump
// host's question may wait longer than the tunnel's connect time-out: no timer runs under a person.
TEST_F(AppWindows, AJumpHostsQuestionWaitsForThePerson)
{
    SshServer target;
    SshServer jump;
    if (!target.available() || !jump.available())
        GTEST_SKIP() << target.unavailableReason().toStdString() << jump.unavailableReason().toStdString();
    writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), target.knownHostsLine().toUtf8() + '\n');
    // The jump host's ssh reads the login's own known hosts.
    LoginSshFiles login(*::getpwnam(kUser));
    login.put(QStringLiteral("known_hosts"), jump.knownHostsLine().toUtf8() + '\n');
    QJsonObject tunnel = connectingTunnel(target.port());
    tunnel.insert(QStringLiteral("ssh_user"), QStringLiteral("burrowtest"));
    tunnel.insert(QStringLiteral("proxy_jump"), QStringLiteral("burrowtest@127.0.0.1:%1").arg(jump.port()));
    tunnel.insert(QStringLiteral("connect_timeout"), 2);
    seed({{"current_version", "26.12.0"}, {"DoNotShowAlertTips", true}, {"tunnels", QJsonArray{tunnel}}});
    start();

    const QString jumpQuestion = XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"), 20000);
    ASSERT_FALSE(jumpQuestion.isEmpty()) << m_output.toStdString();
    QTest::qWait(5000); // more than the connect time-out
    ASSERT_FALSE(XDriver::windows(QStringLiteral("Burrow - Ask Password")).isEmpty()) << "the question went away";
    ASSERT_TRUE(XDriver::type(jumpQuestion, QString::fromLatin1(SshServer::password)));
    ASSERT_TRUE(XDriver::keys(jumpQuestion, {"Return"}));
    // Then the tunnel's own login.
    ASSERT_TRUE(answerNextQuestion(jumpQuestion, QString::fromLatin1(SshServer::password)));
    const QString log =
        m_home.file(QStringLiteral(".local/state/burrow/logs/0F8C0000-0000-4000-8000-000000000002.log"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log).contains("Authenticated to"); }, 20000))
        << readFile(log).right(3000).toStdString();
    EXPECT_TRUE(jump.log().contains("Accepted ")) << jump.log().toStdString();
}

namespace {

// An HTTP proxy that wants a login (Basic), then carries the connection it was asked for.
class AskingHttpProxy final : public QTcpServer
{
public:
    explicit AskingHttpProxy(const QByteArray& login) : m_expected("Basic " + login.toBase64())
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = nextPendingConnection())
                serve(client);
        });
    }
    int refused = 0;

private:
    void serve(QTcpSocket* client)
    {
        auto* head = new QByteArray;
        connect(client, &QTcpSocket::disconnected, client, [client, head] {
            delete head;
            client->deleteLater();
        });
        connect(client, &QTcpSocket::readyRead, client, [this, client, head] {
            if (head->contains("\r\n\r\n"))
                return;
            *head += client->readAll();
            if (!head->contains("\r\n\r\n"))
                return;
            const QList<QByteArray> lines = head->split('\n');
            const QList<QByteArray> request = lines.value(0).trimmed().split(' ');
            QByteArray authorization;
            for (const QByteArray& line : lines) {
                if (line.toLower().startsWith("proxy-authorization:"))
                    authorization = line.mid(line.indexOf(':') + 1).trimmed();
            }
            if (request.value(0) != "CONNECT" || authorization != m_expected) {
                // As proxies do: the connection stays for the request again, with the login.
                ++refused;
                head->clear();
                client->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                              "Proxy-Authenticate: Basic realm=\"test\"\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            const QList<QByteArray> target = request.value(1).split(':');
            auto* upstream = new QTcpSocket(client);
            upstream->connectToHost(QString::fromLatin1(target.value(0)), quint16(target.value(1).toUInt()));
            connect(upstream, &QTcpSocket::connected, client, [client, upstream] {
                client->write("HTTP/1.0 200 Connection established\r\n\r\n");
                connect(client, &QTcpSocket::readyRead, upstream,
                        [client, upstream] { upstream->write(client->readAll()); });
                connect(upstream, &QTcpSocket::readyRead, client,
                        [client, upstream] { client->write(upstream->readAll()); });
                connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
            });
        });
    }

    QByteArray m_expected;
};

} // namespace

// A proxy that wants a password nobody kept: its question is Burrow's too, and may wait longer
// than the relay's and the tunnel's time-outs.
TEST_F(AppWindows, AProxysPasswordQuestionWaitsForThePerson)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    AskingHttpProxy proxy("proxyuser:proxypass");
    writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), server.knownHostsLine().toUtf8() + '\n');
    QJsonObject tunnel = connectingTunnel(server.port());
    tunnel.insert(QStringLiteral("ssh_user"), QStringLiteral("burrowtest"));
    tunnel.insert(QStringLiteral("connect_timeout"), 2);
    tunnel.insert(QStringLiteral("proxy_command"), true);
    tunnel.insert(QStringLiteral("proxy_command_type"), 2); // HTTP
    tunnel.insert(QStringLiteral("proxy_command_host"), QStringLiteral("127.0.0.1"));
    tunnel.insert(QStringLiteral("proxy_command_port"), proxy.serverPort());
    tunnel.insert(QStringLiteral("proxy_command_auth"), true);
    tunnel.insert(QStringLiteral("proxy_command_username"), QStringLiteral("proxyuser"));
    seed({{"current_version", "26.12.0"}, {"DoNotShowAlertTips", true}, {"tunnels", QJsonArray{tunnel}}});
    start();

    const QString log =
        m_home.file(QStringLiteral(".local/state/burrow/logs/0F8C0000-0000-4000-8000-000000000002.log"));
    // The proxy lives in this test's event loop: every wait lets it run.
    ASSERT_TRUE(
        QTest::qWaitFor([] { return !XDriver::windows(QStringLiteral("Burrow - Ask Password")).isEmpty(); }, 20000))
        << readFile(log).right(3000).toStdString();
    const QString question = XDriver::windows(QStringLiteral("Burrow - Ask Password")).first();
    QTest::qWait(9000); // longer than the relay's 8 s and the tunnel's 2 s
    ASSERT_EQ(XDriver::windows(QStringLiteral("Burrow - Ask Password")), QStringList{question})
        << "the question went away or came again";
    ASSERT_TRUE(XDriver::type(question, QStringLiteral("proxypass")));
    ASSERT_TRUE(XDriver::keys(question, {"Return"}));
    // Then the tunnel's own password.
    ASSERT_TRUE(answerNextQuestion(question, QString::fromLatin1(SshServer::password)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log).contains("Authenticated to"); }, 20000))
        << readFile(log).right(3000).toStdString();
}

// An unknown server key, asked in Burrow's own dialog: No is the default, so Return refuses, and so
// does Escape; the tunnel stops saying how to trust the key, and nothing is written to known_hosts.
// Yes (a Tab away) trusts it and the login goes on.
TEST_F(AppWindows, TheServerKeyQuestionRefusesUnlessThePersonSaysYes)
{
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    QJsonObject tunnel = connectingTunnel(server.port());
    tunnel.insert(QStringLiteral("ssh_user"), QStringLiteral("burrowtest"));
    seed({{"current_version", "26.12.0"}, {"DoNotShowAlertTips", true}, {"tunnels", QJsonArray{tunnel}}});
    start();
    const QString knownHosts = m_home.file(QStringLiteral(".ssh/known_hosts"));
    const QString refused = QStringLiteral("The server's key was not trusted: turn the tunnel on again and answer "
                                           "“Yes, Trust It” if it is the key you expect");

    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        if (qstrcmp(key, "Return") != 0) {
            ASSERT_EQ(client({"up", "--no-wait", "db"}), 0);
        }
        const QString question = XDriver::waitForWindow(QStringLiteral("Burrow - Unknown Server Key"), 20000);
        ASSERT_FALSE(question.isEmpty()) << m_output.toStdString();
        EXPECT_EQ(windowPid(question), m_burrow.processId());
        ASSERT_TRUE(XDriver::keys(question, {key}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return firstMessage() == refused; }, 10000)) << firstMessage().toStdString();
        EXPECT_FALSE(readFile(knownHosts).contains(server.knownHostsLine().section(u' ', 2).toUtf8()));
    }

    ASSERT_EQ(client({"up", "--no-wait", "db"}), 0);
    const QString question = XDriver::waitForWindow(QStringLiteral("Burrow - Unknown Server Key"), 20000);
    ASSERT_FALSE(question.isEmpty());
    ASSERT_TRUE(XDriver::keys(question, {"Tab", "space"}));
    EXPECT_FALSE(XDriver::waitForWindow(QStringLiteral("Burrow - Ask Password"), 20000).isEmpty())
        << "the login did not go on after the key was trusted";
    EXPECT_TRUE(readFile(knownHosts).contains(server.knownHostsLine().section(u' ', 2).toUtf8()))
        << readFile(knownHosts).toStdString();
}
