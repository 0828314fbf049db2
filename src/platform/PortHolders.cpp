/*
 * Finds a listener by reading TcpTable entries and taking the first one listening on the port
 * whose address would collide with the wanted one, then searches /proc for the process holding its
 * socket inode and reads that process's name from /proc/PID/comm; describe turns the result into a
 * translated text.
 */
#include "PortHolders.h"

#include "TcpTable.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <unistd.h>

namespace burrow::PortHolders {

namespace {

// The process with the socket among its descriptors, or 0 when none readable has it.
qint64 ownerOf(quint64 inode)
{
    // Entries that start with a digit are process ids; a process whose descriptors cannot be read
    // yields no inodes and is passed over.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (pid.front().isDigit() && TcpTable::socketInodesOf(pid.toLongLong()).contains(inode))
            return pid.toLongLong();
    }
    return 0;
}

bool collides(const QHostAddress& listening, const QString& wanted)
{
    // An empty wanted address or a null listening one counts as a collision, and so does a
    // wildcard listener, whatever is wanted.
    if (wanted.isEmpty() || listening.isNull())
        return true;
    const QHostAddress address(wanted);
    if (listening == QHostAddress::AnyIPv4 || listening == QHostAddress::AnyIPv6)
        return true;
    // TolerantConversion lets an IPv4-mapped IPv6 address equal its IPv4 form.
    return listening.isEqual(address, QHostAddress::TolerantConversion);
}

} // namespace

std::optional<Holder> listenerOn(quint16 port, const QString& address)
{
    for (const TcpTable::Entry& l : TcpTable::read()) {
        if (l.state != TcpTable::Listen || l.localPort != port || !collides(l.local, address))
            continue;
        Holder holder;
        // Compared with the effective user id.
        holder.ownUser = l.uid == ::geteuid();
        holder.pid = ownerOf(l.inode);
        if (holder.pid) {
            QFile comm(QStringLiteral("/proc/%1/comm").arg(holder.pid));
            if (comm.open(QIODevice::ReadOnly))
                holder.program = QString::fromUtf8(comm.readAll()).trimmed();
        }
        return holder;
    }
    return std::nullopt;
}

QString describe(const Holder& holder)
{
    // The generic text is used whenever no program name was found.
    if (holder.pid == 0 || holder.program.isEmpty())
        return QCoreApplication::translate("PortHolders", "another user's program");
    return QCoreApplication::translate("PortHolders", "%1 (pid %2)").arg(holder.program).arg(holder.pid);
}

} // namespace burrow::PortHolders
