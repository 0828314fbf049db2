#pragma once

#include <QLockFile>
#include <QObject>

#include <memory>

class QLocalServer;

namespace burrow {

// One Burrow per user session. The first one listens on a user-only local socket in
// $XDG_RUNTIME_DIR/burrow/, guarded by a lock file; a later one asks it to show its window and
// leaves. Messages are framed (a 4-byte big-endian length, then a JSON object with a version), so
// that other requests can join later without breaking older peers.
class SingleInstance final : public QObject
{
    Q_OBJECT

public:
    static constexpr int protocolVersion = 1;

    explicit SingleInstance(QObject* parent = nullptr);
    ~SingleInstance() override;

    enum class Role { Primary, Secondary, Refused };
    // Takes the lock and listens: Primary; Secondary when another Burrow holds it; Refused, with
    // the reason in error, when there is no private folder for the lock.
    Role becomePrimary(QString* error = nullptr);
    // Asks the running Burrow (request "show"); true when it answered.
    static bool sendRequest(const QString& request, int timeoutMs = 3000);
    static bool isRunning() { return sendRequest(QStringLiteral("ping")); }
    // Empty when there is no private folder for it.
    static QString socketPath();

signals:
    void requestReceived(const QString& request);

private:
    void serve();

    std::unique_ptr<QLockFile> m_lock;
    QLocalServer* m_server = nullptr;
};

} // namespace burrow
