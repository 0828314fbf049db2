#pragma once

#include "model/QuestionKind.h"
#include "model/TunnelStatus.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QSet>

namespace burrow {

class DesktopNotifications;
class SettingsStore;
class TunnelHost;

// Tells the person, by desktop notification, what happens to their tunnels while they are not
// looking: a tunnel that stopped with an error (clicking the notice asks for its log), and one that
// is back after having been down for more than a few seconds, and a question of a tunnel's ssh that
// waits for them (clicking brings it forward). The "notifications" preference turns them off.
class TunnelNotices final : public QObject
{
    Q_OBJECT

public:
    TunnelNotices(TunnelHost& host, DesktopNotifications& notifications, const SettingsStore& store,
                  QObject* parent = nullptr);

    // A drop shorter than this is not worth a notice when the tunnel is back.
    static constexpr qint64 comebackAfterMs = 5000;
    // A tunnel still down after this long (30 s by default), while it keeps retrying, is told once.
    void setStillDownAfter(int ms) { m_stillDownAfterMs = ms; }

    // A question of the tunnel's ssh waits for the person: a password (or passphrase), whether to
    // trust a server key, a yes or no; or ssh waits for a touch of their security key.
    void questionAsked(const QString& tunnelId, const QString& tunnelName, QuestionKind kind);
    // ssh no longer waits for the touch: its notice goes.
    void presenceEnded(const QString& tunnelId);

signals:
    void showLogRequested(const QString& tunnelId);
    void answerRequested();

private:
    void statusChanged(const QString& tunnelId);
    void tellIfStillDown(const QString& tunnelId);

    TunnelHost& m_host;
    DesktopNotifications& m_notifications;
    const SettingsStore& m_store;
    QElapsedTimer m_clock;
    QHash<QString, TunnelState> m_lastStatus;
    QHash<QString, qint64> m_downSince;
    QSet<QString> m_toldDown; // told "still down" since its drop
    QHash<QString, QString> m_dropReason;
    int m_stillDownAfterMs = 30000;
};

} // namespace burrow
