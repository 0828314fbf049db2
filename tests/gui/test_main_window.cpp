#include "app/Alerts.h"
#include "app/ForwardingTableModel.h"
#include "app/ImportExport.h"
#include "app/LogView.h"
#include "app/MainWindow.h"
#include "app/SshConfigImportDialog.h"
#include "app/StatusImages.h"
#include "app/TrayController.h"
#include "app/TunnelCellDelegate.h"
#include "engine/SshConfigReader.h"
#include "engine/SshTools.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/TunnelLogger.h"
#include "model/TunnelStore.h"
#include "session/GroupedTunnelModel.h"
#include "session/RowDrag.h"
#include "session/TunnelSession.h"
#include "support/Boxes.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QTranslator>

#include <gtest/gtest.h>

#include <cmath>

#include <functional>

using namespace burrow;

namespace {

Tunnel tunnel(const QString& name)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, name);
    t.set(TunnelField::ssh_host, QStringLiteral("127.0.0.1"));
    t.set(TunnelField::ssh_user, QStringLiteral("u"));
    Forwarding f;
    f.set(ForwardingField::port, 15999);
    f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    f.set(ForwardingField::hostport, 22);
    t.forwardings() << f;
    return t;
}

class MainWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ssh that neither connects nor fails, so that tunnels stay where a test puts them.
        const QString hang = m_home.file(QStringLiteral("hang"));
        test::writeFile(hang, "#!/bin/sh\nexec sleep 60\n");
        QFile::setPermissions(hang, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        manager().setSshProgram(hang);
        manager().setSettingsStore(&m_store);
        DoNotShowAlertTipsAndSeed({});
    }

    void TearDown() override
    {
        manager().stopAllTunnels();
        EXPECT_TRUE(QTest::qWaitFor([] { return !burrow::test::engine().hasRunningTasks(); }, 5000));
        QTest::qWait(30);
        m_window.reset();
        m_session.reset();
        manager().setDelegate(nullptr);
        manager().setSshProgram(QLatin1StringView(SshTools::sshPath));
        Alerts::queueAnswers({});
    }

    void DoNotShowAlertTipsAndSeed(const QList<Tunnel>& tunnels)
    {
        TunnelStore::saveTunnels(m_store, tunnels);
        m_store.setCurrentVersion(QStringLiteral("26.12.0"));
        if (m_session)
            m_session->list().reload();
    }

    // The running Burrow's session over the stored list, made on first use.
    TunnelSession& session()
    {
        if (!m_session)
            m_session = std::make_unique<TunnelSession>(m_store, manager());
        return *m_session;
    }

    // A window over a fresh session of the stored list.
    MainWindow& reopen()
    {
        m_window.reset();
        m_session.reset();
        m_window = std::make_unique<MainWindow>(session());
        return *m_window;
    }

    MainWindow& open(const QList<Tunnel>& tunnels)
    {
        DoNotShowAlertTipsAndSeed(tunnels);
        return reopen();
    }

    static TunnelEngine& manager() { return burrow::test::engine(); }

    QStringList storedNames()
    {
        m_store.flush();
        SettingsStore reread(m_store.path());
        QStringList names;
        for (const Tunnel& t : TunnelStore::getAllTunnels(reread))
            names << t.tunnelName();
        return names;
    }

    test::TempHome m_home;
    SettingsStore m_store{m_home.file(QStringLiteral("settings.json"))};
    std::unique_ptr<TunnelSession> m_session;
    std::unique_ptr<MainWindow> m_window;
};

QStringList titles(const QMenu& menu)
{
    QStringList out;
    for (const QAction* a : menu.actions())
        out << (a->isSeparator() ? QStringLiteral("---")
                                 : a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QString()));
    return out;
}

} // namespace

TEST(StatusImages, EveryStateHasItsImage)
{
    const char* const images[] = {"unavailable", "partially", "partially", "available", "caution",
                                  "caution",     "partially", "standby",   "none"};
    for (int state = 0; state <= 8; ++state) {
        const QString path = StatusImages::tunnelStatePath(TunnelState(state));
        EXPECT_EQ(path, QStringLiteral(":/icons/status-%1.svg").arg(QLatin1StringView(images[state])));
        EXPECT_FALSE(QIcon(path).pixmap(16, 16).isNull()) << path.toStdString();
    }
    EXPECT_FALSE(StatusImages::encryptedKey().isNull());
    EXPECT_FALSE(StatusImages::passphraseInKeyring().isNull());
}

TEST_F(MainWindowTest, StatusMenuHasTheTemplateThenTheTunnels)
{
    TrayController tray(session());
    std::unique_ptr<QMenu> empty(tray.buildStatusMenu());
    EXPECT_EQ(titles(*empty), (QStringList{"Open Burrow", "Turn All On", "Turn All Off", "Reconnect All",
                                           "Preferences...", "---", "Quit Burrow"}));

    Tunnel a = tunnel(QStringLiteral("a"));
    Tunnel b = tunnel(QStringLiteral("b"));
    b.setLastStatus(TunnelState::Connected);
    DoNotShowAlertTipsAndSeed({a, b});
    std::unique_ptr<QMenu> menu(tray.buildStatusMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 10);
    EXPECT_EQ(actions[4]->text(), QStringLiteral(" a"));
    EXPECT_EQ(actions[4]->data().toString(), a.tunnelId());
    EXPECT_EQ(actions[5]->text(), QStringLiteral(" b"));
    EXPECT_FALSE(actions[5]->icon().isNull());
    EXPECT_TRUE(actions[6]->isSeparator());

    // A question waits: an entry brings it forward, and the tooltip names the tunnel.
    tray.setWaitingQuestions({QStringLiteral("b")});
    std::unique_ptr<QMenu> asking(tray.buildStatusMenu());
    EXPECT_EQ(titles(*asking).mid(7, 2), (QStringList{"Answer the Question of “b”…", "---"}));
    QSignalSpy answer(&tray, &TrayController::answerRequested);
    asking->actions()[7]->trigger();
    EXPECT_EQ(answer.size(), 1);
    EXPECT_TRUE(tray.summary().endsWith(QStringLiteral("waiting for your answer: b"))) << tray.summary().toStdString();
}

TEST_F(MainWindowTest, TunnelsMenuChecksActiveTunnels)
{
    Tunnel a = tunnel(QStringLiteral("a"));
    Tunnel b = tunnel(QStringLiteral("b"));
    b.setLastStatus(TunnelState::Waiting);
    MainWindow& w = open({a, b});
    QMenu menu;
    w.fillTunnelsMenu(&menu);
    EXPECT_EQ(titles(menu), (QStringList{"Turn All On", "Turn All Off", "Reconnect All", "---", " a", " b [x]"}));
    DoNotShowAlertTipsAndSeed({});
    w.fillTunnelsMenu(&menu);
    EXPECT_EQ(titles(menu), (QStringList{"Turn All On", "Turn All Off", "Reconnect All"}));
}

