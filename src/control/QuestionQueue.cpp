#include "QuestionQueue.h"

#include "ControlProtocol.h"
#include "credentials/KeyringItem.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStateNotifier.h"
#include "platform/WorkerPool.h"
#include "session/TunnelHost.h"

#include <QLocalSocket>

namespace burrow {

namespace {

using Kind = QuestionQueue::Question::Kind;

// The kinds of question as burrow-askpass and a terminal's client name them.
constexpr std::pair<Kind, const char*> kKindNames[] = {
    {Kind::Secret, "secret"}, {Kind::HostKey, "host-key"}, {Kind::Confirm, "confirm"}, {Kind::Notice, "notice"}};

QString kindName(Kind kind)
{
    for (const auto& [k, name] : kKindNames) {
        if (k == kind)
            return QString::fromLatin1(name);
    }
    return {};
}

// A kind of question no version of the askpass sends is a secret: asked, never answered for it.
Kind kindFromName(const QString& name)
{
    for (const auto& [k, word] : kKindNames) {
        if (name == QLatin1StringView(word))
            return k;
    }
    return Kind::Secret;
}

} // namespace

bool QuestionQueue::Pending::forWindow() const
{
    return !answerer && !hidden;
}

QuestionQueue::QuestionQueue(TunnelHost& host, QObject* parent) : QObject(parent), m_host(host) {}

bool QuestionQueue::isAsking(const QString& tunnelId) const
{
    return std::any_of(m_pending.cbegin(), m_pending.cend(),
                       [&tunnelId](const Pending& p) { return p.question.tunnelId == tunnelId; });
}

QStringList QuestionQueue::waitingTunnelNames() const
{
    QStringList names;
    for (const Pending& p : m_pending) {
        if (p.forWindow())
            names << p.question.tunnelName;
    }
    return names;
}

const QuestionQueue::Question* QuestionQueue::current() const
{
    for (const Pending& p : m_pending) {
        if (p.forWindow())
            return &p.question;
    }
    return nullptr;
}

qsizetype QuestionQueue::waiting() const
{
    return std::count_if(m_pending.cbegin(), m_pending.cend(), [](const Pending& p) { return p.forWindow(); });
}

void QuestionQueue::addAnswerer(QLocalSocket* socket, const QStringList& tunnelIds)
{
    m_answerers.append({socket, tunnelIds, {}});
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { answererSaid(socket); });
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] { answererLeft(socket); });
    // Questions already waiting in the window for its tunnels come to the terminal instead.
    for (Pending& p : m_pending) {
        if (!p.answerer && answererFor(p.question.tunnelId) == socket)
            p.answerer = socket;
    }
    sendNext(socket);
    emit changed();
}

QLocalSocket* QuestionQueue::answererFor(const QString& tunnelId) const
{
    // The latest to come first: the person is at the terminal they used last.
    for (auto it = m_answerers.crbegin(); it != m_answerers.crend(); ++it) {
        if (it->socket && it->socket->state() == QLocalSocket::ConnectedState &&
            (it->tunnelIds.isEmpty() || it->tunnelIds.contains(tunnelId)))
            return it->socket;
    }
    return nullptr;
}

void QuestionQueue::sendNext(QLocalSocket* answerer)
{
    // A notice is a line on the terminal that waits for nothing; a question waits for its answer.
    const auto asking = [answerer](const Pending& p) {
        return p.answerer == answerer && p.sent && p.question.kind != Question::Kind::Notice;
    };
    bool busy = std::any_of(m_pending.cbegin(), m_pending.cend(), asking);
    for (Pending& p : m_pending) {
        if (p.answerer != answerer || p.sent)
            continue;
        const bool notice = p.question.kind == Question::Kind::Notice;
        if (busy && !notice)
            continue;
        if (!p.ready)
            return; // its turn comes once the keyring has said whether it can keep the answer
        const Question& q = p.question;
        QJsonObject question{{QStringLiteral("serial"), QString::number(q.serial)},
                             {QStringLiteral("tunnel"), q.tunnelName},
                             {QStringLiteral("kind"), kindName(q.kind)},
                             {QStringLiteral("header"), q.header},
                             {QStringLiteral("remember_title"), q.rememberTitle},
                             {QStringLiteral("prompt"), q.prompt},
                             {QStringLiteral("host"), q.host},
                             {QStringLiteral("key_type"), q.keyType},
                             {QStringLiteral("fingerprint"), q.fingerprint}};
        answerer->write(ControlProtocol::frame(
            {{QStringLiteral("v"), ControlProtocol::version}, {QStringLiteral("question"), question}}));
        answerer->flush();
        p.sent = true;
        busy |= !notice;
    }
}

