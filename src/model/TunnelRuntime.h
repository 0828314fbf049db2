#pragma once

#include "FailureReason.h"
#include "QuestionKind.h"
#include "TunnelStatus.h"

#include <QDateTime>
#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace burrow {

class SharingChannels;

// Where an on-demand tunnel's ssh takes the connections Burrow accepted for it.
struct DemandRoute
{
    // ssh's connection-sharing socket: each local forwarding's connection is handed to ssh there,
    // so ssh listens for none of them.
    QString controlPath;
    // By forwarding: where ssh's own dynamic listener is ("127.0.0.1:port"); empty for the others.
    QStringList endpoints;
    // ssh's channels, followed in its output, for the connections handed to it.
    std::shared_ptr<SharingChannels> channels{};

    bool isEmpty() const { return controlPath.isEmpty() && endpoints.isEmpty(); }
};

// What one forwarding of a tunnel that is on does now.
struct ForwardActivity
{
    // Connections open now; none when they cannot be counted (a remote forwarding's).
    std::optional<int> connections;
    // Bytes towards the local side and from it since the tunnel was turned on; none when they
    // cannot be counted.
    std::optional<quint64> received;
    std::optional<quint64> sent;
    // The destination did not answer its last connection: ssh's reason and when; empty since a
    // connection through it went through.
    QString problem;
    QDateTime problemSince;

    bool operator==(const ForwardActivity&) const = default;
};

class TunnelLogger;
struct TunnelStateLink;
enum class TunnelChange;

// The run-time state of one tunnel, shared by the copies of its record. Each field is read and written whole under a
// lock, so the engine's reader threads and the UI never see a torn value; a setter's recomputation of the messages as a
// whole is not atomic (a reader may see a new status with the previous messages).
class TunnelRuntime final
{
public:
    TunnelState status() const;
    void setStatus(TunnelState status);
    QString alert() const;
    void setAlert(const QString& alert);
    std::optional<QString> briefMessage() const;
    void setBriefMessage(const std::optional<QString>& message);
    std::optional<QString> detailMessage() const;
    void setDetailMessage(const std::optional<QString>& message);
    std::optional<bool> hostKeyFailed() const;
    void setHostKeyFailed(std::optional<bool> failed);
    // The keyring's secret a run gave ssh, and the one a server refused, are remembered by a digest
    // (salted per process, never kept on disk): the next run asks the person rather than send the
    // same refused secret again, while a secret changed in the keyring meanwhile is used.
    static QByteArray secretDigest(const QString& secret);
    // The keyring answered this run's own prompt with this secret.
    void noteSecretSent(const QString& secret);
    // The server refused this run's login: the secret the keyring gave in it, if any, is remembered
    // as refused; a secret the person typed is not the keyring's business. False when the run's
    // askpass took no secret from Burrow (it may have read the keyring itself).
    bool noteLoginRefused();
    // The keyring's secret as it is right after a refused login that Burrow did not answer itself.
    void noteRefusedSecret(const QString& secret);
    // A run connected, or the person typed a new secret: nothing is remembered as refused.
    void forgetRefusedSecret();
    // A refused secret is remembered (the next run may have to ask the person).
    bool secretRejected() const;
    // Whether this is the secret the server refused.
    bool isRefusedSecret(const QString& secret) const;
    // The question that waits for the person now (in the window or at a terminal), if any.
    std::optional<PendingQuestion> pendingQuestion() const;
    void setPendingQuestion(const std::optional<PendingQuestion>& question);
    // A question of the current run that nobody was there to answer (headless, no terminal): what
    // the run's failure then says. None at the start of every run.
    QuestionKind unansweredQuestion() const;
    void setUnansweredQuestion(QuestionKind kind);
    // The tunnel's proxy asked for a password while the tunnel has no proxy login to give it: no
    // attempt can succeed until the person turns proxy authentication on. False at every run's start.
    bool proxyWantsPassword() const;
    void setProxyWantsPassword(bool wants);
    // Why the last run failed, as far as code decides on it; None once a run connects.
    FailureReason failureReason() const;
    void setFailureReason(FailureReason reason);
    // The tunnel connected at least once since it was turned on (its retry budget was reset).
    bool connectedSinceTurnOn() const;
    void setConnectedSinceTurnOn(bool connected);
    // While an on-demand tunnel is on: Burrow listens on its forwardings, and carries their
    // connections to its ssh this way; empty otherwise.
    DemandRoute demandRoute() const;
    void setDemandRoute(const DemandRoute& route);
    // Each forwarding's activity, in the tunnel's order (shorter, or empty, while nothing is known).
    QList<ForwardActivity> forwardActivity() const;
    // Changes one forwarding's activity in place (the list grows to reach it); true if it changed.
    bool updateForwardActivity(qsizetype index, const std::function<void(ForwardActivity&)>& change);
    void clearForwardActivity();
    // The tunnel's log writer, which holds the open log file for the rest of the run.
    std::shared_ptr<TunnelLogger> logger() const;
    void setLogger(std::shared_ptr<TunnelLogger> logger);

    // Tells the notifier this state is attached to, if any (TunnelStateNotifier::attach).
    void announce(TunnelChange change, const QString& tunnelId) const;
    void setLink(std::shared_ptr<TunnelStateLink> link);

private:
    mutable QMutex m_mutex;
    TunnelState m_status = TunnelState::NotConnected;
    QString m_alert;
    std::optional<QString> m_briefMessage;
    std::optional<QString> m_detailMessage;
    std::optional<bool> m_hostKeyFailed;
    QByteArray m_sentSecret;    // digest of what the keyring gave this run
    QByteArray m_refusedSecret; // digest of what a server refused
    QuestionKind m_unansweredQuestion = QuestionKind::None;
    std::optional<PendingQuestion> m_pendingQuestion;
    bool m_proxyWantsPassword = false;
    FailureReason m_failureReason = FailureReason::None;
    bool m_connectedSinceTurnOn = false;
    DemandRoute m_demandRoute;
    QList<ForwardActivity> m_forwardActivity;
    std::shared_ptr<TunnelLogger> m_logger;
    std::shared_ptr<TunnelStateLink> m_link;
};

} // namespace burrow