TEST_F(MainWindowTest, CommandsFollowSelectionAndStatus)
{
    using C = MainWindow::Command;
    {
        MainWindow& w = open({});
        for (const C c : {C::Edit, C::Duplicate, C::Delete, C::TurnOn, C::TurnOff, C::TurnAllOn, C::TurnAllOff,
                          C::RemoveFingerprint})
            EXPECT_FALSE(w.action(c)->isEnabled()) << static_cast<int>(c);
        // The toolbar's segments too: with no tunnels there is nothing to turn on or off.
        for (const char* segment : {"TurnAllOnSegment", "TurnAllOffSegment"})
            EXPECT_FALSE(w.findChild<QPushButton*>(QLatin1StringView(segment))->isEnabled()) << segment;
        for (const C c : {C::Add, C::ClearAll, C::Import, C::Export})
            EXPECT_TRUE(w.action(c)->isEnabled()) << static_cast<int>(c);
    }
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    ASSERT_EQ(w.selectedRow(), 0) << "a tunnel is always selected";
    EXPECT_TRUE(w.action(C::TurnOn)->isEnabled());
    EXPECT_TRUE(w.action(C::TurnAllOn)->isEnabled());
    EXPECT_FALSE(w.action(C::RemoveFingerprint)->isEnabled()) << "no fingerprint recorded";
    EXPECT_FALSE(w.action(C::TurnOff)->isEnabled());
    EXPECT_EQ(w.turnOnOffButton()->text(), QStringLiteral("Turn On"));
    w.turnOnTunnel();
    // ssh starts once it has said what the person's config makes of the host, a moment later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.selectedTunnel()->lastStatus() == TunnelState::Connecting; }, 5000));
    EXPECT_FALSE(w.action(C::TurnOn)->isEnabled());
    EXPECT_TRUE(w.action(C::TurnOff)->isEnabled());
    EXPECT_EQ(w.turnOnOffButton()->text(), QStringLiteral("Turn Off"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Burrow - a"));
    w.turnOffTunnel();
    EXPECT_EQ(w.selectedTunnel()->lastStatus(), TunnelState::NotConnected);
    EXPECT_EQ(w.turnOnOffButton()->text(), QStringLiteral("Turn On"));
}

TEST_F(MainWindowTest, DeletingKeepsASelection)
{
    MainWindow& w = open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b")), tunnel(QStringLiteral("c")),
                          tunnel(QStringLiteral("d"))});
    // A middle row: the next one moves into its place.
    w.selectRow(1);
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    w.delTunnel();
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("Are you sure you want to delete tunnel “b”?"));
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("c"));
    EXPECT_EQ(storedNames(), (QStringList{"a", "c", "d"}));
    // The last row: the new last one.
    w.selectRow(2);
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    w.delTunnel();
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("c"));
    // Cancel, the default, changes nothing.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    w.delTunnel();
    EXPECT_EQ(storedNames(), (QStringList{"a", "c"}));
    // An active tunnel is turned off first.
    w.turnOnTunnel();
    const Tunnel running = *w.selectedTunnel();
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    w.delTunnel();
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("The tunnel “c” will be turned off and delete, are you sure?"));
    EXPECT_EQ(running.lastStatus(), TunnelState::NotConnected);
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("a"));
    // The only row: nothing left to select.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    w.delTunnel();
    EXPECT_EQ(w.selectedRow(), -1);
    EXPECT_TRUE(storedNames().isEmpty());
}

TEST_F(MainWindowTest, ClearAllStopsTheTunnelsItRemoves)
{
    MainWindow& w = open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b"))});
    w.turnOnAllTunnels();
    const Tunnel a = w.model().tunnelAt(0);
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)}); // "Cancel" is the default
    w.clearAllTunnels();
    EXPECT_EQ(w.model().rowCount(), 2);
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    w.clearAllTunnels();
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).informative, QStringLiteral("You can’t undo this action."));
    EXPECT_EQ(w.model().rowCount(), 0);
    EXPECT_TRUE(storedNames().isEmpty());
    EXPECT_EQ(a.lastStatus(), TunnelState::NotConnected);
    EXPECT_TRUE(QTest::qWaitFor([] { return !burrow::test::engine().hasRunningTasks(); }, 5000));
}

TEST_F(MainWindowTest, EditorFlows)
{
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    std::optional<Tunnel> answer;
    MainWindow::EditorMode seenMode{};
    w.setEditor([&](QWidget*, const Tunnel& t, MainWindow::EditorMode mode, const TunnelEditorDialog::Others&) {
        seenMode = mode;
        if (!answer)
            return std::optional<Tunnel>();
        Tunnel edited = t;
        edited.takeSettingsFrom(*answer);
        return std::optional<Tunnel>(edited);
    });

    // A new tunnel keeps the name typed in the editor, and is appended and selected.
    Tunnel fresh;
    fresh.set(TunnelField::ssh_host, QStringLiteral("db"));
    fresh.set(TunnelField::ssh_user, QStringLiteral("me"));
    fresh.set(TunnelField::tunnel_name, QStringLiteral("typed name"));
    answer = fresh;
    w.addTunnel();
    EXPECT_EQ(seenMode, MainWindow::EditorMode::Create);
    EXPECT_EQ(storedNames(), (QStringList{"a", "typed name"}));
    EXPECT_EQ(w.selectedRow(), 1);

    // A duplicate is a new tunnel.
    w.duplicateTunnel();
    EXPECT_EQ(w.model().rowCount(), 3);
    EXPECT_NE(w.model().tunnelAt(2).tunnelId(), w.model().tunnelAt(1).tunnelId());

    // Editing an inactive tunnel never asks; an active one asks only when something changed.
    w.selectRow(0);
    Tunnel changed = w.model().tunnelAt(0);
    changed.set(TunnelField::ssh_port, 2222);
    answer = changed;
    Alerts::queueAnswers({});
    w.openSettingsPanel();
    EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty());
    EXPECT_EQ(w.model().tunnelAt(0).integer(TunnelField::ssh_port), 2222);

    w.turnOnTunnel();
    answer = w.model().tunnelAt(0);
    w.openSettingsPanel();
    EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty()) << "nothing changed";
    // A new name changes nothing ssh does.
    changed = w.model().tunnelAt(0);
    changed.set(TunnelField::tunnel_name, QStringLiteral("renamed"));
    answer = changed;
    w.openSettingsPanel();
    EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty()) << "a rename asks no reconnection";
    EXPECT_EQ(w.model().tunnelAt(0).tunnelName(), QStringLiteral("renamed"));
    changed.set(TunnelField::tunnel_name, QStringLiteral("a"));
    answer = changed;
    w.openSettingsPanel();

    changed = w.model().tunnelAt(0);
    changed.set(TunnelField::ssh_host, QStringLiteral("127.0.0.2"));
    answer = changed;
    const QString id = w.model().tunnelAt(0).tunnelId();
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    w.openSettingsPanel();
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("Would you like to reconnect tunnel “a” for changes to take effect?"));
    EXPECT_EQ(w.model().tunnelAt(0).tunnelId(), id) << "an edit keeps the identity";
    EXPECT_EQ(w.model().tunnelAt(0).lastStatus(), TunnelState::Reload);
    // The reload restarts it at once with the new host.
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.model().tunnelAt(0).lastStatus() == TunnelState::Connecting; }, 5000));
    EXPECT_TRUE(test::readFile(w.model().tunnelAt(0).logFilePath()).contains("u@127.0.0.2"));
}

TEST_F(MainWindowTest, ImportReports)
{
    MainWindow& w = open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b")), tunnel(QStringLiteral("c"))});
    const QString same = m_home.file(QStringLiteral("same.json"));
    ASSERT_TRUE(TunnelExchange::exportToFile(same, w.model().tunnels()));

    struct Case
    {
        QByteArray content;
        const char* message;
        const char* text;
    };
    const Case cases[] = {
        // A second import of what is there already is no failure.
        {test::readFile(same), "Nothing new to import", "0 tunnels imported, 3 were already there."},
        {R"([{"tunnel_name":"n","ssh_host":"h"},{"tunnel_name":"n","ssh_host":"h"}])", "Imported successfully",
         "1 tunnel imported, 1 was already there."},
        {R"([{"tunnel_name":"m","ssh_host":"h"},{"tunnel_name":"x"},{"tunnel_name":"y"}])", "Imported successfully",
         "1 tunnel imported, 2 were malformed."},
        {R"({"tunnel_name":"single","ssh_host":"h"})", "Imported successfully", "1 tunnel imported."},
        {R"("text")", "Import failed!", "0 tunnels imported."},
        {R"([{"tunnel_name":"n","ssh_host":"h"},{"tunnel_name":"z"}])", "Import failed!",
         "0 tunnels imported, 1 was already there, 1 was malformed."},
    };
    for (const Case& c : cases) {
        const QString path = m_home.file(QStringLiteral("in.json"));
        test::writeFile(path, c.content);
        Alerts::queueAnswers({{}});
        ImportExport::importFromFile(&w, w.model(), path);
        ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
        EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message, QLatin1StringView(c.message));
        EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).informative, QLatin1StringView(c.text));
    }
    EXPECT_EQ(storedNames(), (QStringList{"a", "b", "c", "n", "m", "single"}));

    // A syntax error is shown with the parser's words, and nothing is imported.
    const QString broken = m_home.file(QStringLiteral("broken.json"));
    test::writeFile(broken, "[{\"tunnel_name\": }]");
    Alerts::queueAnswers({{}});
    ImportExport::importFromFile(&w, w.model(), broken);
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_FALSE(Alerts::shownSinceLastQueue().at(0).informative.isEmpty());
    EXPECT_EQ(w.model().rowCount(), 6);
    // An exported empty list is an empty array.
    MainWindow& empty = open({});
    ASSERT_TRUE(ImportExport::exportToFile(&empty, empty.model(), m_home.file(QStringLiteral("empty.json"))));
    EXPECT_EQ(test::readFile(m_home.file(QStringLiteral("empty.json"))).simplified(), QByteArray("[ ]"));
}

