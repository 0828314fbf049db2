#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <string>

class QProcess;

namespace burrow::test {

// The live ssh processes whose parent is pid. On these machines PID 1 does not reap orphans, so a
// zombie counts as ended.
QList<qint64> sshChildrenOf(qint64 pid);
// The same for any program name (as /proc/<pid>/status gives it).
QList<qint64> childrenOf(qint64 pid, const QByteArray& name);
bool isGone(qint64 pid);
// What a failed test says about processes that are still there: each one's command line, state
// and signal masks.
std::string describeProcesses(const QList<qint64>& pids);

// Starts program as the given user (setpriv, which execs it: the PID held is the program's own),
// the way people run burrow: offscreen, logging its app category, with no session bus or display,
// standard output and error merged.
// display: the X display to show windows on; without one, the program runs offscreen. The channel
// mode is the caller's.
void startAsUser(QProcess& process, const QString& program, const char* user, unsigned gid, const QString& display = {},
                 const QStringList& arguments = {});

} // namespace burrow::test
