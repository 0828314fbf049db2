#include "NetworkWatcher.h"

#include <QLoggingCategory>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

namespace burrow {

namespace {

Q_LOGGING_CATEGORY(lcNetwork, "burrow.network")

// The messages that can move a connection: addresses, routes and links, IPv4 and IPv6.
constexpr unsigned kGroups =
    RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;

bool isNetworkChange(quint16 type)
{
    switch (type) {
    case RTM_NEWADDR:
    case RTM_DELADDR:
    case RTM_NEWROUTE:
    case RTM_DELROUTE:
    case RTM_NEWLINK:
    case RTM_DELLINK:
        return true;
    default:
        return false;
    }
}

} // namespace

NetworkWatcher::NetworkWatcher(QObject* parent) : QObject(parent)
{
    m_settle.setSingleShot(true);
    connect(&m_settle, &QTimer::timeout, this, &NetworkWatcher::changed);

    m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = kGroups;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&local), sizeof(local)) != 0) {
        qCWarning(lcNetwork) << "no routing messages, network changes go unnoticed:" << std::strerror(errno);
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &NetworkWatcher::readMessages);
}

NetworkWatcher::~NetworkWatcher()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void NetworkWatcher::readMessages()
{
    char buffer[16384];
    bool change = false;
    for (;;) {
        const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
        if (n < 0) {
            // ENOBUFS: the kernel dropped messages for us; something changed for sure.
            change |= errno == ENOBUFS;
            if (errno == EINTR || errno == ENOBUFS)
                continue;
            break; // EAGAIN: all read
        }
        if (n == 0)
            break;
        // Each message's header, copied out: the buffer promises no alignment.
        for (size_t at = 0; at + sizeof(nlmsghdr) <= size_t(n);) {
            nlmsghdr header;
            std::memcpy(&header, buffer + at, sizeof(header));
            if (header.nlmsg_len < sizeof(header) || at + header.nlmsg_len > size_t(n))
                break;
            change |= isNetworkChange(header.nlmsg_type);
            at += NLMSG_ALIGN(header.nlmsg_len);
        }
    }
    if (change)
        settle();
}

void NetworkWatcher::settle()
{
    // Each message pushes the change back by the quiet time, but a steady stream waits no longer
    // than the longest delay after its first message.
    if (!m_settle.isActive())
        m_burst.start();
    const qint64 left = longestDelayMs - m_burst.elapsed();
    m_settle.start(static_cast<int>(std::clamp<qint64>(left, 0, settleMs)));
}

} // namespace burrow
