// The drain reads a child's output whatever the main thread does, holding a bounded amount of it.
#include "platform/PipeDrain.h"

#include <QByteArrayList>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

bool waitUntil(const std::function<bool()>& condition)
{
    for (int i = 0; i < 500 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return condition();
}

} // namespace

// A writer never waits on a reader that takes nothing: past the capacity, debug lines go first,
// counted; the lines that matter, and the end of the pipe, still arrive.
TEST(PipeDrain, AWriterNeverWaitsAndMemoryStaysBounded)
{
    PipeDrain drain;
    std::atomic<int> notified = 0;
    int writeEnd = -1;
    const auto stream = drain.open(&writeEnd, [&] { ++notified; });
    ASSERT_TRUE(stream);
    QByteArray debug;
    for (int i = 0; debug.size() < 4 * PipeDrain::Stream::capacity; ++i)
        debug += "debug1: channel " + QByteArray::number(i) + ": new [direct-tcpip]\n";
    std::thread writer([&] {
        writeAll(writeEnd, "Authenticated to 127.0.0.1 ([127.0.0.1]:22) using \"publickey\".\n" + debug +
                               "Connection to 127.0.0.1 closed by remote host.\n");
        ::close(writeEnd);
    });
    writer.join(); // would never return if the drain let the pipe fill
    EXPECT_TRUE(waitUntil([&] { return notified > 0; }));
    bool ended = false;
    QByteArray taken;
    ASSERT_TRUE(waitUntil([&] {
        taken += stream->take(&ended);
        return ended;
    }));
    EXPECT_LE(taken.size(), PipeDrain::Stream::capacity + 4096);
    EXPECT_TRUE(taken.startsWith("(")) << "the count of what was left out comes first";
    EXPECT_TRUE(taken.contains("lines of ssh's debug output left out while Burrow was busy"));
    EXPECT_TRUE(taken.contains("Authenticated to 127.0.0.1"));
    EXPECT_TRUE(taken.endsWith("Connection to 127.0.0.1 closed by remote host.\n"));
}

// A watcher sees each line whole, however the writes cut it, and what it turns down is never kept;
// a line without an end is still shown when the pipe ends, and one longer than a quarter of the
// capacity in parts, so that a writer cannot grow the drain's memory without bound.
TEST(PipeDrain, ALineWatcherSeesWholeLinesAndDropsWhatItTurnsDown)
{
    PipeDrain drain;
    int writeEnd = -1;
    const auto stream = drain.open(&writeEnd, [] {});
    ASSERT_TRUE(stream);
    QByteArrayList seen;
    stream->setLineWatcher([&seen](QByteArrayView line) {
        seen << line.toByteArray();
        return !line.startsWith("debug2: ");
    });
    const QByteArray huge(PipeDrain::Stream::capacity / 2, 'x');
    std::thread writer([&] {
        for (const QByteArray& part :
             {QByteArray("debug1: channel 2: new std"), QByteArray("io-forward\r\ndebug2: chan"),
              QByteArray("nel 2: window\r\n"), QByteArray("Authenticated\n") + huge, QByteArray("\nno end")}) {
            writeAll(writeEnd, part);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::close(writeEnd);
    });
    writer.join();
    bool ended = false;
    QByteArray taken;
    ASSERT_TRUE(waitUntil([&] {
        taken += stream->take(&ended);
        return ended;
    }));
    ASSERT_GE(seen.size(), 5);
    EXPECT_EQ(seen[0], "debug1: channel 2: new stdio-forward\r\n");
    EXPECT_EQ(seen[1], "debug2: channel 2: window\r\n");
    EXPECT_EQ(seen[2], "Authenticated\n");
    EXPECT_EQ(seen.last(), "no end");
    for (const QByteArray& line : seen)
        EXPECT_LE(line.size(), PipeDrain::Stream::capacity / 4);
    EXPECT_FALSE(taken.contains("debug2"));
    EXPECT_TRUE(taken.startsWith("debug1: channel 2: new stdio-forward\r\nAuthenticated\n")) << taken.left(100).data();
    EXPECT_TRUE(taken.endsWith("no end"));
}
