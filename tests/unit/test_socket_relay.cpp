#include "platform/SocketRelay.h"
#include "support/TempHome.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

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
