#pragma once

#include <QList>
#include <QSet>

namespace burrow::Uplinks {

// The processes among pids whose connections to other machines (their own, or a descendant's: a
// proxy relay, a jump host's ssh; established or being made) include one the machine can no
// longer carry, or no longer should: its local address is gone, or the route to its peer now
// leaves through another interface, or there is none. Reads the kernel's tables once.
QSet<qint64> stranded(const QList<qint64>& pids);

} // namespace burrow::Uplinks