TEST_F(MainWindowTest, LogTabScrollsAlongOnlyAtTheEnd)
{
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    w.resize(600, 400);
    w.show();
    const Tunnel t = *w.selectedTunnel();
    for (int i = 0; i < 300; ++i)
        t.logger()->log(QStringLiteral("line %1").arg(i));
    w.showLogTab();
    LogView* log = w.logView();
    EXPECT_TRUE(log->isFollowing());
    QScrollBar* bar = log->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    bar->setValue(bar->maximum());
    t.logger()->log(QStringLiteral("while at the end"));
    log->readMore();
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(log->text().endsWith(QStringLiteral("while at the end")));

    bar->setValue(10);
    for (int i = 0; i < 50; ++i)
        t.logger()->log(QStringLiteral("more %1").arg(i));
    log->readMore();
    EXPECT_EQ(bar->value(), 10);
    EXPECT_LT(bar->value(), bar->maximum());

    // Another tab empties the view and stops following.
    w.showTunnelTab();
    EXPECT_FALSE(log->isFollowing());
    EXPECT_TRUE(log->text().isEmpty());
}

TEST_F(MainWindowTest, StartUpUpgradesAndConnectsAutomaticTunnels)
{
    Tunnel automatic = tunnel(QStringLiteral("auto"));
    automatic.set(TunnelField::auto_connect, true);
    automatic.set(TunnelField::connection_attempts, 4);
    DoNotShowAlertTipsAndSeed({tunnel(QStringLiteral("manual")), automatic});
    m_store.remove(QLatin1StringView("current_version"));
    reopen();
    m_window->startUp();
    EXPECT_EQ(m_store.currentVersion(), QStringLiteral("26.12.0"));
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return m_window->model().tunnelAt(1).lastStatus() == TunnelState::Connecting; }, 2000));
    EXPECT_EQ(m_window->model().tunnelAt(0).lastStatus(), TunnelState::NotConnected);
    EXPECT_EQ(m_window->model().tunnelAt(1).retryRemains(), 4);
}

TEST(DragMove, TheThreeExamples)
{
    using RowDrag::moveObjects;
    const QStringList start{"A", "B", "C", "D", "E"};
    struct Case
    {
        QList<int> rows;
        int drop;
        QStringList order;
        QList<int> selected;
    };
    const Case cases[] = {
        {{1, 3}, 5, {"A", "C", "E", "B", "D"}, {3, 4}}, {{3, 4}, 0, {"D", "E", "A", "B", "C"}, {0, 1}},
        {{0, 4}, 2, {"B", "A", "E", "C", "D"}, {1, 2}}, {{2}, 2, {"A", "B", "C", "D", "E"}, {2}},
        {{2}, 3, {"A", "B", "C", "D", "E"}, {2}},       {{0}, -4, {"A", "B", "C", "D", "E"}, {0}},
    };
    for (const Case& c : cases) {
        QStringList list = start;
        EXPECT_EQ(moveObjects(list, c.rows, c.drop), c.selected) << c.drop;
        EXPECT_EQ(list, c.order) << c.drop;
    }
}

TEST_F(MainWindowTest, DraggingReordersTheStoredListAndRefusesStrangers)
{
    MainWindow& w = open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b")), tunnel(QStringLiteral("c"))});
    TunnelListModel& model = w.model();
    std::unique_ptr<QMimeData> drag(model.mimeData({model.index(0)}));
    ASSERT_TRUE(model.canDropMimeData(drag.get(), Qt::MoveAction, 3, 0, {}));
    model.dropMimeData(drag.get(), Qt::MoveAction, 3, 0, {});
    EXPECT_EQ(storedNames(), (QStringList{"b", "c", "a"}));
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("a"));

    // A drag from another list, or from another program, changes nothing.
    TunnelSession another(m_store, manager());
    TunnelListModel& other = another.list();
    std::unique_ptr<QMimeData> foreign(other.mimeData({other.index(0)}));
    EXPECT_FALSE(model.canDropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
    EXPECT_FALSE(model.dropMimeData(foreign.get(), Qt::MoveAction, 0, 0, {}));
    QMimeData text;
    text.setText(QStringLiteral("0"));
    EXPECT_FALSE(model.canDropMimeData(&text, Qt::MoveAction, 0, 0, {}));
    EXPECT_EQ(storedNames(), (QStringList{"b", "c", "a"}));
}

TEST(LogFollowing, GoesOnAcrossARotation)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("t.log"));
    TunnelLogger logger(path, 2048);
    logger.log(QStringLiteral("first"));
    LogView view;
    view.follow(path, [] {});
    EXPECT_TRUE(view.text().contains(QStringLiteral("first")));
    for (int i = 0; i < 100; ++i)
        logger.log(QStringLiteral("line %1 ").arg(i) + QString(30, u'y'));
    view.readMore();
    logger.log(QStringLiteral("after the rotation"));
    view.readMore();
    EXPECT_TRUE(QFile::exists(path + QStringLiteral(".1")));
    EXPECT_TRUE(view.text().endsWith(QStringLiteral("after the rotation")));
    view.stop();
}

namespace {

// Answers the next real message box the way a person would: the action gets the box itself.
using test::onNextBox;

} // namespace

// Escape and the close button choose the answer that destroys nothing, on the real boxes.
TEST_F(MainWindowTest, EscapeAndCloseNeverDestroy)
{
    MainWindow& w = open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b"))});
    Alerts::queueAnswers({});
    const std::function<void(QMessageBox*)> ways[] = {
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QMessageBox* box) { box->close(); },
        // Return chooses the default, which for a destructive question destroys nothing either.
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); },
    };
    for (const auto& way : ways) {
        onNextBox(way);
        w.clearAllTunnels();
        EXPECT_EQ(w.model().rowCount(), 2);
        w.selectRow(0);
        onNextBox(way);
        w.delTunnel();
        EXPECT_EQ(w.model().rowCount(), 2);
        // Remove Fingerprint edits the person's known_hosts: it asks, naming the server.
        w.model().update(0, [](Tunnel& t) { t.set(TunnelField::fingerprint, QStringLiteral("SHA256:x")); });
        QString asked;
        onNextBox([&asked, way](QMessageBox* box) {
            asked = box->text();
            way(box);
        });
        w.removeFingerprint();
        EXPECT_EQ(asked, QStringLiteral("Remove the key of 127.0.0.1 from your known hosts?"));
        EXPECT_EQ(w.selectedTunnel()->string(TunnelField::fingerprint), QStringLiteral("SHA256:x"));
    }
    EXPECT_EQ(storedNames(), (QStringList{"a", "b"}));
    // Return takes the default, which for Clear All is Cancel too.
    onNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
    w.clearAllTunnels();
    EXPECT_EQ(w.model().rowCount(), 2);
}

