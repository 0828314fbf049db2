#pragma once

#include <QtGlobal>

#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace burrow::test {

// A plain TCP server on a free 127.0.0.1 port, for a tunnel's destination: each connection is
// served on a thread of its own, by serve(fd), which owns the descriptor and closes it. No event
// loop: it keeps serving while the test's thread waits on Burrow's.
class LoopbackServer final
{
public:
    explicit LoopbackServer(std::function<void(int fd)> serve);
    // Stops accepting and waits for every connection's thread.
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    quint16 port() const { return m_port; }

private:
    std::function<void(int)> m_serve;
    int m_fd = -1;
    quint16 m_port = 0;
    std::thread m_accepting;
    std::mutex m_lock;
    std::vector<std::thread> m_served;
};

// A blocking connection to 127.0.0.1:port; -1 when refused.
int connectLoopback(quint16 port);

} // namespace burrow::test
