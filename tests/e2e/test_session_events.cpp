// What Burrow does with the desktop's services, against python3-dbusmock's logind and notification
// daemon on a private bus (the real ones cannot run here): the tunnels are closed before sleep and
// every tunnel that was on starts at once on waking, and a tunnel that stops or comes back is told, with a click that
// asks for its log. Without the services nothing happens and nothing fails.

#include "control/RunningServices.h"
#include "control/TunnelControl.h"
#include "control/TunnelNotices.h"
#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "platform/DesktopNotifications.h"
#include "platform/SingleInstance.h"
#include "platform/SleepWatcher.h"
#include "session/TunnelHost.h"
#include "support/EngineHarness.h"
#include "support/SshServer.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <csignal>
#include <optional>

#include <gtest/gtest.h>

using namespace burrow;
using burrow::test::EngineHarness;
using burrow::test::HarnessHost;

namespace {

// One private bus standing in for both the system and the session bus, with the mocks on it.
class DesktopServices
{
public:
    DesktopServices()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("dbus-daemon")).isEmpty() ||
            // Debian's own python, where the package puts dbusmock (not one a user put first on PATH).
            QProcess::execute(QStringLiteral("/usr/bin/python3"), {"-c", "import dbusmock"}) != 0) {
            m_unavailable = "needs dbus-daemon and python3-dbusmock (scripts/install-deps.sh)";
            return;
        }
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--config-file=" BURROW_TEST_SOURCE_DIR "/support/test-session-bus.conf"),
                     QStringLiteral("--print-address=1"), QStringLiteral("--nofork")});
        if (!m_bus.waitForReadyRead(5000)) {
            m_unavailable = "the private bus did not start";
            return;
        }
        address = QString::fromUtf8(m_bus.readLine()).trimmed();
        // Read once, at the first use of each bus: set before anything in this process uses D-Bus.
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
        qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    }
    ~DesktopServices()
    {
        for (QProcess* p : {&m_logind, &m_notifications, &m_bus}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(2000);
        }
    }

    bool startLogind() { return startMock(m_logind, {"--system", "--template", "logind"}, "org.freedesktop.login1"); }
    bool startNotifications()
    {
        return startMock(m_notifications, {"--template", "notification_daemon"}, "org.freedesktop.Notifications");
    }

    // Has a mock object emit a signal, as the real service would.
    static bool emitSignal(bool system, const QString& service, const QString& path, const QString& interface,
                           const QString& name, const QString& signature, const QVariantList& args)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Mock"),
                                                           QStringLiteral("EmitSignal"));
        call << interface << name << signature << QVariant::fromValue(args);
        const QDBusMessage reply =
            (system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus()).call(call, QDBus::Block, 5000);
        return reply.type() == QDBusMessage::ReplyMessage;
    }

    // The answer of a method without arguments that returns a list, as its first argument.
    static std::optional<QDBusArgument> listReply(bool system, const QString& service, const QString& path,
                                                  const QString& interface, const QString& method)
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
        const QDBusMessage reply =
            (system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus()).call(call, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return std::nullopt;
        return reply.arguments().first().value<QDBusArgument>();
    }

    // The locks logind's mock holds, as "what who mode".
    static QStringList inhibitors()
    {
        QStringList out;
        const auto locks =
            listReply(true, QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors"));
        if (!locks)
            return out;
        locks->beginArray();
        while (!locks->atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            locks->beginStructure();
            *locks >> what >> who >> why >> mode >> uid >> pid;
            locks->endStructure();
            out << QStringList{what, who, mode}.join(u' ');
        }
        locks->endArray();
        return out;
    }

    // The Notify calls the notification mock received: summary and body of each; or the first
    // argument of each call of another method.
    static QStringList notifications(const QString& ofMethod = QStringLiteral("Notify"))
    {
        QStringList out;
        const auto calls = listReply(false, QStringLiteral("org.freedesktop.Notifications"),
                                     QStringLiteral("/org/freedesktop/Notifications"),
                                     QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("GetCalls"));
        if (!calls)
            return out;
        calls->beginArray();
        while (!calls->atEnd()) {
            quint64 time = 0;
            QString method;
            QVariantList args;
            calls->beginStructure();
            *calls >> time >> method;
            calls->beginArray();
            while (!calls->atEnd()) {
                QDBusVariant v;
                *calls >> v;
                args << v.variant();
            }
            calls->endArray();
            calls->endStructure();
            if (method == ofMethod && method == QStringLiteral("Notify"))
                out << args.value(3).toString() + QStringLiteral(" | ") + args.value(4).toString();
            else if (method == ofMethod)
                out << args.value(0).toString();
        }
        calls->endArray();
        return out;
    }

    QString unavailable() const { return QString::fromLatin1(m_unavailable); }
    QString address;

private:
    bool startMock(QProcess& mock, const QStringList& args, const char* name)
    {
        mock.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mock.start(QStringLiteral("/usr/bin/python3"), QStringList{"-m", "dbusmock"} + args);
        const bool system = args.contains(QStringLiteral("--system"));
        return QTest::qWaitFor(
            [&] {
                const QDBusConnection bus = system ? QDBusConnection::systemBus() : QDBusConnection::sessionBus();
                return bus.interface() && bus.interface()->isServiceRegistered(QString::fromLatin1(name)).value();
            },
            10000);
    }

    QProcess m_bus, m_logind, m_notifications;
    const char* m_unavailable = nullptr;
};

