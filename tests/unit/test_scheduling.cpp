// The engine's queue, scheduler and callbacks, with small scripts standing in for an ssh that
// hangs or ends at once; the real ssh against a real sshd is in e2e/test_engine_e2e.cpp.

#include "engine/FingerprintTool.h"
#include "engine/KnownHosts.h"
#include "engine/LaunchPolicy.h"
#include "engine/TunnelQueue.h"
#include "model/TunnelRuntime.h"
#include "support/EngineHarness.h"
#include "support/Processes.h"
#include "support/SshServer.h"
#include "support/TempHome.h"

#include <QMessageAuthenticationCode>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace burrow;
using burrow::test::EngineHarness;

namespace {

class Scheduling : public ::testing::Test
{
protected:
    void useHangingSsh() { h.manager().setSshProgram(h.script(QStringLiteral("hang"), "exec sleep 60")); }

    EngineHarness h;
};

} // namespace

TEST(TunnelQueue, OneEntryPerIdentityAndNoActiveTunnels)
{
    Tunnel a;
    Tunnel b;
    Tunnel active;
    active.setLastStatus(TunnelState::Connecting);
    TunnelQueue q;
    EXPECT_TRUE(q.enqueueTunnel(a));
    EXPECT_FALSE(q.enqueueTunnel(a));
    EXPECT_FALSE(q.enqueueTunnel(active));
    // The batch form checks against the queue as it was: two entries of b both go in.
    EXPECT_TRUE(q.enqueueTunnels({b, b, a, active}));
    EXPECT_EQ(q.tunnels().size(), 3);
    EXPECT_EQ(q.objectsEqualTo(b).size(), 2);
    EXPECT_TRUE(q.removeTunnel(b));
    EXPECT_FALSE(q.removeTunnel(b));
    EXPECT_EQ(q.dequeue()->tunnelId(), a.tunnelId());
    EXPECT_FALSE(q.dequeue().has_value());
}

TEST_F(Scheduling, LaunchesOneAtATimeAndKeepsTheRestWaiting)
{
    useHangingSsh();
    QSignalSpy scheduling(&h.manager(), &TunnelEngine::isSchedulingAssigned);
    h.add("a");
    h.add("b");
    h.add("c");
    EXPECT_TRUE(h.manager().startTunnels(h.tunnels()));
    EXPECT_EQ(h.recorder().callsOf("waiting"), (QStringList{"waiting:a", "waiting:b", "waiting:c"}));
    // The first starts once ssh has said what the person's config makes of the host.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !h.recorder().callsOf("connecting").isEmpty(); }, 5000));
    EXPECT_EQ(h.recorder().callsOf("connecting"), QStringList{"connecting:a"});
    EXPECT_EQ(h.byName("a").lastStatus(), TunnelState::Connecting);
    EXPECT_EQ(h.byName("b").lastStatus(), TunnelState::Waiting);
    EXPECT_TRUE(h.manager().isScheduling());
    ASSERT_GE(scheduling.count(), 1);

    // While "a" neither authenticates nor ends, the others keep waiting.
    QTest::qWait(300);
    EXPECT_EQ(h.recorder().callsOf("connecting").size(), 1);
    EXPECT_TRUE(h.manager().isTunnelRunning(h.byName("a")));

    // Starting a waiting or active tunnel again is refused and reports nothing.
    EXPECT_FALSE(h.manager().startTunnel(h.byName("a")));
    EXPECT_FALSE(h.manager().startTunnel(h.byName("b")));
    EXPECT_EQ(h.recorder().callsOf("waiting").size(), 3);
}

