#include "ProcessInfo.h"

#include <QFile>

#include <climits>
#include <unistd.h>

namespace burrow::ProcessInfo {

namespace {

// The kernel's own bound on a command line is far above what ssh is ever given; past this much,
// the arguments are not read at all rather than read in part.
constexpr qint64 kMaxCommandLine = 256 * 1024;

QString procPath(pid_t pid, const char* entry)
{
    return QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1StringView(entry));
}

} // namespace

QString executable(pid_t pid)
{
    char target[PATH_MAX];
    const QByteArray link = procPath(pid, "exe").toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), target, sizeof target);
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof target))
        return {};
    return QString::fromLocal8Bit(target, length);
}

std::optional<QStringList> arguments(pid_t pid)
{
    QFile file(procPath(pid, "cmdline"));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxCommandLine + 1);
    if (bytes.isEmpty() || bytes.size() > kMaxCommandLine)
        return std::nullopt;
    QStringList words;
    for (const QByteArray& word : bytes.chopped(bytes.endsWith('\0') ? 1 : 0).split('\0'))
        words << QString::fromLocal8Bit(word);
    return words;
}

} // namespace burrow::ProcessInfo
