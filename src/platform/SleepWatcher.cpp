#include "SleepWatcher.h"

#include <QDBusConnection>
#include <QLoggingCategory>

namespace burrow {

namespace {

Q_LOGGING_CATEGORY(lcSleep, "burrow.sleep")

} // namespace

SleepWatcher::SleepWatcher(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::systemBus();
    m_watching = bus.isConnected() &&
                 bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                             QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                             SLOT(prepareForSleep(bool)));
}

void SleepWatcher::prepareForSleep(bool sleeping)
{
    qCInfo(lcSleep) << (sleeping ? "going to sleep" : "woke up");
    if (!sleeping)
        emit resumed();
}

} // namespace burrow

#include "moc_SleepWatcher.cpp"
