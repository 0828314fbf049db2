/*
 * Tests how a Tunnel turns its status and alert into brief and detail messages and the isActive
 * and needReload flags. Also checks the shared run-time state behind those values: copies of a
 * tunnel share it, copy() makes a new one, and TunnelListModel carries it over when records are
 * reloaded or replaced. Every change to that state is reported through TunnelStateNotifier, but
 * only once the notifier is attached. Two threaded tests check that a notifier can be destroyed
 * while another thread is still announcing, and that concurrent alert writes are never read
 * half-written.
 */
#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStateNotifier.h"
#include "session/TunnelListModel.h"
#include "support/QtPrinters.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QThread>

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// Builds a local forwarding from the given port to h:80. The connected detail message lists only
// enabled forwardings, so `enabled` is the switch the tests vary.
Forwarding local(qint64 port, bool enabled = true)
{
    Forwarding f;
    f.set(ForwardingField::port, QVariant::fromValue(port));
    f.set(ForwardingField::host, QStringLiteral("h"));
    f.set(ForwardingField::hostport, 80);
    f.set(ForwardingField::enabled, enabled);
    return f;
}

} // namespace

TEST(Status, NewTunnelReadsNotConnected)
{
    const Tunnel t;
    EXPECT_EQ(t.lastStatus(), TunnelState::NotConnected);
    EXPECT_EQ(t.lastAlert(), QString());
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Not Connected"));
    EXPECT_EQ(t.lastDetailMessage(), QStringLiteral("Tunnel is not connected."));
    EXPECT_FALSE(t.hostKeyFailed());
    EXPECT_FALSE(t.isActive());
    EXPECT_FALSE(t.needReload());
}

// One row of the parameterised table: the status to set, then the brief text, detail text,
// isActive and needReload expected after setting it.
struct Transition
{
    TunnelState status;
    const char* brief;
    const char* detail;
    bool active;
    bool reload;
};

class StatusWithoutAlert : public ::testing::TestWithParam<Transition>
{};

TEST_P(StatusWithoutAlert, SetsBriefAndDetailAndClearsTheAlert)
{
    const Transition& c = GetParam();
    Tunnel t;
    // Starting from ErrorStop with an alert proves that each status in the table clears an earlier
    // alert, rather than merely starting from an empty one.
    t.setLastStatus(TunnelState::ErrorStop);
    t.setLastAlert(QStringLiteral("Old failure"));
    t.setLastStatus(c.status);
    EXPECT_EQ(t.lastAlert(), QString());
    EXPECT_EQ(t.lastBriefMessage(), QLatin1StringView(c.brief));
    EXPECT_EQ(t.lastDetailMessage(), QString::fromUtf8(c.detail));
    EXPECT_EQ(t.isActive(), c.active);
    EXPECT_EQ(t.needReload(), c.reload);
}

// Reload shows the Waiting texts but is neither active nor reloading-free. TunnelState(9), outside
// the named states, falls back to Not Connected with an empty detail. Connected has an empty
// detail because this tunnel has no forwardings to list.
INSTANTIATE_TEST_SUITE_P(
    Statuses, StatusWithoutAlert,
    ::testing::Values(Transition{TunnelState::NotConnected, "Not Connected", "Tunnel is not connected.", false, false},
                      Transition{TunnelState::Waiting, "Waiting...", "Tunnel is waiting to be turned on.", true, false},
                      Transition{TunnelState::Connecting, "Connecting...", "Tunnel is turned on but is not connected.",
                                 true, false},
                      Transition{TunnelState::Connected, "Connected", "", true, false},
                      Transition{TunnelState::Reload, "Waiting...", "Tunnel is waiting to be turned on.", false, true},
                      Transition{TunnelState(9), "Not Connected", "", false, false}));

