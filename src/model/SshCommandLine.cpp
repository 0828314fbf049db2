// The ssh command line and environment of a tunnel.

#include "KHTunnel.h"

#include "SettingsStore.h"
#include "TunnelNames.h"
#include "TunnelStatusMessage.h"
#include "credentials/AskpassPayload.h"
#include "engine/SshTools.h"
#include "platform/Paths.h"

#include <QCoreApplication>

namespace burrow {

namespace {

QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

void fail(QString* error, const char* message)
{
    if (error)
        *error = QCoreApplication::translate("KHTunnel", message);
}

} // namespace

std::optional<QStringList> KHTunnel::cmdLineArgs(const SettingsStore& store, QString* error) const
{
    if (const auto problem = findNameProblem(*this)) {
        if (error)
            *error = problem->stopMessage;
        return std::nullopt;
    }
    const QString host = string(TunnelField::ssh_host);
    const QString user = string(TunnelField::ssh_user);
    const QString jump = string(TunnelField::proxy_jump);

    QStringList args{QStringLiteral("-2aTN"), user.isEmpty() ? host : user + u'@' + host};
    if (!jump.isEmpty())
        args << QStringLiteral("-J") << jump;
    if (has(TunnelField::ssh_port))
        args << QStringLiteral("-p") << QString::number(integer(TunnelField::ssh_port));

    const QString knownHosts = quoted(getKnownHostsFilePath());
    args << QStringLiteral("-oUserKnownHostsFile=") + knownHosts
         << QStringLiteral("-oGlobalKnownHostsFile=") + knownHosts << QStringLiteral("-oIdentitiesOnly=yes")
         << QStringLiteral("-oLogLevel=DEBUG") << QStringLiteral("-oConnectionAttempts=1")
         << QStringLiteral("-oExitOnForwardFailure=yes")
         << QStringLiteral("-oNumberOfPasswordPrompts=1")
         // A ControlMaster or ControlPersist in the user's ssh config would detach the connection
         // from the process Burrow stops.
         << QStringLiteral("-oControlMaster=no") << QStringLiteral("-oControlPath=none");
    // The same for every ssh this one starts (a jump host's).
    const QString config = sshConfigPath();
    if (config.isEmpty()) {
        fail(error, QT_TRANSLATE_NOOP("KHTunnel", "Burrow's ssh config could not be written"));
        return std::nullopt;
    }
    args << QStringLiteral("-F") << config;

    switch (integer(TunnelField::auth_method)) {
    case Password:
        args << QStringLiteral("-oPreferredAuthentications=keyboard-interactive,password")
             << QStringLiteral("-oPubkeyAuthentication=no");
        break;
    case PublicKey: {
        const auto key = privateKey(store);
        if (!key || key->absolutePath().isEmpty()) {
            fail(error, QT_TRANSLATE_NOOP("KHTunnel", "Private key not found"));
            return std::nullopt;
        }
        args << QStringLiteral("-oIdentityFile=") + quoted(key->absolutePath())
             << QStringLiteral("-oPreferredAuthentications=publickey");
        break;
    }
    case HostBased:
        args << QStringLiteral("-oEnableSSHKeysign=yes") << QStringLiteral("-oHostbasedAuthentication=yes")
             << QStringLiteral("-oPreferredAuthentications=hostbased");
        break;
    default:
        break;
    }

    if (!boolean(TunnelField::check_host_ip))
        args << QStringLiteral("-oCheckHostIP=no");
    if (boolean(TunnelField::compression))
        args << QStringLiteral("-oCompression=yes");
    const bool gatewayPorts = boolean(TunnelField::gateway_ports);
    if (gatewayPorts)
        args << QStringLiteral("-oGatewayPorts=yes");
    if (boolean(TunnelField::no_host_auth_localhost))
        args << QStringLiteral("-oNoHostAuthenticationForLocalhost=yes");
    args << (boolean(TunnelField::strict_hostkey_checking) ? QStringLiteral("-oStrictHostKeyChecking=ask")
                                                           : QStringLiteral("-oStrictHostKeyChecking=no"));
    if (!boolean(TunnelField::tcp_keepalive))
        args << QStringLiteral("-oTCPKeepAlive=no");
    if (integer(TunnelField::address_familly) == IPv4)
        args << QStringLiteral("-oAddressFamily=inet");
    else if (integer(TunnelField::address_familly) == IPv6)
        args << QStringLiteral("-oAddressFamily=inet6");
    // Through jump hosts or a relay, ssh's connect time-out runs while it waits for the server's
    // banner, and so while a jump host's or the proxy's question waits for the person: it would end
    // the attempt under them. The jump hosts' own connections keep the system's time-out.
    if (const qint64 timeout = integer(TunnelField::connect_timeout); timeout && jump.isEmpty() && !proxyMayAsk())
        args << QStringLiteral("-oConnectTimeout=%1").arg(timeout);
    if (const qint64 countMax = integer(TunnelField::server_alive_count_max))
        args << QStringLiteral("-oServerAliveCountMax=%1").arg(countMax);
    if (const qint64 interval = integer(TunnelField::server_alive_interval))
        args << QStringLiteral("-oServerAliveInterval=%1").arg(interval);
    if (const QString proxy = getProxyCommandStr(); !proxy.isEmpty())
        args << proxy;

    for (const KHPortForwarding& forwarding : forwardings()) {
        const auto pair = forwarding.sshArguments(gatewayPorts, integer(TunnelField::address_familly) == IPv6);
        if (!pair) {
            fail(error, QT_TRANSLATE_NOOP("KHTunnel", "Invalid port forwarding type"));
            return std::nullopt;
        }
        args << *pair;
    }
    return args;
}

QProcessEnvironment KHTunnel::cmdLineEnv(const SettingsStore& store, const QProcessEnvironment& inherited) const
{
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), Paths::homeDir());
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    env.insert(QStringLiteral("INTERACTION"), QStringLiteral("1"));

    // What Burrow's own askpass needs wins over anything inherited: desktops export their own
    // SSH_ASKPASS, and without "force" ssh asks on a terminal, or under Wayland not at all.
    QProcessEnvironment own;
    own.insert(QStringLiteral("SSH_ASKPASS"), askPassAppPath());
    own.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    own.insert(QLatin1StringView(AskpassPayload::tunnelNameVariable), tunnelName());
    own.insert(QLatin1StringView(AskpassPayload::tunnelIdVariable), tunnelId());
    QString payload;
    const char* payloadVariable = nullptr;
    const bool askAgain = statusMessage()->secretRejected();
    switch (integer(TunnelField::auth_method)) {
    case Password:
        payloadVariable = AskpassPayload::serverInfoVariable;
        // Without a port ssh connects to 22, so that is the login the askpass program looks up.
        payload = AskpassPayload::encryptServerInfo(string(TunnelField::ssh_host),
                                                    has(TunnelField::ssh_port) ? integer(TunnelField::ssh_port) : 22,
                                                    string(TunnelField::ssh_user), askAgain);
        break;
    case PublicKey: {
        payloadVariable = AskpassPayload::privateKeyInfoVariable;
        const auto key = privateKey(store);
        payload =
            key ? AskpassPayload::encryptPrivateKeyInfo(key->absolutePath(), key->keyName(), key->keyId(), askAgain)
                : AskpassPayload::encryptPrivateKeyInfo({}, {}, {});
        break;
    }
    default:
        break;
    }
    if (payloadVariable && !payload.isNull())
        own.insert(QLatin1StringView(payloadVariable), payload);

    const QMap<QString, QString> proxy = getProxyCommandEnv();
    for (auto it = proxy.cbegin(); it != proxy.cend(); ++it)
        env.insert(it.key(), it.value());

    for (const QString& name : inherited.keys())
        env.insert(name, inherited.value(name));
    // Burrow's own askpass variables are Burrow's: an inherited payload would answer for the wrong
    // login, an inherited key-test answer for every prompt.
    for (const char* variable : AskpassPayload::allVariables)
        env.remove(QLatin1StringView(variable));
    env.insert(own);
    return env;
}

QString KHTunnel::sshCmdLine4Log(const SettingsStore& store) const
{
    return QLatin1StringView(SshTools::sshPath) + u' ' + cmdLineArgs(store).value_or(QStringList()).join(u' ');
}

} // namespace burrow
