#include "DesktopNotifications.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace burrow {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kDefaultAction = QStringLiteral("default");

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
}

void DesktopNotifications::notify(const QString& summary, const QString& body, const QString& subject,
                                  const QString& actionLabel)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QStringList actions = subject.isEmpty() ? QStringList() : QStringList{kDefaultAction, actionLabel};
    call << QStringLiteral("Burrow") << uint(0) << QStringLiteral("com.kestrelhaven.burrow") << summary << body
         << actions << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("com.kestrelhaven.burrow")}}
         << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, subject] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid() && !subject.isEmpty())
            m_subjects.insert(reply.value(), subject);
        watcher->deleteLater();
    });
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    const QString subject = m_subjects.value(id);
    if (!subject.isEmpty() && action == kDefaultAction)
        emit activated(subject);
}

void DesktopNotifications::closed(uint id, uint)
{
    m_subjects.remove(id);
}

} // namespace burrow

#include "moc_DesktopNotifications.cpp"
