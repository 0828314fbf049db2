/*
 * Reads the byte counters of TCP sockets from the kernel's sock_diag netlink interface, either as
 * a one-off dump or as a stream of sockets being closed. socketsOn opens a blocking netlink socket
 * and asks dumpFamily for IPv4, then IPv6. eachMessage splits each read into messages, and parse
 * decodes each one; only sockets on the asked local ports are kept. ClosedSocketWatch binds a
 * non-blocking netlink socket to the TCP destroy multicast groups and, when the port count allows,
 * attaches a BPF filter on the local port. Whenever its QSocketNotifier fires, readClosed drains
 * the socket and emits closed for each matching socket.
 */
#include "TcpCounters.h"

#include <QLoggingCategory>

#include <linux/filter.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <linux/sock_diag.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

Q_LOGGING_CATEGORY(lcCounters, "burrow.counters")

namespace burrow::TcpCounters {

namespace {

// The netlink replies are read in pieces of this size; a dump of many sockets takes several.
constexpr size_t kReadSize = 32 * 1024;
// A classic BPF jump reaches at most 255 instructions ahead: more ports than fit are not filtered
// in the kernel (the process then checks them itself).
constexpr int kMaxFilteredPorts = 250;

// Calls visit with each whole message of a read, until it returns false; false then.
template <typename Visit> bool eachMessage(const char* bytes, size_t length, Visit visit)
{
    // A header is copied out before its length is trusted. A length shorter than a header, or one
    // reaching past the read, ends the walk, so a truncated tail is dropped rather than read
    // beyond the buffer.
    for (size_t at = 0; at + sizeof(nlmsghdr) <= length;) {
        nlmsghdr header{};
        std::memcpy(&header, bytes + at, sizeof header);
        if (header.nlmsg_len < sizeof header || at + header.nlmsg_len > length)
            break;
        if (!visit(bytes + at, header))
            return false;
        // Messages start on 4-byte boundaries, so a message of length 21 at offset 0 puts the next
        // one at offset 24.
        at += (header.nlmsg_len + 3) & ~size_t(3);
    }
    return true;
}

int openDiag(bool nonBlocking)
{
    // Only the watcher asks for non-blocking, because it reads when its notifier reports data; the
    // dump reads block until the kernel answers.
    return ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | (nonBlocking ? SOCK_NONBLOCK : 0), NETLINK_SOCK_DIAG);
}

// One family's sockets, all states, with tcp_info; false when the kernel refuses.
bool dumpFamily(int fd, quint8 family, const QSet<quint16>& ports, std::vector<Socket>& out)
{
    struct
    {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = family;
    message.request.sdiag_protocol = IPPROTO_TCP;
    // Every bit is set, so sockets in every TCP state are dumped, listening and TIME_WAIT
    // included.
    message.request.idiag_states = ~0U;
    // Extension bits are numbered from 1, so this asks for INET_DIAG_INFO: the kernel then
    // attaches tcp_info, which parse reads the counters from.
    message.request.idiag_ext = 1 << (INET_DIAG_INFO - 1);
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &message, sizeof message, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return false;
    std::vector<char> buffer(kReadSize);
    while (true) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        // A read of nothing before NLMSG_DONE means the dump never finished, so the whole answer
        // is refused.
        if (n == 0)
            return false;
        bool done = false;
        const bool read = eachMessage(buffer.data(), size_t(n), [&](const char* reply, const nlmsghdr& header) {
            // NLMSG_DONE ends the dump as a success. NLMSG_ERROR ends it as a refusal: the visitor
            // returns false, eachMessage returns false, and dumpFamily reports failure.
            if (header.nlmsg_type == NLMSG_DONE || header.nlmsg_type == NLMSG_ERROR) {
                done = true;
                return header.nlmsg_type == NLMSG_DONE;
            }
            const std::optional<Socket> socket = parse(reply, header.nlmsg_len);
            if (socket && ports.contains(socket->localPort))
                out.push_back(*socket);
            return true;
        });
        if (!read || done)
            return read;
    }
}

} // namespace

std::optional<Socket> parse(const void* data, size_t length)
{
    // The netlink macros cast in the C way: the message is read by its offsets instead.
    const auto* bytes = static_cast<const char*>(data);
    nlmsghdr header{};
    if (length < sizeof header)
        return std::nullopt;
    std::memcpy(&header, bytes, sizeof header);
    // NLMSG_HDRLEN is the header size rounded up to 4, which is where the inet_diag_msg begins.
    constexpr size_t start = NLMSG_HDRLEN;
    if (header.nlmsg_type != SOCK_DIAG_BY_FAMILY || header.nlmsg_len > length ||
        header.nlmsg_len < start + sizeof(inet_diag_msg))
        return std::nullopt;
    inet_diag_msg diag{};
    std::memcpy(&diag, bytes + start, sizeof diag);
    Socket socket;
    // The cookie arrives as two 32-bit halves, the low half first.
    socket.cookie = quint64(diag.id.idiag_cookie[0]) | (quint64(diag.id.idiag_cookie[1]) << 32);
    // Ports arrive in network byte order.
    socket.localPort = ntohs(diag.id.idiag_sport);
    socket.remotePort = ntohs(diag.id.idiag_dport);
    socket.state = diag.idiag_state;
    socket.uid = diag.idiag_uid;
    const auto align = [](size_t n) { return (n + 3) & ~size_t(3); };
    // The attributes follow the diag message from its 4-byte-aligned end, and each one is read by
    // copy. A length that is too small, or one that runs past the message, stops the walk.
    for (size_t at = start + align(sizeof diag); at + sizeof(rtattr) <= header.nlmsg_len;) {
        rtattr attribute{};
        std::memcpy(&attribute, bytes + at, sizeof attribute);
        if (attribute.rta_len < sizeof attribute || at + attribute.rta_len > header.nlmsg_len)
            break;
        const size_t payload = attribute.rta_len - align(sizeof attribute);
        if (attribute.rta_type == INET_DIAG_INFO &&
            payload >= offsetof(tcp_info, tcpi_bytes_received) + sizeof(tcp_info::tcpi_bytes_received)) {
            // Older kernels send a shorter tcp_info: only what they sent is read.
            tcp_info info{};
            // Any tcp_info fields beyond the payload stay zero.
            std::memcpy(&info, bytes + at + align(sizeof attribute), std::min(payload, sizeof info));
            socket.counted = true;
            socket.bytesAcked = info.tcpi_bytes_acked;
            socket.bytesReceived = info.tcpi_bytes_received;
        }
        at += align(attribute.rta_len);
    }
    return socket;
}

