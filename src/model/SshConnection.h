#pragma once

#include "FieldSet.h"
#include "model/ImportedKey.h"

#include <QMap>
#include <QStringList>

#include <optional>

namespace burrow {

class SettingsStore;

// The fields of a tunnel record, in table order: the SSH settings first, then the tunnel's own.
enum class TunnelField {
    ssh_host,
    ssh_user,
    ssh_port,
    auth_method,
    private_key,
    auto_connect,
    fingerprint,
    comment,
    proxy_command,
    proxy_command_type,
    proxy_command_host,
    proxy_command_port,
    proxy_command_auth,
    proxy_command_username,
    proxy_command_password,
    check_host_ip,
    compression,
    gateway_ports,
    no_host_auth_localhost,
    strict_hostkey_checking,
    tcp_keepalive,
    address_family,
    connection_attempts,
    connect_timeout,
    server_alive_count_max,
    server_alive_interval,
    proxy_jump, // ssh's -J: [user@]host[:port][,...]
    enable_compression,
    // the tunnel's own fields
    tunnel_id,
    tunnel_name,
    tunnel_type,
    forward_port,
    forward_host,
    forward_hostport,
    lan_share,
    group,        // the tunnel's group, a name; absent or empty: none
    on_demand,    // turned on, Burrow listens on the forwards and starts ssh at the first connection
    idle_timeout, // seconds without a connection after which an on-demand tunnel's ssh ends; 0: never
};

// Everything needed to open one SSH connection. Only ever the base of Tunnel, whose field table
// it shares.
class SshConnection : public FieldRecord<TunnelField>
{
public:
    enum AuthMethod : qint64 { Password = 0, PublicKey = 1, HostBased = 2 };
    enum ProxyType : qint64 { Socks5 = 0, Socks4 = 1, Http = 2 };
    enum AddressFamily : qint64 { IPv4 = 0, IPv6 = 1, AnyFamily = 2 };

    // Display titles at the index of their value.
    static QStringList authMethods();
    static QStringList proxyCommandTypes();

    // ~/.ssh, created when missing (a failure is ignored).
    static QString getConfigDir();
    static QString getKnownHostsFilePath();
    // The ssh config every ssh of a tunnel reads (-F), written when missing or not Burrow's: it
    // forbids connection sharing before it includes the person's config and the system's, so that
    // no ssh a tunnel starts, on any hop, becomes a master that outlives the tunnel. Empty when it
    // cannot be written.
    static QString sshConfigPath();
    // The askpass companion and the proxy relay that ssh runs.
    static QString askPassAppPath();
    static QString proxyRelayPath();

    // The imported key named by private_key, if there is one. The look-up is kept until
    // private_key or the stored key list changes.
    std::optional<ImportedKey> privateKey(const SettingsStore& store) const;

    // The -oProxyCommand argument, or the empty text without a proxy host.
    // The relay will ask the person for the proxy's password: auth is on and none is kept.
    bool proxyMayAsk() const;
    QString getProxyCommandStr() const;
    // CONNECT_USER / CONNECT_PASSWORD for the relay, possibly none.
    QMap<QString, QString> getProxyCommandEnv() const;

protected:
    explicit SshConnection(FieldTable table) : FieldRecord(table) {}

private:
    mutable std::optional<ImportedKey> m_cachedKey;
    mutable QString m_cachedKeyId;
    mutable quint64 m_cachedKeyRevision = 0;
    mutable bool m_keyCached = false;
};

} // namespace burrow
