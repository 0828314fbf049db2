#pragma once

#include <QHostAddress>
#include <QList>

namespace burrow::TcpTable {

// The kernel's TCP sockets as /proc/net/tcp and tcp6 list them (of every process this user may see).
enum State : int { Established = 0x01, SynSent = 0x02, Listen = 0x0A };

struct Entry
{
    QHostAddress local;
    quint16 localPort = 0;
    QHostAddress remote;
    quint16 remotePort = 0;
    int state = 0;
    uint uid = 0;
    quint64 inode = 0;
};

QList<Entry> read();

// The socket inodes among a process's descriptors ("socket:[12345]"); none when they cannot be read.
QList<quint64> socketInodesOf(qint64 pid);

} // namespace burrow::TcpTable
