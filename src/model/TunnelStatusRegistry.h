#pragma once

#include <QHash>
#include <QMutex>
#include <QObject>

#include <memory>

namespace burrow {

class TunnelRuntime;

// The process-wide map from tunnel_id to its run-time state, so that every record of one tunnel
// (a fresh one read for a menu included) shows the same live state. Entries stay until the process
// ends. Safe to use from any thread; the signals may be emitted from any thread too, so receivers in
// the UI get them queued.
class TunnelStatusRegistry final : public QObject
{
    Q_OBJECT

public:
    static TunnelStatusRegistry& instance();

    // The entry of the identity, created with its initial values on first use.
    std::shared_ptr<TunnelRuntime> entry(const QString& tunnelId);

    void notifyStatusChanged(const QString& tunnelId) { emit statusChanged(tunnelId); }
    void notifyAlertChanged(const QString& tunnelId) { emit alertChanged(tunnelId); }
    void notifyMessagesChanged(const QString& tunnelId) { emit messagesChanged(tunnelId); }
    void notifyLogWritten(const QString& tunnelId) { emit logWritten(tunnelId); }

signals:
    void statusChanged(const QString& tunnelId);
    void alertChanged(const QString& tunnelId);
    // Brief or detail message, or the host-key flag, changed on their own.
    void messagesChanged(const QString& tunnelId);
    // Entries were written to the tunnel's log (they may still sit in the writer's buffer).
    void logWritten(const QString& tunnelId);

private:
    TunnelStatusRegistry() = default;

    QMutex m_mutex;
    QHash<QString, std::shared_ptr<TunnelRuntime>> m_entries;
};

} // namespace burrow
