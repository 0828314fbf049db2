#include "SshCommandLine.h"

#include "SshTools.h"
#include "credentials/AskpassPayload.h"
#include "model/SettingsStore.h"
#include "model/SshNames.h"
#include "model/TunnelNames.h"
#include "model/TunnelRuntime.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QRegularExpression>

namespace burrow::SshCommandLine {

namespace {

QString quoted(const QString& path)
{
    return u'"' + path + u'"';
}

// ssh pastes the -F path into the /bin/sh command it runs for each jump host, and expands its "%"
// tokens there: a path with anything a shell or ssh would read otherwise (a space, "$", "%") is
// given by its file name, and ssh runs in its folder.
bool pastesSafely(const QString& path)
{
    static const QRegularExpression plain(QStringLiteral(R"(\A[A-Za-z0-9/._+,:@=-]+\z)"));
    return plain.match(path).hasMatch();
}

void fail(QString* error, const char* message)
{
    if (error)
        *error = QCoreApplication::translate("Tunnel", message);
}

} // namespace

std::optional<QStringList> arguments(const Tunnel& tunnel, const SettingsStore& store, QString* error,
                                     ConfigRoute route)
{
    if (const auto problem = findNameProblem(tunnel)) {
        if (error)
            *error = problem->stopMessage;
        return std::nullopt;
    }
    const QString host = tunnel.string(TunnelField::ssh_host);
    const QString user = tunnel.string(TunnelField::ssh_user);
    const QString jump = tunnel.string(TunnelField::proxy_jump);

    QStringList args{QStringLiteral("-2aTN"), user.isEmpty() ? host : user + u'@' + host};
    if (!jump.isEmpty())
        args << QStringLiteral("-J") << jump;
    if (tunnel.has(TunnelField::ssh_port))
        args << QStringLiteral("-p") << QString::number(tunnel.integer(TunnelField::ssh_port));

    // An on-demand tunnel's ssh says at DEBUG2 when it has written all of a connection's answer
    // (SharingChannels); those lines are read and left out of the log.
    const DemandRoute demand = tunnel.runtime()->demandRoute();
    const QString knownHosts = quoted(tunnel.getKnownHostsFilePath());
    args << QStringLiteral("-oUserKnownHostsFile=") + knownHosts
         << QStringLiteral("-oGlobalKnownHostsFile=") + knownHosts << QStringLiteral("-oIdentitiesOnly=yes")
         << (demand.channels ? QStringLiteral("-oLogLevel=DEBUG2") : QStringLiteral("-oLogLevel=DEBUG"))
         << QStringLiteral("-oConnectionAttempts=1") << QStringLiteral("-oExitOnForwardFailure=yes")
         << QStringLiteral("-oNumberOfPasswordPrompts=1");
    // A ControlMaster or ControlPersist in the user's ssh config would detach the connection from
    // the process Burrow stops. An on-demand tunnel's ssh shares its connection with Burrow alone,
    // through a socket in Burrow's private runtime folder, and ends as any other.
    if (demand.controlPath.isEmpty())
        args << QStringLiteral("-oControlMaster=no") << QStringLiteral("-oControlPath=none");
    else
        args << QStringLiteral("-oControlMaster=yes")
             << QStringLiteral("-oControlPath=") +
                    quoted(QString(demand.controlPath).replace(u'%', QLatin1StringView("%%")))
             << QStringLiteral("-oControlPersist=no");
    // The same for every ssh this one starts (a jump host's).
    const QString config = tunnel.sshConfigPath();
    if (config.isEmpty()) {
        fail(error, QT_TRANSLATE_NOOP("Tunnel", "Burrow's ssh config could not be written"));
        return std::nullopt;
    }
    args << QStringLiteral("-F") << (pastesSafely(config) ? config : QFileInfo(config).fileName());

    switch (tunnel.integer(TunnelField::auth_method)) {
    case Tunnel::Password:
        args << QStringLiteral("-oPreferredAuthentications=keyboard-interactive,password")
             << QStringLiteral("-oPubkeyAuthentication=no");
        break;
    case Tunnel::PublicKey: {
        const auto key = tunnel.privateKey(store);
        if (!key || key->absolutePath().isEmpty()) {
            fail(error, QT_TRANSLATE_NOOP("Tunnel", "Private key not found"));
            return std::nullopt;
        }
        // Named so by an earlier version: ssh would read another file, or none.
        if (!ImportedKey::sshNameProblem(key->keyName()).isEmpty()) {
            if (error)
                *error = QCoreApplication::translate("Tunnel", "Rename the private key “%1” in Preferences: %2")
                             .arg(key->keyName(), ImportedKey::sshNameProblem(key->keyName()));
            return std::nullopt;
        }
        args << QStringLiteral("-oIdentityFile=") + quoted(key->absolutePath())
             << QStringLiteral("-oPreferredAuthentications=publickey");
        break;
    }
    case Tunnel::HostBased:
        args << QStringLiteral("-oEnableSSHKeysign=yes") << QStringLiteral("-oHostbasedAuthentication=yes")
             << QStringLiteral("-oPreferredAuthentications=hostbased");
        break;
    default:
        break;
    }

    if (!tunnel.boolean(TunnelField::check_host_ip))
        args << QStringLiteral("-oCheckHostIP=no");
    if (tunnel.boolean(TunnelField::compression))
        args << QStringLiteral("-oCompression=yes");
    const bool gatewayPorts = tunnel.boolean(TunnelField::gateway_ports);
    if (gatewayPorts)
        args << QStringLiteral("-oGatewayPorts=yes");
    if (tunnel.boolean(TunnelField::no_host_auth_localhost))
        args << QStringLiteral("-oNoHostAuthenticationForLocalhost=yes");
    args << (tunnel.boolean(TunnelField::strict_hostkey_checking) ? QStringLiteral("-oStrictHostKeyChecking=ask")
                                                                  : QStringLiteral("-oStrictHostKeyChecking=no"));
    if (!tunnel.boolean(TunnelField::tcp_keepalive))
        args << QStringLiteral("-oTCPKeepAlive=no");
    if (tunnel.integer(TunnelField::address_family) == Tunnel::IPv4)
        args << QStringLiteral("-oAddressFamily=inet");
    else if (tunnel.integer(TunnelField::address_family) == Tunnel::IPv6)
        args << QStringLiteral("-oAddressFamily=inet6");
    // Through jump hosts or a relay, ssh's connect time-out runs while it waits for the server's
    // banner, and so while a jump host's or the proxy's question waits for the person: it would end
    // the attempt under them. The jump hosts' own connections keep the system's time-out. The same
    // for a jump host or proxy command the person's ssh config adds.
    if (const qint64 timeout = tunnel.integer(TunnelField::connect_timeout);
        timeout && jump.isEmpty() && !tunnel.proxyMayAsk() && route == ConfigRoute::Direct)
        args << QStringLiteral("-oConnectTimeout=%1").arg(timeout);
    if (const qint64 countMax = tunnel.integer(TunnelField::server_alive_count_max))
        args << QStringLiteral("-oServerAliveCountMax=%1").arg(countMax);
    if (const qint64 interval = tunnel.integer(TunnelField::server_alive_interval))
        args << QStringLiteral("-oServerAliveInterval=%1").arg(interval);
    if (const QString proxy = tunnel.getProxyCommandStr(); !proxy.isEmpty())
        args << proxy;

    for (qsizetype i = 0; i < tunnel.forwardings().size(); ++i) {
        const Forwarding& forwarding = tunnel.forwardings()[i];
        auto pair = forwarding.sshArguments(gatewayPorts, tunnel.integer(TunnelField::address_family) == Tunnel::IPv6);
        const qint64 type = forwarding.integer(ForwardingField::type);
        // An on-demand tunnel's ssh is handed each local forwarding's connections through its
        // sharing socket, and listens for a dynamic one where Burrow carries its connections.
        if (pair && !demand.controlPath.isEmpty() && type == Forwarding::Local)
            pair->clear();
        else if (pair && pair->size() == 2 && type == Forwarding::Dynamic && !demand.endpoints.value(i).isEmpty())
            (*pair)[1] = demand.endpoints[i];
        if (!pair) {
            fail(error, QT_TRANSLATE_NOOP("Tunnel", "Invalid port forwarding type"));
            return std::nullopt;
        }
        // The server's rule for a forwarding's host too (an older file may hold anything there).
        if (forwarding.isEnabled() && forwarding.integer(ForwardingField::type) != Forwarding::Dynamic &&
            !SshNames::isHost(forwarding.string(ForwardingField::host))) {
            if (error)
                *error = QCoreApplication::translate("Tunnel", "The forwarding to “%1” names no host: edit the tunnel")
                             .arg(forwarding.string(ForwardingField::host));
            return std::nullopt;
        }
        args << *pair;
    }
    return args;
}

QString workingDirectory(const Tunnel& tunnel)
{
    const QString config = tunnel.sshConfigPath();
    return config.isEmpty() || pastesSafely(config) ? QString() : QFileInfo(config).absolutePath();
}

QProcessEnvironment withDefaults(QProcessEnvironment inherited)
{
    const auto byDefault = [&inherited](const QString& name, const QString& value) {
        if (!inherited.contains(name))
            inherited.insert(name, value);
    };
    byDefault(QStringLiteral("HOME"), Paths::homeDir());
    byDefault(QStringLiteral("DISPLAY"), QStringLiteral(":9999"));
    byDefault(QStringLiteral("INTERACTION"), QStringLiteral("1"));
    return inherited;
}

QProcessEnvironment environment(const Tunnel& tunnel, const SettingsStore& store, const QProcessEnvironment& inherited)
{
    QProcessEnvironment env = withDefaults(inherited);

    // What Burrow's own askpass needs wins over anything inherited: desktops export their own
    // SSH_ASKPASS, and without "force" ssh asks on a terminal, or under Wayland not at all.
    QProcessEnvironment own;
    own.insert(QStringLiteral("SSH_ASKPASS"), tunnel.askPassAppPath());
    own.insert(QStringLiteral("SSH_ASKPASS_REQUIRE"), QStringLiteral("force"));
    own.insert(QLatin1StringView(AskpassPayload::tunnelNameVariable), tunnel.tunnelName());
    own.insert(QLatin1StringView(AskpassPayload::tunnelIdVariable), tunnel.tunnelId());
    QString payload;
    const char* payloadVariable = nullptr;
    const bool askAgain = tunnel.runtime()->secretRejected();
    switch (tunnel.integer(TunnelField::auth_method)) {
    case Tunnel::Password:
        payloadVariable = AskpassPayload::serverInfoVariable;
        // Without a port ssh connects to 22, so that is the login the askpass program looks up.
        payload = AskpassPayload::encryptServerInfo(
            tunnel.string(TunnelField::ssh_host),
            tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22,
            tunnel.string(TunnelField::ssh_user), askAgain);
        break;
    case Tunnel::PublicKey: {
        payloadVariable = AskpassPayload::privateKeyInfoVariable;
        const auto key = tunnel.privateKey(store);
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

    // The proxy login set on the tunnel is the one its proxy gets: an inherited user or password
    // would go to that proxy in its place, or beside it.
    const QMap<QString, QString> proxy = tunnel.getProxyCommandEnv();
    if (!proxy.isEmpty()) {
        for (const char* variable : {"HTTP_PROXY_FORCE_AUTH", "CONNECT_USER", "CONNECT_PASSWORD"})
            env.remove(QLatin1StringView(variable));
    }
    for (auto it = proxy.cbegin(); it != proxy.cend(); ++it)
        env.insert(it.key(), it.value());

    // Burrow's own askpass variables are Burrow's: an inherited payload would answer for the wrong
    // login, an inherited key-test answer for every prompt.
    for (const char* variable : AskpassPayload::allVariables)
        env.remove(QLatin1StringView(variable));
    env.insert(own);
    return env;
}

QString forLog(const Tunnel& tunnel, const SettingsStore& store)
{
    return QLatin1StringView(SshTools::sshPath) + u' ' + arguments(tunnel, store).value_or(QStringList()).join(u' ');
}

} // namespace burrow::SshCommandLine
