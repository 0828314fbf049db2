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

// The summary is meant as plain text, yet some daemons render markup in it: the three
// characters markup is made of are shown as their look-alikes, so a tunnel named "<b>x" reads as
// named and renders as nothing else either way.
QString plainSummary(QString summary)
{
    return summary.replace(u'&', QChar(0xFF06)).replace(u'<', QChar(0x2039)).replace(u'>', QChar(0x203A));
}

} // namespace

DesktopNotifications::DesktopNotifications(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this, SLOT(actionInvoked(uint, QString)));
    bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this, SLOT(closed(uint, uint)));
    if (!bus.isConnected())
        return;
    // A body with "body-markup" is read as markup: what the body quotes is escaped then.
    auto* watcher = new QDBusPendingCallWatcher(
        bus.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities")),
                      5000),
        this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher] {
        const QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isValid())
            m_bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
        watcher->deleteLater();
    });
}

void DesktopNotifications::notify(const QString& summary, const QString& body, const QString& subject,
                                  const QString& actionLabel)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QStringList actions = subject.isEmpty() ? QStringList() : QStringList{kDefaultAction, actionLabel};
    call << QStringLiteral("Burrow") << uint(0) << QStringLiteral("com.kestrelhaven.burrow") << plainSummary(summary)
         << (m_bodyMarkup ? body.toHtmlEscaped() : body) << actions
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("com.kestrelhaven.burrow")}} << int(-1);
    m_withdrawn.remove(subject);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, subject] {
        const QDBusPendingReply<uint> reply = *watcher;
        if (reply.isValid() && !subject.isEmpty() && m_withdrawn.remove(subject)) {
            close(reply.value());
        } else if (reply.isValid() && !subject.isEmpty()) {
            m_subjects.insert(reply.value(), subject);
            // Clicked before its number came back to us (the click's signal overtook the reply).
            if (m_earlyClicks.remove(reply.value()))
                emit activated(subject);
        }
        watcher->deleteLater();
    });
}

void DesktopNotifications::withdraw(const QString& subject)
{
    bool shown = false;
    for (auto it = m_subjects.cbegin(); it != m_subjects.cend(); ++it) {
        if (it.value() == subject) {
            close(it.key());
            shown = true;
        }
    }
    // Not back from the daemon yet: closed as soon as its number comes.
    if (!shown && m_withdrawn.size() < 64)
        m_withdrawn.insert(subject);
}

void DesktopNotifications::close(uint id)
{
    m_subjects.remove(id);
    QDBusConnection::sessionBus().asyncCall(
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("CloseNotification")) << id, 5000);
}

void DesktopNotifications::actionInvoked(uint id, const QString& action)
{
    if (action != kDefaultAction)
        return;
    const QString subject = m_subjects.value(id);
    if (!subject.isEmpty())
        emit activated(subject);
    else {
        // Other programs' clicks land here too: a few are kept, never more.
        if (m_earlyClicks.size() >= 64)
            m_earlyClicks.clear();
        m_earlyClicks.insert(id);
    }
}

void DesktopNotifications::closed(uint id, uint)
{
    m_subjects.remove(id);
}

} // namespace burrow

#include "moc_DesktopNotifications.cpp"
