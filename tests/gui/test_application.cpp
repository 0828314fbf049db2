// The application as a person meets it: the first start, closing the window, and turning the tray
// off, on the offscreen platform (which has no tray), answered on the real dialogs.

#include "app/Alerts.h"
#include "app/Application.h"
#include "app/GeneralSettingsPage.h"
#include "app/MainWindow.h"
#include "app/PreferencesWindow.h"
#include "app/TrayController.h"
#include "control/TunnelControl.h"
#include "engine/SshTools.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"
#include "session/TunnelListModel.h"
#include "session/TunnelSession.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace burrow;

namespace {

class ApplicationStart : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString hang = m_home.file(QStringLiteral("hang"));
        test::writeFile(hang, "#!/bin/sh\nexec sleep 60\n");
        QFile::setPermissions(hang, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        burrow::test::engine().setSshProgram(hang);
        Alerts::queueAnswers({});
    }

    void TearDown() override
    {
        burrow::test::engine().stopAllTunnels();
        EXPECT_TRUE(QTest::qWaitFor([] { return !burrow::test::engine().hasRunningTasks(); }, 5000));
        m_delegate.reset();
        m_session.reset();
        burrow::test::engine().setDelegate(nullptr);
        burrow::test::engine().setSshProgram(QLatin1StringView(SshTools::sshPath));
    }

    void seed(int tunnels, bool showNotice)
    {
        QList<Tunnel> list;
        for (int i = 0; i < tunnels; ++i) {
            Tunnel t;
            t.set(TunnelField::tunnel_name, QStringLiteral("t%1").arg(i));
            t.set(TunnelField::ssh_host, QStringLiteral("127.0.0.1"));
            list << t;
        }
        TunnelStore::saveTunnels(m_store, list);
        m_store.setCurrentVersion(QStringLiteral("26.12.0"));
        m_store.setDoNotShowAlertTips(!showNotice);
    }

    // Starts Burrow; as root its first word is the keyring warning, answered here.
    Application& launch()
    {
        m_delegate.reset();
        m_session = std::make_unique<TunnelSession>(m_store, burrow::test::engine());
        m_delegate = std::make_unique<Application>(*m_session);
        m_delegate->setQuit([this] { m_quit = true; });
        if (::geteuid() == 0)
            answerNext(QStringLiteral("Keyring integration"),
                       [](QWidget* box) { QTest::keyClick(box, Qt::Key_Return); });
        m_delegate->startUp();
        return *m_delegate;
    }

    // The next modal dialog that is a message box saying that text, or a dialog of that class,
    // answered as a person would. The watch ends itself once it answered; one that may never
    // answer is the caller's to delete.
    static QPointer<QTimer> answerNext(const QString& textOrClass, const std::function<void(QWidget*)>& action)
    {
        auto* poll = new QTimer;
        poll->setInterval(10);
        QObject::connect(poll, &QTimer::timeout, poll, [poll, textOrClass, action] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            auto* box = qobject_cast<QMessageBox*>(modal);
            const bool wanted = box ? (box->text() + box->informativeText()).contains(textOrClass)
                                    : modal->inherits(textOrClass.toLatin1().constData());
            if (!wanted)
                return;
            poll->stop();
            poll->deleteLater();
            action(modal);
        });
        poll->start();
        return poll;
    }

    // Turns the event loop until Burrow asks to quit (true) or the time is up (false).
    bool quitsWithin(int ms)
    {
        m_quit = false;
        (void)QTest::qWaitFor([this] { return m_quit; }, ms);
        return m_quit;
    }

    test::TempHome m_home;
    SettingsStore m_store{SettingsStore::defaultPath()};
    std::unique_ptr<TunnelSession> m_session;
    std::unique_ptr<Application> m_delegate;
    bool m_quit = false;
};

} // namespace

