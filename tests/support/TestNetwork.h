#pragma once

#include <QString>
#include <QStringList>

namespace burrow::test {

// A network namespace joined to this one by a veth pair: this side is the client's network
// (198.18.N.1/24, from the range set aside for testing networks), the namespace the server's
// (198.18.N.2). While the client has no address there the range is unreachable rather than sent
// to the default route: nothing leaves the machine. Needs root; removed again when it goes.
class TestNetwork final
{
public:
    TestNetwork();
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    // Empty when the network is up; otherwise why it cannot be made.
    QString unavailable() const { return m_unavailable; }
    QString ns() const { return m_ns; }
    // This side's end of the pair.
    QString device() const { return m_here; }
    QString server() const { return m_prefix + QStringLiteral("2"); }
    // 198.18.N.n: the client's address is 1 at first.
    QString client(int n) const { return m_prefix + QString::number(n); }
    // Moves the client's /24 address from one host number to another.
    bool moveClient(int from, int to) const;

    // Runs /usr/sbin/ip; true when it succeeded.
    static bool ip(const QStringList& arguments);

private:
    QString m_ns, m_here, m_there, m_prefix;
    QString m_unavailable;
    bool m_made = false;
    static inline int s_made = 0;
};

// The SSH server's greeting, read through a forwarded local port: the tunnel carries. Gives up
// after about timeoutMs.
bool greets(quint16 port, int timeoutMs = 1000);

} // namespace burrow::test
