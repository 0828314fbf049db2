#pragma once

#include "TcpTable.h"

namespace burrow::Uplinks {

// The TCP connections a process and its descendants (a proxy relay, a jump host's ssh) make to
// other machines: established or being made, loopback left out.
QList<TcpTable::Entry> of(qint64 pid);

// Whether the machine can no longer carry the connection (or no longer should): its local address
// is gone, or the route to its peer now leaves through another interface, or there is none.
bool isStranded(const TcpTable::Entry& connection);

// Whether any of the process's connections to other machines is stranded.
bool hasStrandedConnection(qint64 pid);

} // namespace burrow::Uplinks
