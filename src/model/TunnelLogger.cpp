#include "TunnelLogger.h"

#include "TunnelStatusMessage.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>

#include <cstdio>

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
    const QString dir = Paths::stateDir() + QStringLiteral("/logs");
    Paths::ensureDir(Paths::stateDir(), 0700);
    Paths::ensureDir(dir, 0700);
    const QString path = dir + u'/' + tunnelId + QStringLiteral(".log");
    if (!QFile::exists(path)) {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    return path;
}

std::shared_ptr<TunnelLogger> TunnelLogger::loggerFor(TunnelStatusMessage& entry, const QString& tunnelId)
{
    // One lock for making loggers: two threads asking for a new tunnel's logger at once must not
    // both empty the file.
    static QMutex creation;
    QMutexLocker lock(&creation);
    if (auto existing = entry.logger())
        return existing;
    auto logger = std::make_shared<TunnelLogger>(logFilePath(tunnelId));
    entry.setLogger(logger);
    logger->log(QStringLiteral("Tunnel (%1) configuration is loaded").arg(tunnelId));
    return logger;
}

TunnelLogger::TunnelLogger(const QString& path, qint64 rotationSize)
    : m_file(path), m_locale(timestampLocale()), m_rotationSize(rotationSize)
{
    // Unbuffered: every entry reaches the file with its own write, so the log tab and a crash
    // see whole entries.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCWarning(lcTunnelLog) << "cannot open tunnel log" << path << m_file.errorString();
        return;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeHeader();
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
    const QByteArray prefix = entryPrefix();
    QByteArray block;
    for (const QString& message : messages)
        appendEntry(block, prefix, message);
    write(block);
}

void TunnelLogger::write(const QByteArray& entries)
{
    QMutexLocker lock(&m_mutex);
    if (!m_file.isOpen())
        return;
    m_file.write(entries);
    if (m_file.pos() < m_rotationSize)
        return;
    const QString path = m_file.fileName();
    m_file.close();
    QFile::remove(path + QStringLiteral(".1"));
    QFile::rename(path, path + QStringLiteral(".1"));
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        qCWarning(lcTunnelLog) << "cannot open tunnel log" << path << m_file.errorString();
        return;
    }
    m_file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeHeader();
}

void TunnelLogger::synchronize()
{
    QMutexLocker lock(&m_mutex);
    if (m_file.isOpen())
        m_file.flush();
}

} // namespace burrow