TEST(Status, RetryThenAlertGivesRetryMessages)
{
    Tunnel t;
    t.setLastStatus(TunnelState::Connecting);
    t.setLastStatus(TunnelState::ErrorRetry);
    // The status alone leaves the messages to the alert that follows.
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Connecting..."));
    t.setLastAlert(QStringLiteral("Connection closed by remote host"));
    // Under ErrorRetry the alert drives both texts: the brief becomes the retry notice, and the
    // detail is the alert plus ". Click Log for details.".
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Connection failed, retry after 3 seconds..."));
    EXPECT_EQ(t.lastDetailMessage(), QStringLiteral("Connection closed by remote host. Click Log for details."));
    EXPECT_TRUE(t.needReload());
}

TEST(Status, StopKeepsDetailAndShowsAlertAsBrief)
{
    Tunnel t;
    t.setLastStatus(TunnelState::ErrorRetry);
    t.setLastAlert(QStringLiteral("Timeout, server not responding"));
    // Taken while in ErrorRetry, so it already holds the alert-based detail. The check below shows
    // ErrorStop keeps it unchanged.
    const QString detail = t.lastDetailMessage();
    t.setLastStatus(TunnelState::ErrorStop);
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Timeout, server not responding"));
    EXPECT_EQ(t.lastDetailMessage(), detail);
    EXPECT_EQ(t.lastAlert(), QStringLiteral("Timeout, server not responding"));

    Tunnel u;
    u.setLastStatus(TunnelState::ErrorStop);
    u.setLastAlert(QStringLiteral("Port already in use"));
    EXPECT_EQ(u.lastBriefMessage(), QStringLiteral("Port already in use"));
    // Alert first set under ErrorStop: "Port already in use" gives exactly that brief, and the
    // detail is the alert with ". Click Log for details." appended.
    EXPECT_EQ(u.lastDetailMessage(), QStringLiteral("Port already in use. Click Log for details."));
}

TEST(Status, AlertOnOtherStatusesKeepsBrief)
{
    Tunnel t;
    t.setLastStatus(TunnelState::Connecting);
    t.setLastAlert(QStringLiteral("m"));
    EXPECT_EQ(t.lastBriefMessage(), QStringLiteral("Connecting..."));
    EXPECT_EQ(t.lastDetailMessage(), QStringLiteral("Tunnel is turned on but is not connected."));
    // An unnamed state value: here the alert becomes the detail verbatim, with no log hint
    // appended.
    t.setLastStatus(TunnelState(8));
    t.setLastAlert(QStringLiteral("odd"));
    EXPECT_EQ(t.lastDetailMessage(), QStringLiteral("odd"));
}

TEST(Status, ConnectedDetailListsEnabledForwardings)
{
    Tunnel t;
    // Ports 1001 and 1003 are enabled and 1002 is not, so the detail lists two bullet lines, each
    // ending in a newline.
    t.forwardings() << local(1001) << local(1002, false) << local(1003);
    t.setLastStatus(TunnelState::ErrorStop);
    t.setLastAlert(QStringLiteral("x"));
    t.setLastStatus(TunnelState::Connected);
    EXPECT_EQ(t.lastAlert(), QString());
    EXPECT_EQ(t.lastDetailMessage(),
              QStringLiteral("• Local connections to 127.0.0.1:1001 forwarded to remote address h:80\n"
                             "• Local connections to 127.0.0.1:1003 forwarded to remote address h:80\n"));
}

