/*
 * Turns tunnel status changes and ssh questions into desktop notifications. statusChanged,
 * connected to the host's state notifier, keeps each tunnel's last status and acts on transitions:
 * it reports error stops, starts a down clock when a connected tunnel drops into retry, and
 * reports the comeback once it connects again. A timer then calls tellIfStillDown to send one
 * "still down" notice per drop. A notice's subject decides what a click on it requests: the answer
 * view for questions, or the log of the tunnel whose id it is.
 */
#include "TunnelNotices.h"

#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "model/VisibleText.h"
#include "platform/DesktopNotifications.h"
#include "session/TunnelHost.h"

#include <QCoreApplication>
#include <QTimer>

namespace burrow {

namespace {

// The subject of a question's notice, and of a security key's (with the tunnel's id after it); any
// other subject is a tunnel's id.
const QString kQuestionSubject = QStringLiteral("question");
// The trailing space separates the prefix from the tunnel id, so each tunnel's security-key notice
// has a subject of its own that presenceEnded can withdraw.
const QString kPresenceSubject = QStringLiteral("security-key ");

// Names and ssh's words come from other people: shown as the terminal shows them (a mark that turns
// the line around, a control character as an escape), and a name long enough to push the rest of
// the title away is cut.
constexpr qsizetype kNameLength = 64;
constexpr qsizetype kMessageLength = 1000;

QString shownName(const QString& name)
{
    // Escaping comes first, so the length limit applies to the text as it will be shown.
    return VisibleText::elided(VisibleText::escaped(name), kNameLength);
}

QString shownMessage(const QString& message)
{
    return VisibleText::elided(VisibleText::escaped(message, VisibleText::Shape::Lines), kMessageLength);
}

} // namespace

TunnelNotices::TunnelNotices(TunnelHost& host, DesktopNotifications& notifications, const SettingsStore& store,
                             QObject* parent)
    : QObject(parent), m_host(host), m_notifications(notifications), m_store(store)
{
    // Every m_downSince value is a reading of this clock, in milliseconds since construction.
    m_clock.start();
    connect(&host.stateNotifier(), &TunnelStateNotifier::statusChanged, this, &TunnelNotices::statusChanged);
    connect(&notifications, &DesktopNotifications::activated, this, [this](const QString& subject) {
        if (subject == kQuestionSubject || subject.startsWith(kPresenceSubject))
            emit answerRequested();
        else
            emit showLogRequested(subject);
    });
}

void TunnelNotices::questionAsked(const QString& tunnelId, const QString& tunnelName, QuestionKind kind)
{
    // The setting falls back to true, so notices are on unless turned off.
    if (!m_store.value(SettingsKeys::notifications).toBool(true))
        return;
    const QString name = shownName(tunnelName);
    if (kind == QuestionKind::Presence) {
        m_notifications.notify(
            QCoreApplication::translate("TunnelNotices", "“%1” waits for your security key").arg(name),
            QCoreApplication::translate("TunnelNotices", "Touch your security key: ssh goes on once it is touched."),
            kPresenceSubject + tunnelId, QCoreApplication::translate("TunnelNotices", "Show"));
        return;
    }
    QString summary;
    switch (kind) {
    case QuestionKind::HostKey:
        summary = QCoreApplication::translate("TunnelNotices", "“%1” asks you to trust a server key").arg(name);
        break;
    case QuestionKind::Confirmation:
        summary = QCoreApplication::translate("TunnelNotices", "“%1” asks you to confirm").arg(name);
        break;
    // Password, Passphrase, Code and any other kind get the password wording.
    default:
        summary = QCoreApplication::translate("TunnelNotices", "“%1” needs your password").arg(name);
        break;
    }
    // All non-presence questions share one subject, so a click on any of them only asks for the
    // answer view.
    m_notifications.notify(
        summary, QCoreApplication::translate("TunnelNotices", "The tunnel waits for your answer in Burrow's window."),
        kQuestionSubject, QCoreApplication::translate("TunnelNotices", "Answer"));
}

void TunnelNotices::presenceEnded(const QString& tunnelId)
{
    m_notifications.withdraw(kPresenceSubject + tunnelId);
}

void TunnelNotices::tellIfStillDown(const QString& tunnelId)
{
    // Goes on only if the tunnel is still in a drop, not yet told, down for at least
    // m_stillDownAfterMs, and notices are wanted. For example, a drop at 10,000 ms checked at
    // 40,000 ms with the default 30,000: 30,000 is not below it, so the notice is sent.
    if (!m_downSince.contains(tunnelId) || m_toldDown.contains(tunnelId) ||
        m_clock.elapsed() - m_downSince.value(tunnelId) < m_stillDownAfterMs ||
        !m_store.value(SettingsKeys::notifications).toBool(true))
        return;
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        const Tunnel& t = m_host.tunnelAt(row);
        if (t.tunnelId() != tunnelId)
            continue;
        // Marked before notifying so each drop is told once; a tunnel no longer present is never
        // told.
        m_toldDown.insert(tunnelId);
        m_notifications.notify(
            QCoreApplication::translate("TunnelNotices", "Tunnel “%1” is down").arg(shownName(t.tunnelName())),
            QCoreApplication::translate("TunnelNotices", "%1\nBurrow keeps trying to reconnect.")
                .arg(shownMessage(m_dropReason.value(tunnelId))),
            tunnelId, QCoreApplication::translate("TunnelNotices", "Show Log"));
        return;
    }
}

