#include "PortHolders.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QtEndian>

#include <unistd.h>

namespace burrow::PortHolders {

namespace {

struct Listener
{
    QHostAddress address;
    quint64 inode = 0;
    uint uid = 0;
};

// The kernel prints each 32-bit group of the address as a native (here little-endian) number.
QHostAddress addressOf(const QByteArray& hex)
{
    if (hex.size() == 8)
        return QHostAddress(qbswap(hex.toUInt(nullptr, 16)));
    Q_IPV6ADDR bytes{};
    for (int group = 0; group < 4 && hex.size() == 32; ++group) {
        const quint32 word = qbswap(hex.mid(group * 8, 8).toUInt(nullptr, 16));
        for (int b = 0; b < 4; ++b)
            bytes[group * 4 + b] = static_cast<quint8>(word >> (24 - 8 * b));
    }
    return QHostAddress(bytes);
}

// The process with the socket among its descriptors, or 0 when none readable has it.
qint64 ownerOf(quint64 inode)
{
    const QByteArray socket = "socket:[" + QByteArray::number(inode) + ']';
    char target[64];
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (!pid.front().isDigit())
            continue;
        const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
        for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
            const ssize_t n = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof(target));
            if (n == socket.size() && socket == QByteArrayView(target, n))
                return pid.toLongLong();
        }
    }
    return 0;
}

QList<Listener> listeners(quint16 port)
{
    QList<Listener> found;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the header
        while (!file.atEnd()) {
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // sl local rem st ... uid timeout inode
            if (fields.size() < 10 || fields[3] != "0A")
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            if (local.size() != 2 || local[1].toUInt(nullptr, 16) != port)
                continue;
            found.append({addressOf(local[0]), fields[9].toULongLong(), fields[7].toUInt()});
        }
    }
    return found;
}

bool collides(const QHostAddress& listening, const QString& wanted)
{
    if (wanted.isEmpty() || listening.isNull())
        return true;
    const QHostAddress address(wanted);
    if (listening == QHostAddress::AnyIPv4 || listening == QHostAddress::AnyIPv6)
        return true;
    return listening.isEqual(address, QHostAddress::TolerantConversion);
}

} // namespace

std::optional<Holder> listenerOn(quint16 port, const QString& address)
{
    for (const Listener& l : listeners(port)) {
        if (!collides(l.address, address))
            continue;
        Holder holder;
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
    if (holder.pid == 0 || holder.program.isEmpty())
        return QCoreApplication::translate("PortHolders", "another user's program");
    return QCoreApplication::translate("PortHolders", "%1 (pid %2)").arg(holder.program).arg(holder.pid);
}

} // namespace burrow::PortHolders
