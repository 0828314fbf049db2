#include "Uplinks.h"

#include "TcpTable.h"

#include <QFile>
#include <QHash>
#include <QHostAddress>
#include <QSet>

#include <arpa/inet.h>
#include <cstring>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace burrow::Uplinks {

namespace {

QList<qint64> withDescendants(qint64 pid)
{
    QList<qint64> all{pid};
    for (qsizetype i = 0; i < all.size() && all.size() < 64; ++i) {
        QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(all[i]));
        if (!children.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& child : children.readAll().split(' ')) {
            if (const qint64 id = child.trimmed().toLongLong(); id > 0)
                all << id;
        }
    }
    return all;
}

// An address as the machine's list and the socket table can both say it: an IPv4 address mapped
// into IPv6 as IPv4, without an interface scope.
QString plain(QHostAddress address)
{
    bool v4 = false;
    const quint32 ipv4 = address.toIPv4Address(&v4);
    if (v4)
        return QHostAddress(ipv4).toString();
    address.setScopeId({});
    return address.toString();
}

// The machine's addresses, each with the interface it is on.
QHash<QString, QString> localAddresses()
{
    QHash<QString, QString> addresses;
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return addresses;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            addresses.insert(plain(QHostAddress(a->ifa_addr)), QString::fromLocal8Bit(a->ifa_name));
    }
    ::freeifaddrs(list);
    return addresses;
}

// The source address the kernel would pick now for a connection to the peer: a UDP socket's
// connect() only consults the routing table, it sends nothing. Null when there is no route.
QHostAddress sourceTowards(const QHostAddress& peer, quint16 port)
{
    sockaddr_storage to{};
    socklen_t length = 0;
    const bool v4 = peer.protocol() == QAbstractSocket::IPv4Protocol;
    if (v4) {
        auto* in = reinterpret_cast<sockaddr_in*>(&to);
        in->sin_family = AF_INET;
        in->sin_port = htons(port);
        in->sin_addr.s_addr = htonl(peer.toIPv4Address());
        length = sizeof(sockaddr_in);
    } else {
        auto* in6 = reinterpret_cast<sockaddr_in6*>(&to);
        in6->sin6_family = AF_INET6;
        in6->sin6_port = htons(port);
        const Q_IPV6ADDR bytes = peer.toIPv6Address();
        std::memcpy(&in6->sin6_addr, bytes.c, sizeof(bytes.c));
        in6->sin6_scope_id = peer.scopeId().toUInt();
        length = sizeof(sockaddr_in6);
    }
    const int fd = ::socket(v4 ? AF_INET : AF_INET6, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return {};
    QHostAddress source;
    sockaddr_storage self{};
    socklen_t selfLength = sizeof(self);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), length) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&self), &selfLength) == 0)
        source = QHostAddress(reinterpret_cast<sockaddr*>(&self));
    ::close(fd);
    return source;
}

bool isStranded(const TcpTable::Entry& c, const QHash<QString, QString>& addresses)
{
    const auto local = addresses.constFind(plain(c.local));
    if (local == addresses.cend())
        return true;
    // Another address on the same interface is no reason (IPv6 makes a new temporary address
    // every day, and the old one keeps working); another interface is.
    const QHostAddress now = sourceTowards(c.remote, c.remotePort);
    return now.isNull() || addresses.value(plain(now)) != *local;
}

} // namespace

QSet<qint64> stranded(const QList<qint64>& pids)
{
    QHash<quint64, qint64> owners; // socket inode to the pid it counts for
    for (const qint64 pid : pids) {
        for (const qint64 process : withDescendants(pid)) {
            for (const quint64 inode : TcpTable::socketInodesOf(process))
                owners.insert(inode, pid);
        }
    }
    QSet<qint64> found;
    if (owners.isEmpty())
        return found;
    const QHash<QString, QString> addresses = localAddresses();
    for (const TcpTable::Entry& e : TcpTable::read()) {
        const bool live = e.state == TcpTable::Established || e.state == TcpTable::SynSent;
        const auto owner = owners.constFind(e.inode);
        if (live && owner != owners.cend() && !e.remote.isLoopback() && !found.contains(*owner) &&
            isStranded(e, addresses))
            found.insert(*owner);
    }
    return found;
}

} // namespace burrow::Uplinks
