/*
 * Parses the kernel's TCP socket tables from the text of /proc/net/tcp and tcp6, and lists the
 * socket inodes a process holds through its /proc fd links. An Entry's inode can be matched
 * against the inodes socketInodesOf returns.
 */
#include "TcpTable.h"

#include <QDir>
#include <QFile>
#include <QtEndian>

#include <unistd.h>

namespace burrow::TcpTable {

namespace {

// The kernel prints each 32-bit group of the address as a native (here little-endian) number.
QHostAddress addressOf(const QByteArray& hex)
{
    // Eight hex digits are an IPv4 address: "0100007F" reads as 0x0100007F and swaps to
    // 0x7F000001, which is 127.0.0.1.
    if (hex.size() == 8)
        return QHostAddress(qbswap(hex.toUInt(nullptr, 16)));
    Q_IPV6ADDR bytes{};
    // Each of the four groups is swapped the same way, then written out most significant byte
    // first. A string of any length other than 8 or 32 leaves all the bytes zero.
    for (int group = 0; group < 4 && hex.size() == 32; ++group) {
        const quint32 word = qbswap(hex.mid(group * 8, 8).toUInt(nullptr, 16));
        for (int b = 0; b < 4; ++b)
            bytes[group * 4 + b] = static_cast<quint8>(word >> (24 - 8 * b));
    }
    return QHostAddress(bytes);
}

} // namespace

QList<Entry> read()
{
    QList<Entry> entries;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        file.readLine(); // the header
        while (!file.atEnd()) {
            // sl local remote st tx:rx tr:when retrnsmt uid timeout inode
            const QList<QByteArray> fields = file.readLine().simplified().split(' ');
            // Lines with fewer than the ten listed fields are skipped.
            if (fields.size() < 10)
                continue;
            const QList<QByteArray> local = fields[1].split(':');
            const QList<QByteArray> remote = fields[2].split(':');
            if (local.size() != 2 || remote.size() != 2)
                continue;
            Entry e;
            e.local = addressOf(local[0]);
            e.localPort = static_cast<quint16>(local[1].toUInt(nullptr, 16));
            e.remote = addressOf(remote[0]);
            e.remotePort = static_cast<quint16>(remote[1].toUInt(nullptr, 16));
            // The state is hex, for example 0A for Listen; uid and inode are decimal.
            e.state = fields[3].toInt(nullptr, 16);
            e.uid = fields[7].toUInt();
            e.inode = fields[9].toULongLong();
            entries << e;
        }
    }
    return entries;
}

QList<quint64> socketInodesOf(qint64 pid)
{
    QList<quint64> inodes;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    char target[64];
    // The socket links point at no file, so only System lists them. An unreadable directory lists
    // nothing and yields no inodes.
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        // readlink writes no terminating zero and returns -1 on failure, which leaves an empty
        // view.
        const ssize_t n = ::readlink(QFile::encodeName(fds + u'/' + fd).constData(), target, sizeof(target));
        const QByteArrayView link(target, n > 0 ? n : 0);
        if (link.startsWith("socket:[") && link.endsWith("]"))
            inodes << link.sliced(8, link.size() - 9).toULongLong();
    }
    return inodes;
}

} // namespace burrow::TcpTable
