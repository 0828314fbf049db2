#pragma once

#include <QJsonObject>
#include <QObject>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>

class QLocalSocket;

namespace burrow {

class Tunnel;
class QuestionQueue;
class SettingsStore;
class TunnelHost;
class TunnelEngine;

// Carries out the command-line requests on the running Burrow's tunnels: list, up, down, restart,
// logs (and following them), import (of an exchange file or an ssh config), export and quit; and "handover", which a
// windowed Burrow sends a headless one to take its place (the answer lists the tunnels that were on, then it quits).
// Each answers on the request's socket; a followed log streams its new entries as they are written until the client
// goes.
class TunnelControl final : public QObject
{
    Q_OBJECT

public:
    TunnelControl(TunnelHost& host, TunnelEngine& manager, SettingsStore& store, QObject* parent = nullptr);

    void handle(const QJsonObject& request, QLocalSocket* socket);
    // Where the questions of a terminal's `burrow up` and `burrow answer` go.
    void setQuestions(QuestionQueue* questions) { m_questions = questions; }

    // Long work under way (an ssh config import) ends early, adding nothing.
    void cancelJobs();

    // The person cancelled a question of the tunnel's ssh: it stops, saying so, rather than with
    // the failure ssh reports for the answer it never got.
    void stopCancelled(const QString& tunnelId);

    // The list as "burrow list --json" prints it (tunnelListJson).
    QByteArray listJson() const;

private:
    // The tunnels that names (or ids) stand for, or all; nothing, with the reason, when a name
    // matches none or several.
    std::optional<QList<Tunnel*>> resolve(const QJsonObject& request, QJsonObject* refusal) const;
    // Reads and parses an exchange file on a worker, then adds its new tunnels and answers.
    void importFile(const QString& path, QLocalSocket* socket);
    // Reads an ssh config on a worker (ssh -G, ssh-keygen), then adds its tunnels and keys and answers.
    void importSshConfig(const QString& path, const QString& group, QLocalSocket* socket);
    QJsonObject keepProxyPassword(const QString& tunnelId, const QString& password);
    QJsonObject exportFile(const QString& path) const;
    // `burrow up`: waits until each tunnel carries, has stopped or was turned off, then answers
    // {"done", "tunnels": [{"name", "state", "message"}]}, or with "timed_out" once timeoutMs have
    // passed without a question waiting at this terminal. ask: the client's terminal answers the
    // tunnels' questions.
    void waitUntilSettled(const QList<Tunnel*>& tunnels, QLocalSocket* socket, bool ask, int timeoutMs);
    // Where `burrow open` points the browser: the tunnel's local forwarding on that port (any: the
    // first), or a refusal.
    QJsonObject browserUrl(const Tunnel& tunnel, int port) const;
    // `burrow test`: tries each local forwarding of a tunnel that is on, and answers with each result.
    void testForwardings(const Tunnel& tunnel, QLocalSocket* socket);
    // The log as it is; following, then every new entry as it is written, until the client goes.
    void sendLog(const Tunnel& tunnel, QLocalSocket* socket, bool follow);

    QuestionQueue* m_questions = nullptr;
    TunnelHost& m_host;
    TunnelEngine& m_manager;
    SettingsStore& m_store;
    // The cancel flags of the long jobs under way.
    QList<std::shared_ptr<std::atomic_bool>> m_jobs;
};

} // namespace burrow
