#include "SshConnection.h"

#include "SettingsStore.h"
#include "SshNames.h"
#include "platform/AtomicFile.h"
#include "platform/BoundedFile.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace burrow {

QStringList SshConnection::authMethods()
{
    return {QCoreApplication::translate("SshConnection", "Password"),
            QCoreApplication::translate("SshConnection", "Private Key")};
}

QStringList SshConnection::proxyCommandTypes()
{
    return {QCoreApplication::translate("SshConnection", "SOCKS v5"),
            QCoreApplication::translate("SshConnection", "SOCKS v4"),
            QCoreApplication::translate("SshConnection", "HTTP")};
}

QString SshConnection::getConfigDir()
{
    const QString dir = Paths::homeDir() + QStringLiteral("/.ssh");
    Paths::ensureDir(dir, 0700);
    return dir;
}

QString SshConnection::getKnownHostsFilePath()
{
    return getConfigDir() + QStringLiteral("/known_hosts");
}

QString SshConnection::sshConfigPath()
{
    // ssh takes the first value it meets for an option: these win over any ControlMaster,
    // ControlPath or ControlPersist of the person's config, for a jump host's ssh too (ssh hands
    // -F on to it). The rest reads as ssh reads it by default: the person's config, then the system's.
    // The person's config by the user database's home, as ssh finds it (a "~" there would be $HOME).
    const QByteArray content = "# Written by Burrow for the ssh of its tunnels (ssh -F); rewritten when changed.\n"
                               "ControlMaster no\n"
                               "ControlPath none\n"
                               "ControlPersist no\n"
                               "Include \"" +
                               QFile::encodeName(Paths::loginHome()) +
                               "/.ssh/config\"\n"
                               "Include /etc/ssh/ssh_config\n";
    const QString dir = Paths::stateDir();
    const QString path = dir + QStringLiteral("/ssh_config");
    if (BoundedFile::read(path, 4096) == content)
        return path;
    if (!Paths::ensureDir(dir) || !AtomicFile::write(path, content, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return {};
    return path;
}

QString SshConnection::askPassAppPath()
{
    return Paths::resourceDir() + QStringLiteral("/burrow-askpass");
}

QString SshConnection::proxyRelayPath()
{
    const QString bundled = Paths::resourceDir() + QStringLiteral("/connect");
    if (QFileInfo(bundled).isExecutable())
        return bundled;
    return QStringLiteral("/usr/bin/connect-proxy");
}

std::optional<ImportedKey> SshConnection::privateKey(const SettingsStore& store) const
{
    const QString keyId = string(TunnelField::private_key);
    if (keyId.isEmpty())
        return std::nullopt;
    if (!m_keyCached || m_cachedKeyId != keyId || m_cachedKeyRevision != store.identitiesRevision()) {
        const auto keys = ImportedKey::getAllPrivateKeys(store);
        const auto it = keys.constFind(keyId);
        m_cachedKey = it != keys.constEnd() ? std::optional(*it) : std::nullopt;
        m_cachedKeyId = keyId;
        m_cachedKeyRevision = store.identitiesRevision();
        m_keyCached = true;
    }
    return m_cachedKey;
}

QString SshConnection::getProxyCommandStr() const
{
    if (!boolean(TunnelField::proxy_command) || !has(TunnelField::proxy_command_host))
        return {};
    const QString host = string(TunnelField::proxy_command_host);
    if (!host.isEmpty() && !SshNames::isProxyHost(host))
        return {};
    QString typeFlag;
    switch (integer(TunnelField::proxy_command_type)) {
    case Socks5:
        typeFlag = QStringLiteral("-5 -S");
        break;
    case Socks4:
        typeFlag = QStringLiteral("-4 -S");
        break;
    case Http:
        typeFlag = QStringLiteral("-H");
        break;
    default:
        typeFlag = QStringLiteral("-S");
        break;
    }
    const qint64 port = integer(TunnelField::proxy_command_port);
    const qint64 proxyPort = port >= 1 && port <= 65535 ? port : 1080;
    // ssh runs this through /bin/sh after expanding its own %-tokens: the path is quoted for both,
    // and the host reaches here only once it is known to be a plain name (cmdLineArgs checks).
    // The relay's time-out also runs while it waits for the person to type the proxy's password:
    // when it may ask, it has none.
    return QStringLiteral("-oProxyCommand=%1%2 %3 %4:%5 %h %p")
        .arg(SshNames::proxyCommandWord(proxyRelayPath()), proxyMayAsk() ? QString() : QStringLiteral(" -w 8"),
             typeFlag, host, QString::number(proxyPort));
}

bool SshConnection::proxyMayAsk() const
{
    return boolean(TunnelField::proxy_command) && boolean(TunnelField::proxy_command_auth) &&
           has(TunnelField::proxy_command_username) && !has(TunnelField::proxy_command_password);
}

QMap<QString, QString> SshConnection::getProxyCommandEnv() const
{
    QMap<QString, QString> env;
    if (!boolean(TunnelField::proxy_command) || !boolean(TunnelField::proxy_command_auth) ||
        !has(TunnelField::proxy_command_username))
        return env;
    env.insert(QStringLiteral("HTTP_PROXY_FORCE_AUTH"), QStringLiteral("YES"));
    env.insert(QStringLiteral("CONNECT_USER"), string(TunnelField::proxy_command_username));
    if (has(TunnelField::proxy_command_password))
        env.insert(QStringLiteral("CONNECT_PASSWORD"), string(TunnelField::proxy_command_password));
    return env;
}

} // namespace burrow
