#pragma once

#include <QObject>

class QJsonObject;
class QLocalSocket;

namespace burrow {

class SettingsStore;
class TunnelEngine;

// Answers a tunnel's burrow-askpass from the keyring connection Burrow already holds, so that the
// askpass neither decrypts its payload nor opens a connection of its own. Only the run's own
// askpass is answered (it carries the token that run was given), and only for the run's own login
// or key, exactly as ssh names it; a stored secret the server refused last time is not given
// again. Everything else gets an empty reply, and burrow-askpass goes its own way.
class KeyringAnswers final : public QObject
{
    Q_OBJECT

public:
    KeyringAnswers(TunnelEngine& manager, SettingsStore& store, QObject* parent = nullptr);

    void answer(const QJsonObject& request, QLocalSocket* socket);

private:
    TunnelEngine& m_manager;
    SettingsStore& m_store;
};

} // namespace burrow