TEST_F(Scheduling, StoppingWaitingTunnelsClearsSchedulingWhenTheQueueEmpties)
{
    useHangingSsh();
    h.add("a");
    h.add("b");
    h.add("c");
    h.manager().startTunnels(h.tunnels());
    QSignalSpy scheduling(&h.manager(), &TunnelEngine::isSchedulingAssigned);

    EXPECT_TRUE(h.manager().stopTunnel(h.byName("c")));
    EXPECT_TRUE(h.manager().isScheduling());
    EXPECT_EQ(scheduling.count(), 0);
    EXPECT_TRUE(h.manager().stopTunnel(h.byName("b")));
    ASSERT_EQ(scheduling.count(), 1);
    EXPECT_FALSE(scheduling.at(0).at(0).toBool());
    EXPECT_EQ(h.byName("b").lastStatus(), TunnelState::NotConnected);
    // "a" still authenticates: stopping it leaves isScheduling alone.
    EXPECT_TRUE(h.manager().stopTunnel(h.byName("a")));
    EXPECT_EQ(scheduling.count(), 1);
    EXPECT_EQ(h.recorder().callsOf("turnedOff"), (QStringList{"turnedOff:c", "turnedOff:b", "turnedOff:a"}));

    // The stopped process ends: disconnected, then the scheduler finds nothing and says so again.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return scheduling.count() == 2; }));
    EXPECT_FALSE(scheduling.at(1).at(0).toBool());
    EXPECT_FALSE(h.manager().hasRunningTasks());
    EXPECT_EQ(h.byName("a").lastStatus(), TunnelState::NotConnected);
    EXPECT_TRUE(h.recorder().callsOf("stop").isEmpty()) << h.recorder().calls.join(u' ').toStdString();
    EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty());
}

TEST_F(Scheduling, StopAllReportsEachWaitingAndRunningTunnelOnce)
{
    useHangingSsh();
    h.add("a");
    h.add("b");
    Tunnel& idle = h.add("idle");
    h.manager().startTunnels({h.byName("a"), h.byName("b")});
    EXPECT_TRUE(h.manager().stopAllTunnels());
    EXPECT_EQ(h.recorder().callsOf("turnedOff"), (QStringList{"turnedOff:b", "turnedOff:a"}));
    EXPECT_EQ(h.recorder().count("turnedOff:idle"), 0);
    EXPECT_TRUE(h.manager().waitingTunnelQueue().isEmpty());

    // Stopping a tunnel that neither waits nor runs still reports it turned off.
    EXPECT_TRUE(h.manager().stopTunnel(idle));
    EXPECT_EQ(h.recorder().count("turnedOff:idle"), 1);
}

TEST_F(Scheduling, DelegateGetsOnlyWhatItImplements)
{
    struct OnlyWaiting final : TunnelTaskDelegate
    {
        Callbacks implementedCallbacks() const override { return Waiting; }
        void tunnelTaskWaiting(const QString&) override { ++waiting; }
        void tunnelTaskTurnedOff(const QString&) override { ++other; }
        void tunnelTaskConnecting(const QString&) override { ++other; }
        int waiting = 0;
        int other = 0;
    } only;
    useHangingSsh();
    h.manager().setDelegate(&only);
    EXPECT_EQ(h.manager().delegateFlags(), TunnelTaskDelegate::Callbacks(TunnelTaskDelegate::Waiting));
    Tunnel& a = h.add("a");
    h.manager().startTunnel(a);
    h.manager().stopTunnel(a);
    EXPECT_EQ(only.waiting, 1);
    EXPECT_EQ(only.other, 0);

    h.manager().setDelegate(nullptr);
    EXPECT_EQ(h.manager().delegateFlags(), TunnelTaskDelegate::Callbacks());
    EXPECT_TRUE(EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }));
    h.manager().startTunnel(h.add("b"));
    EXPECT_EQ(only.waiting, 1);
    h.manager().setDelegate(&h.recorder());
}

TEST_F(Scheduling, AnSshThatEndsSilentlyIsNotLeftConnecting)
{
    h.manager().setSshProgram(QStringLiteral("/bin/true"));
    Tunnel& a = h.add("a");
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    EXPECT_EQ(h.recorder().callsOf("retry"), QStringList{"retry:a:Connection closed unexpectedly"});
    // No retry budget: the failure is final.
    EXPECT_EQ(a.lastStatus(), TunnelState::ErrorStop);
    EXPECT_EQ(a.lastBriefMessage(), QStringLiteral("Connection closed unexpectedly"));
    const int disconnectedAt = static_cast<int>(h.recorder().calls.indexOf(QStringLiteral("disconnected:a")));
    EXPECT_LT(h.recorder().calls.indexOf(QStringLiteral("retry:a:Connection closed unexpectedly")), disconnectedAt);
}

