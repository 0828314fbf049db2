// Which connection a line of ssh's debug output speaks of, from lines OpenSSH 9.2 wrote.
#include "platform/SharingChannels.h"

#include <QByteArray>

#include <gtest/gtest.h>

using namespace burrow;
using Handover = SharingChannels::Handover;

namespace {

QByteArray newChannel(int n)
{
    return "debug1: channel " + QByteArray::number(n) + ": new stdio-forward [stdio-forward] (inactive timeout: 0)\r\n";
}

QByteArray outputClosed(int n, const char* from = "drain")
{
    return "debug2: channel " + QByteArray::number(n) + ": output " + from + " -> closed\r\n";
}

QByteArray freed(int n)
{
    return "debug1: channel " + QByteArray::number(n) +
           ": free: direct-tcpip: listening port 0 for 127.0.0.1 port 2300, connect from 127.0.0.1 port 65535 to "
           "UNKNOWN port 65536, nchannels 3\r\n";
}

const QByteArray kVerbose = "debug2: channel 0: new mux listener\r\n";

} // namespace

// One request at a time: each connection is bound to the channel ssh made while taking it, and its
// end is told once; a number used again after it was freed speaks of the new connection only.
TEST(SharingChannels, BindsEachConnectionToTheChannelMadeForIt)
{
    SharingChannels channels;
    const quint64 run = channels.sshStarting();
    channels.readLine(run, kVerbose);

    ASSERT_EQ(channels.handOver(1), Handover::Whole);
    EXPECT_EQ(channels.handOver(2), Handover::Wait) << "ssh is still taking the first";
    channels.readLine(run, newChannel(2));
    EXPECT_TRUE(channels.take().ready);
    ASSERT_EQ(channels.handOver(2), Handover::Whole);
    channels.readLine(run, "debug2: mux_master_process_stdio_fwd: channel_new: 3 control 1\r\n");
    channels.readLine(run, newChannel(3));

    channels.readLine(run, "debug2: channel 3: window 1998848 sent adjust 98304\r\n");
    channels.readLine(run, outputClosed(3, "open"));
    channels.readLine(run, outputClosed(3)); // told once
    channels.readLine(run, freed(3));
    EXPECT_EQ(channels.take().closed, std::vector<quint64>{2});

    // Freed, 3 is made again for the third connection; the first's channel 2 ends after.
    ASSERT_EQ(channels.handOver(3), Handover::Whole);
    channels.readLine(run, newChannel(3));
    channels.readLine(run, outputClosed(2));
    channels.readLine(run, outputClosed(3));
    EXPECT_EQ(channels.take().closed, (std::vector<quint64>{1, 3}));

    // Lines that only look alike say nothing.
    ASSERT_EQ(channels.handOver(4), Handover::Whole);
    for (const QByteArray& line :
         {QByteArray("channel 4: new stdio-forward [stdio-forward]"),
          QByteArray("debug3: channel 4: new stdio-forward [stdio-forward]"),
          QByteArray("debug1: channel x: new stdio-forward [stdio-forward]"),
          QByteArray("debug1: channel 4: new direct-tcpip [direct-tcpip]"), QByteArray("debug1:"), QByteArray()})
        channels.readLine(run, line);
    EXPECT_EQ(channels.handOver(5), Handover::Wait);
    EXPECT_EQ(channels.take().closed, std::vector<quint64>{});
}

// Whenever a line could be taken for another connection's, connections go through a pipe instead:
// before ssh is seen writing at DEBUG2, after a request that failed before its channel's line came,
// and for a late line of the ssh before.
TEST(SharingChannels, FallsBackToThePipeWhereALineCouldBeMisread)
{
    SharingChannels channels;
    quint64 run = channels.sshStarting();
    EXPECT_EQ(channels.handOver(1), Handover::ThroughPipe) << "no DEBUG2 line seen";
    channels.readLine(run, kVerbose);
    EXPECT_EQ(channels.handOver(2), Handover::ThroughPipe) << "a pipe's request may still be taken";

    run = channels.sshStarting();
    channels.readLine(run, kVerbose);
    ASSERT_EQ(channels.handOver(3), Handover::Whole);
    channels.forget(3); // refused before ssh made a channel, or its client went
    EXPECT_TRUE(channels.take().ready);
    channels.readLine(run, newChannel(2));
    EXPECT_EQ(channels.handOver(4), Handover::ThroughPipe);

    // A new ssh: what the last one said no longer counts.
    const quint64 last = run;
    run = channels.sshStarting();
    channels.readLine(run, kVerbose);
    ASSERT_EQ(channels.handOver(5), Handover::Whole);
    channels.readLine(last, newChannel(2));
    EXPECT_EQ(channels.handOver(6), Handover::Wait);
    channels.readLine(run, newChannel(2));
    channels.readLine(last, outputClosed(2));
    EXPECT_EQ(channels.take().closed, std::vector<quint64>{});
    channels.forget(5); // closed by its client: its channel's end is no longer told
    channels.readLine(run, outputClosed(2));
    EXPECT_EQ(channels.take().closed, std::vector<quint64>{});
    EXPECT_EQ(channels.handOver(6), Handover::Whole);
}
