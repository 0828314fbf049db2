#pragma once

#include <QString>

#include <optional>

namespace burrow::PortHolders {

// Who listens on a local TCP port, from the kernel's socket tables (/proc/net/tcp and tcp6) and the
// processes' open descriptors.
struct Holder
{
    qint64 pid = 0;      // 0 when the socket belongs to a process whose descriptors cannot be read
    QString program;     // its name ("python3"); empty with pid 0
    bool ownUser = true; // false: another user's program
};

// The holder of a listener on the port that a bind to address (IPv4 or IPv6 text; empty: any)
// would collide with: the same address or a wildcard one. Nothing when the port is free.
std::optional<Holder> listenerOn(quint16 port, const QString& address = {});

// "python3 (pid 4242)", or "another user's program" (translated in the "PortHolders" context).
QString describe(const Holder& holder);

} // namespace burrow::PortHolders