// A name is shown as typed, never as markup, in a real box.
TEST_F(MainWindowTest, NamesInAlertsArePlainText)
{
    MainWindow& w = open({tunnel(QStringLiteral("<b>R&D</b>"))});
    Alerts::queueAnswers({});
    w.selectRow(0);
    QString shown;
    Qt::TextFormat format = Qt::RichText;
    onNextBox([&](QMessageBox* box) {
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        shown = label ? label->text() : QString();
        format = label ? label->textFormat() : Qt::RichText;
        QTest::keyClick(box, Qt::Key_Escape);
    });
    w.delTunnel();
    EXPECT_EQ(shown, QStringLiteral("Are you sure you want to delete tunnel “<b>R&D</b>”?"));
    EXPECT_EQ(format, Qt::PlainText);
}

// Return, Enter and Space on the tunnel list do what a double click does.
TEST_F(MainWindowTest, KeysOnTheListToggleTheTunnel)
{
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    w.show();
    QApplication::setActiveWindow(&w);
    w.selectRow(0);
    auto* list = w.findChild<QListView*>(QStringLiteral("TunnelList"));
    ASSERT_TRUE(list);
    list->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([list] { return list->hasFocus(); }, 2000));
    const Tunnel t = w.model().tunnelAt(0);
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_TRUE(t.isActive());
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(t.isActive());
    QTest::keyClick(list, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(t.isActive());
}

// What arrives while a tunnel is selected shows at once: its fingerprint (learnt after it
// connected) and a new name, in the details and the window title.
TEST_F(MainWindowTest, TheDetailsFollowTheSelectedTunnel)
{
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    const QString id = w.selectedTunnel()->tunnelId();
    auto* fingerprint = w.findChild<QLabel*>(QStringLiteral("Fingerprint"));
    ASSERT_TRUE(fingerprint);
    EXPECT_TRUE(fingerprint->text().isEmpty());
    manager().delegate()->tunnelTaskFoundFingerprint(id, QStringLiteral("SHA256:abc"));
    EXPECT_EQ(fingerprint->text(), QStringLiteral("SHA256:abc"));

    auto* name = w.findChild<QLineEdit*>(QStringLiteral("TunnelName"));
    ASSERT_TRUE(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("db"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Burrow - db"));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("db")});
    // A tunnel always has a name: emptying the field takes back the one it had.
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Delete);
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(name->text(), QStringLiteral("db"));
    EXPECT_EQ(storedNames(), QStringList{QStringLiteral("db")});

    // While its ssh waits for an answer, the details say so and offer to show the question.
    auto* showQuestion = w.findChild<QPushButton*>(QStringLiteral("ShowQuestionButton"));
    ASSERT_TRUE(showQuestion);
    EXPECT_TRUE(showQuestion->isHidden());
    const auto ask = [&](std::optional<PendingQuestion> question) {
        Tunnel* t = w.model().findTunnelById(id);
        ASSERT_TRUE(t);
        t->runtime()->setPendingQuestion(question);
        t->runtime()->announce(TunnelChange::Messages, id);
        QCoreApplication::processEvents();
    };
    ask(PendingQuestion{QuestionKind::Password, QStringLiteral("me@db")});
    EXPECT_FALSE(showQuestion->isHidden());
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("TunnelMessage"))->text(),
              QStringLiteral("ssh waits for your answer to its question, in the dialog above this window."));
    QSignalSpy asked(&w, &MainWindow::questionRequested);
    showQuestion->click();
    EXPECT_EQ(asked.size(), 1);
    ask(std::nullopt);
    EXPECT_TRUE(showQuestion->isHidden());
}

// The next run opens the window as it was left: size, splitter, selected tunnel and tab, folded
// groups. Closing it after a save without a change writes nothing.
TEST_F(MainWindowTest, WindowStateIsKeptBetweenRuns)
{
    QList<Tunnel> three{tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b")), tunnel(QStringLiteral("c"))};
    three[1].set(TunnelField::group, QStringLiteral("eu"));
    int listWidth = 0;
    {
        MainWindow& w = open(three);
        w.startUp();
        w.show();
        w.resize(700, 430);
        auto* splitter = w.findChild<QSplitter*>();
        ASSERT_TRUE(splitter);
        splitter->setSizes({300, 400});
        w.setGroupFolded(QStringLiteral("eu"), true);
        w.selectRow(2);
        w.showLogTab();
        QCoreApplication::processEvents();
        listWidth = splitter->sizes().value(0);
        w.saveWindowState();
        m_store.flush();
        const QDateTime written = QFileInfo(m_store.path()).lastModified();
        QTest::qWait(20);
        w.close();
        m_store.flush();
        EXPECT_EQ(QFileInfo(m_store.path()).lastModified(), written) << "nothing changed, nothing written";
    }
    MainWindow& w = reopen();
    w.startUp();
    w.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), QSize(700, 430));
    EXPECT_EQ(w.findChild<QSplitter*>()->sizes().value(0), listWidth);
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("c"));
    EXPECT_EQ(w.tabs()->currentWidget(), w.logView());
    EXPECT_TRUE(w.sections().isFolded(QStringLiteral("eu")));
    EXPECT_EQ(w.sections().rowCount(), 3) << "a, c and the folded group's title";
}

// The list can be reordered from the keyboard; the moved tunnel stays selected, and the order is
// stored. Every command a person reaches by keyboard has a key in the menus.
TEST_F(MainWindowTest, TheKeyboardReordersTheList)
{
    MainWindow& w = open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("b")), tunnel(QStringLiteral("c"))});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    QListView* list = w.findChild<QListView*>();
    ASSERT_TRUE(list);
    list->setFocus();
    w.selectRow(0);
    using C = MainWindow::Command;
    EXPECT_FALSE(w.action(C::MoveUp)->isEnabled());
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(storedNames(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("a"));
    QTest::keyClick(list, Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(storedNames(), (QStringList{"b", "c", "a"}));
    EXPECT_FALSE(w.action(C::MoveDown)->isEnabled());
    QTest::keyClick(list, Qt::Key_Up, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(storedNames(), (QStringList{"b", "a", "c"}));
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("a"));

    for (const C c : {C::Add, C::Edit, C::Duplicate, C::Delete, C::TurnOn, C::TurnOff, C::TurnAllOn, C::TurnAllOff,
                      C::Import, C::Export, C::ShowTunnelTab, C::ShowLogTab, C::MoveUp, C::MoveDown})
        EXPECT_FALSE(w.action(c)->shortcut().isEmpty()) << w.action(c)->text().toStdString();
}

// File > Import from SSH Config…: the person picks the file in the real dialog and a group, reads
// the report in a real box and closes it with Escape; the host with forwards is a tunnel of that
// group, its key in the key list.
TEST_F(MainWindowTest, AnSshConfigIsImportedFromTheFileMenu)
{
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    w.show();
    const QString key = m_home.file(QStringLiteral("keys/id_web"));
    ASSERT_TRUE(test::makeKey(key));
    const QString config = m_home.file(QStringLiteral("ssh_config"));
    test::writeFile(config, QStringLiteral("Host web\n  HostName 127.0.0.9\n  IdentityFile %1\n  LocalForward 8080 "
                                           "localhost:80\n  LocalForward /tmp/x.sock localhost:81\nHost other\n"
                                           "  HostName 127.0.0.10\n")
                                .arg(key)
                                .toUtf8());

    const auto visible = []<typename T>(T*) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* d = qobject_cast<T*>(top); d && d->isVisible())
                return d;
        }
        return static_cast<T*>(nullptr);
    };
    // Escape on the import's dialog: nothing imported, nothing asked.
    QTimer escape;
    escape.setInterval(20);
    QObject::connect(&escape, &QTimer::timeout, &escape, [&] {
        if (auto* dialog = visible(static_cast<SshConfigImportDialog*>(nullptr))) {
            escape.stop();
            EXPECT_EQ(dialog->path(), SshConfigReader::defaultConfigPath());
            QTest::keyClick(dialog, Qt::Key_Escape);
        }
    });
    escape.start();
    w.action(MainWindow::Command::ImportSshConfig)->trigger();
    EXPECT_FALSE(escape.isActive());
    EXPECT_EQ(storedNames(), QStringList{"a"});

    // Choose… picks the file in the real file dialog; the tunnels go into a group named there.
    QString report;
    bool picked = false;
    bool choosing = false;
    QElapsedTimer waited;
    waited.start();
    QTimer pick;
    pick.setInterval(20);
    QObject::connect(&pick, &QTimer::timeout, &pick, [&] {
        auto* dialog = visible(static_cast<SshConfigImportDialog*>(nullptr));
        if (!dialog)
            return;
        if (waited.elapsed() > 10000) { // never a hang: the test fails instead
            if (auto* files = visible(static_cast<QFileDialog*>(nullptr)))
                files->reject();
            dialog->reject();
            return;
        }
        if (QFileDialog* files = visible(static_cast<QFileDialog*>(nullptr))) {
            // The path put into the dialog's name field, then its button pressed (typing would
            // open the completer's popup, which needs a keyboard grab the offscreen platform
            // lacks; selectFile leaves a focused field as it is).
            files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(config);
            QPushButton* open =
                files->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Open);
            if (open->isEnabled())
                QTest::mouseClick(open, Qt::LeftButton);
            return;
        }
        if (dialog->path() != config) {
            // Clicked from a turn of its own: the file dialog's loop must not run inside this timer's
            // handler, or the timer could not fire again to answer it.
            if (!choosing) {
                choosing = true;
                QTimer::singleShot(0, dialog, [dialog] {
                    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("choose")), Qt::LeftButton);
                });
            }
            return;
        }
        pick.stop();
        picked = true;
        dialog->groupChooser()->setCurrentText(QStringLiteral("clients"));
        onNextBox([&report](QMessageBox* box) {
            report = box->text() + u'\n' + box->informativeText();
            QTest::keyClick(box, Qt::Key_Escape);
        });
        QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    });
    pick.start();
    w.action(MainWindow::Command::ImportSshConfig)->trigger();
    EXPECT_TRUE(picked);
    EXPECT_TRUE(report.startsWith(QStringLiteral("Imported successfully\n1 tunnel imported.\n")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral("web: LocalForward /tmp/x.sock"))) << report.toStdString();
    EXPECT_EQ(storedNames(), (QStringList{"a", "web"}));
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("web"));
    ASSERT_EQ(m_store.identities().size(), 1);
    EXPECT_EQ(m_store.identities()[0][QStringLiteral("key_name")], QStringLiteral("id_web"));
    EXPECT_EQ(w.model().tunnelAt(1).string(TunnelField::private_key),
              m_store.identities()[0][QStringLiteral("key_id")].toString());
    EXPECT_EQ(w.model().tunnelAt(1).groupName(), QStringLiteral("clients"));
}

