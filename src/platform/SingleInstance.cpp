#include "SingleInstance.h"

#include "MessageFraming.h"
#include "Paths.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QTimer>

#include <utility>

namespace burrow {

Q_LOGGING_CATEGORY(lcControl, "burrow.control")

namespace {

// How long a client may take to send its request.
constexpr int kRequestTimeoutMs = 10000;
// Clients at once: far more than a person's commands and followed logs; a flood is turned away.
constexpr int kMaxClients = 64;
constexpr int kListenCheckMs = 2000;
// A warning that a flood could repeat is said at most this often.
constexpr int kRareWarningMs = 60000;

QString timesSince(int times)
{
    return times > 1 ? QStringLiteral("(%1 times since the last report)").arg(times) : QString();
}
// What is read ahead of a client: a request frame in progress and a little more. Past it Qt reads
// nothing more from the kernel (the client's writes block), and a client that has said its request
// and keeps sending is let go.
constexpr qint64 kReadAhead = qint64(MessageFraming::maxRequestFrame) + 4 + 4096;

} // namespace

SingleInstance::SingleInstance(QObject* parent) : QObject(parent) {}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketPath()
{
    const QString dir = Paths::runtimeDir();
    return dir.isEmpty() ? QString() : dir + QStringLiteral("/instance");
}

QString SingleInstance::settingsLockPath(const QString& configDir)
{
    return configDir + QStringLiteral("/settings.lock");
}

namespace {

enum class Locked { Yes, Held, Failed };

Locked lock(std::unique_ptr<QLockFile>& lockFile, const QString& path, QString* error)
{
    if (lockFile && lockFile->isLocked())
        return Locked::Yes;
    lockFile = std::make_unique<QLockFile>(path);
    lockFile->setStaleLockTime(0); // a dead holder's lock is taken over, never a live one's
    if (lockFile->tryLock(100))
        return Locked::Yes;
    if (lockFile->error() == QLockFile::LockFailedError)
        return Locked::Held;
    if (error)
        *error = QStringLiteral("cannot lock %1").arg(path);
    return Locked::Failed;
}

} // namespace

SingleInstance::Role SingleInstance::becomePrimary(QString* error)
{
    // Settings, logs, Burrow's ssh config and the key copies live where no one else can change them
    // (swap the ssh config for one that runs a command, plant a lock): otherwise Burrow does not start.
    const struct
    {
        QString path;
        const char* variable;
        bool create;
    } folders[] = {{Paths::configDir(), "XDG_CONFIG_HOME", true},
                   {Paths::stateDir(), "XDG_STATE_HOME", true},
                   {Paths::cacheDir(), "XDG_CACHE_HOME", false},
                   {Paths::homeDir() + QStringLiteral("/.ssh/identities"), nullptr, false}};
    for (const auto& folder : folders) {
        if (const QString problem = Paths::privateFolderProblem(folder.path, folder.create, folder.variable);
            !problem.isEmpty()) {
            if (error)
                *error = problem;
            return Role::Refused;
        }
    }
    const QString dir = Paths::runtimeDir(true, error);
    if (dir.isEmpty())
        return Role::Refused;
    const QString configDir = Paths::configDir();
    if (!Paths::ensureDir(configDir)) {
        if (error)
            *error = QStringLiteral("cannot make %1").arg(configDir);
        return Role::Refused;
    }
    for (const auto& [lockFile, path] : {std::pair{&m_settingsLock, settingsLockPath(configDir)},
                                         std::pair{&m_lock, dir + QStringLiteral("/instance.lock")}}) {
        const Locked result = lock(*lockFile, path, error);
        if (result == Locked::Yes)
            continue;
        m_lock.reset();
        m_settingsLock.reset();
        return result == Locked::Held ? Role::Secondary : Role::Refused;
    }
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
    listen();
    // Qt closes the server, and removes its socket, when accepting fails (no descriptor left, say)
    // and says nothing. The socket's folder is watched (inotify: no wake-up while nothing
    // happens); once the socket is gone the server is opened again, every few seconds until it
    // can be. Until then still the one Burrow; only the requests are lost.
    auto* retry = new QTimer(this);
    retry->setInterval(kListenCheckMs);
    const auto check = [this, retry] {
        if (!m_server->isListening()) {
            // A flood of clients makes it happen again as soon as it listens: said once a minute.
            const bool wasListening = std::exchange(m_listening, false);
            if (const int times = wasListening ? m_listenLost.due() : 0) {
                qCWarning(lcControl).noquote() << "the control socket stopped accepting:" << m_server->errorString()
                                               << "- listening again" << timesSince(times);
            }
            listen();
        }
        if (m_server->isListening())
            retry->stop();
        else if (!retry->isActive())
            retry->start();
    };
    auto* folder = new QFileSystemWatcher({QFileInfo(socketPath()).absolutePath()}, this);
    connect(folder, &QFileSystemWatcher::directoryChanged, this, check);
    connect(retry, &QTimer::timeout, this, check);
    return Role::Primary;
}

void SingleInstance::listen()
{
    QLocalServer::removeServer(socketPath()); // left by a Burrow that crashed, or by the failure above
    m_listening = m_server->listen(socketPath());
}

int SingleInstance::RareWarning::due()
{
    ++times;
    if (said.isValid() && !said.hasExpired(kRareWarningMs))
        return 0;
    said.start();
    return std::exchange(times, 0);
}

void SingleInstance::serve()
{
    using namespace MessageFraming;
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        socket->setReadBufferSize(kReadAhead);
        if (m_clients >= kMaxClients) {
            if (const int times = m_clientTurnedAway.due())
                qCWarning(lcControl).noquote()
                    << "a client was turned away:" << kMaxClients << "are connected" << timesSince(times);
            socket->abort();
            continue;
        }
        ++m_clients;
        connect(socket, &QObject::destroyed, this, [this] { --m_clients; });
        // A client that says nothing, or never finishes its request, is let go.
        auto* idle = new QTimer(socket);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        idle->start(kRequestTimeoutMs);
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, buffer, idle] {
            // No more than a request can be is ever held.
            *buffer += socket->read(qint64(maxRequestFrame) + 4 - buffer->size());
            bool malformed = false;
            const auto message = takeFrame(*buffer, &malformed, maxRequestFrame);
            if (!message && !malformed)
                return; // the rest of the frame is on its way
            // One request per connection: what follows is the handler's business. A handler that
            // reads more (answers from a terminal) takes it as it comes; bytes that pile up unread
            // are a client that does not follow the protocol.
            disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
            connect(socket, &QLocalSocket::readyRead, this, [socket] {
                if (socket->bytesAvailable() < kReadAhead)
                    return;
                socket->readAll();
                socket->write(frame({{QStringLiteral("v"), version},
                                     {QStringLiteral("ok"), false},
                                     {QStringLiteral("error"), QStringLiteral("the client sent more than it may")},
                                     {QStringLiteral("code"), UsageError}}));
                socket->flush();
                socket->abort();
            });
            idle->stop();
            buffer->clear();
            const QString request = message ? message->value(QStringLiteral("request")).toString() : QString();
            const auto answer = [socket](const QJsonObject& reply) {
                QJsonObject out = reply;
                out.insert(QStringLiteral("v"), version);
                socket->write(frame(out));
                socket->flush();
                socket->disconnectFromServer();
            };
            if (!message || request.isEmpty()) {
                answer({{QStringLiteral("ok"), false},
                        {QStringLiteral("error"), QStringLiteral("malformed request")},
                        {QStringLiteral("code"), UsageError}});
            } else if (request == QStringLiteral("show") || request == QStringLiteral("ping")) {
                answer({{QStringLiteral("ok"), true}, {QStringLiteral("mode"), m_mode}});
                if (request == QStringLiteral("show"))
                    emit requestReceived(request);
            } else if (message->value(QStringLiteral("v")).toInt() != version) {
                answer({{QStringLiteral("ok"), false},
                        {QStringLiteral("error"),
                         QStringLiteral("this Burrow speaks version %1 of the control protocol, the client %2: use the "
                                        "burrow program of the running version")
                             .arg(version)
                             .arg(message->value(QStringLiteral("v")).toInt())},
                        {QStringLiteral("code"), Failed}});
            } else if (!m_handler) {
                answer({{QStringLiteral("ok"), false},
                        {QStringLiteral("error"), QStringLiteral("not ready")},
                        {QStringLiteral("code"), Failed}});
            } else {
                m_handler(*message, socket);
            }
        });
    }
}

bool SingleInstance::sendRequest(const QString& request, int timeoutMs)
{
    const auto reply = exchange({{QStringLiteral("request"), request}}, timeoutMs);
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

std::optional<QJsonObject> SingleInstance::exchange(QJsonObject request, int timeoutMs)
{
    const QString path = socketPath();
    if (path.isEmpty())
        return std::nullopt;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return std::nullopt;
    request.insert(QStringLiteral("v"), MessageFraming::version);
    socket.write(MessageFraming::frame(request));
    if (!socket.waitForBytesWritten(timeoutMs))
        return std::nullopt;
    return MessageFraming::readFrame(socket, timeoutMs);
}

QString SingleInstance::runningMode()
{
    const auto reply = exchange({{QStringLiteral("request"), QStringLiteral("ping")}});
    const QString mode = reply ? reply->value(QStringLiteral("mode")).toString() : QString();
    return mode.isEmpty() ? QStringLiteral("window") : mode;
}

} // namespace burrow

// Its meta-object code belongs with it: programs that never use it then need no Qt Network.
#include "moc_SingleInstance.cpp"
