/*
 * Keeps a tunnel's status, alert, messages, host-key flag, logger, failure reason and connection
 * flag behind one mutex. Each getter copies its field out under the lock, and each setter replaces
 * the field whole. A rejected secret is kept only as a boolean set through setSecretRejected, with
 * no digest of the secret.
 */
#include "TunnelStatusMessage.h"

#include "TunnelLogger.h"

namespace burrow {

TunnelState TunnelStatusMessage::status() const
{
    // Returning by value under the lock gives the caller a copy that later setters cannot change;
    // every accessor here follows this shape.
    QMutexLocker lock(&m_mutex);
    return m_status;
}

void TunnelStatusMessage::setStatus(TunnelState status)
{
    QMutexLocker lock(&m_mutex);
    m_status = status;
}

QString TunnelStatusMessage::alert() const
{
    QMutexLocker lock(&m_mutex);
    return m_alert;
}

void TunnelStatusMessage::setAlert(const QString& alert)
{
    QMutexLocker lock(&m_mutex);
    m_alert = alert;
}

std::optional<QString> TunnelStatusMessage::briefMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_briefMessage;
}

void TunnelStatusMessage::setBriefMessage(const std::optional<QString>& message)
{
    QMutexLocker lock(&m_mutex);
    m_briefMessage = message;
}

std::optional<QString> TunnelStatusMessage::detailMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_detailMessage;
}

void TunnelStatusMessage::setDetailMessage(const std::optional<QString>& message)
{
    QMutexLocker lock(&m_mutex);
    m_detailMessage = message;
}

std::optional<bool> TunnelStatusMessage::hostKeyFailed() const
{
    QMutexLocker lock(&m_mutex);
    return m_hostKeyFailed;
}

void TunnelStatusMessage::setHostKeyFailed(std::optional<bool> failed)
{
    QMutexLocker lock(&m_mutex);
    m_hostKeyFailed = failed;
}

std::shared_ptr<TunnelLogger> TunnelStatusMessage::logger() const
{
    QMutexLocker lock(&m_mutex);
    // The returned shared pointer shares ownership, so the logger stays alive for the caller even
    // if setLogger replaces it meanwhile.
    return m_logger;
}

void TunnelStatusMessage::setLogger(std::shared_ptr<TunnelLogger> logger)
{
    QMutexLocker lock(&m_mutex);
    m_logger = std::move(logger);
}

bool TunnelStatusMessage::secretRejected() const
{
    QMutexLocker lock(&m_mutex);
    return m_secretRejected;
}

FailureReason TunnelStatusMessage::failureReason() const
{
    QMutexLocker lock(&m_mutex);
    return m_failureReason;
}

void TunnelStatusMessage::setFailureReason(FailureReason reason)
{
    QMutexLocker lock(&m_mutex);
    m_failureReason = reason;
}

void TunnelStatusMessage::setSecretRejected(bool rejected)
{
    QMutexLocker lock(&m_mutex);
    // Nothing here clears the flag except a later call with false.
    m_secretRejected = rejected;
}

bool TunnelStatusMessage::connectedSinceTurnOn() const
{
    QMutexLocker lock(&m_mutex);
    return m_connectedSinceTurnOn;
}

void TunnelStatusMessage::setConnectedSinceTurnOn(bool connected)
{
    QMutexLocker lock(&m_mutex);
    m_connectedSinceTurnOn = connected;
}

} // namespace burrow
