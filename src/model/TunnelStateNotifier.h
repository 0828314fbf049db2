#pragma once

#include <QObject>
#include <QString>

#include <memory>

namespace burrow {

class TunnelRuntime;
struct TunnelStateLink;

// What changed in a tunnel's run-time state.
enum class TunnelChange {
    Status,
    Alert,
    // The brief or detail message, or the host-key flag, on their own.
    Messages,
    // Entries were written to the tunnel's log (they may still sit in the writer's buffer).
    LogWritten,
};

// The signals of one list's tunnels: the views and clients of that list connect here. A record
// tells the notifier its run-time state was attached to (every copy of the record shares that
// state); the list that holds the record attaches it, and a record no list holds tells nobody.
// The signals may come from any thread, so receivers in the UI get them queued. A record that
// outlives its notifier tells nobody from then on.
class TunnelStateNotifier final : public QObject
{
    Q_OBJECT

public:
    explicit TunnelStateNotifier(QObject* parent = nullptr);
    ~TunnelStateNotifier() override;

    void attach(TunnelRuntime& runtime) const;
    // Sends the change through the link's notifier, if it is still there.
    static void announce(TunnelStateLink& link, TunnelChange change, const QString& tunnelId);

signals:
    void statusChanged(const QString& tunnelId);
    void alertChanged(const QString& tunnelId);
    void messagesChanged(const QString& tunnelId);
    void logWritten(const QString& tunnelId);

private:
    std::shared_ptr<TunnelStateLink> m_link;
};

} // namespace burrow
