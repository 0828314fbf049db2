#pragma once

#include <QElapsedTimer>
#include <QLockFile>
#include <QObject>

#include <QJsonObject>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace burrow {

// One Burrow per user session. The first one locks its settings (a lock file beside settings.json,
// whatever the runtime folder: two Burrows with different XDG_RUNTIME_DIR would otherwise both
// write them) and listens on a user-only local socket in $XDG_RUNTIME_DIR/burrow/, guarded by a
// second lock file; a later one asks it to show its window and leaves. Messages are framed (see ControlProtocol);
// "show" and "ping" are answered here, every other request goes to the command handler, which answers on the socket
// itself.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    using CommandHandler = std::function<void(const QJsonObject& request, QLocalSocket* socket)>;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Refused };
    // Takes both locks and listens: Primary; Secondary when another Burrow holds either; Refused,
    // with the reason in error, when there is no private folder for a lock. Holds both or neither.
    Role becomePrimary(QString* error = nullptr);
    // The lock beside the settings, in configDir.
    static QString settingsLockPath(const QString& configDir);
    // Takes the requests other than "show" and "ping"; the socket is the handler's to answer and
    // close (it is deleted once disconnected).
    void setCommandHandler(CommandHandler handler) { m_handler = std::move(handler); }
    // "window" or "headless", said in the answer to "ping".
    void setMode(const QString& mode) { m_mode = mode; }

    // Asks the running Burrow (request "show"); true when it answered.
    static bool sendRequest(const QString& request, int timeoutMs = 3000);
    static bool isRunning() { return sendRequest(QStringLiteral("ping")); }
    // One request and its reply (the "v" is added); nothing when no Burrow answers.
    static std::optional<QJsonObject> exchange(QJsonObject request, int timeoutMs = 3000);
    // "window" or "headless" for the running Burrow (an older one says nothing: "window").
    static QString runningMode();
    // Empty when there is no private folder for it.
    static QString socketPath();

signals:
    void requestReceived(const QString& request);

private:
    void serve();
    void listen();
    // A warning said at most once a minute, with how often it came meanwhile.
    struct RareWarning
    {
        int times = 0;
        QElapsedTimer said;
        // Counts one; how many to say now, or 0 when it was said a moment ago.
        int due();
    };

    std::unique_ptr<QLockFile> m_settingsLock;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
    CommandHandler m_handler;
    int m_clients = 0;
    bool m_listening = false;
    RareWarning m_listenLost;       // Qt closed the server: accepting failed
    RareWarning m_clientTurnedAway; // more clients than kMaxClients
    QString m_mode = QStringLiteral("window");
};

} // namespace burrow
