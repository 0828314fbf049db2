/*
 * Reads the whole of a regular file, up to a size limit, through a single descriptor. readChecked
 * opens without blocking and checks type and size with fstat on that descriptor. A caller's check
 * then judges the file together with its real path, and the read goes in 64 KiB chunks. read wraps
 * it for callers that want only the bytes and a message, and sizeText names the limit in those
 * messages.
 */
#include "BoundedFile.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burrow::BoundedFile {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("BoundedFile", text);
}

} // namespace

// Uses the largest unit that divides exactly: 4194304 gives "4 MiB", 2048 gives "2 KiB", and 1536
// stays "1536 bytes".
QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MiB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KiB").arg(bytes / 1024);
    return QStringLiteral("%1 bytes").arg(bytes);
}

Outcome readChecked(const QString& path, qint64 maxSize,
                    const std::function<QString(const struct stat& st, const QString& realPath)>& check)
{
    Outcome outcome;
    // Each failure records its Problem and a message prefixed with the path, and leaves bytes
    // empty.
    const auto fail = [&](Problem problem, const QString& why) {
        outcome.problem = problem;
        outcome.error = QStringLiteral("%1: %2").arg(path, why);
        return outcome;
    };
    // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // Only ENOENT counts as Missing; every other open error is Unreadable.
    if (fd < 0)
        return fail(errno == ENOENT ? Problem::Missing : Problem::Unreadable,
                    QString::fromLocal8Bit(std::strerror(errno)));
    struct Closer
    {
        int fd;
        // Closes the descriptor on every return below, early or not.
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st
    {};
    if (::fstat(fd, &st) != 0)
        return fail(Problem::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
    if (!S_ISREG(st.st_mode))
        return fail(Problem::NotRegularFile, tr("not a regular file"));
    const QString tooLarge = tr("larger than %1, the most Burrow reads of such a file").arg(sizeText(maxSize));
    if (st.st_size > maxSize)
        return fail(Problem::TooLarge, tooLarge);
    if (check) {
        // The /proc/self/fd entry resolves to the file the open descriptor really refers to,
        // whatever links the path went through.
        const QString real = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
        if (const QString why = check(st, real); !why.isEmpty())
            return fail(Problem::Refused, why);
    }
    QByteArray content;
    content.reserve(qsizetype(st.st_size));
    char chunk[65536];
    while (true) {
        // A read cut short by a signal is simply retried; any other error fails the whole read.
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(Problem::Unreadable, QString::fromLocal8Bit(std::strerror(errno)));
        if (n == 0)
            break;
        // It may grow while it is read.
        if (content.size() + n > maxSize)
            return fail(Problem::TooLarge, tooLarge);
        content.append(chunk, qsizetype(n));
    }
    outcome.bytes = std::move(content);
    return outcome;
}

std::optional<QByteArray> read(const QString& path, qint64 maxSize, QString* error)
{
    Outcome outcome = readChecked(path, maxSize);
    // error is touched only on failure, and only when the caller passed one.
    if (!outcome.bytes && error)
        *error = outcome.error;
    return std::move(outcome.bytes);
}

} // namespace burrow::BoundedFile