void TunnelNotices::statusChanged(const QString& tunnelId)
{
    const Tunnel* tunnel = nullptr;
    for (int row = 0; row < m_host.tunnelCount() && !tunnel; ++row) {
        if (m_host.tunnelAt(row).tunnelId() == tunnelId)
            tunnel = &m_host.tunnelAt(row);
    }
    if (!tunnel)
        return;
    const TunnelState status = tunnel->lastStatus();
    const auto known = m_lastStatus.constFind(tunnelId);
    const std::optional<TunnelState> previous =
        known == m_lastStatus.cend() ? std::nullopt : std::optional<TunnelState>(*known);
    // The first report of a tunnel has no previous status and so always counts as a change; a
    // repeat of the same status is ignored.
    if (status == previous)
        return;
    m_lastStatus.insert(tunnelId, status);
    // The down-clock bookkeeping below runs even when notices are off, so turning them on during a
    // drop still measures it.
    const bool wanted = m_store.value(SettingsKeys::notifications).toBool(true);
    const QString name = shownName(tunnel->tunnelName());

    switch (status) {
    case TunnelState::ErrorStop:
        // An error stop ends any drop in progress, so a later connect is not reported as a
        // comeback.
        m_downSince.remove(tunnelId);
        // The stop's message is set just after its status, in the same turn: it is read then.
        if (wanted)
            QTimer::singleShot(0, this, [this, tunnelId, name] {
                for (int row = 0; row < m_host.tunnelCount(); ++row) {
                    if (m_host.tunnelAt(row).tunnelId() == tunnelId)
                        m_notifications.notify(
                            QCoreApplication::translate("TunnelNotices", "Tunnel “%1” stopped").arg(name),
                            shownMessage(m_host.tunnelAt(row).lastAlert()), tunnelId,
                            QCoreApplication::translate("TunnelNotices", "Show Log"));
                }
            });
        break;
    case TunnelState::ErrorRetry:
        // Dropped while it was carrying: the clock for "back again" starts, and a drop that lasts is
        // told while Burrow keeps trying.
        if (previous == TunnelState::Connected) {
            m_downSince.insert(tunnelId, m_clock.elapsed());
            m_toldDown.remove(tunnelId);
            // Why it dropped: the message follows the status in the same turn, and the next
            // attempt clears it.
            QTimer::singleShot(0, this, [this, tunnelId] {
                for (int row = 0; row < m_host.tunnelCount(); ++row) {
                    if (m_host.tunnelAt(row).tunnelId() == tunnelId)
                        m_dropReason.insert(tunnelId, m_host.tunnelAt(row).lastAlert());
                }
            });
            // A timer from an earlier drop may fire during a later one: with a drop at 0 s, a
            // reconnect, and a new drop at 20 s, the first timer fires at 30 s, finds only 10 s of
            // downtime and does nothing.
            QTimer::singleShot(m_stillDownAfterMs, this, [this, tunnelId] { tellIfStillDown(tunnelId); });
        }
        break;
    case TunnelState::Connected:
        if (m_downSince.contains(tunnelId)) {
            // take removes the start, so a later Connected without a new drop is not reported
            // again.
            const qint64 down = m_clock.elapsed() - m_downSince.take(tunnelId);
            const int seconds = int(down / 1000);
            // For example, 4,800 ms down is not above 5,000 and stays silent; 12,300 ms sends
            // "down for 12 seconds". The comeback is reported whether or not the drop was told.
            if (wanted && down > comebackAfterMs)
                m_notifications.notify(
                    QCoreApplication::translate("TunnelNotices", "Tunnel “%1” is connected again").arg(name),
                    QCoreApplication::translate("TunnelNotices", "It was down for %n seconds.", nullptr, seconds),
                    tunnelId, QCoreApplication::translate("TunnelNotices", "Show Log"));
        }
        break;
    case TunnelState::NotConnected:
        // A tunnel turned off drops its down clock, so connecting it again later is not a
        // comeback.
        m_downSince.remove(tunnelId);
        break;
    default:
        break;
    }
}

} // namespace burrow