TEST(Status, CopiesShareStateAndTheListKeepsItAcrossAReload)
{
    Tunnel a;
    const Tunnel b = a; // the same tunnel
    a.setLastStatus(TunnelState::Connected);
    a.setHostKeyFailed(true);
    EXPECT_EQ(b.lastStatus(), TunnelState::Connected);
    EXPECT_TRUE(b.hostKeyFailed());
    EXPECT_EQ(a.runtime(), b.runtime());
    // copy() gives the new tunnel its own runtime, so a's Connected status does not carry over.
    EXPECT_EQ(a.copy().lastStatus(), TunnelState::NotConnected) << "a new tunnel starts with a state of its own";

    // Records read again from the store take the state of the ones they replace; a new one has its
    // own, and both tell the list's notifier.
    SettingsStore store{QString()};
    Tunnel other;
    store.setTunnelList({a});
    TunnelListModel list(store);
    QSignalSpy status(&list.stateNotifier(), &TunnelStateNotifier::statusChanged);
    // Rebuilt from stored JSON, so these are new Tunnel objects. Only a was in the list before, so
    // only row 0 can inherit an existing runtime.
    store.setTunnels(QJsonArray{a.toStored(), other.toStored()}); // fresh records, as from the file
    list.reload();
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.tunnelAt(0).runtime(), a.runtime());
    EXPECT_EQ(list.tunnelAt(0).lastStatus(), TunnelState::Connected);
    EXPECT_NE(list.tunnelAt(1).runtime(), other.runtime());
    // a is outside the list but shares row 0's runtime, so this change still reaches the list's
    // notifier. Together with the row 1 change that makes the two signals counted below.
    a.setLastStatus(TunnelState::NotConnected);
    list.tunnelAt(1).setLastStatus(TunnelState::Waiting);
    ASSERT_EQ(status.count(), 2);
    EXPECT_EQ(status.at(0).at(0).toString(), a.tunnelId());
    EXPECT_EQ(status.at(1).at(0).toString(), other.tunnelId());

    // An edit that puts in a record read on its own keeps the tunnel's state too.
    list.update(0, [&](Tunnel& t) { t = Tunnel::fromStored(t.toStored()); });
    EXPECT_EQ(list.tunnelAt(0).runtime(), a.runtime());
}

TEST(Status, OnlyTheAttachedNotifierHearsAndItMayGoFirst)
{
    Tunnel t;
    auto notifier = std::make_unique<TunnelStateNotifier>();
    TunnelStateNotifier elsewhere;
    QSignalSpy status(notifier.get(), &TunnelStateNotifier::statusChanged);
    QSignalSpy alert(notifier.get(), &TunnelStateNotifier::alertChanged);
    QSignalSpy notHere(&elsewhere, &TunnelStateNotifier::statusChanged);
    t.setLastStatus(TunnelState::Waiting);
    EXPECT_EQ(status.count(), 0) << "a record no list holds tells nobody";

    notifier->attach(*t.runtime());
    t.setLastStatus(TunnelState::ErrorStop);
    t.setLastAlert(QStringLiteral("m"));
    ASSERT_EQ(status.count(), 1);
    EXPECT_EQ(status.at(0).at(0).toString(), t.tunnelId());
    EXPECT_GE(alert.count(), 1);
    EXPECT_EQ(alert.last().at(0).toString(), t.tunnelId());
    EXPECT_EQ(notHere.count(), 0);

    // The notifier goes while another thread is changing the tunnel: the changes go on, told to
    // nobody from then on.
    std::atomic<bool> stop{false};
    // The lambda captures a copy of t that shares its runtime. It keeps announcing until stop is
    // set, so the notifier below is destroyed mid-stream.
    std::thread writer([&, record = t] {
        while (!stop.load()) {
            record.runtime()->announce(TunnelChange::Status, record.tunnelId());
            record.runtime()->announce(TunnelChange::LogWritten, record.tunnelId());
        }
    });
    QThread::msleep(20);
    notifier.reset();
    QThread::msleep(20);
    stop = true;
    writer.join();
    // Still works after the notifier is gone and the writer has stopped.
    t.setLastStatus(TunnelState::NotConnected);
}

TEST(Status, ConcurrentWritersNeverTearValues)
{
    Tunnel t;
    const auto entry = t.runtime();
    // Two 200-character strings. A torn read would mix a's and b's, so every read must be empty,
    // all a, or all b.
    const QString a(200, u'a');
    const QString b(200, u'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        // 20000 alternating writes of the two strings. stop is set only after the last one, so the
        // reader loop below runs for the whole write period.
        for (int i = 0; i < 20000; ++i)
            entry->setAlert(i % 2 ? a : b);
        stop = true;
    });
    while (!stop) {
        const QString seen = entry->alert();
        ASSERT_TRUE(seen.isEmpty() || seen == a || seen == b);
    }
    writer.join();
}
