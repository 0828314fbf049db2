#include "TunnelNames.h"

#include "SshNames.h"
#include "Tunnel.h"

#include <QCoreApplication>

namespace burrow {

namespace {

struct Rule
{
    NameProblem::Field field;
    const char* stopMessage;
    const char* explanation;
};

// One row per way a name can be refused; the stop messages are the ones launches always gave.
constexpr Rule kRules[] = {
    {NameProblem::Field::Host, QT_TRANSLATE_NOOP("Tunnel", "Invalid server or login name"),
     QT_TRANSLATE_NOOP("burrow::NameProblem", "A server is a host name (letters, digits, “.”, “-”, “_”) or an IP "
                                              "address, with no spaces, not starting with “-”")},
    {NameProblem::Field::Login, QT_TRANSLATE_NOOP("Tunnel", "Invalid server or login name"),
     QT_TRANSLATE_NOOP("burrow::NameProblem", "A login is letters, digits, “.”, “_”, “-”, “+”, “@” and “\\”, with "
                                              "no spaces, not starting with “-”")},
    {NameProblem::Field::ProxyHost, QT_TRANSLATE_NOOP("Tunnel", "Invalid proxy server"),
     QT_TRANSLATE_NOOP("burrow::NameProblem", "A proxy server is a host name or an IPv4 address, or an IPv6 address "
                                              "in brackets")},
    {NameProblem::Field::JumpHosts, QT_TRANSLATE_NOOP("Tunnel", "Invalid jump host"),
     QT_TRANSLATE_NOOP("burrow::NameProblem", "Write jump hosts as user@host:port, hops separated by commas")},
    {NameProblem::Field::JumpHosts, QT_TRANSLATE_NOOP("Tunnel", "Use either a jump host or a proxy, not both"),
     QT_TRANSLATE_NOOP("burrow::NameProblem", "Use either jump hosts or a proxy, not both")},
};

NameProblem problem(const Rule& rule)
{
    return {rule.field, QCoreApplication::translate("Tunnel", rule.stopMessage),
            QCoreApplication::translate("burrow::NameProblem", rule.explanation)};
}

} // namespace

std::optional<NameProblem> findNameProblem(const Tunnel& tunnel)
{
    // ssh reads a destination that starts with "-" as an option (an imported
    // "-oProxyCommand=..." would run a command), and hands host and login to a shell through %h
    // and %r (the proxy relay, a ProxyCommand or Match exec of the user's own config).
    const QString host = tunnel.string(TunnelField::ssh_host);
    if (!host.isEmpty() && !SshNames::isHost(host))
        return problem(kRules[0]);
    const QString user = tunnel.string(TunnelField::ssh_user);
    if (!user.isEmpty() && !SshNames::isLogin(user))
        return problem(kRules[1]);
    const bool proxy = tunnel.boolean(TunnelField::proxy_command);
    const QString proxyHost = tunnel.string(TunnelField::proxy_command_host);
    if (proxy && !proxyHost.isEmpty() && !SshNames::isProxyHost(proxyHost))
        return problem(kRules[2]);
    const QString jump = tunnel.string(TunnelField::proxy_jump);
    if (!jump.isEmpty() && !SshNames::isJumpHosts(jump))
        return problem(kRules[3]);
    // ssh takes one way to reach the server: through the jump hosts or through the proxy relay.
    if (!jump.isEmpty() && proxy)
        return problem(kRules[4]);
    return std::nullopt;
}

} // namespace burrow