// The tray's tooltip sums up the tunnels, naming those that failed; a failure turns its icon to
// the attention image (icons are by name, so the check is on the names' images).
TEST_F(MainWindowTest, TheTraySumsUpAndNamesFailures)
{
    open({tunnel(QStringLiteral("a")), tunnel(QStringLiteral("db")), tunnel(QStringLiteral("c"))});
    TrayController tray(session());
    EXPECT_EQ(tray.summary(), QStringLiteral("Burrow — 0 on"));
    Tunnel a = TunnelStore::getAllTunnels(m_store)[0];
    Tunnel db = TunnelStore::getAllTunnels(m_store)[1];
    a.setLastStatus(TunnelState::Connected);
    db.setLastStatus(TunnelState::ErrorStop);
    EXPECT_EQ(tray.summary(), QStringLiteral("Burrow — 1 on, 1 failed: db"));
    EXPECT_FALSE(TrayController::icon(TrayController::Image::Attention).isNull());
    // A dropped tunnel waiting to try again is neither on nor failed: it is counted as such.
    Tunnel c = TunnelStore::getAllTunnels(m_store)[2];
    c.setLastStatus(TunnelState::ErrorRetry);
    EXPECT_EQ(tray.summary(), QStringLiteral("Burrow — 1 on, 1 reconnecting: c, 1 failed: db"));
    c.setLastStatus(TunnelState::NotConnected);
    db.setLastStatus(TunnelState::NotConnected);
    a.setLastStatus(TunnelState::NotConnected);
}

// Groups in the tray: tunnels without one at the top, a submenu per group with its own Turn All On
// and Off, and the tooltip sums each group up.
TEST_F(MainWindowTest, TheTrayHasAMenuAndALineForEachGroup)
{
    Tunnel a = tunnel(QStringLiteral("a"));
    Tunnel b = tunnel(QStringLiteral("b"));
    Tunnel c = tunnel(QStringLiteral("c"));
    b.set(TunnelField::group, QStringLiteral("eu"));
    c.set(TunnelField::group, QStringLiteral("eu"));
    MainWindow& w = open({a, b, c});
    TrayController tray(session());
    QObject::connect(&tray, &TrayController::groupTurnOnRequested, &w, &MainWindow::turnOnGroup);
    std::unique_ptr<QMenu> menu(tray.buildStatusMenu());
    const QList<QAction*> actions = menu->actions();
    ASSERT_GE(actions.size(), 6);
    EXPECT_EQ(actions[4]->text(), QStringLiteral(" a"));
    QMenu* eu = actions[5]->menu();
    ASSERT_TRUE(eu);
    EXPECT_EQ(actions[5]->text(), QStringLiteral("eu"));
    EXPECT_EQ(titles(*eu).mid(0, 3), (QStringList{"Turn All On", "Turn All Off", "---"}));
    EXPECT_EQ(titles(*eu).mid(3), (QStringList{" b", " c"}));
    eu->actions()[0]->trigger();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return w.model().tunnelAt(1).isActive() && w.model().tunnelAt(2).isActive(); }, 3000));
    EXPECT_FALSE(w.model().tunnelAt(0).isActive());
    EXPECT_TRUE(tray.summary().endsWith(QStringLiteral("\neu: 0 of 2 on"))) << tray.summary().toStdString();
    w.turnOffGroup(QStringLiteral("eu"));
    EXPECT_FALSE(w.model().tunnelAt(1).isActive());
}

