#include "KeyringAnswers.h"

#include "ControlProtocol.h"
#include "credentials/AskpassPrompt.h"
#include "credentials/KeyringItem.h"
#include "engine/TunnelEngine.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "platform/WorkerPool.h"

#include <QJsonObject>
#include <QLocalSocket>
#include <QPointer>

namespace burrow {

namespace {

// The keyring item of the tunnel's own login or key, when prompt is ssh asking for it.
std::optional<KeyringItem> itemAskedFor(const Tunnel& tunnel, const SettingsStore& store, const QString& prompt)
{
    const AskpassPrompt::Question question = AskpassPrompt::classify(prompt);
    switch (tunnel.integer(TunnelField::auth_method)) {
    case Tunnel::Password: {
        const QString host = tunnel.string(TunnelField::ssh_host);
        const QString user = tunnel.string(TunnelField::ssh_user);
        // An alias of the person's ssh config is named by what it stands for: burrow-askpass
        // resolves that itself.
        if (question.kind != AskpassPrompt::Kind::Password || question.user != user ||
            question.host.compare(host, Qt::CaseInsensitive) != 0)
            return std::nullopt;
        return KeyringItem::forServer(
            host, tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22, user);
    }
    case Tunnel::PublicKey: {
        const auto key = tunnel.privateKey(store);
        if (question.kind != AskpassPrompt::Kind::Passphrase || !key || question.keyPath != key->absolutePath())
            return std::nullopt;
        return KeyringItem::forKeyFile(key->absolutePath(), key->keyName(), key->keyId());
    }
    default:
        return std::nullopt;
    }
}

} // namespace

KeyringAnswers::KeyringAnswers(TunnelEngine& manager, SettingsStore& store, QObject* parent)
    : QObject(parent), m_manager(manager), m_store(store)
{}

void KeyringAnswers::answer(const QJsonObject& request, QLocalSocket* socket)
{
    const Tunnel* run = m_manager.runOfAskpass(request.value(QStringLiteral("id")).toString(),
                                               request.value(QStringLiteral("token")).toString());
    const auto item =
        run ? itemAskedFor(*run, m_store, request.value(QStringLiteral("prompt")).toString()) : std::nullopt;
    if (!item) {
        ControlProtocol::answer(socket, {{QStringLiteral("ok"), true}});
        return;
    }
    // The keyring answers on a worker, read afresh each time (a password stored with secret-tool since
    // is used at once); the askpass may be gone by then (its ssh ended). The secret a server refused
    // last time is not sent again: the person is asked instead.
    const std::shared_ptr<TunnelRuntime> runtime = run->runtime();
    runInBackground(
        socket, [item] { return item->password(); },
        [socket, runtime](const std::optional<QString>& secret) {
            QJsonObject message{{QStringLiteral("ok"), true}};
            if (secret && !secret->isEmpty() && !runtime->isRefusedSecret(*secret)) {
                message.insert(QStringLiteral("secret"), *secret);
                runtime->noteSecretSent(*secret);
            }
            ControlProtocol::answer(socket, message);
        });
}

} // namespace burrow