void QuestionQueue::answererSaid(QLocalSocket* answerer)
{
    for (Answerer& a : m_answerers) {
        if (a.socket != answerer)
            continue;
        // A frame at a time: what waits beyond it stays in the socket, which reads no further ahead.
        constexpr qint64 most = qint64(ControlProtocol::maxRequestFrame) + 4;
        bool malformed = false;
        for (;;) {
            const auto message = ControlProtocol::takeFrame(a.buffer, &malformed, ControlProtocol::maxRequestFrame);
            if (!message) {
                if (malformed || answerer->bytesAvailable() == 0 || a.buffer.size() >= most)
                    break;
                a.buffer += answerer->read(most - a.buffer.size());
                continue;
            }
            const QJsonObject said = message->value(QStringLiteral("answer")).toObject();
            Answer reply;
            reply.answered = said.value(QStringLiteral("answered")).toBool();
            reply.text = said.value(QStringLiteral("text")).toString();
            reply.remember = said.value(QStringLiteral("remember")).toBool();
            reply.accept = said.value(QStringLiteral("accept")).toBool();
            const quint64 serial = said.value(QStringLiteral("serial")).toString().toULongLong();
            // Only the question this terminal was given.
            const bool its = std::any_of(m_pending.cbegin(), m_pending.cend(), [&](const Pending& p) {
                return p.question.serial == serial && p.answerer == answerer && p.sent;
            });
            if (its)
                answer(serial, reply);
        }
        if (malformed)
            answerer->abort();
        return;
    }
}

void QuestionQueue::answererLeft(QLocalSocket* answerer)
{
    m_answerers.removeIf([answerer](const Answerer& a) { return !a.socket || a.socket == answerer; });
    // Its questions go to another terminal of theirs, or to the window.
    for (Pending& p : m_pending) {
        if (p.answerer == answerer || !p.answerer) {
            p.answerer = answererFor(p.question.tunnelId);
            p.sent = false;
        }
    }
    // No window and no other terminal: nobody is left to answer. ssh hears so at once (its askpass
    // gives up) instead of waiting until the server drops the login, and the tunnel's stop says
    // where its question can be answered.
    if (!m_shown) {
        for (qsizetype i = m_pending.size() - 1; i >= 0; --i) {
            // A notice needs nobody: ssh waits for the key, not for an answer.
            if (m_pending[i].answerer || m_pending[i].question.kind == Kind::Notice)
                continue;
            const Pending orphan = m_pending.takeAt(i);
            for (int row = 0; row < m_host.tunnelCount(); ++row) {
                if (m_host.tunnelAt(row).tunnelId() == orphan.question.tunnelId)
                    m_host.tunnelAt(row).runtime()->setUnansweredQuestion(orphan.question.asks);
            }
            showPending(orphan.question.tunnelId);
            if (orphan.socket && orphan.socket->state() == QLocalSocket::ConnectedState) {
                orphan.socket->disconnect(this);
                ControlProtocol::answer(orphan.socket,
                                        {{QStringLiteral("ok"), true}, {QStringLiteral("answered"), false}});
            }
        }
    }
    for (const Answerer& a : std::as_const(m_answerers))
        sendNext(a.socket.data());
    emit changed();
}