DesktopServices* services = nullptr;

class SessionEvents : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { services = new DesktopServices; }
    static void TearDownTestSuite()
    {
        delete services;
        services = nullptr;
    }
    void SetUp() override
    {
        if (!services->unavailable().isEmpty())
            GTEST_SKIP() << services->unavailable().toStdString();
    }
};

} // namespace

// Burrow holds a delay lock on sleep. Going to sleep, it closes every tunnel that is on and then
// lets the machine sleep; woken, it takes the lock again and starts every tunnel that was on
// (connected, connecting or waiting to retry) at once with a fresh budget; one that was off stays
// off.
TEST_F(SessionEvents, SleepClosesTheTunnelsAndWakingStartsThemAtOnce)
{
    ASSERT_TRUE(services->startLogind());
    EngineHarness h;
    h.manager().setSshProgram(h.script(QStringLiteral("ssh"), "exec sleep 60"));
    HarnessHost host(h);
    SettingsStore store(h.home().file(QStringLiteral("settings.json")));
    SingleInstance instance;
    RunningServices running(host, h.manager(), store, instance);
    ASSERT_TRUE(
        QTest::qWaitFor([] { return DesktopServices::inhibitors() == QStringList{"sleep Burrow delay"}; }, 5000))
        << DesktopServices::inhibitors().join(u',').toStdString();
    Tunnel& on = h.add(QStringLiteral("on"));
    h.add(QStringLiteral("off"));
    h.manager().startTunnel(on);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.manager().sshPid(on) > 0; }));
    const qint64 ssh = h.manager().sshPid(on);
    // An on-demand tunnel whose first connection started its ssh.
    Tunnel& lazy = h.add(QStringLiteral("lazy"));
    lazy.set(TunnelField::on_demand, true);
    Forwarding forwarding;
    const quint16 port = test::freeLoopbackPort();
    forwarding.set(ForwardingField::port, port);
    forwarding.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    forwarding.set(ForwardingField::hostport, 22);
    lazy.forwardings() << forwarding;
    host.actions().turnOn({&lazy});
    ASSERT_EQ(lazy.lastStatus(), TunnelState::Standby);
    QTcpSocket user;
    user.connectToHost(QHostAddress::LocalHost, port);
    // It waits its turn behind "on", whose ssh (a stand-in) never logs in.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return lazy.isActive() && lazy.lastStatus() != TunnelState::Standby; }));
    const int lazyStarts = h.recorder().count("connecting:lazy");

    const auto prepare = [](bool sleeping) {
        return DesktopServices::emitSignal(true, QStringLiteral("org.freedesktop.login1"),
                                           QStringLiteral("/org/freedesktop/login1"),
                                           QStringLiteral("org.freedesktop.login1.Manager"),
                                           QStringLiteral("PrepareForSleep"), QStringLiteral("b"), {sleeping});
    };
    ASSERT_TRUE(prepare(true));
    EXPECT_TRUE(QTest::qWaitFor([] { return DesktopServices::inhibitors().isEmpty(); }, 5000))
        << "the lock is let go once the tunnels are closed";
    EXPECT_EQ(h.manager().sshPid(on), 0);
    EXPECT_NE(::kill(pid_t(ssh), 0), 0) << "the ssh has ended";

    ASSERT_TRUE(prepare(false));
    EXPECT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("connecting:on") == 2; }, 5000))
        << h.recorder().calls.join(u' ').toStdString();
    EXPECT_EQ(h.recorder().count("connecting:off"), 0);
    EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty());
    // Sleep ended the on-demand tunnel's ssh; waking leaves it on standby until a connection comes.
    EXPECT_EQ(h.recorder().count("connecting:lazy"), lazyStarts);
    EXPECT_EQ(h.manager().sshPid(lazy), 0);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return lazy.lastStatus() == TunnelState::Standby; }, 3000))
        << qint64(lazy.lastStatus());
    ASSERT_TRUE(QTest::qWaitFor([] { return DesktopServices::inhibitors().size() == 1; }, 5000))
        << "the lock is taken again for the next sleep";

    // A sleep called off at once: the closing still under way does not let go of the lock.
    ASSERT_TRUE(prepare(true));
    ASSERT_TRUE(prepare(false));
    EXPECT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("connecting:on") == 3; }, 5000));
    QTest::qWait(1500);
    EXPECT_EQ(DesktopServices::inhibitors().size(), 1);
}

