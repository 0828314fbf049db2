/*
 * Runs a listening socket on a kernel-chosen loopback port, with one thread that accepts and
 * starts a serving thread per client. The destructor shuts the socket down to make accept4 fail,
 * joins the accepting thread, and only then joins the serving ones. connectLoopback opens a client
 * socket to the same address.
 */
#include "LoopbackServer.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace burrow::test {

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    return address;
}

} // namespace

LoopbackServer::LoopbackServer(std::function<void(int fd)> serve) : m_serve(std::move(serve))
{
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Port 0 asks the kernel for a free port; getsockname below reads back the one it chose.
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_fd, 16) != 0 ||
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return; // port() stays 0: the test fails on connecting
    m_port = ntohs(address.sin_port);
    m_accepting = std::thread([this] {
        while (true) {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return; // shut down by the destructor
            const std::lock_guard lock(m_lock);
            m_served.emplace_back([this, client] { m_serve(client); });
        }
    });
}

LoopbackServer::~LoopbackServer()
{
    ::shutdown(m_fd, SHUT_RDWR);
    if (m_accepting.joinable())
        m_accepting.join();
    ::close(m_fd);
    // The accepting thread, the only one adding to m_served, has been joined by now, so the list
    // no longer changes while it is walked.
    for (std::thread& served : m_served)
        served.join();
}

int connectLoopback(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = loopback(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace burrow::test
