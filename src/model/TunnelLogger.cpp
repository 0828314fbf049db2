/*
 * Writes one tunnel's log file. loggerFor makes at most one logger per run-time state, under a
 * global lock, and the constructor empties the file and writes its header. Every entry goes
 * through write: under the mutex, writeLocked opens the file with open's checks, appends, rotates
 * it past the size limit and closes it again unless the tunnel is active. Only after the lock is
 * released is the run-time state told that the log grew, so followers can read the new bytes.
 */
#include "TunnelLogger.h"

#include "Tunnel.h"
#include "TunnelRuntime.h"
#include "TunnelStateNotifier.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace burrow {

Q_LOGGING_CATEGORY(lcTunnelLog, "burrow.tunnellog")

namespace {

QLocale timestampLocale()
{
    // The month of the header follows the user's locale; without a usable one, English.
    const QLocale system = QLocale::system();
    if (system.language() == QLocale::C || system.language() == QLocale::AnyLanguage)
        return QLocale(QLocale::English, QLocale::UnitedStates);
    return system;
}

// "HH:mm:ss" and the two blanks that start an entry, made by hand: ssh at debug level writes many
// lines a second, and the general date formatter is the slowest part of logging them.
QByteArray entryPrefix()
{
    const QTime now = QTime::currentTime();
    // Eight digits and colons, two blanks and snprintf's closing NUL make 11 bytes; the array
    // keeps only the first 10. For example, 9:05:03 gives "09:05:03  ".
    char prefix[11];
    std::snprintf(prefix, sizeof prefix, "%02d:%02d:%02d  ", now.hour(), now.minute(), now.second());
    return QByteArray(prefix, 10);
}

void appendEntry(QByteArray& out, const QByteArray& prefix, const QString& message)
{
    out += prefix;
    out += message.toUtf8();
    out += '\n';
}

} // namespace

QString TunnelLogger::logFilePath(const QString& tunnelId)
{
    // An empty path makes open refuse with a problem set, rather than write anywhere.
    if (!Tunnel::isTunnelId(tunnelId))
        return {};
    const QString dir = Paths::stateDir() + QStringLiteral("/logs");
    Paths::ensureDir(Paths::stateDir(), 0700);
    Paths::ensureDir(dir, 0700);
    return dir + u'/' + tunnelId + QStringLiteral(".log");
}

std::shared_ptr<TunnelLogger> TunnelLogger::loggerFor(const std::shared_ptr<TunnelRuntime>& state,
                                                      const QString& tunnelId)
{
    // One lock for making loggers: two threads asking for a new tunnel's logger at once must not
    // both empty the file.
    static QMutex creation;
    QMutexLocker lock(&creation);
    // Under the lock, a second caller gets the logger the first one stored, so the file is emptied
    // only once.
    if (auto existing = state->logger())
        return existing;
    auto logger = std::make_shared<TunnelLogger>(logFilePath(tunnelId));
    // Set before the first entry so that its LogWritten announcement reaches the state; being
    // weak, it does not keep the state alive.
    logger->m_state = state;
    state->setLogger(logger);
    logger->log(QCoreApplication::translate("TunnelLogger", "Tunnel (%1) configuration is loaded").arg(tunnelId));
    return logger;
}

TunnelLogger::TunnelLogger(const QString& path, qint64 rotationSize)
    : m_path(path), m_tunnelId(QFileInfo(path).completeBaseName()), m_locale(timestampLocale()),
      m_rotationSize(rotationSize)
{
    QMutexLocker lock(&m_mutex);
    // The header is written and the file closed: a new logger is inactive, and the next entry
    // reopens the file to append.
    if (open(true)) {
        writeHeader();
        m_file.close();
    }
}

