#include "platform/SocketRelay.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// A Unix socket that echoes what each connection says until it closes.
class EchoServer
{
public:
    explicit EchoServer(const QByteArray& path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        EXPECT_EQ(::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(m_fd, 8), 0);
        m_thread = std::thread([this] {
            const int c = ::accept(m_fd, nullptr, nullptr);
            if (c < 0)
                return;
            char buffer[65536];
            ssize_t n;
            while ((n = ::read(c, buffer, sizeof buffer)) > 0) {
                for (ssize_t done = 0; done < n;) {
                    const ssize_t w = ::write(c, buffer + done, size_t(n - done));
                    if (w <= 0)
                        break;
                    done += w;
                }
            }
            ::close(c);
        });
    }
    ~EchoServer()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        m_thread.join();
        ::close(m_fd);
    }

private:
    int m_fd = -1;
    std::thread m_thread;
};

} // namespace

// A connection handed over before its peer listens is joined to it once it does; ten megabytes go
// there and back whole, are counted, and the connection ends with the client's end.
TEST(SocketRelay, CarriesAConnectionToAPeerThatListensLater)
{
    test::TempHome home;
    const QByteArray path = QFile::encodeName(home.file(QStringLiteral("peer.sock")));
    SocketRelay relay;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    relay.carry(pair[1], {.unixPath = path}, 7);
    EXPECT_EQ(relay.openCount(7), 1);
    QThread::msleep(100);
    EchoServer echo(path);

    QByteArray sent(10 * 1024 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < sent.size(); ++i)
        sent[i] = char(i * 7 + i / 4096);
    std::thread writer([&] {
        for (qsizetype done = 0; done < sent.size();) {
            const ssize_t w = ::write(pair[0], sent.constData() + done, size_t(sent.size() - done));
            if (w <= 0)
                break;
            done += w;
        }
        ::shutdown(pair[0], SHUT_WR);
    });
    QByteArray received;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(pair[0], buffer, sizeof buffer)) > 0)
        received.append(buffer, n);
    writer.join();
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(relay.bytesCarried(7), quint64(2 * sent.size()));
    QElapsedTimer waited;
    waited.start();
    while (relay.openCount(7) > 0 && waited.elapsed() < 3000)
        QThread::msleep(10);
    EXPECT_EQ(relay.openCount(7), 0);
    ::close(pair[0]);
}

// Closing a tag's connections ends them at once, joined or still waiting for their peer.
TEST(SocketRelay, ClosingATagEndsItsConnections)
{
    test::TempHome home;
    SocketRelay relay;
    int pair[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
    relay.carry(pair[1], {.unixPath = QFile::encodeName(home.file(QStringLiteral("nobody.sock")))}, 3);
    relay.closeAll(3);
    char byte;
    EXPECT_EQ(::read(pair[0], &byte, 1), 0) << "the client sees its connection end";
    QElapsedTimer waited;
    waited.start();
    while (relay.openCount(3) > 0 && waited.elapsed() < 3000)
        QThread::msleep(10);
    EXPECT_EQ(relay.openCount(3), 0);
    ::close(pair[0]);
}

// A request posted while the relay's thread is busy with the previous one is never slept
// through: a relay closed right after another request ends (its thread would wait forever, and
// whoever owns it with it), and a connection carried right after another reaches its peer.
TEST(SocketRelay, ARequestRightAfterAnotherIsNeverSleptThrough)
{
    test::TempHome home;
    std::atomic<int> ended = 0;
    std::thread closing([&ended] {
        for (int i = 0; i < 3000; ++i) {
            SocketRelay relay;
            relay.closeAll(1);
            relay.closeAll(2);
            ++ended;
        }
    });
    QElapsedTimer waited;
    waited.start();
    while (ended < 3000 && waited.elapsed() < 60000)
        QThread::msleep(10);
    ASSERT_EQ(ended, 3000) << "a relay never ended";
    closing.join();

    SocketRelay relay;
    for (int i = 0; i < 500; ++i) {
        int first[2], second[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first), 0);
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, second), 0);
        const SocketRelay::Peer nobody{.unixPath = QFile::encodeName(home.file(QStringLiteral("nobody.sock")))};
        relay.carry(first[1], nobody, 10 + i);
        relay.closeAll(10 + i);
        relay.carry(second[1], nobody, 100000 + i);
        relay.closeAll(100000 + i);
        pollfd ends[] = {{first[0], POLLIN, 0}, {second[0], POLLIN, 0}};
        for (pollfd& end : ends)
            ASSERT_EQ(::poll(&end, 1, 5000), 1) << "a connection closed right after another was left open";
        for (int fd : {first[0], second[0]})
            ::close(fd);
    }
}