// ssh that refuses its own configuration (a bad value in the user's ssh config) ends before any
// connection attempt: a stop with its own words, not a thousand retries. After an attempt, an
// unknown ending is still a retry.
TEST_F(Scheduling, AnSshThatRefusesItsConfigurationStopsWithItsWords)
{
    h.manager().setSshProgram(
        h.script(QStringLiteral("refusing"), "echo '/home/me/.ssh/config line 3: invalid time value.' >&2\nexit 255"));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    EXPECT_EQ(h.recorder().callsOf("stop"), QStringList{"stop:a:/home/me/.ssh/config line 3: invalid time value."});
    EXPECT_EQ(a.lastStatus(), TunnelState::ErrorStop);
    EXPECT_EQ(a.retryRemains(), 5);

    h.manager().setSshProgram(h.script(QStringLiteral("attempted"),
                                       "echo 'debug1: Connecting to 127.0.0.1 [127.0.0.1] port 22.' >&2\n"
                                       "echo 'something new' >&2\nexit 255"));
    Tunnel& b = h.add("b");
    h.manager().startTunnel(b);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:b") == 1; }));
    EXPECT_EQ(h.recorder().callsOf("retry"), QStringList{"retry:b:Connection closed unexpectedly"});
}

// A failure said by an ssh that keeps running (it listens on the other address family): the
// tunnel is stopped and so is its ssh; turning it on again runs exactly one.
TEST_F(Scheduling, AFailureFromAnSshThatRunsOnEndsIt)
{
    h.manager().setSshProgram(h.script(QStringLiteral("ssh"),
                                       "echo 'bind [127.0.0.1]:15001: Address already in use' >&2\n"
                                       "exec sleep 60"));
    Tunnel& a = h.add("a");
    const auto running = [] { return test::childrenOf(::getpid(), "sleep").size(); };
    for (int round = 1; round <= 2; ++round) {
        h.manager().startTunnel(a);
        ASSERT_TRUE(
            EngineHarness::waitFor([&] { return h.recorder().count(QStringLiteral("disconnected:a")) == round; }));
        EXPECT_EQ(a.lastStatus(), TunnelState::ErrorStop);
        EXPECT_EQ(a.lastAlert(), QStringLiteral("Port already in use"));
        EXPECT_FALSE(h.manager().isTunnelRunning(a));
        EXPECT_TRUE(EngineHarness::waitFor([&] { return running() == 0; }, 3000)) << running();
    }
}

// ssh can sleep through a SIGTERM that comes just as a shared connection's client goes, and ends
// cleanly on the next: a stand-in that ignores the first is asked again, long before the kill.
TEST_F(Scheduling, AnSshThatSleptThroughItsSigtermIsAskedAgain)
{
    const QString ended = h.home().file(QStringLiteral("ended"));
    h.manager().setSshProgram(
        h.script(QStringLiteral("deaf"),
                 QStringLiteral("trap 'if [ -n \"$asked\" ]; then echo clean > %1; exit 0; fi; asked=1' TERM\n"
                                "echo 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".' >&2\n"
                                "while :; do sleep 0.05; done")
                     .arg(ended)
                     .toUtf8()));
    Tunnel& a = h.add("a");
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("connected:a") == 1; }));
    h.manager().stopTunnel(a);
    EXPECT_TRUE(EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }, 2500))
        << "left for the kill, 5 s later";
    EXPECT_TRUE(QFile::exists(ended)) << "ended by a signal, not by its own hand";
}

// The server restarts under a connected tunnel: the reconnection is refused for a moment, which for
// a tunnel that was connected since it was turned on is a retry within its budget, not the end.
TEST_F(Scheduling, ARefusedReconnectionOfAConnectedTunnelIsRetried)
{
    const QString runs = h.home().file(QStringLiteral("runs"));
    h.manager().setSshProgram(
        h.script(QStringLiteral("ssh"),
                 QStringLiteral(
                     "n=$(cat '%1' 2>/dev/null || echo 0); n=$((n+1)); echo $n > '%1'\n"
                     "echo 'debug1: Connecting to 127.0.0.1 [127.0.0.1] port 22.' >&2\n"
                     "case $n in\n"
                     "1) echo 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".' >&2; sleep 0.3;\n"
                     "   echo 'Connection to 127.0.0.1 closed by remote host.' >&2; exit 255;;\n"
                     "2) echo 'ssh: connect to host 127.0.0.1 port 22: Connection refused' >&2; exit 255;;\n"
                     "*) echo 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".' >&2; exec sleep 60;;\n"
                     "esac")
                     .arg(runs)
                     .toUtf8()));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("connected:a") == 2; }, 15000))
        << h.recorder().calls.join(u' ').toStdString();
    EXPECT_EQ(h.recorder().callsOf("retry"),
              (QStringList{"retry:a:Connection closed by remote host", "retry:a:Connection refused"}));
    EXPECT_TRUE(h.recorder().callsOf("stop").isEmpty());

    // Turned on anew, a tunnel that has not connected yet stops on a refusal.
    h.manager().stopTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return !h.manager().hasRunningTasks(); }));
    test::writeFile(runs, "1\n");
    a.resetRetryRemains();
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return a.lastStatus() == TunnelState::ErrorStop; }, 5000));
    EXPECT_EQ(a.lastAlert(), QStringLiteral("Connection refused"));
}