// A stop is told with the tunnel's name and message; clicking it asks for that tunnel's log. A
// tunnel back after a long drop is told; a short drop, or with the preference off, nothing.
TEST_F(SessionEvents, StopsAndComebacksAreToldAndAClickShowsTheLog)
{
    ASSERT_TRUE(services->startNotifications());
    EngineHarness h;
    HarnessHost host(h);
    DesktopNotifications notifications;
    TunnelNotices notices(host, notifications, h.store());
    QSignalSpy showLog(&notices, &TunnelNotices::showLogRequested);
    Tunnel& db = h.add(QStringLiteral("db"));
    const int before = int(DesktopServices::notifications().size());

    db.setLastStatus(TunnelState::Connecting);
    db.setLastStatus(TunnelState::ErrorStop);
    db.setLastAlert(QStringLiteral("Authentication failed"));
    // The status changes first; the message follows it in the same turn, as the engine does.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == before + 1; }, 5000));
    EXPECT_TRUE(DesktopServices::notifications().last().startsWith(QStringLiteral("Tunnel “db” stopped")))
        << DesktopServices::notifications().last().toStdString();

    // The person clicks it (the daemon numbers its notifications from 1).
    ASSERT_TRUE(DesktopServices::emitSignal(
        false, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
        {uint(before + 1), QStringLiteral("default")}));
    ASSERT_TRUE(showLog.wait(5000));
    EXPECT_EQ(showLog.first().first().toString(), db.tunnelId());

    // A short drop: nothing; a long one: "connected again".
    db.setLastStatus(TunnelState::Connected);
    db.setLastStatus(TunnelState::ErrorRetry);
    db.setLastStatus(TunnelState::Connected);
    QTest::qWait(500);
    EXPECT_EQ(DesktopServices::notifications().size(), before + 1);
    db.setLastStatus(TunnelState::ErrorRetry);
    QTest::qWait(int(TunnelNotices::comebackAfterMs) + 300);
    db.setLastStatus(TunnelState::Connected);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == before + 2; }, 5000));
    EXPECT_TRUE(DesktopServices::notifications().last().startsWith(QStringLiteral("Tunnel “db” is connected again")));

    // A drop that lasts while Burrow keeps retrying is told once, with its message.
    notices.setStillDownAfter(1000);
    db.setLastStatus(TunnelState::ErrorRetry);
    db.setLastAlert(QStringLiteral("Connection refused"));
    QTest::qWait(100); // the retry delay, shortened
    db.setLastStatus(TunnelState::Connecting);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == before + 3; }, 5000));
    EXPECT_EQ(DesktopServices::notifications().last(),
              QStringLiteral("Tunnel “db” is down | Connection refused\nBurrow keeps trying to reconnect."));
    db.setLastStatus(TunnelState::Connected); // back within the comeback threshold: no more notices
    QTest::qWait(500);
    const int afterDrop = int(DesktopServices::notifications().size());
    EXPECT_EQ(afterDrop, before + 3);

    // Names and messages are text, never markup the daemon renders.
    Tunnel& marked = h.add(QStringLiteral("<b>x</b> & y"));
    marked.setLastStatus(TunnelState::Connecting);
    marked.setLastStatus(TunnelState::ErrorStop);
    marked.setLastAlert(QStringLiteral("<i>refused</i>"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == afterDrop + 1; }, 5000));
    EXPECT_EQ(DesktopServices::notifications().last(),
              QStringLiteral("Tunnel “‹b›x‹/b› ＆ y” stopped | &lt;i&gt;refused&lt;/i&gt;"));

    // A name that turns the line around, or runs for pages, is shown as a terminal shows it, cut.
    Tunnel& turned = h.add(QStringLiteral("db\u202e\x1b[2J") + QString(20000, u'x'));
    turned.setLastStatus(TunnelState::Connecting);
    turned.setLastStatus(TunnelState::ErrorStop);
    turned.setLastAlert(QStringLiteral("refused\u202e"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == afterDrop + 2; }, 5000));
    EXPECT_EQ(DesktopServices::notifications().last(),
              QStringLiteral("Tunnel “db\\u202e\\x1b[2J%1…” stopped | refused\\u202e").arg(QString(48, u'x')));

    // A question waits: the notice says whose, and a click asks for it to come forward.
    QSignalSpy answer(&notices, &TunnelNotices::answerRequested);
    notices.questionAsked(db.tunnelId(), QStringLiteral("db"), QuestionKind::Password);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == afterDrop + 3; }, 5000));
    EXPECT_TRUE(DesktopServices::notifications().last().startsWith(QStringLiteral("“db” needs your password")));
    ASSERT_TRUE(DesktopServices::emitSignal(
        false, QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
        {uint(afterDrop + 3), QStringLiteral("default")}));
    EXPECT_TRUE(answer.wait(5000));

    // ssh waits for a touch of the security key: the notice is taken back once it no longer waits.
    notices.questionAsked(db.tunnelId(), QStringLiteral("db"), QuestionKind::Presence);
    ASSERT_TRUE(QTest::qWaitFor([&] { return DesktopServices::notifications().size() == afterDrop + 4; }, 5000));
    EXPECT_EQ(DesktopServices::notifications().last(),
              QStringLiteral("“db” waits for your security key | Touch your security key: ssh goes on once it is "
                             "touched."));
    notices.presenceEnded(db.tunnelId());
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return DesktopServices::notifications(QStringLiteral("CloseNotification")) ==
                   QStringList{QString::number(afterDrop + 4)};
        },
        5000))
        << DesktopServices::notifications(QStringLiteral("CloseNotification")).join(u',').toStdString();

    // The preference turned off: silence.
    h.store().setValue(SettingsKeys::notifications, false);
    db.setLastStatus(TunnelState::ErrorStop);
    QTest::qWait(500);
    EXPECT_EQ(DesktopServices::notifications().size(), afterDrop + 4);
}
