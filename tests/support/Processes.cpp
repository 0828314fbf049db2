/*
 * Reads Linux /proc to find and describe processes. childrenOf matches each entry's status file on
 * name and parent and skips zombies. sshChildrenOf narrows that to ssh processes other than `ssh
 * -G`. isGone counts an empty status or a zombie as ended. startAsUser launches a program under
 * setpriv with a pared-down environment.
 */
#include "Processes.h"

#include "TempHome.h"

#include <QDir>
#include <QProcess>

namespace burrow::test {

QList<qint64> childrenOf(qint64 pid, const QByteArray& name)
{
    QList<qint64> found;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(entry));
        // The Name and PPid lines are matched whole, tab and newline included, so parent 12 does
        // not match PPid 123, and "ssh" does not match "sshd".
        if (status.startsWith("Name:\t" + name + '\n') &&
            status.contains("\nPPid:\t" + QByteArray::number(pid) + '\n') && !status.contains("State:\tZ"))
            found << entry.toLongLong();
    }
    return found;
}

QList<qint64> sshChildrenOf(qint64 pid)
{
    // A tunnel's ssh, not the short `ssh -G` that tells Burrow what the person's config makes of a host.
    QList<qint64> tunnels = childrenOf(pid, "ssh");
    // One that ended meanwhile (no command line left to read) is no tunnel's either.
    tunnels.removeIf([](qint64 child) {
        // cmdline is NUL-separated with a trailing NUL, so `ssh -G host` splits into ssh, -G, host
        // and an empty word. An empty file gives one word and is dropped.
        const QList<QByteArray> words = readFile(QStringLiteral("/proc/%1/cmdline").arg(child)).split('\0');
        return words.size() < 2 || words.value(1) == "-G";
    });
    return tunnels;
}

std::string describeProcesses(const QList<qint64>& pids)
{
    std::string described;
    for (const qint64 pid : pids) {
        QByteArray line = QByteArray::number(pid) + ':';
        for (const QByteArray& word : readFile(QStringLiteral("/proc/%1/cmdline").arg(pid)).split('\0'))
            line += ' ' + word;
        // Besides State, keeps the Sig lines and ShdPnd, which show the signals queued, pending,
        // blocked, ignored and caught.
        for (const QByteArray& field : readFile(QStringLiteral("/proc/%1/status").arg(pid)).split('\n')) {
            if (field.startsWith("State:") || field.startsWith("Sig") || field.startsWith("ShdPnd:"))
                line += "\n  " + field;
        }
        described += line.toStdString() + '\n';
    }
    return described;
}

bool isGone(qint64 pid)
{
    const QByteArray status = readFile(QStringLiteral("/proc/%1/status").arg(pid));
    return status.isEmpty() || status.contains("State:\tZ");
}

void startAsUser(QProcess& process, const QString& program, const char* user, unsigned gid, const QString& display,
                 const QStringList& arguments)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("burrow.app.info=true"));
    // With these removed and the platform chosen below, the program sees only the display passed
    // in, or none.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty()) {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.remove(QStringLiteral("DISPLAY"));
    } else {
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("DISPLAY"), display);
    }
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("setpriv"),
                  QStringList{QStringLiteral("--reuid"), QString::fromLatin1(user), QStringLiteral("--regid"),
                              QString::number(gid), QStringLiteral("--init-groups"), program} +
                      arguments);
}

} // namespace burrow::test
