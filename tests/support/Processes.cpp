#include "Processes.h"

#include "TempHome.h"

#include <QDir>

namespace burrow::test {

QList<qint64> sshChildrenOf(qint64 pid)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(entry));
        if (status.startsWith("Name:\tssh\n") && status.contains("\nPPid:\t" + QByteArray::number(pid) + '\n') &&
            !status.contains("State:\tZ"))
            found << entry.toLongLong();
    }
    return found;
}

bool isGone(qint64 pid)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    return status.isEmpty() || status.contains("State:\tZ");
}

} // namespace burrow::test
