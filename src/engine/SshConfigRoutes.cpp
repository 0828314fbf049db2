/*
 * Answers, for each destination (host, port, user), whether ssh's resolved configuration sends the
 * connection through a ProxyJump or ProxyCommand. The answer comes from SshConfigQuery::resolve,
 * run through runInBackground and kept in m_known. While a query is pending, throughProxy returns
 * nothing, and learned() is emitted once the answer is stored. refresh drops every kept answer
 * when the config files' stamp changes.
 */
#include "SshConfigRoutes.h"

#include "SshConfigQuery.h"
#include "model/Tunnel.h"
#include "platform/Paths.h"
#include "platform/WorkerPool.h"

#include <QFile>

#include <sys/stat.h>

namespace burrow {

namespace {

// When the files ssh reads for every destination last changed (an Include elsewhere is not seen).
QByteArray configStamp()
{
    // Each path adds "seconds.nanoseconds.inode;", or a bare ";" when stat fails, so a file
    // appearing or vanishing also changes the stamp.
    QByteArray stamp;
    for (const QString& path : {Paths::loginHome() + QStringLiteral("/.ssh/config"),
                                QStringLiteral("/etc/ssh/ssh_config"), QStringLiteral("/etc/ssh/ssh_config.d")}) {
        struct stat info
        {};
        if (::stat(QFile::encodeName(path).constData(), &info) == 0)
            stamp += QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' +
                     QByteArray::number(qint64(info.st_mtim.tv_nsec)) + '.' + QByteArray::number(qint64(info.st_ino));
        stamp += ';';
    }
    return stamp;
}

} // namespace

SshConfigRoutes::SshConfigRoutes(QObject* parent) : QObject(parent) {}

void SshConfigRoutes::refresh()
{
    const QByteArray stamp = configStamp();
    if (stamp == m_stamp)
        return;
    m_stamp = stamp;
    m_known.clear();
}

std::optional<bool> SshConfigRoutes::throughProxy(const Tunnel& tunnel)
{
    if (tunnel.has(TunnelField::proxy_jump) || tunnel.boolean(TunnelField::proxy_command))
        return false;
    const QString host = tunnel.string(TunnelField::ssh_host);
    const QString port =
        tunnel.has(TunnelField::ssh_port) ? QString::number(tunnel.integer(TunnelField::ssh_port)) : QString();
    const QString user = tunnel.string(TunnelField::ssh_user);
    // Empty port or user stay as empty fields, so "h\n\n" and "h\n22\n" are separate destinations.
    const QString destination = host + u'\n' + port + u'\n' + user;
    if (const auto known = m_known.constFind(destination); known != m_known.cend())
        return *known;
    // A second call for a destination already being asked starts no second query.
    if (m_asking.contains(destination))
        return std::nullopt;
    // A host ssh would take for an option never reaches ssh; its launch says why.
    if (host.isEmpty() || host.startsWith(u'-'))
        return false;
    m_asking.insert(destination);
    QStringList arguments{QStringLiteral("-F"), Tunnel::sshConfigPath()};
    if (!port.isEmpty())
        arguments << QStringLiteral("-p") << port;
    if (!user.isEmpty())
        arguments << QStringLiteral("-l") << user;
    arguments << host;
    runInBackground(
        this,
        [arguments] {
            const auto options = SshConfigQuery::resolve(arguments);
            // A resolve that fails counts as no proxy, and that answer is kept like any other.
            if (!options)
                return false;
            const QString jump = options->value(QStringLiteral("proxyjump")).value(0);
            const QString command = options->value(QStringLiteral("proxycommand")).value(0);
            // "none" is ssh's value that switches either option off, so it is not a proxy.
            return (!jump.isEmpty() && jump != QStringLiteral("none")) ||
                   (!command.isEmpty() && command != QStringLiteral("none"));
        },
        [this, destination](bool through) {
            m_asking.remove(destination);
            m_known.insert(destination, through);
            emit learned();
        });
    return std::nullopt;
}

} // namespace burrow
