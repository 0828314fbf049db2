/*
 * Describes one Secret Service item, either a login's password or an imported key's passphrase,
 * and reads, stores or removes it through Keyring. The factories fill the server or key fields,
 * and forPortlessLogin also clears the port. password, setPassword and deleteItem each check
 * isSearchable, then pass the same schema, search attributes and portless() list to Keyring, so
 * all three treat a description alike and find what the other side stored.
 */
#include "KeyringItem.h"

#include "model/ImportedKey.h"
#include "platform/Keyring.h"

namespace burrow {

namespace {

Keyring::Schema schemaOf(qint64 method)
{
    // Unknown methods fall to the network-password schema, but isSearchable stops them before any
    // Keyring call.
    return method == KeyringItem::Passphrase ? Keyring::Schema::PrivateKeyPassphrase : Keyring::Schema::NetworkPassword;
}

} // namespace

std::optional<KeyringItem> KeyringItem::forServer(const QString& server, qint64 port, const QString& user)
{
    if (server.isNull() || user.isNull())
        return std::nullopt;
    KeyringItem h;
    h.m_server = server;
    h.m_port = port;
    h.m_user = user;
    h.m_authMethod = Password;
    return h;
}

std::optional<KeyringItem> KeyringItem::forPortlessLogin(const QString& server, const QString& user)
{
    // forServer supplies the null checks; the port is then cleared, so forPortlessLogin("db",
    // "me") is searched without a port attribute and labelled "db (me)", not "db:22 (me)".
    auto h = forServer(server, 0, user);
    if (h)
        h->m_port.reset();
    return h;
}

std::optional<KeyringItem> KeyringItem::forKey(const ImportedKey& key)
{
    return forKeyFile(key.absolutePath(), key.keyName(), key.keyId());
}

std::optional<KeyringItem> KeyringItem::forKeyFile(const QString& keyPath, const QString& keyName, const QString& keyID)
{
    if (keyPath.isNull() || keyName.isNull() || keyID.isNull())
        return std::nullopt;
    KeyringItem h;
    h.m_keyPath = keyPath;
    h.m_keyName = keyName;
    h.m_keyID = keyID;
    h.m_authMethod = Passphrase;
    return h;
}

bool KeyringItem::isSearchable() const
{
    switch (m_authMethod) {
    case Password:
        return !m_server.isEmpty() && !m_user.isEmpty();
    case Passphrase:
        return !m_keyID.isEmpty();
    default:
        return false;
    }
}

namespace {

// The passphrase branch uses only the key id, so a key is matched however its file has moved.
Keyring::Attributes searchAttributes(qint64 method, const QString& server, std::optional<qint64> port,
                                     const QString& user, const QString& keyID)
{
    if (method == KeyringItem::Passphrase)
        return {{QStringLiteral("account"), keyID}};
    Keyring::Attributes attributes{{QStringLiteral("server"), server},
                                   {QStringLiteral("user"), user},
                                   {QStringLiteral("protocol"), QStringLiteral("ssh")}};
    // The port takes part by its low 16 bits, as a port can only be.
    if (port)
        attributes << qMakePair(QStringLiteral("port"), QString::number(*port & 0xFFFF));
    // Without a port the item is matched by server, user and protocol alone.
    return attributes;
}

} // namespace

// The returned list goes as the last argument to every lookup, store and remove, so all three
// calls agree on an item without a port.
QStringList KeyringItem::portless() const
{
    // A login's own item must not replace (or remove) the password of a tunnel to the same login.
    if (m_authMethod == Password && !m_port)
        return {QStringLiteral("port")};
    return {};
}

QString KeyringItem::label() const
{
    if (m_authMethod == Passphrase)
        return QStringLiteral("%1 (%2)").arg(m_keyName, m_keyID);
    // A portless item gets no port in its label, since there is none to show.
    if (!m_port)
        return QStringLiteral("%1 (%2)").arg(m_server, m_user);
    return QStringLiteral("%1:%2 (%3)").arg(m_server, QString::number(*m_port), m_user);
}

std::optional<QString> KeyringItem::password() const
{
    if (!isSearchable())
        return std::nullopt;
    const auto secret = Keyring::lookup(schemaOf(m_authMethod),
                                        searchAttributes(m_authMethod, m_server, m_port, m_user, m_keyID), portless());
    if (!secret)
        return std::nullopt;
    // Bytes that are not valid UTF-8 come back changed from fromUtf8, so the comparison makes such
    // a secret read as absent.
    QString text = QString::fromUtf8(*secret);
    if (text.toUtf8() != *secret)
        return std::nullopt; // not UTF-8
    return text;
}

void KeyringItem::setPassword(const QString& secret) const
{
    if (secret.isEmpty() || !isSearchable())
        return;
    // The key path is set apart from the search attributes, so it never decides which item is
    // found.
    Keyring::Attributes createOnly;
    // The key's path at the time the passphrase was first stored; kept from then on.
    if (m_authMethod == Passphrase)
        createOnly << qMakePair(QStringLiteral("comment"), m_keyPath);
    Keyring::store(schemaOf(m_authMethod), searchAttributes(m_authMethod, m_server, m_port, m_user, m_keyID),
                   createOnly, label(), secret.toUtf8(), portless());
}

bool KeyringItem::deleteItem() const
{
    // A description that cannot be searched removes nothing, yet true is still returned.
    if (isSearchable())
        Keyring::remove(schemaOf(m_authMethod), searchAttributes(m_authMethod, m_server, m_port, m_user, m_keyID),
                        portless());
    return true;
}

bool KeyringItem::isServiceAvailable()
{
    return Keyring::isAvailable();
}

} // namespace burrow
