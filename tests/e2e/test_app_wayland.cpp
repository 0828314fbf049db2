// burrow under a Wayland compositor: sway's headless backend (it has a seat, so text input works),
// the real program run as an ordinary user, keys typed through the compositor's virtual keyboard
// (wtype). On Wayland no program may place its window over another's: the question has to be a
// dialog of Burrow's own window for the compositor to keep it in front.

#include "support/Processes.h"
#include "support/SshServer.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <pwd.h>
#include <unistd.h>

#include <functional>
#include <iostream>

#include <gtest/gtest.h>

using namespace burrow;
using namespace burrow::test;

namespace {

// Account that sway, Burrow, swaymsg and wtype all run as; SetUp skips the test when it does not
// exist.
constexpr char kUser[] = "burrowuser";
// windows() compares whole titles, so this must match the question's title exactly.
constexpr char kQuestionTitle[] = "Burrow - Ask Password";

QString burrowPath()
{
    // A BURROW_PROGRAM setting wins; otherwise the build layout is assumed, e.g. a test binary in
    // /b/tests gives /b/tests/../bin/burrow, cleaned to /b/bin/burrow.
    const QString installed = qEnvironmentVariable("BURROW_PROGRAM");
    if (!installed.isEmpty())
        return installed;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../bin/burrow"));
}

// A window as sway's tree shows it.
struct SwayWindow
{
    // Container id used in the "[con_id=…] focus" command; 0 means no window was found, since
    // waitForWindow returns a default SwayWindow on timeout.
    qint64 id = 0;
    qint64 pid = 0;
    bool floating = false;
    bool focused = false;
    bool visible = false;
    int stackIndex = -1; // among the workspace's floating windows, the last drawn on top
};

class AppWayland : public ::testing::Test
{
protected:
    // Requires root, because every child is started through setpriv as kUser. The home is made
    // owner-only and then chowned, so the user owns the sway config written here as root.
    void SetUp() override
    {
        if (::geteuid() != 0 || !::getpwnam(kUser))
            GTEST_SKIP() << "needs root and the user burrowuser (scripts/prepare-test-host.sh)";
        for (const char* tool : {"sway", "swaymsg", "wtype"}) {
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                GTEST_SKIP() << "needs " << tool;
        }
        if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                           QStringLiteral("/platforms/libqwayland-generic.so")))
            GTEST_SKIP() << "needs Qt's Wayland platform plugin (qt6-wayland)";
        const passwd* pw = ::getpwnam(kUser);
        m_gid = pw->pw_gid;
        QFile::setPermissions(m_home.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        writeFile(m_home.file(QStringLiteral("sway.conf")),
                  "output HEADLESS-1 resolution 1280x800\nxwayland disable\n");
        chownHome();

        QProcessEnvironment env = userEnvironment();
        // Headless backend with no input devices and the pixman renderer, so sway needs no GPU,
        // screen or real keyboard.
        env.insert(QStringLiteral("WLR_BACKENDS"), QStringLiteral("headless"));
        env.insert(QStringLiteral("WLR_LIBINPUT_NO_DEVICES"), QStringLiteral("1"));
        env.insert(QStringLiteral("WLR_RENDERER"), QStringLiteral("pixman"));
        // userEnvironment points clients at wayland-1; the compositor itself must not inherit that
        // client setting.
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        m_sway.setProcessChannelMode(QProcess::MergedChannels);
        startAs(m_sway, env, QStringLiteral("sway"), {QStringLiteral("-c"), m_home.file(QStringLiteral("sway.conf"))});
        ASSERT_TRUE(m_sway.waitForStarted(5000));
        const QDir runtime(m_home.file(QStringLiteral("run")));
        // Ready means both the IPC socket and the wayland-1 display socket exist in the home's run
        // directory. sway's output is attached to the failure message.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                // Sockets are not regular files, so QDir::System is needed for entryList to list
                // them; value(0) is empty while none exists yet.
                m_swaySocket = runtime.entryList({QStringLiteral("sway-ipc.*.sock")}, QDir::System).value(0);
                return !m_swaySocket.isEmpty() && runtime.exists(QStringLiteral("wayland-1"));
            },
            10000))
            << m_sway.readAll().toStdString();
        // entryList yields a bare name; swaymsg -s needs the full path.
        m_swaySocket = runtime.filePath(m_swaySocket);
    }

    void TearDown() override
    {
        // The tree is fetched before sway is stopped below, so it still shows the windows as they
        // were at the failure.
        if (HasFailure())
            std::cerr << "burrow said:\n"
                      << m_output.toStdString() << "\nsway's tree:\n"
                      << swaymsg({"-t", "get_tree"}).toStdString() << std::endl;
        // Burrow is stopped before the compositor it is a client of; each process gets 5 s to exit
        // on SIGTERM before being killed.
        for (QProcess* p : {&m_burrow, &m_sway}) {
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
        }
    }

    void chownHome()
    {
        // Files written by root (config, known_hosts, settings) must belong to kUser and their
        // group, or the user's processes could not read them.
        QProcess::execute(QStringLiteral("chown"),
                          {"-R", QStringLiteral("%1:%2").arg(kUser).arg(m_gid), m_home.path()});
    }

    QProcessEnvironment userEnvironment() const
    {
        // DISPLAY is dropped so Qt cannot pick an X server, and the session bus address is dropped
        // so the user's processes do not reach root's bus. The logging rule turns on burrow.app
        // info messages, which end up in m_output.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
        env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("burrow.app.info=true"));
        return env;
    }

    void startAs(QProcess& process, const QProcessEnvironment& env, const QString& program,
                 const QStringList& arguments = {}) const
    {
        process.setProcessEnvironment(env);
        // setpriv switches real and effective uid and gid and the supplementary groups to kUser,
        // then execs the program. The QProcess pid is therefore the program's own pid, which the
        // test compares against sway's tree.
        process.start(QStringLiteral("setpriv"),
                      QStringList{"--reuid", kUser, "--regid", QString::number(m_gid), "--init-groups", program} +
                          arguments);
    }

    QByteArray runAsUser(const QString& program, const QStringList& arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        startAs(p, userEnvironment(), program, arguments);
        p.waitForFinished(10000);
        // A failed run yields an empty array; callers read empty as failure (focus) or as an empty
        // tree (windows).
        return p.exitCode() == 0 ? p.readAllStandardOutput() : QByteArray();
    }

    QByteArray swaymsg(const QStringList& arguments)
    {
        // -r gives raw JSON for QJsonDocument to parse.
        return runAsUser(QStringLiteral("swaymsg"), QStringList{"-s", m_swaySocket, "-r"} + arguments);
    }

    // Every window with exactly that title, as the compositor sees it now.
    QList<SwayWindow> windows(const QString& title)
    {
        QList<SwayWindow> found;
        // Recursive walk of sway's tree. Tiled children get -1; floating children get their
        // position. For floating_nodes [A, B], A gets 0 and B gets 1, so B is drawn over A. Only
        // nodes carrying a pid, i.e. client windows, are reported.
        std::function<void(const QJsonObject&, int)> walk = [&](const QJsonObject& node, int stackIndex) {
            if (node.value(QStringLiteral("name")).toString() == title && node.contains(QStringLiteral("pid"))) {
                found << SwayWindow{node.value(QStringLiteral("id")).toInteger(),
                                    node.value(QStringLiteral("pid")).toInteger(),
                                    node.value(QStringLiteral("type")).toString() == QStringLiteral("floating_con"),
                                    node.value(QStringLiteral("focused")).toBool(),
                                    node.value(QStringLiteral("visible")).toBool(),
                                    stackIndex};
            }
            for (const QJsonValue child : node.value(QStringLiteral("nodes")).toArray())
                walk(child.toObject(), -1);
            const QJsonArray floating = node.value(QStringLiteral("floating_nodes")).toArray();
            for (int i = 0; i < floating.size(); ++i)
                walk(floating.at(i).toObject(), i);
        };
        // If swaymsg fails, the empty output parses to an empty object and nothing is found.
        walk(QJsonDocument::fromJson(swaymsg({"-t", "get_tree"})).object(), -1);
        return found;
    }

    SwayWindow waitForWindow(const QString& title, int timeoutMs = 20000)
    {
        QList<SwayWindow> found;
        // The assignment inside the lambda keeps the last non-empty result for the return below.
        if (!QTest::qWaitFor([&] { return !(found = windows(title)).isEmpty(); }, timeoutMs))
            return {};
        // Mapped is not yet ready for keys: give the toolkit a moment to settle its focus.
        QTest::qWait(800);
        return found.value(0);
    }

    bool focus(const SwayWindow& window)
    {
        // A swaymsg failure returns empty output, so this is false when the command could not run.
        return !swaymsg({QStringLiteral("[con_id=%1] focus").arg(window.id)}).isEmpty();
    }

    // Real key events through the compositor into the focused window. Each wtype brings a new virtual
    // keyboard, which the client binds only once the seat announces it: wait before the first key.
    bool type(const QStringList& wtypeArguments)
    {
        QProcess p;
        // -s 500 is the pause before the first key, needed for the new virtual keyboard to be
        // bound.
        startAs(p, userEnvironment(), QStringLiteral("wtype"), QStringList{"-s", "500"} + wtypeArguments);
        return p.waitForFinished(10000) && p.exitCode() == 0;
    }

    // Temporary home for kUser; SetUp also uses its run directory as the place to look for sway's
    // sockets.
    TempHome m_home;
    QProcess m_sway;
    QProcess m_burrow;
    // Everything Burrow printed, gathered through readyRead and shown when a check fails.
    QByteArray m_output;
    QString m_swaySocket;
    gid_t m_gid = 0;
};

} // namespace

