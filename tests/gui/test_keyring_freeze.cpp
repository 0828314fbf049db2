// A Secret Service that owns its name and never answers: the editor, the keys pane and the main
// window keep answering (the event loop never waits 100 ms), and burrow-askpass gives its failure
// answer within its deadline. Runs in a session without a keyring (run-with-keyring.sh --no-keyring).

#include "app/Alerts.h"
#include "app/KeysSettingsPage.h"
#include "app/MainWindow.h"
#include "app/TunnelEditorDialog.h"
#include "credentials/AskpassPayload.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/SshConnection.h"
#include "platform/Keyring.h"
#include "session/TunnelSession.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// Measures the longest time the event loop went without running a 10 ms timer.
class LoopProbe
{
public:
    LoopProbe()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { m_worst = std::max(m_worst, m_clock.restart() - 10); });
        m_clock.start();
        m_timer.start();
    }
    qint64 worstMs() const { return m_worst; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_worst = 0;
};

// 100 ms, or that many times more in a sanitizer build (BURROW_TEST_TIME_SCALE), where everything
// runs several times slower. What this catches is a wait on the keyring: seconds, not milliseconds.
qint64 answerBoundMs()
{
    bool ok = false;
    const int scale = qEnvironmentVariableIntValue("BURROW_TEST_TIME_SCALE", &ok);
    return 100 * (ok && scale > 0 ? scale : 1);
}

class KeyringFreeze : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariable("BURROW_TEST_KEYRING") != QStringLiteral("no"))
            GTEST_SKIP() << "run through tests/support/run-with-keyring.sh --no-keyring";
        m_silent.start(QCoreApplication::applicationDirPath() + QStringLiteral("/silent_secret_service"));
        ASSERT_TRUE(m_silent.waitForReadyRead(10000));
    }

    void TearDown() override
    {
        Alerts::queueAnswers({});
        m_silent.kill();
        m_silent.waitForFinished(5000);
    }

    QProcess m_silent;
    test::TempHome m_home;
    SettingsStore m_store{m_home.file(QStringLiteral("settings.json"))};
};

} // namespace

TEST_F(KeyringFreeze, TheEditorKeepsAnswering)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, QStringLiteral("t"));
    t.set(TunnelField::ssh_host, QStringLiteral("h"));
    Forwarding f;
    f.set(ForwardingField::port, 1);
    f.set(ForwardingField::host, QStringLiteral("x"));
    f.set(ForwardingField::hostport, 2);
    t.forwardings() << f;
    LoopProbe probe;
    TunnelEditorDialog editor(m_store, t, TunnelEditorDialog::Mode::Create);
    editor.show();
    editor.userField()->setFocus();
    QTest::keyClicks(editor.userField(), QStringLiteral("someone"));
    editor.passwordField()->setText(QStringLiteral("secret"));
    // OK waits for the silent keyring twice (look-up, then store), each up to its deadline.
    QElapsedTimer clock;
    clock.start();
    Alerts::queueAnswers({});
    EXPECT_TRUE(editor.ok());
    EXPECT_LT(clock.elapsed(), 2 * Keyring::defaultDeadlineMs + 3000);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !editor.isLookingUp(); }, 15000));
    EXPECT_LT(probe.worstMs(), answerBoundMs()) << "the event loop stood still for " << probe.worstMs() << " ms";
}

TEST_F(KeyringFreeze, TheKeysPaneAndMainWindowKeepAnswering)
{
    m_store.setIdentities(
        QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "a"}}, QJsonObject{{"key_id", "k2"}, {"key_name", "b"}}});
    LoopProbe probe;
    KeysSettingsPage pane(m_store);
    pane.show(); // refreshes the keyring column, off the UI thread
    TunnelSession session(m_store, burrow::test::engine());
    MainWindow window(session);
    window.show();
    QTest::qWait(Keyring::defaultDeadlineMs + 1000);
    EXPECT_LT(probe.worstMs(), answerBoundMs()) << "the event loop stood still for " << probe.worstMs() << " ms";
}

TEST_F(KeyringFreeze, AskpassAnswersWithinItsDeadline)
{
    QProcess askpass;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.insert(QLatin1StringView(AskpassPayload::serverInfoVariable),
               AskpassPayload::encryptServerInfo(QStringLiteral("h"), 22, QStringLiteral("u")));
    askpass.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    askpass.start(SshConnection::askPassAppPath(), {QStringLiteral("u@h's password: ")});
    ASSERT_TRUE(askpass.waitForFinished(30000));
    EXPECT_EQ(askpass.readAllStandardOutput(), QByteArray("no password"));
    EXPECT_EQ(askpass.exitCode(), 255);
    EXPECT_LT(clock.elapsed(), Keyring::defaultDeadlineMs + 3000);
}
