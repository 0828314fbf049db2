#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace burrow {

class ImportedKey;

// Describes one secret in the Secret Service: the password of an SSH login (server, port, user)
// or the passphrase of an imported private key. Burrow and burrow-askpass describe items the same
// way, so each finds what the other stored. It holds no secret and nothing is cached: every call
// asks the service anew, and blocks for at most a few seconds (never call it on the UI thread).
// Any failure of the service reads as "no secret".
class KeyringItem final
{
public:
    enum AuthMethod : qint64 { Password = 0, Passphrase = 1 };

    // Nothing when server or user is missing (an empty text is allowed, and finds nothing).
    static std::optional<KeyringItem> forServer(const QString& server, qint64 port, const QString& user);
    // What earlier versions stored for a login some other program asked about (a jump host's ssh
    // names user@host, never the port): an item without a port attribute. It is read for port 22
    // only; every login is now stored with its port (forServer).
    static std::optional<KeyringItem> forPortlessLogin(const QString& server, const QString& user);
    static std::optional<KeyringItem> forKey(const ImportedKey& key);
    // Nothing when any of the three is missing.
    static std::optional<KeyringItem> forKeyFile(const QString& keyPath, const QString& keyName, const QString& keyID);

    // The stored secret, whole; nothing when there is none or the service cannot tell.
    std::optional<QString> password() const;
    // Stores the text over the item's secret (creating the item when there is none); an empty
    // text stores nothing and leaves an existing item alone.
    void setPassword(const QString& secret) const;
    // Removes the item if there is one; true in every case.
    bool deleteItem() const;

    // Whether any Secret Service answers, so the app can say once that secrets cannot be kept.
    static bool isServiceAvailable();

    qint64 authMethod() const { return m_authMethod; }
    // Any value but the two above describes no secret.
    void setAuthMethod(qint64 method) { m_authMethod = method; }
    QString label() const;

private:
    KeyringItem() = default;
    // False when the description cannot name an item (empty server, user or key id; unknown method).
    bool isSearchable() const;
    QStringList portless() const;

    QString m_server;
    std::optional<qint64> m_port = 0;
    QString m_user;
    QString m_keyPath;
    QString m_keyName;
    QString m_keyID;
    qint64 m_authMethod = Password;
};

} // namespace burrow
