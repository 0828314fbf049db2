/*
 * Holds one tunnel's run-time state behind a single mutex. Each getter copies its field out under
 * the lock, and each setter replaces the field whole. Keyring secrets are never stored;
 * secretDigest turns them into salted SHA-256 digests. A run records the secret it sent with
 * noteSecretSent, and noteLoginRefused moves that digest to the refused slot. announce reads the
 * notifier link under the lock and sends the signal after releasing it.
 */
#include "TunnelRuntime.h"

#include "TunnelLogger.h"
#include "TunnelStateNotifier.h"

#include <QCryptographicHash>
#include <QRandomGenerator>

namespace burrow {

TunnelState TunnelRuntime::status() const
{
    QMutexLocker lock(&m_mutex);
    return m_status;
}

void TunnelRuntime::setStatus(TunnelState status)
{
    QMutexLocker lock(&m_mutex);
    m_status = status;
}

QString TunnelRuntime::alert() const
{
    QMutexLocker lock(&m_mutex);
    return m_alert;
}

void TunnelRuntime::setAlert(const QString& alert)
{
    QMutexLocker lock(&m_mutex);
    m_alert = alert;
}

std::optional<QString> TunnelRuntime::briefMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_briefMessage;
}

void TunnelRuntime::setBriefMessage(const std::optional<QString>& message)
{
    QMutexLocker lock(&m_mutex);
    m_briefMessage = message;
}

std::optional<QString> TunnelRuntime::detailMessage() const
{
    QMutexLocker lock(&m_mutex);
    return m_detailMessage;
}

void TunnelRuntime::setDetailMessage(const std::optional<QString>& message)
{
    QMutexLocker lock(&m_mutex);
    m_detailMessage = message;
}

std::optional<bool> TunnelRuntime::hostKeyFailed() const
{
    QMutexLocker lock(&m_mutex);
    return m_hostKeyFailed;
}

void TunnelRuntime::setHostKeyFailed(std::optional<bool> failed)
{
    QMutexLocker lock(&m_mutex);
    m_hostKeyFailed = failed;
}

std::shared_ptr<TunnelLogger> TunnelRuntime::logger() const
{
    QMutexLocker lock(&m_mutex);
    return m_logger;
}

void TunnelRuntime::setLogger(std::shared_ptr<TunnelLogger> logger)
{
    QMutexLocker lock(&m_mutex);
    m_logger = std::move(logger);
}

std::optional<PendingQuestion> TunnelRuntime::pendingQuestion() const
{
    QMutexLocker lock(&m_mutex);
    return m_pendingQuestion;
}

void TunnelRuntime::setPendingQuestion(const std::optional<PendingQuestion>& question)
{
    QMutexLocker lock(&m_mutex);
    m_pendingQuestion = question;
}

DemandRoute TunnelRuntime::demandRoute() const
{
    QMutexLocker lock(&m_mutex);
    return m_demandRoute;
}

void TunnelRuntime::setDemandRoute(const DemandRoute& route)
{
    QMutexLocker lock(&m_mutex);
    m_demandRoute = route;
}

QList<ForwardActivity> TunnelRuntime::forwardActivity() const
{
    QMutexLocker lock(&m_mutex);
    return m_forwardActivity;
}

bool TunnelRuntime::updateForwardActivity(qsizetype index, const std::function<void(ForwardActivity&)>& change)
{
    // A negative index leaves the list untouched and reports no change.
    if (index < 0)
        return false;
    QMutexLocker lock(&m_mutex);
    // Missing entries are default-constructed, with every count empty and no problem; index 2 on
    // an empty list, for example, grows it to three entries.
    if (m_forwardActivity.size() <= index)
        m_forwardActivity.resize(index + 1);
    const ForwardActivity before = m_forwardActivity[index];
    // change runs while m_mutex is held, so it must not call any method of this runtime: QMutex is
    // not recursive, and such a call would deadlock.
    change(m_forwardActivity[index]);
    // The entry is compared with the copy taken before the change, so an entry that was only
    // created by growing and left at its defaults reports false.
    return !(m_forwardActivity[index] == before);
}

void TunnelRuntime::clearForwardActivity()
{
    QMutexLocker lock(&m_mutex);
    m_forwardActivity.clear();
}