// The window's list in sections: a group's title folds with a click on its arrow (and with Left and
// Right), turns its tunnels on with its own button, takes tunnels dropped onto it or between its
// rows, and is renamed from its details or dissolved; the stored order is the order shown.
TEST_F(MainWindowTest, GroupsAreSectionsThatFoldTakeDropsAndTurnOn)
{
    Tunnel b = tunnel(QStringLiteral("b"));
    Tunnel c = tunnel(QStringLiteral("c"));
    b.set(TunnelField::group, QStringLiteral("eu"));
    c.set(TunnelField::group, QStringLiteral("eu"));
    MainWindow& w = open({tunnel(QStringLiteral("a")), b, c, tunnel(QStringLiteral("d"))});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* list = w.findChild<QListView*>(QStringLiteral("TunnelList"));
    ASSERT_TRUE(list);
    QAbstractItemModel& rows = *list->model();
    const auto shown = [&] {
        QStringList texts;
        for (int row = 0; row < rows.rowCount(); ++row) {
            const QModelIndex index = rows.index(row, 0);
            const bool title = index.data(GroupedTunnelModel::GroupTitleRole).toBool();
            texts << (title ? u'[' + index.data().toString() + u']' : index.data().toString());
        }
        return texts;
    };
    const auto rowOf = [&](const QString& text) { return rows.index(int(shown().indexOf(text)), 0); };
    const auto stored = [&] {
        m_store.flush();
        SettingsStore reread(m_store.path());
        QStringList names;
        for (const Tunnel& t : TunnelStore::getAllTunnels(reread))
            names << (t.groupName().isEmpty() ? t.tunnelName() : t.tunnelName() + u'/' + t.groupName());
        return names;
    };
    const auto click = [&](const QString& title, TunnelCellDelegate::TitlePart part) {
        const QRect rect = TunnelCellDelegate::titlePart(list->visualRect(rowOf(title)), list->font(), part);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
    };
    const auto on = [&](const char* name) {
        for (const Tunnel& t : w.model().tunnels()) {
            if (t.tunnelName() == QLatin1StringView(name))
                return t.isActive();
        }
        return false;
    };
    EXPECT_EQ(shown(), (QStringList{"a", "d", "[eu]", "b", "c"}));
    EXPECT_EQ(rowOf("[eu]").data(TunnelListModel::BriefMessageRole), QStringLiteral("0 of 2 on"));

    // The title's own Turn On and Turn Off, and its details.
    click(QStringLiteral("[eu]"), TunnelCellDelegate::TitlePart::TurnOn);
    EXPECT_TRUE(QTest::qWaitFor([&] { return on("b") && on("c"); }, 3000));
    EXPECT_FALSE(on("a") || on("d"));
    EXPECT_EQ(w.selectedGroup(), QStringLiteral("eu"));
    EXPECT_EQ(w.turnOnOffButton()->text(), QStringLiteral("Turn Off"));
    click(QStringLiteral("[eu]"), TunnelCellDelegate::TitlePart::TurnOff);
    EXPECT_FALSE(on("b") || on("c"));

    // Folding over the selected tunnel selects the title; Right unfolds, Left on a tunnel goes up.
    w.selectRow(2);
    ASSERT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("c"));
    click(QStringLiteral("[eu]"), TunnelCellDelegate::TitlePart::Fold);
    EXPECT_EQ(shown(), (QStringList{"a", "d", "[eu]"}));
    EXPECT_EQ(w.selectedGroup(), QStringLiteral("eu"));
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(shown(), (QStringList{"a", "d", "[eu]", "b", "c"}));
    w.selectRow(1);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(w.selectedGroup(), QStringLiteral("eu"));
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(shown(), (QStringList{"a", "d", "[eu]"}));
    QTest::keyClick(list, Qt::Key_Right);

    // Drops as the list view itself places them: onto the title, and into the gap above "c".
    const auto drop = [&](const QString& dragged, const QPoint& at) {
        QMimeData* data = rows.mimeData({rowOf(dragged)});
        ASSERT_TRUE(data);
        QDragEnterEvent enter(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &enter);
        QDragMoveEvent move(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
        ASSERT_TRUE(move.isAccepted());
        QDropEvent dropped(at, Qt::MoveAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &dropped);
        delete data;
    };
    drop(QStringLiteral("a"), list->visualRect(rowOf("[eu]")).center());
    EXPECT_EQ(stored(), (QStringList{"d", "b/eu", "c/eu", "a/eu"}));
    EXPECT_EQ(w.selectedTunnel()->tunnelName(), QStringLiteral("a"));
    drop(QStringLiteral("d"), list->visualRect(rowOf("c")).topLeft() + QPoint(20, 1));
    EXPECT_EQ(stored(), (QStringList{"b/eu", "d/eu", "c/eu", "a/eu"}));
    EXPECT_EQ(shown(), (QStringList{"[eu]", "b", "d", "c", "a"}));
    // Within a group, Move Up and Move Down stop at its edges.
    using C = MainWindow::Command;
    w.selectRow(0);
    EXPECT_FALSE(w.action(C::MoveUp)->isEnabled());
    w.action(C::MoveDown)->trigger();
    EXPECT_EQ(stored(), (QStringList{"d/eu", "b/eu", "c/eu", "a/eu"}));

    // Renamed in its details: the tunnels follow, the title stays selected; then dissolved.
    w.selectGroup(QStringLiteral("eu"));
    auto* name = w.findChild<QLineEdit*>(QStringLiteral("TunnelName"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->text(), QStringLiteral("eu"));
    name->setFocus();
    name->selectAll();
    QTest::keyClicks(name, QStringLiteral("Europe"));
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(stored(), (QStringList{"d/Europe", "b/Europe", "c/Europe", "a/Europe"}));
    EXPECT_EQ(w.selectedGroup(), QStringLiteral("Europe"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Burrow - Europe"));
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    w.dissolveGroup(QStringLiteral("Europe"));
    EXPECT_EQ(stored().size(), 4) << "Cancel keeps it";
    EXPECT_TRUE(stored().first().endsWith(QStringLiteral("/Europe")));
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    w.dissolveGroup(QStringLiteral("Europe"));
    EXPECT_EQ(stored(), (QStringList{"d", "b", "c", "a"}));
    EXPECT_EQ(shown(), stored());
    EXPECT_TRUE(w.selectedTunnel());

    // A group chosen in the editor: the tunnel goes last into it, and stays selected.
    w.setEditor([](QWidget*, const Tunnel& t, MainWindow::EditorMode, const TunnelEditorDialog::Others&) {
        Tunnel edited = t.copy();
        edited.set(TunnelField::group, QStringLiteral("x"));
        return std::optional<Tunnel>(edited);
    });
    for (const char* one : {"b", "d"}) {
        w.selectRow(int(stored().indexOf(QLatin1StringView(one))));
        w.openSettingsPanel();
        EXPECT_EQ(w.selectedTunnel()->tunnelName(), QLatin1StringView(one));
    }
    EXPECT_EQ(stored(), (QStringList{"c", "a", "b/x", "d/x"}));
}

namespace {

// The WCAG contrast ratio of two colours (1 to 21).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a) + 0.05;
    const double lb = luminance(b) + 0.05;
    return std::max(la, lb) / std::min(la, lb);
}

} // namespace

// The state under a tunnel's name is what a person reads first: drawn, it stands out from the
// row's background by at least 4.5:1 in a light and a dark theme, and so do the forwarding types.
TEST(TunnelRow, TheStateIsReadableInLightAndDarkThemes)
{
    // A light theme as Qt's own style has it, and a dark one with its disabled text dimmed as dark
    // themes do: a row drawn in "disabled" grey would be unreadable in both.
    QPalette light = QApplication::style()->standardPalette();
    QPalette dark = light;
    for (const auto group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Base, QColor(0x23, 0x26, 0x29));
        dark.setColor(group, QPalette::Window, QColor(0x23, 0x26, 0x29));
        dark.setColor(group, QPalette::Text, QColor(0xef, 0xf0, 0xf1));
    }
    dark.setColor(QPalette::Disabled, QPalette::Base, QColor(0x23, 0x26, 0x29));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x52, 0x55, 0x58));
    for (const QPalette& palette : {light, dark}) {
        const QColor base = palette.color(QPalette::Base);
        SCOPED_TRACE(base.name().toStdString());
        QStandardItemModel model;
        auto* item = new QStandardItem(QStringLiteral("db"));
        item->setData(QStringLiteral("Not Connected Not Connected"), TunnelListModel::BriefMessageRole);
        item->setData(QStringLiteral("Local Dynamic"), TunnelListModel::TypesRole);
        model.appendRow(item);
        QListView view;
        view.setPalette(palette);
        view.setItemDelegate(new TunnelCellDelegate(&view));
        view.setModel(&model);
        view.resize(400, 120);
        const QImage image = view.grab().toImage();
        const QRect row = view.visualRect(model.index(0, 0)).translated(view.viewport()->pos());
        // The strongest pixel of the second line's left half (the state) and right quarter (types).
        const auto strongest = [&](int fromX, int toX) {
            double best = 1;
            for (int y = row.center().y() + 2; y < row.bottom(); ++y) {
                for (int x = fromX; x < toX; ++x)
                    best = std::max(best, contrast(image.pixelColor(x, y), base));
            }
            return best;
        };
        EXPECT_GE(strongest(row.left() + 24, row.left() + row.width() / 2), 4.5) << "the state";
        EXPECT_GE(strongest(row.right() - row.width() / 4, row.right()), 4.5) << "the forwarding types";
    }
}

