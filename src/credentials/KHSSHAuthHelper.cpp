/*
 * Describes one keyring secret, either a server login's password or a private key's passphrase,
 * and reads, writes or removes it through Keyring. The init factories fill either the server
 * fields or the key fields and set the method. password, setPassword and deleteItem each check
 * isSearchable first, then build the schema and search attributes in the same way, so a stored
 * item is found again by the same description.
 */
#include "KHSSHAuthHelper.h"

#include "KHSSHPrivateKey.h"
#include "platform/Keyring.h"

namespace burrow {

namespace {

Keyring::Schema schemaOf(qint64 method)
{
    // Every method other than Passphrase, including an unknown value, maps to the network-password
    // schema; isSearchable keeps unknown methods from reaching the keyring.
    return method == KHSSHAuthHelper::Passphrase ? Keyring::Schema::PrivateKeyPassphrase
                                                 : Keyring::Schema::NetworkPassword;
}

} // namespace

std::optional<KHSSHAuthHelper> KHSSHAuthHelper::initWithServer(const QString& server, qint64 port,
                                                               const QString& user)
{
    // Only a null text is refused, so an empty server or user still yields a helper, which
    // isSearchable then turns away.
    if (server.isNull() || user.isNull())
        return std::nullopt;
    KHSSHAuthHelper h;
    h.m_server = server;
    h.m_port = port;
    h.m_user = user;
    h.m_authMethod = Password;
    return h;
}

std::optional<KHSSHAuthHelper> KHSSHAuthHelper::initWithPrivateKey(const KHSSHPrivateKey& key)
{
    return initWithPrivateKeyPath(key.absolutePath(), key.keyName(), key.keyId());
}

std::optional<KHSSHAuthHelper> KHSSHAuthHelper::initWithPrivateKeyPath(const QString& keyPath, const QString& keyName,
                                                                       const QString& keyID)
{
    if (keyPath.isNull() || keyName.isNull() || keyID.isNull())
        return std::nullopt;
    KHSSHAuthHelper h;
    h.m_keyPath = keyPath;
    h.m_keyName = keyName;
    h.m_keyID = keyID;
    h.m_authMethod = Passphrase;
    return h;
}

bool KHSSHAuthHelper::isSearchable() const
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

Keyring::Attributes searchAttributes(qint64 method, const QString& server, qint64 port, const QString& user,
                                           const QString& keyID)
{
    // A passphrase is found by the key id alone, so the same key stays matched after its file is
    // moved or renamed.
    if (method == KHSSHAuthHelper::Passphrase)
        return {{QStringLiteral("account"), keyID}};
    // The port takes part by its low 16 bits, as a port can only be.
    return {{QStringLiteral("server"), server},
            {QStringLiteral("user"), user},
            {QStringLiteral("port"), QString::number(port & 0xFFFF)},
            {QStringLiteral("protocol"), QStringLiteral("ssh")}};
}

} // namespace

QString KHSSHAuthHelper::label() const
{
    if (m_authMethod == Passphrase)
        return QStringLiteral("%1 (%2)").arg(m_keyName, m_keyID);
    // The label shows the port as given, while the search attributes use only its low 16 bits: a
    // port of 65558 is searched as 22.
    return QStringLiteral("%1:%2 (%3)").arg(m_server, QString::number(m_port), m_user);
}

std::optional<QString> KHSSHAuthHelper::password() const
{
    if (!isSearchable())
        return std::nullopt;
    const auto secret =
        Keyring::lookup(schemaOf(m_authMethod), searchAttributes(m_authMethod, m_server, m_port, m_user, m_keyID));
    if (!secret)
        return std::nullopt;
    QString text = QString::fromUtf8(*secret);
    // fromUtf8 replaces bytes that are not valid UTF-8, so the round trip differs for such a
    // secret and it is treated as absent rather than returned altered.
    if (text.toUtf8() != *secret)
        return std::nullopt; // not UTF-8
    return text;
}

void KHSSHAuthHelper::setPassword(const QString& secret) const
{
    if (secret.isEmpty() || !isSearchable())
        return;
    // The path is kept apart from the search attributes, so lookups never depend on where the key
    // file is now.
    Keyring::Attributes createOnly;
    // The key's path at the time the passphrase was first stored; kept from then on.
    if (m_authMethod == Passphrase)
        createOnly << qMakePair(QStringLiteral("comment"), m_keyPath);
    Keyring::store(schemaOf(m_authMethod), searchAttributes(m_authMethod, m_server, m_port, m_user, m_keyID),
                         createOnly, label(), secret.toUtf8());
}

bool KHSSHAuthHelper::deleteItem() const
{
    // true is returned even when nothing could be searched or removed.
    if (isSearchable())
        Keyring::remove(schemaOf(m_authMethod), searchAttributes(m_authMethod, m_server, m_port, m_user, m_keyID));
    return true;
}

bool KHSSHAuthHelper::isServiceAvailable()
{
    return Keyring::isAvailable();
}

} // namespace burrow
