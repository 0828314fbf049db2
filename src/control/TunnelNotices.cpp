#include "TunnelNotices.h"

#include "TunnelHost.h"
#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "model/TunnelStatusRegistry.h"
#include "platform/DesktopNotifications.h"

#include <QCoreApplication>

namespace burrow {

namespace {

// The subject of a question's notice; any other subject is a tunnel's id.
const QString kQuestionSubject = QStringLiteral("question");

} // namespace

TunnelNotices::TunnelNotices(TunnelHost& host, DesktopNotifications& notifications, const SettingsStore& store,
                             QObject* parent)
    : QObject(parent), m_host(host), m_notifications(notifications), m_store(store)
{
    m_clock.start();
    // Queued: a stop's message is set just after its status, in the same turn, and is the body.
    connect(&TunnelStatusRegistry::instance(), &TunnelStatusRegistry::statusChanged, this,
            &TunnelNotices::statusChanged, Qt::QueuedConnection);
    connect(&notifications, &DesktopNotifications::activated, this, [this](const QString& subject) {
        if (subject == kQuestionSubject)
            emit answerRequested();
        else
            emit showLogRequested(subject);
    });
}

void TunnelNotices::questionAsked(const QString& tunnelId, const QString& tunnelName, bool hostKey)
{
    Q_UNUSED(tunnelId)
    if (!m_store.value(SettingsKeys::notifications).toBool(true))
        return;
    m_notifications.notify(
        hostKey ? QCoreApplication::translate("TunnelNotices", "“%1” asks you to trust a server key").arg(tunnelName)
                : QCoreApplication::translate("TunnelNotices", "“%1” needs your password").arg(tunnelName),
        QCoreApplication::translate("TunnelNotices", "The tunnel waits for your answer in Burrow's window."),
        kQuestionSubject, QCoreApplication::translate("TunnelNotices", "Answer"));
}

void TunnelNotices::statusChanged(const QString& tunnelId)
{
    const KHTunnel* tunnel = nullptr;
    for (int row = 0; row < m_host.tunnelCount() && !tunnel; ++row) {
        if (m_host.tunnelAt(row).tunnelId() == tunnelId)
            tunnel = &m_host.tunnelAt(row);
    }
    if (!tunnel)
        return;
    const qint64 status = tunnel->lastStatus();
    const qint64 previous = m_lastStatus.value(tunnelId, -1);
    if (status == previous)
        return;
    m_lastStatus.insert(tunnelId, status);
    const bool wanted = m_store.value(SettingsKeys::notifications).toBool(true);
    const QString name = tunnel->tunnelName();

    switch (status) {
    case TunnelStatusErrorStop:
        m_downSince.remove(tunnelId);
        if (wanted)
            m_notifications.notify(QCoreApplication::translate("TunnelNotices", "Tunnel “%1” stopped").arg(name),
                                   tunnel->lastAlert(), tunnelId,
                                   QCoreApplication::translate("TunnelNotices", "Show Log"));
        break;
    case TunnelStatusErrorRetry:
        // Dropped while it was carrying: the clock for "back again" starts.
        if (previous == TunnelStatusConnected)
            m_downSince.insert(tunnelId, m_clock.elapsed());
        break;
    case TunnelStatusConnected:
        if (m_downSince.contains(tunnelId)) {
            const qint64 down = m_clock.elapsed() - m_downSince.take(tunnelId);
            const int seconds = int(down / 1000);
            if (wanted && down > comebackAfterMs)
                m_notifications.notify(
                    QCoreApplication::translate("TunnelNotices", "Tunnel “%1” is connected again").arg(name),
                    QCoreApplication::translate("TunnelNotices", "It was down for %n seconds.", nullptr, seconds),
                    tunnelId, QCoreApplication::translate("TunnelNotices", "Show Log"));
        }
        break;
    case TunnelStatusNotConnected:
        m_downSince.remove(tunnelId);
        break;
    default:
        break;
    }
}

} // namespace burrow
