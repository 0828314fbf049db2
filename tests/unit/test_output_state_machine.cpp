#include "engine/FingerprintTool.h"
#include "engine/SshOutputStateMachine.h"
#include "engine/SshTools.h"
#include "model/Tunnel.h"
#include "support/QtPrinters.h"

#include <QFile>

#include <gtest/gtest.h>

namespace burrow {
void PrintTo(const SshOutputStateMachine::Event& e, std::ostream* os)
{
    static const char* const kinds[] = {"Connected", "HostKeyFailed", "ErrorStop", "ErrorRetry"};
    *os << kinds[e.kind] << (e.message.isEmpty() ? "" : "(" + e.message.toStdString() + ")") << " reason "
        << int(e.reason);
}
} // namespace burrow

using namespace burrow;
using Event = SshOutputStateMachine::Event;
using Kind = SshOutputStateMachine::Event::Kind;

namespace {

QByteArray recorded(const char* name)
{
    QFile f(QStringLiteral(BURROW_TEST_DATA_DIR "/ssh/") + QLatin1StringView(name));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
    return f.readAll();
}

// Feeds the bytes in reads of the given size (0: all at once), then ends the stream. The tunnel
// counts as connected from the first Connected event on, as the delegate makes it.
std::vector<Event> run(const QByteArray& bytes, qsizetype readSize = 0)
{
    SshOutputStateMachine machine;
    std::vector<Event> events;
    bool connected = false;
    const auto take = [&](const SshOutputStateMachine::Result& r) {
        for (const Event& e : r.events) {
            connected = connected || e.kind == Kind::Connected;
            events.push_back(e);
        }
    };
    const qsizetype step = readSize > 0 ? readSize : std::max<qsizetype>(bytes.size(), 1);
    for (qsizetype at = 0; at < bytes.size(); at += step)
        take(machine.feed(bytes.mid(at, step), connected));
    take(machine.finish(connected));
    return events;
}

// What the user gets to see: events in order of first appearance, and only the first failure of
// the attempt (the delegate keeps the first alert). Smaller reads may repeat an event, or judge a
// later line that a whole read would not have reached.
std::vector<Event> distinct(const std::vector<Event>& events)
{
    std::vector<Event> out;
    bool failed = false;
    for (const Event& e : events) {
        const bool failure = e.kind == Kind::ErrorStop || e.kind == Kind::ErrorRetry;
        if ((failure && !failed) || (!failure && std::find(out.begin(), out.end(), e) == out.end()))
            out.push_back(e);
        failed = failed || failure;
    }
    return out;
}

std::string describe(const std::vector<Event>& events)
{
    std::string s;
    for (const Event& e : events)
        s += std::to_string(static_cast<int>(e.kind)) + ":" + e.message.toStdString() + " | ";
    return s;
}

Event stop(const char* m, FailureReason reason = FailureReason::None)
{
    return {Kind::ErrorStop, QString::fromUtf8(m), reason};
}
// A stop because the server refused the password or passphrase: the next start asks the person.
Event rejected()
{
    return {Kind::ErrorStop, QStringLiteral("Authentication failed"), FailureReason::AuthenticationFailed};
}
// "Connection refused": a stop, or a retry for a tunnel that has connected since it was turned on.
Event refused()
{
    return {Kind::ErrorStop, QStringLiteral("Connection refused"), FailureReason::ConnectionRefused};
}
Event retry(const char* m)
{
    return {Kind::ErrorRetry, QString::fromUtf8(m)};
}
const Event connected{Kind::Connected, {}};
const Event hostKey{Kind::HostKeyFailed, {}};

struct RecordedCase
{
    const char* file;
    std::vector<Event> expected;
};

class RecordedOutput : public ::testing::TestWithParam<RecordedCase>
{};

TEST_P(RecordedOutput, GivesTheSameEventsWhateverTheReadSize)
{
    const QByteArray bytes = recorded(GetParam().file);
    for (const qsizetype size : {0, 1, 7, 64, 500}) {
        const auto events = distinct(run(bytes, size));
        EXPECT_EQ(events, GetParam().expected)
            << GetParam().file << " in reads of " << size << ": " << describe(events);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Ssh, RecordedOutput,
    ::testing::Values(
        RecordedCase{"connected_then_stopped.txt", {connected}}, RecordedCase{"connection_refused.txt", {refused()}},
        RecordedCase{"wrong_password.txt", {rejected()}},
        RecordedCase{"port_in_use.txt", {connected, stop("Port already in use", FailureReason::PortInUse)}},
        // Its "Permission denied" is the kernel's, not the server's: no login was refused.
        RecordedCase{"privileged_port.txt",
                     {connected, stop("Port 80 is a privileged port (below 1024) that only root may listen on; "
                                      "choose a port from 1024 up",
                                      FailureReason::PrivilegedPort)}},
        RecordedCase{"remote_forward_failed.txt",
                     {connected, stop("Remote port forwarding failed for listen port 80")}},
        RecordedCase{"server_dropped.txt", {connected, retry("Connection closed by remote host")}},
        RecordedCase{"host_key_changed_ask.txt",
                     {hostKey, stop("Host key verification failed, you may want to click “Remove Fingerprint” "
                                    "button to accept new host key",
                                    FailureReason::HostKeyChanged)}},
        // An unknown key the person refused: there is no fingerprint to remove.
        RecordedCase{"host_key_unknown_refused.txt",
                     {hostKey, stop("The server's key was not trusted: turn the tunnel on again and answer "
                                    "“Yes, Trust It” if it is the key you expect",
                                    FailureReason::HostKeyRefused)}},
        // Servers configured differently from ours (this ssh against a real sshd that offers only what
        // the client does not take, and a port where something else answers): stops, not retries.
        RecordedCase{"no_matching_cipher.txt", {stop("No matching cipher found")}},
        RecordedCase{"no_matching_kex.txt", {stop("No matching key exchange method found")}},
        RecordedCase{"no_matching_host_key_type.txt", {stop("No matching host key type found")}},
        RecordedCase{"no_matching_mac.txt", {stop("No matching message authentication code found")}},
        RecordedCase{"not_an_ssh_server.txt", {stop("Not an SSH server")}},
        // A server Banner saying "timed out" and "Connection closed by" before a refused key: the
        // banner is never matched, the refusal is the stop.
        RecordedCase{"banner_then_key_refused.txt", {rejected()}},
        // AllowTcpForwarding no: connected, and every forwarded connection refused; not a failure.
        RecordedCase{
            "forwarding_prohibited.txt",
            {connected, {Kind::ForwardingRefused, QStringLiteral("administratively prohibited: open failed")}}},
        // Its last line has no line break: judged when the process ends.
        RecordedCase{"host_key_changed_no.txt", {hostKey, stop("Forwarding disabled due to host key check failure")}}));

TEST(StateMachine, EveryTableRowIsReachableByItsOwnText)
{
    int row = 0;
    for (const SshTools::MatchRow& r : SshTools::stopRetryArray()) {
        // A message that names a number gets the one written after the text.
        const bool numbered = r.message && QByteArrayView(r.message).contains("%1");
        const auto result =
            SshOutputStateMachine::evaluate({QLatin1StringView(r.match) + (numbered ? " 4242" : "")}, false);
        Event expected = stop(r.message ? r.message : r.match);
        if (numbered)
            expected.message = expected.message.arg(4242);
        expected.reason = r.reason;
        ASSERT_FALSE(result.events.empty()) << "stop row " << row;
        EXPECT_EQ(result.events.back(), expected) << "stop row " << row << ": " << r.match;
        ++row;
    }
    row = 0;
    for (const SshTools::MatchRow& r : SshTools::canRetryArray()) {
        const auto result = SshOutputStateMachine::evaluate({QLatin1StringView(r.match)}, false);
        ASSERT_EQ(result.events.size(), 1u) << "retry row " << row;
        EXPECT_EQ(result.events[0], retry(r.message ? r.message : r.match)) << "retry row " << row << ": " << r.match;
        ++row;
    }
    EXPECT_EQ(SshTools::stopRetryArray().size(), 57u);
    EXPECT_EQ(SshTools::canRetryArray().size(), 25u);
}

TEST(StateMachine, TextsOfThisSshAndItsRelay)
{
    struct Case
    {
        QStringList lines;
        bool connected;
        std::vector<Event> expected;
    };
    const Case cases[] = {
        // Stop wins over retry; "Connection closed by peer" is a stop although "Connection closed by" retries.
        {{"FATAL: Connection closed by peer."}, false, {stop("Connection closed by peer")}},
        {{"kex_exchange_identification: Connection closed by remote host", "Connection closed by 127.0.0.1 port 2222"},
         false,
         {retry("Connection closed by remote host")}},
        {{"Timeout, server 127.0.0.1 not responding."}, true, {retry("Timeout, server not responding")}},
        {{"ssh: connect to host 127.0.0.1 port 2298: Connection timed out"}, false, {retry("Operation timed out")}},
        {{"Connection timed out during banner exchange", "Connection to 127.0.0.1 port 2297 timed out"},
         false,
         {retry("Connection timed out during banner exchange")}},
        {{"channel 2: timed out while waiting to read"}, true, {retry("Timed out while waiting to read")}},
        {{"client_loop: send disconnect: Broken pipe"}, true, {retry("Connection closed by remote host")}},
        {{"kex_exchange_identification: read: Connection reset by peer"}, false, {retry("Connection reset by peer")}},
        {{"ssh: Could not resolve hostname nosuchhost.invalid: Name or service not known"},
         false,
         {retry("Could not resolve hostname")}},
        {{"Received disconnect from 127.0.0.1 port 2223:2: Too many authentication failures",
          "Disconnected from 127.0.0.1 port 2223"},
         false,
         {rejected()}},
        {{"command-line: line 0: Bad configuration option: askpassgui"}, false, {stop("Bad configuration option")}},
        {{"ERROR: Authentication failed.", "FATAL: failed to begin relaying via HTTP.",
          "kex_exchange_identification: Connection closed by remote host"},
         false,
         {stop("Proxy authentication failed")}},
        {{"FATAL: failed to begin relaying via HTTP.", "kex_exchange_identification: Connection closed by remote host"},
         false,
         {stop("Failed to begin relaying via HTTP")}},
        // A forwarded connection failing is nothing to a connected tunnel, and a stop to one still connecting.
        {{"channel 2: open failed: connect failed: Connection refused"}, true, {}},
        {{"channel 2: open failed: connect failed: Connection refused"}, false, {refused()}},
        // Matching is case-sensitive.
        {{"permission denied"}, false, {}},
        // Debug lines mention failures during normal operation; they are never matched.
        {{"debug1: channel 0: connection failed: Connection refused", "debug1: Authenticated to nothing",
          "debug2: Permission denied", "debug3: Timeout, x"},
         true,
         {}},
        {{"connect_to 127.0.0.1 port 15999: failed."}, true, {}},
        // Failures before "Authenticated to" in the same read are older news; those after it count.
        {{"Permission denied (publickey)", "Authenticated to 127.0.0.1 ([127.0.0.1]:2222) using \"publickey\"."},
         false,
         {connected}},
        {{"Authenticated to h (via proxy) using \"password\".", "bind [127.0.0.1]:1: Address already in use",
          "Could not request local forwarding."},
         false,
         {connected, stop("Port already in use", FailureReason::PortInUse)}},
        {{"Authenticated to h using \"password\".", "bind [::1]:443: Permission denied"},
         false,
         {connected, stop("Port 443 is a privileged port (below 1024) that only root may listen on; choose a port "
                          "from 1024 up",
                          FailureReason::PrivilegedPort)}},
        {{"Authenticated to h using \"password\".", "channel 3: open failed: connect failed: Connection refused"},
         false,
         {connected}},
        {{"WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!"}, false, {hostKey}},
    };
    for (const Case& c : cases) {
        const auto events = SshOutputStateMachine::evaluate(c.lines, c.connected).events;
        EXPECT_EQ(events, c.expected) << c.lines.join(u'|').toStdString() << " -> " << describe(events);
    }
}

TEST(StateMachine, LinesSplitAcrossReadsAreJoined)
{
    SshOutputStateMachine machine;
    // The relay writes "FATAL: " and its message separately.
    EXPECT_TRUE(machine.feed("FATAL: ", false).events.empty());
    const auto result = machine.feed("Unable to connect to relay host, errno=111\r\n", false);
    EXPECT_EQ(result.events, std::vector<Event>{stop("Unable to connect to relay host")});
    EXPECT_EQ(result.logLines, QStringList{"FATAL: Unable to connect to relay host, errno=111"});

    // Several lines in one read are judged together, each logged once, no empty entries.
    const auto two =
        machine.feed("Connection to 127.0.0.1 closed by remote host.\r\nTransferred: sent 1\r\n\r\n", true);
    EXPECT_EQ(two.logLines, (QStringList{"Connection to 127.0.0.1 closed by remote host.", "Transferred: sent 1"}));
    EXPECT_EQ(two.events, std::vector<Event>{retry("Connection closed by remote host")});

    // An unfinished last line waits for the end of the process.
    EXPECT_TRUE(machine.feed("Permission denied", false).logLines.isEmpty());
    const auto rest = machine.finish(false);
    EXPECT_EQ(rest.logLines, QStringList{"Permission denied"});
    EXPECT_EQ(rest.events, std::vector<Event>{rejected()});
    EXPECT_TRUE(machine.finish(false).logLines.isEmpty());
}

TEST(StateMachine, InvalidUtf8DoesNotHideALine)
{
    SshOutputStateMachine machine;
    const auto result = machine.feed("banner \xff\xfe\r\nAuthenticated to h using \"publickey\".\r\n", false);
    EXPECT_EQ(result.events, std::vector<Event>{connected});
    EXPECT_EQ(result.logLines.size(), 2);
}

TEST(StateMachine, AnEndlessLineIsJudgedWithoutItsEnd)
{
    SshOutputStateMachine machine;
    const QByteArray huge(70 * 1024, 'x');
    EXPECT_TRUE(machine.feed(huge, false).logLines.size() == 1);
    EXPECT_TRUE(machine.finish(false).logLines.isEmpty());
}

TEST(Fingerprint, RecordedHostNames)
{
    Tunnel t;
    t.set(TunnelField::ssh_host, QStringLiteral("db.example.org"));
    EXPECT_EQ(FingerprintTool::recordedHostName(t), QStringLiteral("db.example.org"));
    t.set(TunnelField::ssh_port, 2222);
    EXPECT_EQ(FingerprintTool::recordedHostName(t), QStringLiteral("[db.example.org]:2222"));
    t.clear(TunnelField::ssh_port);
    EXPECT_EQ(FingerprintTool::recordedHostName(t), QStringLiteral("db.example.org"));
    EXPECT_EQ(FingerprintTool::removalArguments(QStringLiteral("h"), QStringLiteral("/k")),
              (QStringList{"-R", "h", "-f", "/k"}));
    EXPECT_EQ(FingerprintTool::lookupArguments(QStringLiteral("h"), QStringLiteral("/k")),
              (QStringList{"-F", "h", "-l", "-f", "/k"}));
}

TEST(Fingerprint, ParsesTheKeygenListing)
{
    const QByteArray found = recorded("keygen_found.txt");
    EXPECT_EQ(FingerprintTool::parseFingerprint(found, 0),
              QStringLiteral("SHA256:v0xwNhhXwQayrdVer9B8jhwEPu/tpf9eCLgT2Iz5jyc"));
    EXPECT_EQ(FingerprintTool::parseFingerprint(found, 1), QString());
    EXPECT_EQ(FingerprintTool::parseFingerprint("", 1), QString());
    EXPECT_EQ(FingerprintTool::parseFingerprint("Cannot stat kh: No such file or directory\n", 255), QString());
    EXPECT_EQ(FingerprintTool::parseFingerprint("# Host h found: line 5 \n"
                                                "h ED25519 SHA256:first\n"
                                                "# Host h found: line 6 \n"
                                                "h ECDSA SHA256:second\n",
                                                0),
              QStringLiteral("SHA256:first"));
    EXPECT_EQ(FingerprintTool::parseFingerprint("h RSA MD5:aa:bb\n", 0), QStringLiteral("MD5:aa:bb"));
    // The first entry decides.
    EXPECT_EQ(FingerprintTool::parseFingerprint("garbage line\nh ED25519 SHA256:late\n", 0), QString());
}

} // namespace

// A refusal lasts until a forwarded connection goes through (it opens, and later closes without an
// open failure); refused destinations in between and other channels change nothing.
TEST(ForwardingRefusals, LastUntilAConnectionGoesThrough)
{
    SshOutputStateMachine machine;
    const auto kinds = [&](const char* text) {
        std::vector<Kind> out;
        for (const Event& e : machine.feed(QByteArray(text), true).events)
            out.push_back(e.kind);
        return out;
    };
    EXPECT_EQ(kinds("debug1: channel 2: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\r\n"
                    "debug1: channel 2: free: direct-tcpip: listening port 1 for 127.0.0.1 port 2, nchannels 3\r\n"),
              std::vector<Kind>{})
        << "a working forwarding is no news";
    EXPECT_EQ(kinds("debug1: channel 2: new dynamic-tcpip [dynamic-tcpip] (inactive timeout: 0)\r\n"
                    "channel 2: open failed: administratively prohibited: open failed\r\n"
                    "debug1: channel 2: free: direct-tcpip: listening port 1 for 127.0.0.1 port 2, nchannels 3\r\n"),
              std::vector<Kind>{Kind::ForwardingRefused});
    EXPECT_EQ(kinds("debug1: channel 3: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\r\n"
                    "channel 3: open failed: connect failed: Connection refused\r\n"
                    "debug1: channel 3: free: direct-tcpip: listening port 1 for 127.0.0.1 port 2, nchannels 3\r\n"
                    "debug1: channel 0: free: port listener, nchannels 2\r\n"),
              std::vector<Kind>{});
    EXPECT_EQ(kinds("debug1: channel 4: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\r\n"),
              std::vector<Kind>{});
    EXPECT_EQ(kinds("debug1: channel 4: free: direct-tcpip: listening port 1 for 127.0.0.1 port 2, nchannels 3\r\n"),
              std::vector<Kind>{Kind::ForwardingWorks});
}

// A forwarding whose destination does not answer is named with ssh's reason (a local one by its
// port, or by its destination when ssh listens on Burrow's socket; a remote one by its port on the
// server), until a connection through it goes through. Lines as OpenSSH 9.2 writes them.
TEST(ForwardProblems, NameTheirForwardingUntilAConnectionGoesThrough)
{
    SshOutputStateMachine machine;
    const auto events = [&](const char* text) { return machine.feed(QByteArray(text), true).events; };
    const auto problem = [](ForwardEnd end, const char* reason) {
        return Event{Kind::ForwardProblem, QString::fromUtf8(reason), FailureReason::None, std::move(end)};
    };
    const auto fine = [](ForwardEnd end) { return Event{Kind::ForwardFine, {}, FailureReason::None, std::move(end)}; };
    const ForwardEnd db{false, 42225, QStringLiteral("127.0.0.1:42226")};
    const ForwardEnd socket{false, -2, QStringLiteral("127.0.0.1:42226")};
    const ForwardEnd web{true, 42227, {}};

    EXPECT_EQ(events("debug1: Connection to port 42225 forwarding to 127.0.0.1 port 42226 requested.\n"
                     "debug1: channel 3: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\n"
                     "channel 3: open failed: connect failed: Connection refused\n"
                     "debug1: channel 3: free: direct-tcpip: listening port 42225 for 127.0.0.1 port 42226, "
                     "connect from 127.0.0.1 port 50188 to 127.0.0.1 port 42225, nchannels 4\n"),
              std::vector<Event>{problem(db, "Connection refused")});
    EXPECT_EQ(events("debug1: Connection to port -2 forwarding to 127.0.0.1 port 42226 requested.\n"
                     "debug1: getsockopt TCP_NODELAY: Operation not supported\n"
                     "debug1: channel 2: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\n"
                     "channel 2: open failed: connect failed: No route to host\n"),
              std::vector<Event>{problem(socket, "No route to host")});
    // A connection handed to ssh through its sharing socket: a stdio forwarding, known by its
    // destination.
    EXPECT_EQ(events("debug1: multiplexing control connection\n"
                     "debug1: channel 1: new mux-control [mux-control] (inactive timeout: 0)\n"
                     "debug1: channel_connect_stdio_fwd: ::1:42226\n"
                     "debug1: channel 2: new stdio-forward [stdio-forward] (inactive timeout: 0)\n"
                     "debug1: getpeername failed: Bad file descriptor\n"
                     "channel 2: open failed: connect failed: Connection refused\n"
                     "debug1: channel 2: free: direct-tcpip: listening port 0 for ::1 port 42226, connect from "
                     "127.0.0.1 port 65535 to UNKNOWN port 65536, nchannels 3\n"
                     "debug1: channel 1: free: mux-control, nchannels 2\n"),
              std::vector<Event>{problem(ForwardEnd{false, 0, QStringLiteral("[::1]:42226")}, "Connection refused")});
    EXPECT_EQ(events("debug1: client_request_forwarded_tcpip: listen 127.0.0.1 port 42227, originator 127.0.0.1 "
                     "port 58626\n"
                     "debug1: connect_next: start for host 127.0.0.1 ([127.0.0.1]:42226)\n"
                     "debug1: channel 4: new forwarded-tcpip [127.0.0.1] (inactive timeout: 0)\n"
                     "debug1: confirm forwarded-tcpip\n"
                     "debug1: channel 4: connection failed: Connection refused\n"
                     "connect_to 127.0.0.1 port 42226: failed.\n"
                     "debug1: channel 4: free: 127.0.0.1, nchannels 4\n"),
              std::vector<Event>{problem(web, "Connection refused")});
    // A SOCKS client hears of its own destination; the dynamic forwarding itself is fine.
    EXPECT_EQ(events("debug1: Connection to port 42228 forwarding to socks port 0 requested.\n"
                     "debug1: channel 5: new dynamic-tcpip [dynamic-tcpip] (inactive timeout: 0)\n"
                     "channel 5: open failed: connect failed: Connection refused\n"
                     "debug1: channel 5: free: direct-tcpip: listening port 42228 for 127.0.0.1 port 42226, "
                     "connect from 127.0.0.1 port 40718 to 127.0.0.1 port 42228, nchannels 3\n"),
              std::vector<Event>{});
    // Good connections: each troubled forwarding is fine again once, at its first good close.
    EXPECT_EQ(events("debug1: Connection to port 42225 forwarding to 127.0.0.1 port 42226 requested.\n"
                     "debug1: channel 3: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\n"
                     "debug1: client_request_forwarded_tcpip: listen 127.0.0.1 port 42227, originator 127.0.0.1 "
                     "port 58630\n"
                     "debug1: channel 6: new forwarded-tcpip [127.0.0.1] (inactive timeout: 0)\n"
                     "debug1: channel 3: free: direct-tcpip: listening port 42225 for 127.0.0.1 port 42226, "
                     "connect from 127.0.0.1 port 50190 to 127.0.0.1 port 42225, nchannels 4\n"
                     "debug1: channel 6: free: 127.0.0.1, nchannels 4\n"
                     "debug1: Connection to port 42225 forwarding to 127.0.0.1 port 42226 requested.\n"
                     "debug1: channel 3: new direct-tcpip [direct-tcpip] (inactive timeout: 0)\n"
                     "debug1: channel 3: free: direct-tcpip: listening port 42225 for 127.0.0.1 port 42226, "
                     "connect from 127.0.0.1 port 50192 to 127.0.0.1 port 42225, nchannels 4\n"),
              (std::vector<Event>{fine(db), fine(web)}));
}
