#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <memory>

#include "SharingChannels.h"

namespace burrow {

// Carries accepted connections on to where they are going, on a thread of its own: each
// connection and its peer (a Unix socket, or a TCP address on the loopback) are joined by
// splice(2) through a pipe per direction, so the bytes never pass through Burrow's memory. The
// peer is connected without blocking; one that is not listening yet (ssh sets its listeners up
// just after it logged in) is tried again for a few seconds. A connection is closed when both
// directions have ended, or either side fails.
//
// A connection can instead be handed to ssh through its connection-sharing socket, as a stdio
// forwarding: ssh reads and writes the connection itself. ssh only closes its copy of a descriptor
// it was handed when the destination ends, which would not end a socket the relay holds too: the
// relay ends the connection's way back when ssh says so in its debug output (SharingChannels).
// Where that cannot be followed, ssh writes what comes back into a pipe instead, which the relay
// splices on to the client and which ends when ssh closes it.
class SocketRelay final
{
public:
    struct Peer
    {
        QByteArray unixPath{}; // a Unix socket, or else
        QByteArray address{};  // a numeric address and port
        quint16 port = 0;
        // Set when unixPath is ssh's connection-sharing socket: the connection is handed to ssh
        // there, to be forwarded to this host and port.
        QByteArray sshForwardHost{};
        quint16 sshForwardPort = 0;
        // ssh's channels, when they are followed: the connection is handed over whole.
        std::shared_ptr<SharingChannels> channels{};
    };

    SocketRelay();
    // Closes every connection and ends the thread.
    ~SocketRelay();
    Q_DISABLE_COPY_MOVE(SocketRelay)

    // Takes the connected descriptor, to carry it to the peer; the tag names whose it is.
    void carry(int fd, const Peer& peer, quint64 tag);
    // Closes the tag's connections.
    void closeAll(quint64 tag);
    // Asks the ssh that shares its connection on the socket, if one listens there, to end: one left
    // by a Burrow that was killed (ssh can sleep through the signal that Burrow's end sends it).
    // Connects at once, so the socket may be removed on return; the asking runs on a worker.
    static void endSharingSsh(const QByteArray& socketPath);
    // How many of the tag's connections are open (or still being joined to their peer).
    int openCount(quint64 tag) const;
    // Bytes carried for the tag so far, towards the peer and back (back only for a connection
    // handed to ssh, counted when it closes if it was handed over whole).
    quint64 bytesCarried(quint64 tag) const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace burrow