// The first start welcomes once, offering to add a tunnel or import ~/.ssh/config (and nothing to
// download); the editor it opens waits for it. Later starts with an empty list open the editor alone.
TEST_F(ApplicationStart, TheFirstStartWelcomesOnceThenTheEditorAlone)
{
    seed(0, true);
    QStringList seen;
    bool stacked = false;
    answerNext(QStringLiteral("Welcome to Burrow"), [&](QWidget* welcome) {
        seen << QStringLiteral("welcome");
        QStringList buttons;
        for (QAbstractButton* b : static_cast<QMessageBox*>(welcome)->buttons())
            buttons << b->text();
        buttons.sort();
        EXPECT_EQ(buttons, (QStringList{"Add Tunnel", "Import from SSH Config…", "Not Now"}));
        // Well past the editor's 0.1 s step: nothing else may open meanwhile.
        QTimer::singleShot(400, welcome, [&, welcome] {
            stacked = QApplication::activeModalWidget() != welcome;
            QTest::keyClick(welcome, Qt::Key_Return); // Add Tunnel
            answerNext(QStringLiteral("burrow::TunnelEditorDialog"), [&](QWidget* editor) {
                seen << QStringLiteral("editor");
                QTest::keyClick(editor, Qt::Key_Escape);
            });
        });
    });
    launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return seen.size() == 2; }, 5000)) << seen.join(u' ').toStdString();
    EXPECT_FALSE(stacked);
    EXPECT_EQ(seen, (QStringList{"welcome", "editor"}));
    EXPECT_TRUE(m_store.doNotShowAlertTips());

    // The next start: no welcome, the editor for a first tunnel.
    m_delegate.reset();
    seen.clear();
    const QPointer<QTimer> welcomeWatch = answerNext(QStringLiteral("Welcome to Burrow"), [&](QWidget* welcome) {
        seen << QStringLiteral("welcome");
        QTest::keyClick(welcome, Qt::Key_Escape);
    });
    answerNext(QStringLiteral("burrow::TunnelEditorDialog"), [&](QWidget* editor) {
        seen << QStringLiteral("editor");
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
    QTest::qWait(300);
    EXPECT_EQ(seen, QStringList{"editor"});
    delete welcomeWatch;
}

// "Not Now" to the welcome is remembered: the next start with no tunnels opens no editor. Tunnels
// made before the first window (headless, imported) get no welcome, and the tunnels that start
// with Burrow never wait for a dialog.
TEST_F(ApplicationStart, TheWelcomeIsForAnEmptyListAndNotNowHolds)
{
    seed(0, true);
    QStringList seen;
    answerNext(QStringLiteral("Welcome to Burrow"), [&](QWidget* welcome) {
        seen << QStringLiteral("welcome");
        QTest::keyClick(welcome, Qt::Key_Escape); // Not Now
    });
    launch();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.isEmpty(); }, 5000));
    m_delegate.reset();
    const QPointer<QTimer> editorWatch = answerNext(QStringLiteral("burrow::TunnelEditorDialog"), [&](QWidget* editor) {
        seen << QStringLiteral("editor");
        QTest::keyClick(editor, Qt::Key_Escape);
    });
    launch();
    QTest::qWait(500);
    EXPECT_EQ(seen, QStringList{"welcome"});
    delete editorWatch;

    // Six tunnels and a first window: no welcome, and the one that starts with Burrow starts.
    m_delegate.reset();
    seed(6, true);
    QList<Tunnel> tunnels = TunnelStore::loadTunnels(m_store);
    tunnels[0].set(TunnelField::auto_connect, true);
    TunnelStore::saveTunnels(m_store, tunnels);
    seen.clear();
    const QPointer<QTimer> welcomeWatch =
        answerNext(QStringLiteral("Welcome to Burrow"), [&](QWidget*) { seen << QStringLiteral("welcome"); });
    Application& app = launch();
    EXPECT_TRUE(QTest::qWaitFor([&] { return app.mainWindow().model().tunnelAt(0).isActive(); }, 3000));
    EXPECT_TRUE(seen.isEmpty());
    delete welcomeWatch;
    burrow::test::engine().stopAllTunnels();
}

// Window mode, nothing on: closing the window quits.
TEST_F(ApplicationStart, ClosingTheWindowWithNothingOnQuits)
{
    seed(1, false);
    Application& app = launch();
    ASSERT_TRUE(app.mainWindow().isVisible());
    QTimer::singleShot(0, &app.mainWindow(), [&app] { app.mainWindow().close(); });
    EXPECT_TRUE(quitsWithin(3000));
}

// Window mode, a tunnel on: closing asks. Escape keeps Burrow within reach (in the tray where there
// is one, else the window) with the tunnel on; "Quit and Turn Off" quits.
TEST_F(ApplicationStart, ClosingTheWindowWithTunnelsOnAsks)
{
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
        seed(1, false);
        Application& app = launch();
        app.mainWindow().selectRow(0);
        app.mainWindow().turnOnTunnel();
        const Tunnel t = app.mainWindow().model().tunnelAt(0);
        ASSERT_TRUE(t.isActive());

        bool asked = false;
        answerNext(QStringLiteral("Tunnels are still on."), [&asked, key](QWidget* box) {
            asked = true;
            QTest::keyClick(box, key);
        });
        QTimer::singleShot(0, &app.mainWindow(), [&app] { app.mainWindow().close(); });
        const bool quit = quitsWithin(1500);
        EXPECT_TRUE(asked);
        // Neither Escape nor Return ends the tunnels: quitting takes a click on its button.
        EXPECT_FALSE(quit) << key;
        EXPECT_TRUE(t.isActive()) << qint64(t.lastStatus()) << " " << t.lastAlert().toStdString();
        burrow::test::engine().stopAllTunnels();
        m_delegate.reset();
    }
}

// Tray mode with no tray shows the window; turning the tray off never leaves Burrow unseen.
TEST_F(ApplicationStart, TurningTheTrayOffShowsTheWindow)
{
    seed(1, false);
    m_store.setIconMode(1);
    Application& app = launch();
    EXPECT_FALSE(app.inTrayMode());
    EXPECT_TRUE(app.mainWindow().isVisible());
    app.mainWindow().hide(); // as if the tray had been there and the window closed
    app.openPreferencesWindow(0);
    app.preferencesWindow().general().trayCheckBox()->setChecked(false);
    EXPECT_TRUE(app.mainWindow().isVisible());
}

// The tunnels are the session's from the start: the command line sees every one of them before
// the application has made any window, and the same after it started in the tray.
TEST_F(ApplicationStart, TheCommandLineSeesEveryTunnelBeforeAnyWindow)
{
    seed(3, false);
    m_store.setIconMode(1);
    m_session = std::make_unique<TunnelSession>(m_store, burrow::test::engine());
    TunnelControl control(*m_session, m_session->engine(), m_store);
    const auto names = [&control] {
        QStringList listed;
        for (const QJsonValue& t : QJsonDocument::fromJson(control.listJson()).array())
            listed << t[QStringLiteral("name")].toString();
        return listed;
    };
    EXPECT_EQ(names(), (QStringList{"t0", "t1", "t2"}));
    m_delegate = std::make_unique<Application>(*m_session);
    EXPECT_EQ(names(), (QStringList{"t0", "t1", "t2"}));
}
