#include "TunnelLogger.h"

#include "TunnelStatusMessage.h"
#include "platform/Paths.h"

#include <QDateTime>
#include <QDir>
#include <QLoggingCategory>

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

QByteArray entry(const QString& message)
{
    return (QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral("  ") + message + u'\n')
        .toUtf8();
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
    write(entry(message));
}

void TunnelLogger::logLines(const QStringList& messages, Level)
{
    QByteArray block;
    for (const QString& message : messages)
        block += entry(message);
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