// Monochrome icons follow the theme: the keys pane's lock and check are drawn light in a dark theme
// and dark in a light one, never a fixed black.
TEST(ThemedIcons, FollowTheTheme)
{
    const QPalette saved = QApplication::palette();
    // The mean lightness of an icon's visible pixels.
    const auto lightness = [](const QIcon& icon) {
        const QImage image = icon.pixmap(16, 16).toImage();
        int sum = 0;
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() > 128) {
                    sum += c.lightness();
                    ++count;
                }
            }
        }
        return count ? sum / count : -1;
    };
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QPalette palette = saved;
        palette.setColor(QPalette::Text, dark ? QColor(0xef, 0xf0, 0xf1) : QColor(0x23, 0x26, 0x29));
        palette.setColor(QPalette::WindowText, dark ? QColor(0xef, 0xf0, 0xf1) : QColor(0x23, 0x26, 0x29));
        QApplication::setPalette(palette);
        const QIcon icons[] = {StatusImages::encryptedKey(), StatusImages::passphraseInKeyring()};
        for (const QIcon& icon : icons) {
            const int l = lightness(icon);
            ASSERT_GE(l, 0) << "an empty icon";
            if (dark)
                EXPECT_GT(l, 180);
            else
                EXPECT_LT(l, 80);
        }
    }
    QApplication::setPalette(saved);
}

// The tray icon sits on the desktop's panel, whose colour the application's palette does not know:
// on a dark and on a light panel, with a light or a dark palette, every state's shape stands out at
// 3:1 or more, and the four states stay apart.
TEST(ThemedIcons, TheTrayIconReadsOnAnyPanel)
{
    const QPalette saved = QApplication::palette();
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const auto ratio = [&](const QColor& a, const QColor& b) {
        const double x = luminance(a), y = luminance(b);
        return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
    };
    using Image = TrayController::Image;
    const Image states[] = {Image::Disconnected, Image::Connected, Image::Connecting2, Image::Attention};
    for (const bool darkPalette : {false, true}) {
        QPalette palette = saved;
        palette.setColor(QPalette::WindowText, darkPalette ? QColor(0xef, 0xf0, 0xf1) : QColor(0x23, 0x26, 0x29));
        QApplication::setPalette(palette);
        for (const QColor panel : {QColor(0x1f, 0x1f, 0x1f), QColor(0xcf, 0xcf, 0xcf)}) {
            SCOPED_TRACE((darkPalette ? "dark palette, panel " : "light palette, panel ") + panel.name().toStdString());
            QList<QImage> drawn;
            for (const Image state : states) {
                QImage onPanel(22, 22, QImage::Format_RGB32);
                onPanel.fill(panel);
                QPainter painter(&onPanel);
                painter.drawPixmap(0, 0, TrayController::icon(state).pixmap(22, 22));
                painter.end();
                // The pixels that stand out from the panel at 3:1 draw the state's shape.
                int standing = 0;
                for (int y = 0; y < 22; ++y) {
                    for (int x = 0; x < 22; ++x)
                        standing += ratio(onPanel.pixelColor(x, y), panel) >= 3.0;
                }
                EXPECT_GE(standing, 40) << "state " << static_cast<int>(state);
                drawn << onPanel;
            }
            for (qsizetype a = 0; a < drawn.size(); ++a) {
                for (qsizetype b = a + 1; b < drawn.size(); ++b) {
                    int differing = 0;
                    for (int y = 0; y < 22; ++y) {
                        for (int x = 0; x < 22; ++x)
                            differing += ratio(drawn[a].pixelColor(x, y), drawn[b].pixelColor(x, y)) >= 3.0;
                    }
                    EXPECT_GE(differing, 8) << "states " << a << " and " << b << " look alike";
                }
            }
        }
    }
    QApplication::setPalette(saved);
}

// Laid out for long translations and any width: the toolbar fits the first window in German (every
// command on it, none behind an overflow arrow), a wider window widens the list too, and the
// forwarding type's column is as wide as the chooser that edits it.
TEST_F(MainWindowTest, TheLayoutFitsLongWordsAndAnyWidth)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(":/i18n/burrow_de.qm")));
    QCoreApplication::installTranslator(&german);
    {
        MainWindow w(session());
        w.show();
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("MainToolBar"));
        ASSERT_TRUE(bar);
        QCoreApplication::processEvents();
        for (QAction* a : bar->actions()) {
            if (!a->isSeparator()) {
                EXPECT_TRUE(bar->widgetForAction(a) && bar->widgetForAction(a)->isVisible())
                    << a->iconText().toStdString() << " is hidden";
            }
        }
        QStringList menus;
        for (QAction* a : w.menuBar()->actions())
            menus << a->text();
        EXPECT_EQ(menus, (QStringList{"&Datei", "&Tunnel", "&Alle Tunnel", "&Hilfe"}));

        auto* splitter = w.findChild<QSplitter*>();
        const int narrow = splitter->sizes().value(0);
        w.resize(w.width() + 600, w.height());
        QCoreApplication::processEvents();
        // It starts wide enough for the longest state; it still takes its share of the room.
        EXPECT_GE(splitter->sizes().value(0), narrow + 50) << "the list stays as narrow when the window grows";
    }
    QCoreApplication::removeTranslator(&german);

    QTableView table;
    ForwardingTableModel model;
    Forwarding f;
    model.setForwardings({f});
    table.setModel(&model);
    table.setItemDelegate(new ForwardingItemDelegate(&table));
    table.horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table.show();
    QComboBox chooser;
    chooser.addItems(Forwarding::types());
    EXPECT_GE(table.columnWidth(ForwardingTableModel::TypeColumn), chooser.sizeHint().width());
}

