/*
 * Watches logind's PrepareForSleep signal on the system bus and holds a sleep delay lock, so that
 * handlers of aboutToSleep can finish before the machine sleeps. The constructor connects to the
 * signal and, only when that works, asks for the lock without waiting. prepareForSleep(true) emits
 * aboutToSleep; readyToSleep() drops the lock. Waking takes a lock again and emits resumed.
 */
#include "SleepWatcher.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

namespace burrow {

namespace {

Q_LOGGING_CATEGORY(lcSleep, "burrow.sleep")

const QString kService = QStringLiteral("org.freedesktop.login1");
const QString kPath = QStringLiteral("/org/freedesktop/login1");
const QString kManager = QStringLiteral("org.freedesktop.login1.Manager");

} // namespace

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    m_watching = bus.isConnected() && bus.connect(kService, kPath, kManager, QStringLiteral("PrepareForSleep"), this,
                                                  SLOT(prepareForSleep(bool)));
    if (m_watching)
        takeDelayLock();
}

void SleepWatcher::takeDelayLock()
{
    if (m_lock.isValid())
        return;
    QDBusMessage inhibit = QDBusMessage::createMethodCall(kService, kPath, kManager, QStringLiteral("Inhibit"));
    // Inhibit's arguments: what is held off, who holds it, why, and "delay" mode.
    inhibit << QStringLiteral("sleep") << QStringLiteral("Burrow")
            << QStringLiteral("Closing SSH tunnels cleanly before sleep") << QStringLiteral("delay");
    // Asked without waiting: the system bus may be slow, and the window must not wait for it.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::systemBus().asyncCall(inhibit), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *call;
        if (reply.isError()) {
            qCInfo(lcSleep).noquote() << "no delay lock on sleep:" << reply.error().message();
            return;
        }
        m_lock = reply.value();
    });
}

void SleepWatcher::readyToSleep()
{
    // Once woken, the lock belongs to the next sleep and is kept.
    if (!m_goingToSleep)
        return;
    // The last copy of the descriptor closes it, which is what releases the lock.
    m_lock = QDBusUnixFileDescriptor();
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    qCInfo(lcSleep) << (sleeping ? "going to sleep" : "woke up");
    m_goingToSleep = sleeping;
    if (sleeping) {
        // Nobody would call readyToSleep, so the lock is let go at once rather than holding sleep
        // until logind's delay limit.
        if (receivers(SIGNAL(aboutToSleep())) == 0)
            readyToSleep();
        emit aboutToSleep();
        return;
    }
    // A lock never released is still valid and kept; otherwise a new one is asked for.
    takeDelayLock();
    emit resumed();
}

} // namespace burrow

#include "moc_SleepWatcher.cpp"