// Within one attempt a failure no retry can cure outranks one worth a retry, whatever came first.
TEST_F(Scheduling, AStopOutranksAnEarlierRetryOfTheSameAttempt)
{
    h.manager().setSshProgram(h.script(QStringLiteral("ssh"),
                                       "echo 'Timeout, server 127.0.0.1 not responding.' >&2\n"
                                       "sleep 0.2\n"
                                       "echo 'me@h: Permission denied (publickey).' >&2\nexit 255"));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    EXPECT_EQ(a.lastStatus(), TunnelState::ErrorStop);
    EXPECT_EQ(a.lastAlert(), QStringLiteral("Authentication failed"));
    QTest::qWait(3500);
    EXPECT_EQ(h.recorder().count("connecting:a"), 1) << "a stop is never retried";
}

// A refused server key, then the key accepted and a wrong password: the second stop is the
// password's, not still the key's.
TEST_F(Scheduling, AnEarlierAttemptsServerKeyDoesNotColourTheNext)
{
    const QString tries = h.home().file(QStringLiteral("tries"));
    h.manager().setSshProgram(
        h.script(QStringLiteral("ssh"), QStringLiteral("echo x >> '%1'\n"
                                                       "if [ $(wc -l < '%1') -eq 1 ]; then\n"
                                                       "  echo 'Host key verification failed.' >&2\n"
                                                       "else\n"
                                                       "  echo 'me@h: Permission denied (password).' >&2\n"
                                                       "fi\nexit 255")
                                            .arg(tries)
                                            .toUtf8()));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    EXPECT_TRUE(a.hostKeyFailed());
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 2; }));
    EXPECT_FALSE(a.hostKeyFailed());
    EXPECT_EQ(a.lastStatus(), TunnelState::ErrorStop);
    EXPECT_EQ(a.lastAlert(), QStringLiteral("Authentication failed"));
}

// Something worth a retry said before the connection is old news once it connects: the tunnel
// stays connected, and when that ssh ends later the tunnel does not stay shown connected.
TEST_F(Scheduling, AFailureBeforeConnectingDoesNotOutliveTheConnection)
{
    h.manager().setSshProgram(h.script(QStringLiteral("ssh"),
                                       "echo 'kex_exchange_identification: read: Connection reset by peer' >&2\n"
                                       "echo 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".' >&2\n"
                                       "exec sleep 60"));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return a.lastStatus() == TunnelState::Connected; }));
    QTest::qWait(1500);
    EXPECT_EQ(a.lastStatus(), TunnelState::Connected);
    const QList<qint64> ssh = test::childrenOf(::getpid(), "sleep");
    ASSERT_EQ(ssh.size(), 1);
    ::kill(static_cast<pid_t>(ssh.first()), SIGKILL);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    EXPECT_NE(a.lastStatus(), TunnelState::Connected);
    EXPECT_EQ(h.recorder().callsOf("retry").last(), QStringLiteral("retry:a:Connection closed unexpectedly"));
}

