#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>

namespace burrow {

class DesktopNotifications;
class SettingsStore;
class TunnelHost;

// Tells the person, by desktop notification, what happens to their tunnels while they are not
// looking: a tunnel that stopped with an error (clicking the notice asks for its log), and one that
// is back after having been down for more than a few seconds. The "notifications" preference turns
// them off.
class TunnelNotices final : public QObject
{
    Q_OBJECT

public:
    TunnelNotices(TunnelHost& host, DesktopNotifications& notifications, const SettingsStore& store,
                  QObject* parent = nullptr);

    // A drop shorter than this is not worth a notice when the tunnel is back.
    static constexpr qint64 comebackAfterMs = 5000;

signals:
    void showLogRequested(const QString& tunnelId);

private:
    void statusChanged(const QString& tunnelId);

    TunnelHost& m_host;
    DesktopNotifications& m_notifications;
    const SettingsStore& m_store;
    QElapsedTimer m_clock;
    QHash<QString, qint64> m_lastStatus;
    QHash<QString, qint64> m_downSince;
};

} // namespace burrow