// The Log tab shows what a person reads: Burrow's events and ssh's own messages, wrapped, without
// the file's header and ssh's debug lines; the box beside the tabs shows everything. Lines cut
// between two reads (even inside a character) come out whole.
TEST_F(MainWindowTest, TheLogTabShowsWhatAPersonReads)
{
    MainWindow& w = open({tunnel(QStringLiteral("a"))});
    w.show();
    const Tunnel t = *w.selectedTunnel();
    t.logger()->log(QStringLiteral("Tunnel (x) configuration is loaded"));
    t.logger()->log(QStringLiteral("debug1: Connecting to 127.0.0.1 [127.0.0.1] port 22."));
    t.logger()->log(QStringLiteral("debug3: channel 0: new [port listener]"));
    t.logger()->log(QStringLiteral("Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\"."));
    w.showLogTab();
    LogView* log = w.logView();
    auto* box = w.findChild<QCheckBox*>(QStringLiteral("ShowDebugLines"));
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    const auto readable = [log] {
        const QString text = log->text();
        return !text.contains(QStringLiteral("#Version")) && !text.contains(QStringLiteral("debug")) &&
               !text.contains(QStringLiteral("\n\n")) && text.contains(QStringLiteral("Tunnel (x) configuration")) &&
               text.endsWith(QStringLiteral("using \"publickey\"."));
    };
    EXPECT_TRUE(readable()) << log->text().toStdString();

    box->setChecked(true);
    EXPECT_TRUE(log->text().startsWith(QStringLiteral("#Version:")));
    EXPECT_TRUE(log->text().contains(QStringLiteral("debug3: channel 0")));
    box->setChecked(false);
    EXPECT_TRUE(readable()) << log->text().toStdString();
    t.synchronizeLogFile();
    EXPECT_EQ(test::readFile(t.logFilePath()).count("debug1:"), 1) << "the file stays as it was";

    w.showTunnelTab();
    EXPECT_FALSE(box->isVisible());

    // Each attempt opens with a header: ssh's command folded to where it goes and what it forwards.
    // Lines break at spaces, never after a hyphen; a copy gives the text as it is; monospaced.
    t.logger()->log(QStringLiteral("/usr/bin/ssh -2aTN me@db.example -p 2222 -oUserKnownHostsFile=\"/home/me/x\" "
                                   "-oIdentitiesOnly=yes -F /home/me/.local/state/burrow/ssh_config "
                                   "-oServerAliveInterval=8 -L 127.0.0.1:15001:127.0.0.1:80"));
    t.logger()->log(QStringLiteral("connect to host db.example port 2222: Connection refused --- a-b-c-d-e-f-g"));
    w.showLogTab();
    EXPECT_TRUE(QTest::qWaitFor([&] { return log->text().contains(QStringLiteral("Connection refused")); }, 2000));
    EXPECT_TRUE(log->text().contains(QStringLiteral("  ▶ ssh me@db.example -p 2222 -L 127.0.0.1:15001:127.0.0.1:80\n")))
        << log->text().toStdString();
    EXPECT_TRUE(QFontInfo(log->font()).fixedPitch());
    log->resize(220, 400);
    QCoreApplication::processEvents();
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i + 1 < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const QString piece = block.text().mid(line.textStart(), line.textLength());
            EXPECT_FALSE(piece.endsWith(u'-') || piece.endsWith(QStringLiteral("-\u2060")))
                << "broken after a hyphen: " << piece.toStdString();
        }
    }
    log->selectAll();
    QMimeData* copied = log->createMimeDataFromSelection();
    EXPECT_TRUE(copied->text().contains(QStringLiteral("a-b-c-d-e-f-g")));
    EXPECT_FALSE(copied->text().contains(QChar(0x2060)));
    delete copied;
    w.showTunnelTab();

    // A line written in two pieces, cut inside "ü".
    test::TempHome home;
    const QString path = home.file(QStringLiteral("cut.log"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const QByteArray line = QString::fromUtf8("12:00:00  Grüée\n").toUtf8();
    file.write(line.left(13));
    file.flush();
    LogView view;
    view.follow(path, [] {});
    EXPECT_TRUE(view.text().isEmpty());
    file.write(line.mid(13));
    file.flush();
    view.readMore();
    EXPECT_EQ(view.text(), QString::fromUtf8("12:00:00  Grüée"));
}

// The filter finds a tunnel as the person types: by name, server, login, a forwarded port or its
// group, every word; Ctrl+F goes to it, Escape clears it and shows every tunnel again.
TEST_F(MainWindowTest, TheFilterFindsATunnelAsThePersonTypes)
{
    Tunnel a = tunnel(QStringLiteral("billing db"));
    Tunnel b = tunnel(QStringLiteral("web"));
    b.set(TunnelField::ssh_host, QStringLiteral("gw.example.org"));
    b.set(TunnelField::group, QStringLiteral("Client B"));
    Tunnel c = tunnel(QStringLiteral("metrics"));
    c.forwardings()[0].set(ForwardingField::port, 9091);
    MainWindow& w = open({a, b, c});
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    auto* list = w.findChild<QListView*>(QStringLiteral("TunnelList"));
    ASSERT_TRUE(list);
    // The rows shown, in order; a group's title in brackets.
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < list->model()->rowCount(); ++row) {
            const QModelIndex index = list->model()->index(row, 0);
            const bool title = index.data(GroupedTunnelModel::GroupTitleRole).toBool();
            rows << (title ? u'[' + index.data().toString() + u']' : index.data().toString());
        }
        return rows;
    };
    QTest::keySequence(&w, QKeySequence::Find);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.filterField()->hasFocus(); }, 2000));
    const struct
    {
        const char* typed;
        QStringList found;
    } cases[] = {
        {"BILL", {"billing db"}},
        {"example.org", {"[Client B]", "web"}},
        {"client b", {"[Client B]", "web"}},
        {"9091", {"metrics"}},
        {"db billing", {"billing db"}},
        {"db web", {}},
        {"", {"billing db", "metrics", "[Client B]", "web"}},
    };
    for (const auto& one : cases) {
        w.filterField()->clear();
        QTest::keyClicks(w.filterField(), QString::fromLatin1(one.typed));
        EXPECT_EQ(shown(), one.found) << one.typed;
    }
    QTest::keyClicks(w.filterField(), QStringLiteral("web"));
    // A tunnel added meanwhile is judged too.
    Tunnel d = tunnel(QStringLiteral("web 2"));
    w.model().append(d);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return shown() == QStringList{"web 2", "[Client B]", "web"};
        },
        2000))
        << shown().join(u',').toStdString();
    w.model().append(tunnel(QStringLiteral("other")));
    EXPECT_EQ(shown(), (QStringList{"web 2", "[Client B]", "web"}));
    QTest::keyClick(w.filterField(), Qt::Key_Escape);
    EXPECT_TRUE(w.filterField()->text().isEmpty());
    EXPECT_EQ(shown().size(), 6);
}

// The details pane's forwardings: each line with its route; while the tunnel is on, the kernel's
// figures (none counted for a remote one), a destination's problem with a warning in the row too,
// Open in Browser for a local one, and Test Forwards, which here finds nothing listening.
TEST_F(MainWindowTest, ForwardingsShowTheirFiguresProblemsAndTests)
{
    Tunnel t = tunnel(QStringLiteral("a"));
    t.forwardings()[0].set(ForwardingField::hostport, 443);
    Forwarding remote;
    remote.set(ForwardingField::type, Forwarding::Remote);
    remote.set(ForwardingField::port, 8080);
    remote.set(ForwardingField::host, QStringLiteral("localhost"));
    remote.set(ForwardingField::hostport, 80);
    t.forwardings() << remote;
    MainWindow& w = open({t});
    w.show();
    auto* lines = w.findChild<QLabel*>(QStringLiteral("ForwardLines"));
    auto* test = w.findChild<QPushButton*>(QStringLiteral("TestForwardsButton"));
    ASSERT_TRUE(lines && test);
    EXPECT_TRUE(lines->text().contains(QStringLiteral("127.0.0.1:15999 → 127.0.0.1:443")))
        << lines->text().toStdString();
    EXPECT_TRUE(lines->text().contains(QStringLiteral("server port 8080 → localhost:80")));
    EXPECT_TRUE(lines->text().contains(QStringLiteral("href=\"open:0\""))) << "a local forwarding opens in a browser";
    EXPECT_FALSE(lines->text().contains(QStringLiteral("href=\"open:1\"")));
    EXPECT_FALSE(lines->text().contains(QStringLiteral("connection"))) << "off: no figures";
    EXPECT_FALSE(test->isEnabled());

    w.turnOnTunnel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return w.selectedTunnel()->isActive(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines->text().contains(QStringLiteral("0 connections")); }, 3000))
        << lines->text().toStdString();
    EXPECT_TRUE(lines->text().contains(QStringLiteral("not counted"))) << "the remote forwarding's";
    EXPECT_TRUE(test->isEnabled());

    Tunnel& shown = *w.selectedTunnel();
    shown.setForwardProblem(ForwardEnd{false, 15999, {}}, QStringLiteral("Connection refused"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return lines->text().contains(QStringLiteral("⚠")); }, 3000));
    EXPECT_TRUE(lines->text().contains(QStringLiteral("The destination did not answer: Connection refused")));
    const QModelIndex row = w.findChild<QListView*>()->currentIndex();
    EXPECT_TRUE(row.data(TunnelListModel::TypesRole).toString().startsWith(QStringLiteral("⚠")));

    auto* result = w.findChild<QLabel*>(QStringLiteral("TestForwardsResult"));
    QTest::mouseClick(test, Qt::LeftButton);
    EXPECT_FALSE(test->isEnabled()) << "one test at a time";
    EXPECT_TRUE(QTest::qWaitFor([&] { return result->text().contains(QStringLiteral("does not answer")); }, 5000))
        << result->text().toStdString();
    EXPECT_TRUE(result->text().contains(QStringLiteral("Nothing listens there")));
    EXPECT_TRUE(test->isEnabled());

    w.turnOffTunnel();
    EXPECT_FALSE(lines->text().contains(QStringLiteral("⚠"))) << "off: no problem is known";
    EXPECT_FALSE(row.data(TunnelListModel::TypesRole).toString().startsWith(QStringLiteral("⚠")));
}