// A password nobody stored: the question is Burrow's own window, stays in front of the main window
// when the person focuses it, and the answer typed through the compositor connects the tunnel.
TEST_F(AppWayland, ThePasswordQuestionStaysInFrontOfBurrowsWindow)
{
    // The SshServer provides the host key line, the port and the password used below.
    SshServer server;
    if (!server.available())
        GTEST_SKIP() << server.unavailableReason().toStdString();
    // The server's key is known in advance, so the only question Burrow can raise is the password.
    writeFile(m_home.file(QStringLiteral(".ssh/known_hosts")), server.knownHostsLine().toUtf8() + '\n');
    // A single tunnel with one forwarding on a free loopback port. auto_connect makes Burrow
    // connect at start, and with no stored password the question window appears.
    const QJsonObject forwarding{{"_version", 0}, {"type", 2}, {"port", freeLoopbackPort()}, {"enabled", true}};
    const QJsonObject tunnel{{"_version", 0},
                             {"tunnel_id", "0F8C0000-0000-4000-8000-000000000003"},
                             {"tunnel_name", "db"},
                             {"ssh_host", "127.0.0.1"},
                             {"ssh_user", "burrowtest"},
                             {"ssh_port", server.port()},
                             {"auth_method", 0},
                             {"auto_connect", true},
                             {"forwardings", QJsonArray{forwarding}}};
    writeFile(
        m_home.file(QStringLiteral(".config/burrow/settings.json")),
        QJsonDocument(
            QJsonObject{{"current_version", "26.12.0"}, {"DoNotShowAlertTips", true}, {"tunnels", QJsonArray{tunnel}}})
            .toJson());
    // Settings and known_hosts were written as root after SetUp's chown, so ownership is handed
    // over again.
    chownHome();
    m_burrow.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&m_burrow, &QProcess::readyRead, &m_burrow, [this] { m_output += m_burrow.readAll(); });
    startAs(m_burrow, userEnvironment(), burrowPath());
    ASSERT_TRUE(m_burrow.waitForStarted(5000));

    const SwayWindow question = waitForWindow(QString::fromLatin1(kQuestionTitle));
    ASSERT_NE(question.id, 0) << m_output.toStdString();
    // Both pids are the same only if the question belongs to Burrow's process rather than a helper
    // program.
    EXPECT_EQ(question.pid, m_burrow.processId()) << "the question is not Burrow's own window";
    const SwayWindow window = waitForWindow(QStringLiteral("Burrow - db"));
    ASSERT_NE(window.id, 0);

    // The person focuses the main window: the question is still drawn in front of it.
    ASSERT_TRUE(focus(window));
    QTest::qWait(500);
    // Read again after the focus change, because stack positions may have moved.
    const SwayWindow after = windows(QString::fromLatin1(kQuestionTitle)).value(0);
    const SwayWindow main = windows(QStringLiteral("Burrow - db")).value(0);
    EXPECT_TRUE(after.visible);
    // A floating question is above a tiled main window; if both float, the question needs the
    // higher index, e.g. main 0 and question 1 passes.
    EXPECT_TRUE(after.floating && (!main.floating || after.stackIndex > main.stackIndex))
        << "the question went behind the main window";

    // An answer typed after a while still connects.
    QTest::qWait(3000);
    // wtype sends keys to the focused window, so the question must be focused first.
    ASSERT_TRUE(focus(after));
    QTest::qWait(300);
    // Types the password, then presses Return to submit it.
    ASSERT_TRUE(type({QString::fromLatin1(SshServer::password), QStringLiteral("-k"), QStringLiteral("Return")}));
    const QString log =
        m_home.file(QStringLiteral(".local/state/burrow/logs/0F8C0000-0000-4000-8000-000000000003.log"));
    // Success is read from the tunnel's log file, named after tunnel_id. The log's last 3000
    // characters are shown on failure.
    EXPECT_TRUE(QTest::qWaitFor([&] { return readFile(log).contains("Authenticated to"); }, 20000))
        << readFile(log).right(3000).toStdString();
    // Once answered, the question window must disappear from sway's tree.
    EXPECT_TRUE(QTest::qWaitFor([&] { return windows(QString::fromLatin1(kQuestionTitle)).isEmpty(); }, 5000));
}