TEST_F(Scheduling, UnstartableTunnelsStopWithAReasonAndTheQueueGoesOn)
{
    useHangingSsh();
    Tunnel& bad = h.add("bad");
    Forwarding odd;
    odd.set(ForwardingField::type, 5);
    bad.forwardings() << odd;
    Tunnel& keyless = h.add("keyless");
    keyless.set(TunnelField::auth_method, 1);
    keyless.set(TunnelField::private_key, QStringLiteral("0000"));
    h.add("good");
    h.manager().startTunnels(h.tunnels());
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("connecting:good") == 1; }));
    EXPECT_EQ(h.recorder().callsOf("stop"),
              (QStringList{"stop:bad:Invalid port forwarding type", "stop:keyless:Private key not found"}));
    EXPECT_EQ(h.recorder().callsOf("connecting"), QStringList{"connecting:good"});
    EXPECT_EQ(bad.lastStatus(), TunnelState::ErrorStop);
    EXPECT_FALSE(h.manager().isTunnelRunning(bad));
    EXPECT_TRUE(test::readFile(bad.logFilePath()).contains("Invalid port forwarding type"));

    h.manager().stopAllTunnels();
    h.manager().setSshProgram(h.home().file(QStringLiteral("missing-ssh")));
    Tunnel& missing = h.add("missing");
    h.manager().startTunnel(missing);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:missing") == 1; }));
    EXPECT_EQ(h.recorder().callsOf("stop").last(),
              QStringLiteral("stop:missing:Couldn't execute ") + h.home().file(QStringLiteral("missing-ssh")));
    EXPECT_EQ(missing.lastStatus(), TunnelState::ErrorStop);
    EXPECT_FALSE(h.manager().hasRunningTasks());
}

TEST_F(Scheduling, ReloadRestartsAndTheOldRunCannotDisturbTheNewOne)
{
    // The stand-in connects, then ignores SIGTERM for a moment, so the old run outlives the start
    // of the new one.
    h.manager().setSshProgram(h.script(QStringLiteral("slow"),
                                       "echo 'Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".' >&2\n"
                                       "trap 'sleep 0.5; echo \"Connection reset by peer\" >&2; exit 255' TERM\n"
                                       "sleep 60 & wait"));
    Tunnel& a = h.add("a");
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return a.lastStatus() == TunnelState::Connected; }));

    a.setLastStatus(TunnelState::Reload);
    EXPECT_TRUE(h.manager().reloadTunnel(a));
    EXPECT_EQ(h.recorder().count("disconnected:a"), 1) << "sent at once by the reload";
    EXPECT_EQ(h.recorder().count("turnedOff:a"), 0);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("connected:a") == 2; }));
    EXPECT_EQ(test::childrenOf(::getpid(), "slow").size(), 2) << "the old run is still ending";
    // The old run ends later, replaced: what it says and its end are no news to the new run.
    ASSERT_TRUE(EngineHarness::waitFor([&] { return test::childrenOf(::getpid(), "slow").size() == 1; }));
    QTest::qWait(100);
    EXPECT_EQ(h.recorder().count("disconnected:a"), 1);
    EXPECT_TRUE(h.manager().isTunnelRunning(a));
    EXPECT_EQ(a.lastStatus(), TunnelState::Connected);
    EXPECT_TRUE(h.recorder().callsOf("retry").isEmpty());
    // Nor are its last words in the log after the new run's command line.
    a.synchronizeLogFile();
    const QByteArray log = test::readFile(a.logFilePath());
    EXPECT_FALSE(log.mid(log.lastIndexOf("/usr/bin/ssh")).contains("Connection reset by peer")) << log.toStdString();
}

TEST_F(Scheduling, RetryDelayAndBudget)
{
    h.manager().setSshProgram(QStringLiteral("/bin/true"));
    Tunnel& a = h.add("a", 1);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    EXPECT_EQ(a.lastStatus(), TunnelState::ErrorRetry);
    EXPECT_EQ(a.lastBriefMessage(), QStringLiteral("Connection failed, retry after 3 seconds..."));
    EXPECT_EQ(a.retryRemains(), 0);
    // The one retry comes after the delay, fails again, and is the last.
    QTest::qWait(2500);
    EXPECT_EQ(h.recorder().count("connecting:a"), 1);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 2; }, 5000));
    EXPECT_EQ(h.recorder().count("connecting:a"), 2);
    EXPECT_EQ(a.lastStatus(), TunnelState::ErrorStop);
    EXPECT_EQ(a.lastAlert(), QStringLiteral("Connection closed unexpectedly"));
}

TEST_F(Scheduling, ATunnelTurnedOffDuringItsRetryDelayStaysOff)
{
    h.manager().setSshProgram(QStringLiteral("/bin/true"));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return a.lastStatus() == TunnelState::ErrorRetry; }));
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    h.manager().stopTunnel(a);
    EXPECT_EQ(a.lastStatus(), TunnelState::NotConnected);
    QTest::qWait(TunnelStatusUpdater::retryDelayMs + 500);
    EXPECT_EQ(h.recorder().count("connecting:a"), 1);
    EXPECT_EQ(a.lastStatus(), TunnelState::NotConnected);
}