bool TunnelRuntime::proxyWantsPassword() const
{
    QMutexLocker lock(&m_mutex);
    return m_proxyWantsPassword;
}

void TunnelRuntime::setProxyWantsPassword(bool wants)
{
    QMutexLocker lock(&m_mutex);
    m_proxyWantsPassword = wants;
}

QuestionKind TunnelRuntime::unansweredQuestion() const
{
    QMutexLocker lock(&m_mutex);
    return m_unansweredQuestion;
}

void TunnelRuntime::setUnansweredQuestion(QuestionKind kind)
{
    QMutexLocker lock(&m_mutex);
    m_unansweredQuestion = kind;
}

QByteArray TunnelRuntime::secretDigest(const QString& secret)
{
    // Random per process: a digest never tells the secret, nor matches one of another run.
    static const QByteArray salt = [] {
        QByteArray bytes(32, Qt::Uninitialized);
        // Fills the 32 bytes as eight 32-bit words from the system generator; the static is
        // initialised once, on first use.
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
        return bytes;
    }();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(salt);
    // The salt goes first, then the UTF-8 secret. Even an empty secret gives a 32-byte digest, so
    // an empty field below always means nothing is remembered.
    hash.addData(secret.toUtf8());
    return hash.result();
}

void TunnelRuntime::noteSecretSent(const QString& secret)
{
    const QByteArray digest = secretDigest(secret);
    QMutexLocker lock(&m_mutex);
    m_sentSecret = digest;
}

bool TunnelRuntime::noteLoginRefused()
{
    QMutexLocker lock(&m_mutex);
    const bool known = !m_sentSecret.isEmpty();
    // The sent digest moves to the refused slot and the sent slot empties. A second refusal in the
    // same run, with no new noteSecretSent, therefore returns false and keeps the earlier refused
    // digest.
    if (known)
        m_refusedSecret = m_sentSecret;
    m_sentSecret.clear();
    return known;
}

void TunnelRuntime::noteRefusedSecret(const QString& secret)
{
    const QByteArray digest = secretDigest(secret);
    QMutexLocker lock(&m_mutex);
    m_refusedSecret = digest;
}

void TunnelRuntime::forgetRefusedSecret()
{
    QMutexLocker lock(&m_mutex);
    m_refusedSecret.clear();
    m_sentSecret.clear();
}

bool TunnelRuntime::secretRejected() const
{
    QMutexLocker lock(&m_mutex);
    return !m_refusedSecret.isEmpty();
}

bool TunnelRuntime::isRefusedSecret(const QString& secret) const
{
    const QByteArray digest = secretDigest(secret);
    QMutexLocker lock(&m_mutex);
    // Both digests use the same per-process salt, so equal digests mean the same secret within
    // this process.
    return !m_refusedSecret.isEmpty() && m_refusedSecret == digest;
}

FailureReason TunnelRuntime::failureReason() const
{
    QMutexLocker lock(&m_mutex);
    return m_failureReason;
}

void TunnelRuntime::setFailureReason(FailureReason reason)
{
    QMutexLocker lock(&m_mutex);
    m_failureReason = reason;
}

bool TunnelRuntime::connectedSinceTurnOn() const
{
    QMutexLocker lock(&m_mutex);
    return m_connectedSinceTurnOn;
}

void TunnelRuntime::setConnectedSinceTurnOn(bool connected)
{
    QMutexLocker lock(&m_mutex);
    m_connectedSinceTurnOn = connected;
}

void TunnelRuntime::announce(TunnelChange change, const QString& tunnelId) const
{
    std::shared_ptr<TunnelStateLink> link;
    {
        QMutexLocker lock(&m_mutex);
        // Only the shared pointer is copied under the lock, and the copy keeps the link alive
        // while the signal goes out. The lock is already released then, so a directly connected
        // receiver may call this runtime's setters.
        link = m_link;
    }
    // Null until a notifier attaches this state; until then nothing is announced.
    if (link)
        TunnelStateNotifier::announce(*link, change, tunnelId);
}

void TunnelRuntime::setLink(std::shared_ptr<TunnelStateLink> link)
{
    QMutexLocker lock(&m_mutex);
    m_link = std::move(link);
}

} // namespace burrow