void QuestionQueue::ask(const QJsonObject& request, QLocalSocket* socket)
{
    const QString tunnelId = request.value(QStringLiteral("id")).toString();
    const Tunnel* tunnel = nullptr;
    for (int row = 0; row < m_host.tunnelCount() && !tunnel; ++row) {
        if (m_host.tunnelAt(row).tunnelId() == tunnelId)
            tunnel = &m_host.tunnelAt(row);
    }
    // Nobody here to answer, or a tunnel this Burrow does not have: burrow-askpass asks by itself.
    QLocalSocket* answerer = tunnel ? answererFor(tunnelId) : nullptr;
    const Kind kind = kindFromName(request.value(QStringLiteral("kind")).toString());
    const QuestionKind asks = kind == Kind::HostKey   ? QuestionKind::HostKey
                              : kind == Kind::Confirm ? QuestionKind::Confirmation
                              : kind == Kind::Notice
                                  ? QuestionKind::Presence
                                  : questionKindFromName(request.value(QStringLiteral("asks_for")).toString());
    // A notice is shown wherever there is a place for it, a notification at least, and waits for no one.
    const bool someoneAnswers = m_shown || answerer || kind == Kind::Notice;
    // The first question nobody could answer is what held the run up (ssh asks a password after a
    // code it did not get).
    if (tunnel && !someoneAnswers && tunnel->runtime()->unansweredQuestion() == QuestionKind::None)
        tunnel->runtime()->setUnansweredQuestion(asks);
    if (!someoneAnswers || !tunnel) {
        ControlProtocol::answer(socket, {{QStringLiteral("ok"), false},
                                         {QStringLiteral("error"), QStringLiteral("no one here to answer")},
                                         {QStringLiteral("code"), ControlProtocol::Failed}});
        return;
    }
    Question q;
    q.serial = m_next++;
    q.tunnelId = tunnelId;
    q.tunnelName = tunnel->tunnelName();
    q.kind = kind;
    q.asks = asks;
    q.about = request.value(QStringLiteral("about")).toString();
    q.header = request.value(QStringLiteral("header")).toString();
    q.rememberTitle = request.value(QStringLiteral("remember_title")).toString();
    q.prompt = request.value(QStringLiteral("prompt")).toString();
    q.host = request.value(QStringLiteral("host")).toString();
    q.keyType = request.value(QStringLiteral("key_type")).toString();
    q.fingerprint = request.value(QStringLiteral("fingerprint")).toString();
    m_pending.append({q, socket, answerer, false, true});
    showPending(tunnelId);
    // At a terminal, keeping the answer is offered only when a keyring is there to keep it: asked on a
    // worker (a keyring that hangs holds this question back, never Burrow).
    if (answerer && !q.rememberTitle.isEmpty()) {
        m_pending.last().ready = false;
        runInBackground(
            this, [] { return KeyringItem::isServiceAvailable(); },
            [this, serial = q.serial](bool available) {
                for (Pending& p : m_pending) {
                    if (p.question.serial != serial)
                        continue;
                    if (!available)
                        p.question.rememberTitle.clear();
                    p.ready = true;
                    if (p.answerer)
                        sendNext(p.answerer.data());
                }
            });
    }
    // burrow-askpass goes with its ssh: the question has no one to answer to any more.
    const quint64 serial = q.serial;
    connect(socket, &QLocalSocket::disconnected, this, [this, serial] { withdraw(serial); });
    if (answerer)
        sendNext(answerer);
    emit changed();
    // The touch is the person's to give wherever they are: the notification goes out in any case.
    if (!answerer || kind == Kind::Notice)
        emit asked(q);
}

void QuestionQueue::showPending(const QString& tunnelId)
{
    std::optional<PendingQuestion> waiting;
    for (const Pending& p : std::as_const(m_pending)) {
        if (p.question.tunnelId == tunnelId) {
            waiting = PendingQuestion{p.question.asks, p.question.about};
            break;
        }
    }
    for (int row = 0; row < m_host.tunnelCount(); ++row) {
        Tunnel& t = m_host.tunnelAt(row);
        if (t.tunnelId() != tunnelId || t.runtime()->pendingQuestion() == waiting)
            continue;
        t.runtime()->setPendingQuestion(waiting);
        t.runtime()->announce(TunnelChange::Messages, tunnelId);
    }
}

void QuestionQueue::answer(quint64 serial, const Answer& answer)
{
    for (qsizetype i = 0; i < m_pending.size(); ++i) {
        if (m_pending[i].question.serial != serial)
            continue;
        // Putting a notice away ends nothing: ssh still waits for the key, and the list says so.
        if (m_pending[i].question.kind == Kind::Notice) {
            m_pending[i].hidden = true;
            emit changed();
            return;
        }
        const Pending pending = m_pending.takeAt(i);
        showPending(pending.question.tunnelId);
        if (pending.answerer)
            sendNext(pending.answerer.data());
        if (pending.socket && pending.socket->state() == QLocalSocket::ConnectedState) {
            pending.socket->disconnect(this);
            ControlProtocol::answer(pending.socket, {{QStringLiteral("ok"), true},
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
            const Pending gone = m_pending.takeAt(i);
            showPending(gone.question.tunnelId);
            if (gone.question.kind == Kind::Notice)
                emit noticeEnded(gone.question.tunnelId);
            // The terminal showing it hears that it no longer waits.
            if (gone.answerer && gone.sent) {
                gone.answerer->write(ControlProtocol::frame({{QStringLiteral("v"), ControlProtocol::version},
                                                             {QStringLiteral("withdrawn"), QString::number(serial)}}));
                sendNext(gone.answerer.data());
            }
            emit changed();
            return;
        }
    }
}

} // namespace burrow
