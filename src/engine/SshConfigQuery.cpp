/*
 * Runs ssh -G with the given arguments and stdin from the null device, waiting at most timeoutMs.
 * On a time-out it kills ssh's whole process group. When ssh exits abnormally or with a non-zero
 * code, it returns nothing, and error gets the first stderr line that is not the pseudo-terminal
 * notice. On success, each "keyword value" line of stdout becomes an entry from the lower-cased
 * keyword to its values, in the order ssh printed them.
 */
#include "SshConfigQuery.h"

#include "SshTools.h"
#include "platform/ChildProcess.h"

#include <QProcess>

#include <csignal>

namespace burrow::SshConfigQuery {

std::optional<QHash<QString, QStringList>> resolve(const QStringList& arguments, int timeoutMs, QString* error)
{
    QProcess ssh;
    ChildProcess::configure(ssh);
    ssh.setStandardInputFile(QProcess::nullDevice());
    ssh.start(QLatin1StringView(SshTools::sshPath), QStringList{QStringLiteral("-G")} + arguments);
    if (!ssh.waitForFinished(timeoutMs)) {
        // The commands of a slow Match exec too: ssh leads a process group of its own.
        if (const qint64 pid = ssh.processId(); pid > 0)
            ::kill(-static_cast<pid_t>(pid), SIGKILL);
        ssh.kill();
        ssh.waitForFinished(1000);
        return std::nullopt;
    }
    if (ssh.exitStatus() != QProcess::NormalExit || ssh.exitCode() != 0) {
        if (error) {
            // "Pseudo-terminal will not be allocated ..." is no reason.
            const QStringList lines = QString::fromUtf8(ssh.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts);
            for (const QString& line : lines) {
                if (!line.startsWith(QLatin1StringView(SshTools::pseudoTerminalNotAllocated))) {
                    *error = line.trimmed();
                    break;
                }
            }
        }
        return std::nullopt;
    }
    QHash<QString, QStringList> options;
    // A line with no space, or one starting with a space, is skipped. A repeated keyword appends
    // to its list, so "localforward a" followed by "localforward b" gives ["a", "b"].
    for (const QByteArray& line : ssh.readAllStandardOutput().split('\n')) {
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0)
            continue;
        options[QString::fromUtf8(line.first(blank)).toLower()] << QString::fromUtf8(line.sliced(blank + 1));
    }
    return options;
}

} // namespace burrow::SshConfigQuery
