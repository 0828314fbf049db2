#pragma once

#include "FailureReason.h"
#include "QuestionKind.h"
#include "TunnelStatus.h"

#include <QMutex>
#include <QString>

#include <memory>
#include <optional>

namespace burrow {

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
    // The server refused the password or passphrase of the last run: the next run asks the person
    // rather than the keyring, which would give the same refused secret again.
    bool secretRejected() const;
    void setSecretRejected(bool rejected);
    // The question that waits for the person now (in the window or at a terminal), if any.
    std::optional<PendingQuestion> pendingQuestion() const;
    void setPendingQuestion(const std::optional<PendingQuestion>& question);
    // A question of the current run that nobody was there to answer (headless, no terminal): what
    // the run's failure then says. None at the start of every run.
    QuestionKind unansweredQuestion() const;
    void setUnansweredQuestion(QuestionKind kind);
    // Why the last run failed, as far as code decides on it; None once a run connects.
    FailureReason failureReason() const;
    void setFailureReason(FailureReason reason);
    // The tunnel connected at least once since it was turned on (its retry budget was reset).
    bool connectedSinceTurnOn() const;
    void setConnectedSinceTurnOn(bool connected);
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
    bool m_secretRejected = false;
    QuestionKind m_unansweredQuestion = QuestionKind::None;
    std::optional<PendingQuestion> m_pendingQuestion;
    FailureReason m_failureReason = FailureReason::None;
    bool m_connectedSinceTurnOn = false;
    std::shared_ptr<TunnelLogger> m_logger;
    std::shared_ptr<TunnelStateLink> m_link;
};

} // namespace burrow
