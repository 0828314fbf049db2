#include "SocketRelay.h"

#include "WorkerPool.h"

#include <QHash>
#include <QtEndian>

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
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

// A pipe's default size: larger ones (F_SETPIPE_SZ) measured no faster for the relay's own pipes,
// and they spend the person's pipe budget (pipe-user-pages-soft), past which every new pipe of
// theirs is tiny.
constexpr size_t kChunk = 1 << 16;
// ssh writing a bulk answer into a pipe of the default size waits for the relay every 64 KiB; the
// pipe of a connection that carried a megabyte back grows to the size an unprivileged process may
// ask (pipe-max-size's default), which took 200 MB from 0.63 to 0.87 of plain ssh's speed. So many
// at most, for the budget.
constexpr int kLargePipeSize = 1 << 20;
constexpr int kLargePipes = 16;
// ssh listens a moment after it logged in; a peer not listening yet is tried again this often, and
// given up on after this long.
constexpr auto kJoinRetry = std::chrono::milliseconds(25);
constexpr auto kJoinGiveUp = std::chrono::seconds(5);
// Rounds of one direction in one turn, so that one busy connection cannot starve the others.
constexpr int kRoundsPerTurn = 16;

// What arrives is passed on at once, as ssh does for the connections of its own -L: with Nagle's
// rule a short write waits for the client's acknowledgement, which a client may delay by 40 ms.
// Not a TCP socket (a test's Unix socket), nothing to set.
void sendPromptly(int fd)
{
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

// One direction of a connection: what its source said, on its way through a pipe to the other side.
struct Direction
{
    int pipe[2] = {-1, -1};
    size_t pending = 0;
    quint64 carried = 0;
    bool large = false; // grown to kLargePipeSize
    bool sourceEnded = false;
    bool done = false; // ended, and the other side was told (its write side shut)
};

struct Connection
{
    quint64 id = 0;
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
    // Handed to ssh: the peer is ssh's connection-sharing socket, and ssh closed it.
    bool sessionEnded = false;
    // Handed to ssh whole (both ways are ssh's), or waiting for its turn to be.
    bool whole = false;
    bool waitingTurn = false;
    // The start of ssh's replies: its hello, then the answer to the request.
    QByteArray replies;

    bool handedToSsh() const { return !target.sshForwardHost.isEmpty(); }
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

// A connection handed to ssh: ssh writes into the pipe, the relay moves it on; the client is watched
// only for room to write (ssh reads it), the pipe for what ssh wrote, ssh's socket for its end.
// Handed over whole, the client is watched for its errors alone.
constexpr quint32 kWatchedClientOfSsh = EPOLLOUT | EPOLLET;
constexpr quint32 kWatchedClientWhole = EPOLLET;
constexpr quint32 kWatchedFromSsh = EPOLLIN | EPOLLRDHUP | EPOLLET;

// ssh's connection-sharing protocol: messages of a 4-byte big-endian length and a body; a hello of
// each side, then a request for a stdio forwarding and, after it, the two descriptors it is to use
// as its standard input and output, one per message.
constexpr quint32 kMuxHello = 0x00000001;
constexpr quint32 kMuxVersion = 4;
constexpr quint32 kMuxNewStdioForward = 0x10000008;
constexpr quint32 kMuxTerminate = 0x10000005;
constexpr quint32 kMuxPermissionDenied = 0x80000002;
constexpr quint32 kMuxFailure = 0x80000003;
// The hello and the reply's length and type are all that is read of the replies.
constexpr qsizetype kRepliesKept = 64;
// How long an ssh asked to end is given to close its side.
constexpr auto kEndWait = std::chrono::seconds(3);

void appendUint32(QByteArray& to, quint32 value)
{
    const quint32 big = qToBigEndian(value);
    to.append(reinterpret_cast<const char*>(&big), sizeof big);
}

QByteArray muxMessage(const QByteArray& body)
{
    QByteArray message;
    appendUint32(message, quint32(body.size()));
    return message + body;
}

// The client's hello, then one request of the given type and its body (the request's id is 1).
QByteArray muxRequest(quint32 type, const QByteArray& body = {})
{
    QByteArray hello;
    appendUint32(hello, kMuxHello);
    appendUint32(hello, kMuxVersion);
    QByteArray request;
    appendUint32(request, type);
    appendUint32(request, 1); // the request's id
    return muxMessage(hello) + muxMessage(request + body);
}

QByteArray stdioForwardRequest(const QByteArray& host, quint16 port)
{
    QByteArray body;
    appendUint32(body, 0); // a reserved string, empty
    appendUint32(body, quint32(host.size()));
    body += host;
    appendUint32(body, port);
    return muxRequest(kMuxNewStdioForward, body);
}

// The address of a Unix socket; false when the path does not fit.
bool unixAddress(const QByteArray& path, sockaddr_un* address)
{
    *address = sockaddr_un{};
    address->sun_family = AF_UNIX;
    if (size_t(path.size()) >= sizeof address->sun_path)
        return false;
    std::memcpy(address->sun_path, path.constData(), size_t(path.size()));
    return true;
}

// The type of ssh's reply to the request, once the replies read so far hold it; 0 until then.
quint32 replyType(const QByteArray& replies)
{
    const auto uint32At = [&replies](qsizetype at) {
        return qFromBigEndian<quint32>(reinterpret_cast<const uchar*>(replies.constData() + at));
    };
    if (replies.size() < 4)
        return 0;
    const qsizetype afterHello = 4 + qsizetype(uint32At(0));
    if (afterHello < 4 || afterHello + 8 > replies.size())
        return 0;
    return uint32At(afterHello + 4);
}

bool sendDescriptor(int socket, int fd)
{
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    cmsghdr* header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return ::sendmsg(socket, &message, MSG_NOSIGNAL) == 1;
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

// The same for a pipe that another process fills: it ends when its last writer closed it.
bool drain(int dst, Direction& d, quint64& moved, bool& more)
{
    for (int round = 0; round < kRoundsPerTurn; ++round) {
        const size_t wanted = d.large ? size_t(kLargePipeSize) : kChunk;
        const ssize_t n = ::splice(d.pipe[0], nullptr, dst, nullptr, wanted, SPLICE_F_MOVE | SPLICE_F_NONBLOCK);
        if (n > 0) {
            d.carried += quint64(n);
            moved += quint64(n);
            continue;
        }
        if (n == 0) {
            ::shutdown(dst, SHUT_WR);
            d.done = true;
            return true;
        }
        if (errno == EINTR)
            continue;
        return errno == EAGAIN; // the pipe is empty, or dst full: either raises an edge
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
    std::unordered_map<quint64, Connection*> wholeById;
    // The channels followed, by their notifier, and how many connections use each.
    std::unordered_map<int, std::pair<std::shared_ptr<SharingChannels>, int>> followed;
    quint64 lastId = 0;
    int largePipes = 0;

    void wakeUp() const
    {
        const quint64 one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void run();
    void admit(int fd, const Peer& peer, quint64 tag);
    void join(Connection& c);
    void connected(Connection& c);
    void handOver(Connection& c);
    void rewatch(int fd, quint32 events);
    void heard(SharingChannels& channels);
    void watch(int fd, Connection& c, quint32 events);
    void serve(Connection& c, quint32 events, int fd);
    void serveForSsh(Connection& c, quint32 events, int fd);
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

void SocketRelay::endSharingSsh(const QByteArray& socketPath)
{
    sockaddr_un address;
    if (!unixAddress(socketPath, &address))
        return;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // A Unix socket connects at once or not at all (nobody listening: ECONNREFUSED), so the
    // connection is made here, before the caller removes the socket; the rest runs on a worker.
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        closeFd(fd);
        return;
    }
    workerPool().start([fd]() mutable {
        const QByteArray request = muxRequest(kMuxTerminate);
        // ssh drops a request whose client is gone before it is read: the connection stays until
        // ssh closes it as it ends, for a few seconds at most.
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
            const auto giveUpAt = Clock::now() + kEndWait;
            char reply[64];
            pollfd watched{fd, POLLIN, 0};
            while (true) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(giveUpAt - Clock::now());
                if (left.count() <= 0 || ::poll(&watched, 1, int(left.count())) <= 0)
                    break;
                const ssize_t n = ::read(fd, reply, sizeof reply);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR))
                    break;
            }
        }
        closeFd(fd);
    });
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
        // Emptied before the shared state is read, never after: a wake-up that comes later stays
        // counted for the next wait, so a carry, close or quit posted meanwhile is never slept through.
        quint64 wakeUps = 0;
        [[maybe_unused]] const ssize_t r = ::read(wake, &wakeUps, sizeof wakeUps);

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
            if (fd == wake)
                continue; // emptied above
            if (const auto f = followed.find(fd); f != followed.end()) {
                const std::shared_ptr<SharingChannels> channels = f->second.first; // kept if the last user goes
                heard(*channels);
                continue;
            }
            const auto it = byFd.find(fd);
            if (it == byFd.end())
                continue; // closed earlier in this turn
            serve(*it->second, events[size_t(i)].events, fd);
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
                serve(c, 0, -1);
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
    sendPromptly(fd);
    Connection& c = connections.emplace_back();
    c.id = ++lastId;
    c.tag = tag;
    c.client = fd;
    c.target = peer;
    c.giveUpAt = Clock::now() + kJoinGiveUp;
    if (const auto& channels = c.target.channels) {
        auto& [followedChannels, users] = followed[channels->notifier()];
        if (users++ == 0) {
            followedChannels = channels;
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = channels->notifier();
            ::epoll_ctl(epoll, EPOLL_CTL_ADD, channels->notifier(), &event);
        }
    }
    // Handed to ssh, the client's way up is ssh's own.
    c.up.done = c.handedToSsh();
    if ((!c.up.done && ::pipe2(c.up.pipe, O_NONBLOCK | O_CLOEXEC) != 0) ||
        ::pipe2(c.down.pipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        finish(c); // out of descriptors: the connection is closed rather than left waiting
        return;
    }
    watch(fd, c, c.handedToSsh() ? kWatchedClientOfSsh : kWatched);
    join(c);
}

void SocketRelay::Private::rewatch(int fd, quint32 events)
{
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_MOD, fd, &event);
}

void SocketRelay::Private::heard(SharingChannels& channels)
{
    const SharingChannels::News news = channels.take();
    for (const quint64 id : news.closed) {
        const auto it = wholeById.find(id);
        if (it == wholeById.end())
            continue;
        // ssh wrote all of the answer into the connection: the client is told it ended.
        Connection& c = *it->second;
        ::shutdown(c.client, SHUT_WR);
        c.down.done = true;
    }
    if (!news.ready)
        return;
    for (Connection& c : connections) {
        if (c.client >= 0 && c.waitingTurn && c.target.channels.get() == &channels) {
            c.waitingTurn = false;
            handOver(c);
        }
    }
}

void SocketRelay::Private::watch(int fd, Connection& c, quint32 events)
{
    byFd[fd] = &c;
    epoll_event event{};
    event.events = events;
    event.data.fd = fd;
    ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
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
        if (!unixAddress(c.target.unixPath, reinterpret_cast<sockaddr_un*>(&address))) {
            finish(c);
            return;
        }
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
    if (family != AF_UNIX)
        sendPromptly(c.peer);
    if (::connect(c.peer, reinterpret_cast<sockaddr*>(&address), length) == 0) {
        connected(c);
        return;
    }
    if (errno == EINPROGRESS) {
        c.connecting = true;
        watch(c.peer, c, kWatched); // writable once connected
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
    if (c.handedToSsh()) {
        handOver(c);
        return;
    }
    if (!byFd.count(c.peer))
        watch(c.peer, c, kWatched);
    // What the client sent meanwhile raised its edge long ago: it is moved now.
    serve(c, 0, -1);
}

void SocketRelay::Private::handOver(Connection& c)
{
    SharingChannels::Handover how = SharingChannels::Handover::ThroughPipe;
    if (c.target.channels)
        how = c.target.channels->handOver(c.id);
    if (how == SharingChannels::Handover::Wait) {
        c.waitingTurn = true;
        return;
    }
    const bool whole = how == SharingChannels::Handover::Whole;
    // A few dozen bytes to a socket just connected: they fit at once, or something is wrong.
    const QByteArray request = stdioForwardRequest(c.target.sshForwardHost, c.target.sshForwardPort);
    if (::send(c.peer, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size() ||
        !sendDescriptor(c.peer, c.client) || !sendDescriptor(c.peer, whole ? c.client : c.down.pipe[1])) {
        finish(c);
        return;
    }
    watch(c.peer, c, kWatchedFromSsh);
    if (whole) {
        c.whole = true;
        wholeById[c.id] = &c;
        closeFd(c.down.pipe[0]);
        closeFd(c.down.pipe[1]);
        rewatch(c.client, kWatchedClientWhole);
        return;
    }
    closeFd(c.down.pipe[1]); // ssh's now: it ends the pipe when it is done
    watch(c.down.pipe[0], c, kWatchedFromSsh);
    serveForSsh(c, 0, -1);
}

void SocketRelay::Private::serve(Connection& c, quint32 events, int fd)
{
    const bool onPeer = fd >= 0 && fd == c.peer;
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
    if (c.handedToSsh()) {
        serveForSsh(c, events, fd);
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

void SocketRelay::Private::serveForSsh(Connection& c, quint32 events, int fd)
{
    if (fd == c.client && (events & EPOLLERR)) {
        finish(c); // closing ssh's socket tells ssh to let the connection go too
        return;
    }
    if (fd == c.peer) {
        // ssh's replies: its hello, then the forwarding opened or refused (the connection then
        // closes); its socket closing says that ssh is done with the connection.
        char replies[256];
        ssize_t n;
        while ((n = ::read(c.peer, replies, sizeof replies)) > 0)
            c.replies.append(replies, std::min<qsizetype>(n, kRepliesKept - c.replies.size()));
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR) || (events & (EPOLLHUP | EPOLLERR)))
            c.sessionEnded = true;
        const quint32 reply = replyType(c.replies);
        if (reply == kMuxFailure || reply == kMuxPermissionDenied) {
            finish(c);
            return;
        }
    }
    if (c.whole) {
        // Both ways are ssh's; the connection is Burrow's until ssh lets it go.
        if (c.sessionEnded)
            finish(c);
        return;
    }
    quint64 moved = 0;
    c.busy = false;
    const bool ok = c.down.done || drain(c.client, c.down, moved, c.busy);
    if (c.down.carried >= kLargePipeSize && !c.down.large && largePipes < kLargePipes &&
        ::fcntl(c.down.pipe[0], F_SETPIPE_SZ, kLargePipeSize) >= kLargePipeSize) {
        c.down.large = true;
        ++largePipes;
    }
    if (moved) {
        std::lock_guard lock(mutex);
        bytes[c.tag] += moved;
    }
    if (!ok || (c.down.done && c.sessionEnded))
        finish(c);
}

void SocketRelay::Private::finish(Connection& c)
{
    if (c.client < 0)
        return;
    byFd.erase(c.client);
    if (c.peer >= 0)
        byFd.erase(c.peer);
    if (c.down.pipe[0] >= 0)
        byFd.erase(c.down.pipe[0]);
    if (c.whole) {
        wholeById.erase(c.id);
        // Counted by the kernel: what reached the client.
        tcp_info info{};
        socklen_t length = sizeof info;
        if (::getsockopt(c.client, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
            length >= offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked) {
            std::lock_guard lock(mutex);
            bytes[c.tag] += info.tcpi_bytes_acked;
        }
    }
    if (const auto& channels = c.target.channels) {
        channels->forget(c.id);
        if (const auto f = followed.find(channels->notifier()); f != followed.end() && --f->second.second == 0) {
            ::epoll_ctl(epoll, EPOLL_CTL_DEL, channels->notifier(), nullptr);
            followed.erase(f);
        }
    }
    closeFd(c.client);
    closeFd(c.peer);
    for (Direction* d : {&c.up, &c.down}) {
        if (d->large)
            --largePipes;
        d->large = false;
        closeFd(d->pipe[0]);
        closeFd(d->pipe[1]);
    }
    std::lock_guard lock(mutex);
    if (--counts[c.tag] <= 0)
        counts.remove(c.tag);
}

} // namespace burrow