// Turn All Off reaches a tunnel waiting out its retry delay: it is shown off and stays off.
TEST_F(Scheduling, TurnAllOffDuringARetryDelayTurnsItOff)
{
    // Ends at once twice, then runs on.
    const QString runs = h.home().file(QStringLiteral("runs"));
    h.manager().setSshProgram(h.script(QStringLiteral("ssh"), QStringLiteral("n=$(cat '%1' 2>/dev/null || echo 0)\n"
                                                                             "echo $((n+1)) > '%1'\n"
                                                                             "[ $n -lt 2 ] || exec sleep 60")
                                                                  .arg(runs)
                                                                  .toUtf8()));
    Tunnel& a = h.add("a", 5);
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 1; }));
    ASSERT_EQ(a.lastStatus(), TunnelState::ErrorRetry);
    h.manager().stopAllTunnels();
    EXPECT_EQ(h.recorder().callsOf("turnedOff"), QStringList{"turnedOff:a"});
    EXPECT_EQ(a.lastStatus(), TunnelState::NotConnected);
    QTest::qWait(TunnelStatusUpdater::retryDelayMs + 500);
    EXPECT_EQ(h.recorder().count("connecting:a"), 1);

    // Turned on again within the delay: it starts now, and the end of the delay adds no second run.
    a.resetRetryRemains();
    h.manager().startTunnel(a);
    ASSERT_TRUE(EngineHarness::waitFor([&] { return h.recorder().count("disconnected:a") == 2; }));
    h.manager().startTunnel(a);
    EXPECT_EQ(h.recorder().count("connecting:a"), 3);
    QTest::qWait(TunnelStatusUpdater::retryDelayMs + 300);
    EXPECT_EQ(h.recorder().count("connecting:a"), 3);
}