std::optional<std::vector<Socket>> socketsOn(const QSet<quint16>& localPorts)
{
    std::vector<Socket> sockets;
    // With no ports nothing can match, so no netlink socket is opened and an empty list is
    // returned rather than nullopt.
    if (localPorts.isEmpty())
        return sockets;
    const int fd = openDiag(false);
    if (fd < 0)
        return std::nullopt;
    // IPv6 is dumped only once IPv4 has succeeded. Either failure gives nullopt, even when some
    // sockets were already collected.
    const bool read = dumpFamily(fd, AF_INET, localPorts, sockets) && dumpFamily(fd, AF_INET6, localPorts, sockets);
    ::close(fd);
    if (!read)
        return std::nullopt;
    return sockets;
}

ClosedSocketWatch::ClosedSocketWatch(QObject* parent) : QObject(parent) {}

ClosedSocketWatch::~ClosedSocketWatch()
{
    close();
}

void ClosedSocketWatch::close()
{
    // The notifier is deleted before its descriptor is closed, so it never watches a closed
    // descriptor.
    delete m_notifier;
    m_notifier = nullptr;
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

void ClosedSocketWatch::setPorts(const QSet<quint16>& ports)
{
    // Unchanged ports are skipped only while the subscription is open, or when none is wanted.
    // After a failed open, the same ports are tried again.
    if (ports == m_ports && (m_fd >= 0 || ports.isEmpty()))
        return;
    m_ports = ports;
    if (ports.isEmpty()) {
        close();
        return;
    }
    if (m_fd < 0) {
        m_fd = openDiag(true);
        sockaddr_nl local{};
        local.nl_family = AF_NETLINK;
        // Group numbers count from 1, hence the -1 when turning a group into its bit in nl_groups.
        local.nl_groups = (1U << (SKNLGRP_INET_TCP_DESTROY - 1)) | (1U << (SKNLGRP_INET6_TCP_DESTROY - 1));
        // On failure the watcher stays closed but keeps m_ports, so a later call with the same
        // ports retries the open.
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
            qCInfo(lcCounters) << "closed sockets cannot be followed:" << std::strerror(errno);
            close();
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &ClosedSocketWatch::readClosed);
    }
    // When there are too many ports for the jumps, any filter is removed: every destroyed socket
    // then arrives, and readClosed's check on m_ports does the filtering.
    if (ports.size() > kMaxFilteredPorts) {
        const int none = 0;
        ::setsockopt(m_fd, SOL_SOCKET, SO_DETACH_FILTER, &none, sizeof none);
        return;
    }
    // Loads the message's local port (network order, as BPF loads it) and keeps the message if it is
    // one of the ports: each test jumps to the last instruction on a match.
    std::vector<sock_filter> program;
    program.push_back(BPF_STMT(BPF_LD | BPF_H | BPF_ABS,
                               NLMSG_HDRLEN + offsetof(inet_diag_msg, id) + offsetof(inet_diag_sockid, idiag_sport)));
    const QList<quint16> list(ports.cbegin(), ports.cend());
    // The program is the load at 0, tests at 1..n, reject at n+1 and accept at n+2. Test i sits at
    // i+1 and jumps n-i past the next instruction, landing at n+2. With n = 3, test 0 at index 1
    // jumps 3 to index 5.
    for (qsizetype i = 0; i < list.size(); ++i)
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, list[i], quint8(list.size() - i), 0));
    // Returning 0 drops the message; 0xFFFF keeps up to that many of its bytes.
    program.push_back(BPF_STMT(BPF_RET | BPF_K, 0));
    program.push_back(BPF_STMT(BPF_RET | BPF_K, 0xFFFF));
    sock_fprog filter{quint16(program.size()), program.data()};
    // If attaching fails the watch still runs unfiltered, and readClosed's port check does the
    // work.
    if (::setsockopt(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &filter, sizeof filter) != 0)
        qCInfo(lcCounters) << "closed sockets are not filtered:" << std::strerror(errno);
}

void ClosedSocketWatch::readClosed()
{
    std::vector<char> buffer(kReadSize);
    while (m_fd >= 0) {
        // MSG_DONTWAIT ends the loop once the queue is empty instead of blocking the event loop.
        const ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return; // drained (ENOBUFS: the kernel dropped some; the next read goes on)
        eachMessage(buffer.data(), size_t(n), [this](const char* message, const nlmsghdr& header) {
            const std::optional<Socket> socket = parse(message, header.nlmsg_len);
            // The port is checked again here because the kernel filter may be missing.
            if (socket && m_ports.contains(socket->localPort))
                emit closed(*socket);
            // A slot connected to closed may call setPorts with no ports and close the socket;
            // returning false then stops this walk, and the outer loop ends too.
            return m_fd >= 0;
        });
    }
}

} // namespace burrow::TcpCounters
