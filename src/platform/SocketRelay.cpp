#include "SocketRelay.h"

#include <QHash>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace burrow {

namespace {

using Clock = std::chrono::steady_clock;

// A pipe's default size: larger ones (F_SETPIPE_SZ) measured no faster here, and they spend the
// person's pipe budget (pipe-user-pages-soft), past which every new pipe of theirs is tiny.
constexpr size_t kChunk = 1 << 16;
// ssh listens a moment after it logged in; a peer not listening yet is tried again this often, and
// given up on after this long.
constexpr auto kJoinRetry = std::chrono::milliseconds(25);
constexpr auto kJoinGiveUp = std::chrono::seconds(5);
// Rounds of one direction in one turn, so that one busy connection cannot starve the others.
constexpr int kRoundsPerTurn = 16;

// One direction of a connection: what its source said, on its way through a pipe to the other side.
struct Direction
{
    int pipe[2] = {-1, -1};
    size_t pending = 0;
    bool sourceEnded = false;
    bool done = false; // ended, and the other side was told (its write side shut)
};

struct Connection
{
    quint64 tag = 0;
    int client = -1;
    int peer = -1;
    SocketRelay::Peer target;
    bool joining = true;     // the peer is not connected yet
    bool connecting = false; // its non-blocking connect is under way
    Clock::time_point retryAt;
    Clock::time_point giveUpAt;
    Direction up;   // client to peer
    Direction down; // peer to client
    // It stopped at its share of a turn with more to move: it is served again without an event.
    bool busy = false;
};

// Both sides are watched for everything once, edge-triggered: the relay then never changes the
// epoll set while a connection lives, and each side is driven until it would block.
constexpr quint32 kWatched = EPOLLIN | EPOLLOUT | EPOLLRDHUP | EPOLLET;

void closeFd(int& fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Moves what src has to dst through the direction's pipe until either side would block; false on
// an error that ends the connection. Stopping at the round limit with more to move sets `more`.
bool pump(int src, int dst, Direction& d, quint64& moved, bool& more)
{
    for (int round = 0; round < kRoundsPerTurn; ++round) {
        if (d.pending == 0 && !d.sourceEnded) {
            const ssize_t n = ::splice(src, nullptr, d.pipe[1], nullptr, kChunk, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (n > 0)
                d.pending += size_t(n);
            else if (n == 0)
                d.sourceEnded = true;
            else if (errno == EINTR)
                continue;
            else
                return errno == EAGAIN; // wait for the source's next edge
        }
        if (d.pending > 0) {
            const ssize_t n = ::splice(d.pipe[0], nullptr, dst, nullptr, d.pending, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
            if (n > 0) {
                d.pending -= size_t(n);
                moved += quint64(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            return n < 0 && errno == EAGAIN; // wait until dst takes more
        }
        if (d.sourceEnded && !d.done) {
            ::shutdown(dst, SHUT_WR);
            d.done = true;
        }
        return true;
    }
    more = true;
    return true;
}

} // namespace

struct SocketRelay::Private
{
    mutable std::mutex mutex;
    std::vector<std::tuple<int, Peer, quint64>> incoming;
    std::vector<quint64> closing;
    bool quitting = false;
    QHash<quint64, int> counts;
    QHash<quint64, quint64> bytes;

    int epoll = -1;
    int wake = -1;
    std::thread thread;

    // The relay thread's own.
    std::list<Connection> connections;
    std::unordered_map<int, Connection*> byFd;

    void wakeUp() const
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void run();
    void admit(int fd, const Peer& peer, quint64 tag);
    void join(Connection& c);
    void connected(Connection& c);
    void serve(Connection& c, quint32 events, bool onPeer);
    void finish(Connection& c);
};

SocketRelay::SocketRelay() : d(std::make_unique<Private>())
{
    d->epoll = ::epoll_create1(EPOLL_CLOEXEC);
    d->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = d->wake;
    ::epoll_ctl(d->epoll, EPOLL_CTL_ADD, d->wake, &event);
    d->thread = std::thread([this] { d->run(); });
}

SocketRelay::~SocketRelay()
{
    {
        std::lock_guard lock(d->mutex);
        d->quitting = true;
    }
    d->wakeUp();
    d->thread.join();
    ::close(d->wake);
    ::close(d->epoll);
    for (auto& item : d->incoming)
        ::close(std::get<0>(item));
}

void SocketRelay::carry(int fd, const Peer& peer, quint64 tag)
{
    {
        std::lock_guard lock(d->mutex);
        d->incoming.emplace_back(fd, peer, tag);
        ++d->counts[tag];
    }
    d->wakeUp();
}

void SocketRelay::closeAll(quint64 tag)
{
    {
        std::lock_guard lock(d->mutex);
        d->closing.push_back(tag);
    }
    d->wakeUp();
}

int SocketRelay::openCount(quint64 tag) const
{
    std::lock_guard lock(d->mutex);
    return d->counts.value(tag);
}

quint64 SocketRelay::bytesCarried(quint64 tag) const
{
    std::lock_guard lock(d->mutex);
    return d->bytes.value(tag);
}

void SocketRelay::Private::run()
{
    std::vector<epoll_event> events(64);
    while (true) {
        int timeoutMs = -1;
        const auto now = Clock::now();
        for (const Connection& c : connections) {
            if (c.busy)
                timeoutMs = 0;
            else if (c.joining && !c.connecting) {
                const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(c.retryAt - now).count();
                timeoutMs = timeoutMs < 0 ? int(std::max<qint64>(0, wait))
                                          : std::min(timeoutMs, int(std::max<qint64>(0, wait)));
            }
        }
        const int n = ::epoll_wait(epoll, events.data(), int(events.size()), timeoutMs);
        if (n < 0 && errno != EINTR)
            break;

        std::vector<std::tuple<int, Peer, quint64>> arrived;
        std::vector<quint64> closed;
        bool quit = false;
        {
            std::lock_guard lock(mutex);
            arrived.swap(incoming);
            closed.swap(closing);
            quit = quitting;
        }
        if (quit) {
            for (auto& [fd, peer, tag] : arrived)
                ::close(fd);
            break;
        }
        for (auto& [fd, peer, tag] : arrived)
            admit(fd, peer, tag);
        for (int i = 0; i < n; ++i) {
            const int fd = events[size_t(i)].data.fd;
            if (fd == wake) {
                quint64 count = 0;
                [[maybe_unused]] const ssize_t r = ::read(wake, &count, sizeof count);
                continue;
            }
            const auto it = byFd.find(fd);
            if (it == byFd.end())
                continue; // closed earlier in this turn
            Connection& c = *it->second;
            serve(c, events[size_t(i)].events, fd == c.peer);
        }
        const auto later = Clock::now();
        for (auto it = connections.begin(); it != connections.end();) {
            Connection& c = *it++;
            const bool tagClosed = std::find(closed.cbegin(), closed.cend(), c.tag) != closed.cend();
            if (tagClosed)
                finish(c);
            else if (c.joining && !c.connecting && c.retryAt <= later)
                join(c);
            else if (c.busy)
                serve(c, 0, false);
        }
        connections.remove_if([](const Connection& c) { return c.client < 0; });
    }
    for (Connection& c : connections)
        finish(c);
    connections.clear();
}

void SocketRelay::Private::admit(int fd, const Peer& peer, quint64 tag)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    Connection& c = connections.emplace_back();
    c.tag = tag;
    c.client = fd;
    c.target = peer;
    c.giveUpAt = Clock::now() + kJoinGiveUp;
    if (::pipe2(c.up.pipe, O_NONBLOCK | O_CLOEXEC) != 0 || ::pipe2(c.down.pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        finish(c); // out of descriptors: the connection is closed rather than left waiting
        return;
    }
    byFd[fd] = &c;
    epoll_event event{};
    event.events = kWatched;
    event.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    join(c);
}

void SocketRelay::Private::join(Connection& c)
{
    if (Clock::now() > c.giveUpAt) {
        finish(c);
        return;
    }
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNIX;
    if (!c.target.unixPath.isEmpty()) {
        auto* un = reinterpret_cast<sockaddr_un*>(&address);
        un->sun_family = AF_UNIX;
        if (size_t(c.target.unixPath.size()) >= sizeof un->sun_path) {
            finish(c);
            return;
        }
        std::memcpy(un->sun_path, c.target.unixPath.constData(), size_t(c.target.unixPath.size()));
        length = socklen_t(sizeof(sockaddr_un));
    } else {
        auto* in4 = reinterpret_cast<sockaddr_in*>(&address);
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&address);
        if (::inet_pton(AF_INET, c.target.address.constData(), &in4->sin_addr) == 1) {
            family = in4->sin_family = AF_INET;
            in4->sin_port = htons(c.target.port);
            length = sizeof(sockaddr_in);
        } else if (::inet_pton(AF_INET6, c.target.address.constData(), &in6->sin6_addr) == 1) {
            family = in6->sin6_family = AF_INET6;
            in6->sin6_port = htons(c.target.port);
            length = sizeof(sockaddr_in6);
        } else {
            finish(c);
            return;
        }
    }
    c.peer = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (c.peer < 0) {
        finish(c);
        return;
    }
    if (::connect(c.peer, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        connected(c);
        return;
    }
    if (errno == EINPROGRESS) {
        c.connecting = true;
        byFd[c.peer] = &c;
        epoll_event event{};
        event.events = kWatched; // writable once connected
        event.data.fd = c.peer;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.peer, &event);
        return;
    }
    const int error = errno;
    closeFd(c.peer);
    if (error == ENOENT || error == ECONNREFUSED || error == EAGAIN)
        c.retryAt = Clock::now() + kJoinRetry; // not listening yet
    else
        finish(c);
}

void SocketRelay::Private::connected(Connection& c)
{
    c.joining = false;
    c.connecting = false;
    if (!byFd.count(c.peer)) {
        byFd[c.peer] = &c;
        epoll_event event{};
        event.events = kWatched;
        event.data.fd = c.peer;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, c.peer, &event);
    }
    // What the client sent meanwhile raised its edge long ago: it is moved now.
    serve(c, 0, false);
}

void SocketRelay::Private::serve(Connection& c, quint32 events, bool onPeer)
{
    if (c.joining) {
        if (!onPeer) {
            // The client gave up before its peer was there.
            if (events & (EPOLLHUP | EPOLLERR))
                finish(c);
            return;
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(c.peer, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error == 0) {
            connected(c);
            return;
        }
        byFd.erase(c.peer);
        closeFd(c.peer); // closing takes it out of the epoll set
        c.connecting = false;
        if (error == ECONNREFUSED)
            c.retryAt = Clock::now() + kJoinRetry;
        else
            finish(c);
        return;
    }
    if (events & EPOLLERR) {
        finish(c);
        return;
    }
    if (events & EPOLLHUP) {
        // Gone both ways: nothing more reaches it; what it said before is still passed on.
        Direction& toward = onPeer ? c.up : c.down;
        toward.done = true;
        toward.sourceEnded = true;
        toward.pending = 0;
    }
    quint64 moved = 0;
    bool ok = true;
    c.busy = false;
    if (!c.up.done)
        ok = pump(c.client, c.peer, c.up, moved, c.busy);
    if (ok && !c.down.done)
        ok = pump(c.peer, c.client, c.down, moved, c.busy);
    if (moved) {
        std::lock_guard lock(mutex);
        bytes[c.tag] += moved;
    }
    if (!ok || (c.up.done && c.down.done))
        finish(c);
}

void SocketRelay::Private::finish(Connection& c)
{
    if (c.client < 0)
        return;
    byFd.erase(c.client);
    if (c.peer >= 0)
        byFd.erase(c.peer);
    closeFd(c.client);
    closeFd(c.peer);
    for (Direction* d : {&c.up, &c.down}) {
        closeFd(d->pipe[0]);
        closeFd(d->pipe[1]);
    }
    std::lock_guard lock(mutex);
    if (--counts[c.tag] <= 0)
        counts.remove(c.tag);
}

} // namespace burrow
