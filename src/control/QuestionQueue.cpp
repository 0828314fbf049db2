#include "QuestionQueue.h"

#include "ControlProtocol.h"
#include "TunnelHost.h"
#include "model/KHTunnel.h"

#include <QLocalSocket>

namespace burrow {

namespace {

void reply(QLocalSocket* socket, QJsonObject message)
{
    message.insert(QStringLiteral("v"), ControlProtocol::version);
    socket->write(ControlProtocol::frame(message));
    socket->flush();
    socket->disconnectFromServer();
}

} // namespace

QuestionQueue::QuestionQueue(TunnelHost& host, QObject* parent) : QObject(parent), m_host(host) {}

bool QuestionQueue::isAsking(const QString& tunnelId) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&tunnelId](const Pending& p) { return p.question.tunnelId == tunnelId; });
}

QStringList QuestionQueue::waitingTunnelNames() const
{
    QStringList names;
    for (const Pending& p : m_pending)
        names << p.question.tunnelName;
    return names;
}

void QuestionQueue::ask(const QJsonObject& request, QLocalSocket* socket)
{
    const QString tunnelId = request.value(QStringLiteral("id")).toString();
    const KHTunnel* tunnel = nullptr;
    for (int row = 0; row < m_host.tunnelCount() && !tunnel; ++row) {
        if (m_host.tunnelAt(row).tunnelId() == tunnelId)
            tunnel = &m_host.tunnelAt(row);
    }
    // Nobody here to answer, or a tunnel this Burrow does not have: burrow-askpass asks by itself.
    if (!m_shown || !tunnel) {
        reply(socket, {{QStringLiteral("ok"), false},
                       {QStringLiteral("error"), QStringLiteral("no one here to answer")},
                       {QStringLiteral("code"), ControlProtocol::Failed}});
        return;
    }
    Question q;
    q.serial = m_next++;
    q.tunnelId = tunnelId;
    q.tunnelName = tunnel->tunnelName();
    const bool hostKey = request.value(QStringLiteral("kind")).toString() == QStringLiteral("host-key");
    q.kind = hostKey ? Question::Kind::HostKey : Question::Kind::Secret;
    q.header = request.value(QStringLiteral("header")).toString();
    q.rememberTitle = request.value(QStringLiteral("remember_title")).toString();
    q.prompt = request.value(QStringLiteral("prompt")).toString();
    q.host = request.value(QStringLiteral("host")).toString();
    q.keyType = request.value(QStringLiteral("key_type")).toString();
    q.fingerprint = request.value(QStringLiteral("fingerprint")).toString();
    m_pending.append({q, socket});
    // burrow-askpass goes with its ssh: the question has no one to answer to any more.
    const quint64 serial = q.serial;
    connect(socket, &QLocalSocket::disconnected, this, [this, serial] { withdraw(serial); });
    emit changed();
    emit asked(q);
}

void QuestionQueue::answer(quint64 serial, const Answer& answer)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].question.serial != serial)
            continue;
        const Pending pending = m_pending.takeAt(i);
        if (pending.socket && pending.socket->state() == QLocalSocket::ConnectedState) {
            pending.socket->disconnect(this);
            reply(pending.socket, {{QStringLiteral("ok"), true},
                                   {QStringLiteral("answered"), answer.answered},
                                   {QStringLiteral("text"), answer.text},
                                   {QStringLiteral("remember"), answer.remember},
                                   {QStringLiteral("accept"), answer.accept}});
        }
        emit changed();
        if (!answer.answered)
            emit cancelled(pending.question.tunnelId);
        return;
    }
}

void QuestionQueue::withdraw(quint64 serial)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].question.serial == serial) {
            m_pending.removeAt(i);
            emit changed();
            return;
        }
    }
}

} // namespace burrow