// Which tunnels may stop to ask the person, judged before their ssh starts.
TEST(LaunchPolicy, WhoMayAsk)
{
    const auto tunnel = [](qint64 method) {
        Tunnel t;
        t.set(TunnelField::auth_method, method);
        t.set(TunnelField::strict_hostkey_checking, true);
        return t;
    };
    LaunchPolicy::Facts known;
    known.serverKeyKnown = true;
    LaunchPolicy::Facts stored = known;
    stored.passwordStored = true;
    LaunchPolicy::Facts notStored = known;
    notStored.passwordStored = false;
    LaunchPolicy::Facts lockedKey = known;
    lockedKey.keyEncrypted = true;
    LaunchPolicy::Facts keptKey = lockedKey;
    keptKey.keyPassphraseStored = true;
    LaunchPolicy::Facts configJump = known;
    configJump.configProxy = true;

    Tunnel jumped = tunnel(1);
    jumped.set(TunnelField::proxy_jump, QStringLiteral("me@bastion"));
    Tunnel askingProxy = tunnel(1);
    askingProxy.set(TunnelField::proxy_command, true);
    askingProxy.set(TunnelField::proxy_command_auth, true);
    askingProxy.set(TunnelField::proxy_command_username, QStringLiteral("u"));
    Tunnel keptProxy = askingProxy;
    keptProxy.set(TunnelField::proxy_command_password, QStringLiteral("p"));
    Tunnel lax = tunnel(1);
    lax.set(TunnelField::strict_hostkey_checking, false);
    Tunnel rejected = tunnel(0);
    rejected.runtime()->noteSecretSent(QStringLiteral("refused"));
    rejected.runtime()->noteLoginRefused();

    struct Case
    {
        const char* what;
        Tunnel tunnel;
        LaunchPolicy::Facts facts;
        bool mayAsk;
    };
    const Case cases[] = {
        {"a password in the keyring", tunnel(0), stored, false},
        {"a password not in the keyring", tunnel(0), notStored, true},
        {"a password not looked up yet", tunnel(0), known, true},
        {"a password the server refused last time", rejected, stored, true},
        {"a plain key", tunnel(1), known, false},
        {"an encrypted key, its passphrase not kept", tunnel(1), lockedKey, true},
        {"an encrypted key, its passphrase kept", tunnel(1), keptKey, false},
        {"an unknown server key", tunnel(1), LaunchPolicy::Facts{}, true},
        {"an unknown server key, not asked about", lax, LaunchPolicy::Facts{}, false},
        {"jump hosts", jumped, known, true},
        {"a jump host of the person's ssh config", tunnel(1), configJump, true},
        {"a proxy that asks", askingProxy, known, true},
        {"a proxy whose password is kept", keptProxy, known, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchPolicy::mayAsk(c.tunnel, c.facts), c.mayAsk) << c.what;
}

// Which waiting tunnels start now: those that cannot ask up to the free handshakes, and one that
// may ask only when no other that may is in its handshake; an asking tunnel holds up no other.
TEST(LaunchPolicy, WhoStartsNow)
{
    const int all = LaunchPolicy::parallelHandshakes;
    struct Case
    {
        QList<bool> waitingMayAsk;
        bool askingInHandshake;
        int handshakes;
        QList<int> chosen;
    };
    const Case cases[] = {
        {{false, false, false}, false, 0, {0, 1, 2}},
        {{true, true, false, true}, false, 0, {0, 2}},
        {{true, false, true}, true, 1, {1}},
        {{false, false, false}, false, all - 2, {0, 1}},
        {{false, true}, false, all, {}},
        {{}, false, 0, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchPolicy::choose(c.waitingMayAsk, c.askingInHandshake, c.handshakes), c.chosen);
}

// known_hosts as ssh reads it: plain and hashed names, ports in brackets, patterns and negations;
// markers and other servers vouch for nothing.
TEST(KnownHostsFile, FindsWhatSshWouldFind)
{
    test::TempHome home;
    const QString path = home.file(QStringLiteral("known_hosts"));
    const QByteArray salt = QByteArray("0123456789abcdefghij");
    const QByteArray hashed =
        "|1|" + salt.toBase64() + '|' +
        QMessageAuthenticationCode::hash("[hidden.example]:2222", salt, QCryptographicHash::Sha1).toBase64();
    test::writeFile(path, "# a comment\n"
                          "plain.example ssh-ed25519 AAAA\n"
                          "[ported.example]:2200,other.example ssh-ed25519 AAAA\n" +
                              hashed +
                              " ssh-ed25519 AAAA\n"
                              "*.wild.example,!bad.wild.example ssh-ed25519 AAAA\n"
                              "@revoked revoked.example ssh-ed25519 AAAA\n");
    const KnownHosts known(path);
    EXPECT_TRUE(known.knows(QStringLiteral("plain.example"), 22));
    EXPECT_FALSE(known.knows(QStringLiteral("plain.example"), 2200)) << "another port is another server";
    EXPECT_TRUE(known.knows(QStringLiteral("ported.example"), 2200));
    EXPECT_TRUE(known.knows(QStringLiteral("other.example"), 22));
    EXPECT_TRUE(known.knows(QStringLiteral("hidden.example"), 2222));
    EXPECT_TRUE(known.knows(QStringLiteral("db.wild.example"), 22));
    EXPECT_FALSE(known.knows(QStringLiteral("bad.wild.example"), 22));
    EXPECT_FALSE(known.knows(QStringLiteral("revoked.example"), 22));
    EXPECT_FALSE(known.knows(QStringLiteral("stranger.example"), 22));
    EXPECT_FALSE(known.isStale());
    test::writeFile(path, "changed ssh-ed25519 AAAA\n");
    EXPECT_TRUE(known.isStale());
}

// The fingerprint read in this process is the one ssh-keygen -l -F gives, for plain and hashed
// names, the first key of a server with several, and none for a server the file does not name.
TEST(KnownHostsFile, FingerprintsAreThoseOfSshKeygen)
{
    test::TempHome home;
    QByteArray lines;
    QStringList publicKeys;
    for (const char* name : {"a", "b", "c"}) {
        const QString key = home.file(QString::fromLatin1(name));
        ASSERT_TRUE(test::makeKey(key));
        publicKeys << QString::fromUtf8(test::readFile(key + QStringLiteral(".pub")).trimmed());
    }
    const QByteArray salt = QByteArray("0123456789abcdefghij");
    const QByteArray hashed =
        "|1|" + salt.toBase64() + '|' +
        QMessageAuthenticationCode::hash("[hidden.example]:2222", salt, QCryptographicHash::Sha1).toBase64();
    lines += "plain.example " + publicKeys[0].toUtf8() + '\n';
    lines += "plain.example " + publicKeys[1].toUtf8() + '\n';
    lines += hashed + ' ' + publicKeys[2].toUtf8() + '\n';
    const QString path = home.file(QStringLiteral("known_hosts"));
    test::writeFile(path, lines);
    const KnownHosts known(path);
    const struct
    {
        const char* host;
        qint64 port;
    } servers[] = {{"plain.example", 22}, {"hidden.example", 2222}, {"stranger.example", 22}};
    for (const auto& server : servers) {
        const QString name = server.port == 22
                                 ? QString::fromLatin1(server.host)
                                 : QStringLiteral("[%1]:%2").arg(QLatin1StringView(server.host)).arg(server.port);
        const FingerprintTool::Run run = FingerprintTool::runSshKeygen(FingerprintTool::lookupArguments(name, path));
        ASSERT_TRUE(run.started);
        EXPECT_EQ(known.fingerprint(QString::fromLatin1(server.host), server.port),
                  FingerprintTool::parseFingerprint(run.output, run.exitCode))
            << server.host;
    }
    EXPECT_FALSE(known.fingerprint(QStringLiteral("plain.example"), 22).isEmpty());
}

// Tunnels that cannot ask start together; those that may ask start one after another, each once
// the one before connected or ended, without holding up the others.
TEST_F(Scheduling, WhatCannotAskStartsTogether)
{
    useHangingSsh();
    const QString key = h.home().file(QStringLiteral("plain_key"));
    ASSERT_TRUE(test::makeKey(key));
    h.importKey(QStringLiteral("k"), QStringLiteral("plain"), key);
    for (const char* name : {"k1", "k2", "k3"}) {
        Tunnel& t = h.add(QString::fromLatin1(name));
        t.set(TunnelField::auth_method, 1);
        t.set(TunnelField::private_key, QStringLiteral("k"));
        t.set(TunnelField::fingerprint, QStringLiteral("SHA256:seen"));
    }
    h.add("p1");
    h.add("p2");
    h.byName("p1").set(TunnelField::fingerprint, QStringLiteral("SHA256:seen"));
    h.byName("p2").set(TunnelField::fingerprint, QStringLiteral("SHA256:seen"));
    h.manager().startTunnels({h.byName("p1"), h.byName("k1"), h.byName("p2"), h.byName("k2"), h.byName("k3")});
    EXPECT_EQ(h.recorder().callsOf("connecting"),
              (QStringList{"connecting:p1", "connecting:k1", "connecting:k2", "connecting:k3"}));
    EXPECT_EQ(h.byName("p2").lastStatus(), TunnelState::Waiting) << "two that may ask never meet";
    // The first asker's run ends: the second starts.
    h.manager().stopTunnel(h.byName("p1"));
    EXPECT_TRUE(EngineHarness::waitFor([&] { return h.recorder().calls.contains(QStringLiteral("connecting:p2")); }));
}

// A tunnel whose server refused connections waits out its retry delay watching the server's port:
// once the port that refused accepts, the tunnel starts again without waiting out the delay. A
// port that accepts from the first try (not the one ssh was refused on) ends no wait.
TEST_F(Scheduling, AServerThatComesBackEndsTheRetryDelay)
{
    for (const bool refusedFirst : {true, false}) {
        SCOPED_TRACE(refusedFirst ? "refused, then back" : "accepting all along");
        EngineHarness harness;
        const quint16 port = test::freeLoopbackPort();
        QTcpServer server;
        if (!refusedFirst) {
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
        }
        harness.manager().setSshProgram(
            harness.script(QStringLiteral("refused"),
                           "echo 'ssh: connect to host 127.0.0.1 port 1: Connection refused' >&2; exit 255"));
        Tunnel& t = harness.add(QStringLiteral("back"), 5);
        t.set(TunnelField::ssh_port, port);
        t.runtime()->setConnectedSinceTurnOn(true); // it was connected: a refusal is retried
        harness.manager().startTunnel(t);
        ASSERT_TRUE(EngineHarness::waitFor([&] { return harness.manager().isAwaitingRetry(t); }, 5000))
            << harness.recorder().calls.join(u' ').toStdString();
        if (refusedFirst) {
            QTest::qWait(3 * TunnelEngine::watchIntervalMs);
            ASSERT_TRUE(server.listen(QHostAddress::LocalHost, port));
        }
        // Well inside the three seconds of the delay.
        const bool startedEarly =
            EngineHarness::waitFor([&] { return harness.recorder().callsOf("connecting").size() == 2; }, 1500);
        EXPECT_EQ(startedEarly, refusedFirst) << harness.recorder().calls.join(u' ').toStdString();
        harness.manager().stopAllTunnels();
    }
}