bool TunnelLogger::open(bool truncate)
{
    if (m_file.isOpen())
        return true;
    if (m_path.isEmpty()) {
        m_problem = QStringLiteral("no log file: the tunnel has no valid identity");
        return false;
    }
    const QByteArray name = QFile::encodeName(m_path);
    // O_NOFOLLOW turns a symbolic link into ELOOP, reported below; O_APPEND puts every write at
    // the end.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        m_problem =
            errno == ELOOP
                ? QStringLiteral("%1 is a symbolic link; it was left alone").arg(m_path)
                : QStringLiteral("cannot open %1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
        qCWarning(lcTunnelLog).noquote() << m_problem;
        return false;
    }
    // Only a file that is the user's alone is emptied or written: not a device, a pipe, or a second
    // name of some other file.
    struct stat st
    {};
    // st_nlink != 1 refuses a file that also has another name.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_nlink != 1) {
        ::close(fd);
        m_problem = QStringLiteral("%1 is not a regular file of yours; it was left alone").arg(m_path);
        qCWarning(lcTunnelLog).noquote() << m_problem;
        return false;
    }
    ::fchmod(fd, 0600);
    if (truncate)
        ::ftruncate(fd, 0);
    if (!m_file.open(fd, QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered,
                     QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        m_problem = m_file.errorString();
        return false;
    }
    m_problem.clear();
    return true;
}

bool TunnelLogger::isWriting() const
{
    QMutexLocker lock(&m_mutex);
    return m_problem.isEmpty();
}

QString TunnelLogger::problem() const
{
    QMutexLocker lock(&m_mutex);
    return m_problem;
}

void TunnelLogger::setActive(bool active)
{
    QMutexLocker lock(&m_mutex);
    m_active = active;
    // Closing releases the descriptor at once; while inactive, writeLocked opens and closes it for
    // each entry.
    if (!active)
        m_file.close();
}

void TunnelLogger::writeHeader()
{
    const QString header =
        QStringLiteral("#Version:\t1.0\n") + QStringLiteral("#Software:\tBurrow\n") +
        QStringLiteral("#Start-Date:\t%1\n")
            .arg(m_locale.toString(QDateTime::currentDateTime(), QStringLiteral("dd-MMM-yyyy HH:mm:ss"))) +
        QStringLiteral("#Fields:\t\ttime x-comment\n\n");
    m_file.write(header.toUtf8());
}

void TunnelLogger::log(const QString& message, Level)
{
    QByteArray block;
    appendEntry(block, entryPrefix(), message);
    write(block);
}

void TunnelLogger::logLines(const QStringList& messages, Level)
{
    if (messages.isEmpty())
        return;
    // One prefix for the whole batch, so every line from one read shows the same second.
    const QByteArray prefix = entryPrefix();
    QByteArray block;
    for (const QString& message : messages)
        appendEntry(block, prefix, message);
    write(block);
}

void TunnelLogger::write(const QByteArray& entries)
{
    {
        QMutexLocker lock(&m_mutex);
        // A refused write announces nothing, and the announcement is made outside the mutex.
        if (!writeLocked(entries))
            return;
    }
    // Followers (a "burrow logs -f") read what is new; the tunnel is the file's name.
    if (const auto state = m_state.lock())
        state->announce(TunnelChange::LogWritten, m_tunnelId);
}

bool TunnelLogger::writeLocked(const QByteArray& entries)
{
    if (!open(false))
        return false;
    m_file.write(entries);
    // Checked after appending. With the 10 MiB default, a write that ends at 10,485,800 bytes
    // moves the file to .log.1 (an older .1 is removed first so the rename can take its place) and
    // starts a fresh file with a header.
    if (m_file.pos() >= m_rotationSize) {
        m_file.close();
        QFile::remove(m_path + QStringLiteral(".1"));
        QFile::rename(m_path, m_path + QStringLiteral(".1"));
        if (open(true))
            writeHeader();
    }
    // This also holds right after a rotation, so an inactive logger never keeps the new file open.
    if (!m_active)
        m_file.close();
    return true;
}

void TunnelLogger::synchronize()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.flush();
}

} // namespace burrow
