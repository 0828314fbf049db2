#pragma once

#include "Forwarding.h"
#include "SshConnection.h"
#include "TunnelStatus.h"

#include <QList>
#include <QProcessEnvironment>

#include <memory>

namespace burrow {

class TunnelLogger;
class TunnelRuntime;

// A tunnel: one SSH connection with its forwardings, identified by tunnel_id.
//
// A Tunnel is a value; C++ copies keep the identity (they are the same tunnel) and share its
// run-time state (status, alert, messages, logger), while copy() makes a new tunnel with the same
// settings and a state of its own. The list that holds the record attaches that state to its
// notifier (TunnelStateNotifier), which tells the list's views of every change.
class Tunnel final : public SshConnection
{
public:
    Tunnel();

    static FieldTable fieldTable();
    // The settings a user edits: what equality compares and what an edit copies over.
    static QStringList compareKeys();
    static QString briefTextForStatus(TunnelState status);

    QString tunnelId() const { return string(TunnelField::tunnel_id); }
    // Whether the text has the form of an identity (8-4-4-4-12 hexadecimal digits), and so can name
    // a file.
    static bool isTunnelId(const QString& text);
    QString tunnelName() const { return string(TunnelField::tunnel_name); }
    // The group it belongs to; empty: none.
    QString groupName() const { return string(TunnelField::group).trimmed(); }
    // Turned on, it waits for its first connection before it starts ssh.
    bool isOnDemand() const { return boolean(TunnelField::on_demand); }

    const QList<Forwarding>& forwardings() const { return m_forwardings; }
    QList<Forwarding>& forwardings() { return m_forwardings; }
    void setForwardings(const QList<Forwarding>& forwardings) { m_forwardings = forwardings; }

    qint64 retryRemains() const { return m_retryRemains; }
    void setRetryRemains(qint64 remains) { m_retryRemains = remains; }
    void resetRetryRemains();
    // Uses one retry; false, changing nothing, when none is left.
    bool decreaseRetryRemains();

    // A new tunnel (new tunnel_id, fresh run-time state) with the same settings and retry counter.
    Tunnel copy() const;
    // Equal settings: compareKeys only, never identity, fingerprint or run-time state.
    bool operator==(const Tunnel& other) const;
    // Agrees with ==: equal tunnels hash alike.
    size_t settingsHash() const;
    // Also applies the fields named by compareKeys from another tunnel (an edit).
    void takeSettingsFrom(const Tunnel& other);

    // Run-time state, shared by the copies of this record.
    const std::shared_ptr<TunnelRuntime>& runtime() const { return m_runtime; }
    // Takes the run-time state of another record of the same tunnel (one read again from the
    // store takes the state of the record it replaces).
    void shareStateWith(const Tunnel& other) { m_runtime = other.m_runtime; }
    TunnelState lastStatus() const;
    void setLastStatus(TunnelState status);
    QString lastAlert() const;
    void setLastAlert(const QString& alert);
    QString lastBriefMessage() const;
    QString lastDetailMessage() const;
    bool hostKeyFailed() const;
    void setHostKeyFailed(bool failed);
    // While connected: the server refuses forwarded connections for this reason (empty: it carries
    // them again). Shown in the messages; the status stays connected.
    void setForwardingRefused(const QString& reason);
    // The index of the forwarding ssh's log names so, if there is one.
    std::optional<qsizetype> forwardingAt(const ForwardEnd& end) const;
    // One forwarding's destination did not answer, for this reason (empty: a connection went through).
    void setForwardProblem(const ForwardEnd& end, const QString& reason);
    void clearForwardProblems();
    // Off: nothing is known of the forwardings' activity.
    void clearForwardActivity();
    bool isActive() const;
    bool needReload() const;
    // One line per enabled forwarding, as shown while the tunnel is connected.
    QString forwardingsDescription() const;

    // The tunnel log: $XDG_STATE_HOME/burrow/logs/<tunnel_id>.log.
    QString logFilePath() const;
    std::shared_ptr<TunnelLogger> logger() const;
    void synchronizeLogFile() const;

    // The exchange file's object (no identity, with "retryRemains").
    QJsonObject toJson() const;
    // Reads an exchange object into a new tunnel; false with the error's text for a malformed
    // "forwardings" value.
    static std::optional<Tunnel> fromJson(const QJsonObject& object, QString* error = nullptr);
    // The stored form in settings.json.
    QJsonObject toStored() const;
    static Tunnel fromStored(const QJsonObject& object);

private:
    QList<Forwarding> m_forwardings;
    qint64 m_retryRemains = 0;
    std::shared_ptr<TunnelRuntime> m_runtime;
};

} // namespace burrow
