#include "SingleInstance.h"

#include "Paths.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QtEndian>

namespace burrow {

namespace {

QByteArray frame(const QJsonObject& message)
{
    const QByteArray body = QJsonDocument(message).toJson(QJsonDocument::Compact);
    QByteArray out(4, Qt::Uninitialized);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), out.data());
    return out + body;
}

// One whole frame from the socket, or nothing within the time-out.
std::optional<QJsonObject> readFrame(QLocalSocket& socket, int timeoutMs)
{
    constexpr quint32 kMaxFrame = 64 * 1024;
    while (socket.bytesAvailable() < 4) {
        if (!socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
    const QByteArray header = socket.read(4);
    const quint32 length = qFromBigEndian<quint32>(header.constData());
    if (length > kMaxFrame)
        return std::nullopt;
    while (socket.bytesAvailable() < length) {
        if (!socket.waitForReadyRead(timeoutMs))
            return std::nullopt;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(socket.read(length));
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    const QString dir = Paths::runtimeDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/instance");
}

SingleInstance::Role SingleInstance::becomePrimary(QString* error)
{
    const QString dir = Paths::runtimeDir(true, error);
    if (dir.isEmpty())
        return Role::Refused;
    m_lock = std::make_unique<QLockFile>(dir + QStringLiteral("/instance.lock"));
    m_lock->setStaleLockTime(0); // a dead holder's lock is taken over, never a live one's
    if (!m_lock->tryLock(100)) {
        if (m_lock->error() == QLockFile::LockFailedError)
            return Role::Secondary;
        if (error)
            *error = QStringLiteral("cannot lock %1").arg(dir + QStringLiteral("/instance.lock"));
        return Role::Refused;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    QLocalServer::removeServer(socketPath()); // left by a Burrow that crashed
    if (!m_server->listen(socketPath()))
        return Role::Primary; // still the one Burrow; only the "show" requests are lost
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    return Role::Primary;
}

void SingleInstance::serve()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (socket->bytesAvailable() < 4)
                return;
            // The peer sends one short frame; it is all there or arrives at once.
            const auto message = readFrame(*socket, 1000);
            const QString request = message ? message->value(QStringLiteral("request")).toString() : QString();
            socket->write(frame({{QStringLiteral("v"), protocolVersion}, {QStringLiteral("ok"), message.has_value()}}));
            socket->flush();
            socket->disconnectFromServer();
            if (!request.isEmpty() && request != QStringLiteral("ping"))
                emit requestReceived(request);
        });
    }
}

bool SingleInstance::sendRequest(const QString& request, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(frame({{QStringLiteral("v"), protocolVersion}, {QStringLiteral("request"), request}}));
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    const auto reply = readFrame(socket, timeoutMs);
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

} // namespace burrow

// Its meta-object code belongs with it: programs that never use it then need no Qt Network.
#include "moc_SingleInstance.cpp"
