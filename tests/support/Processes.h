#pragma once

#include <QList>

namespace burrow::test {

// The live ssh processes whose parent is pid. On these machines PID 1 does not reap orphans, so a
// zombie counts as ended.
QList<qint64> sshChildrenOf(qint64 pid);
bool isGone(qint64 pid);

} // namespace burrow::test
