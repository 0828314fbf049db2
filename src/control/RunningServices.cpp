/*
 * Wires together the services a running Burrow keeps. Requests on the single-instance socket are
 * routed by their "request" field to the question queue, to the keyring answers or to tunnel
 * control. The watchers' and the queue's signals are connected to the session's actions and to the
 * notices. The constructor does all of this, and nothing needs to be called afterwards.
 */
#include "RunningServices.h"

#include "platform/SingleInstance.h"
#include "session/TunnelHost.h"

#include <QPointer>

namespace burrow {

RunningServices::RunningServices(TunnelHost& host, TunnelEngine& manager, SettingsStore& store,
                                 SingleInstance& instance)
    : m_questions(host), m_keyringAnswers(manager, store), m_control(host, manager, store),
      m_notices(host, m_notifications, store)
{
    m_control.setQuestions(&m_questions);
    // Two commands have their own handlers. Every other request, an unknown one included, goes to
    // TunnelControl, which refuses what it does not know.
    instance.setCommandHandler([this](const QJsonObject& request, QLocalSocket* socket) {
        const QString command = request.value(QStringLiteral("request")).toString();
        if (command == QStringLiteral("question"))
            m_questions.ask(request, socket);
        else if (command == QStringLiteral("keyring-answer"))
            m_keyringAnswers.answer(request, socket);
        else
            m_control.handle(request, socket);
    });
    QObject::connect(&m_sleep, &SleepWatcher::aboutToSleep, &m_control, [this, &host] {
        // The sleep watcher hears it may sleep only once the tunnels are closed. The QPointer
        // keeps that late callback from touching the watcher should it be gone by then.
        host.actions().closeForSleep([sleep = QPointer<SleepWatcher>(&m_sleep)] {
            if (sleep)
                sleep->readyToSleep();
        });
    });
    QObject::connect(&m_questions, &QuestionQueue::cancelled, &m_control, &TunnelControl::stopCancelled);
    QObject::connect(&m_questions, &QuestionQueue::asked, &m_notices, [this](const QuestionQueue::Question& q) {
        m_notices.questionAsked(q.tunnelId, q.tunnelName, q.asks);
    });
    QObject::connect(&m_questions, &QuestionQueue::noticeEnded, &m_notices, &TunnelNotices::presenceEnded);
    // Sleep and network changes are the session's to follow; the socket's objects live as long.
    QObject::connect(&m_sleep, &SleepWatcher::resumed, &m_control, [&host] { host.actions().reestablish(); });
    QObject::connect(&m_network, &NetworkWatcher::changed, &m_control,
                     [&host] { host.actions().followNetworkChange(); });
}

} // namespace burrow
