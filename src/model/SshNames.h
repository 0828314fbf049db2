#pragma once

#include <QString>

namespace burrow::SshNames {

// What Burrow lets reach ssh's command line as a name. ssh hands host and login to a shell through
// the tokens %h and %r (a ProxyCommand, LocalCommand or Match exec of the user's own config, and
// Burrow's proxy relay), so only characters that mean nothing to /bin/sh are let through, and
// nothing that ssh would take for an option.

// A host name, an alias of the user's ssh config (letters, digits, ".", "-", "_"), an IPv4 address
// or an IPv6 literal, bare or in brackets.
bool isHost(const QString& text);
// A host for the proxy relay: a host name or IPv4 address, or an IPv6 literal in brackets.
bool isProxyHost(const QString& text);
// A login: letters and digits of any script, ".", "_", "-", "+", "@" and "\", not starting with "-".
bool isLogin(const QString& text);

// Jump hosts as ssh's -J takes them: "[user@]host[:port]" hops separated by commas, each login and
// host as above (an IPv6 literal in brackets when a port follows; any host may be in brackets, as
// ssh -G prints an IPv4 address), ports 1 to 65535.
bool isJumpHosts(const QString& text);

// Quotes a word for /bin/sh inside double quotes and protects "%" from ssh's own token expansion,
// as a ProxyCommand needs it.
QString proxyCommandWord(const QString& word);

} // namespace burrow::SshNames
