/*
 * Checks host, login and jump-host text before it reaches ssh's command line, and quotes a word
 * for a ProxyCommand. The checks combine anchored regular expressions with QHostAddress parsing
 * for IPv6. isJumpHosts splits the text into comma-separated hops and runs each hop's login, host
 * and port through the same tests that isHost and isLogin use.
 */
#include "SshNames.h"

#include <QHostAddress>
#include <QRegularExpression>

#include <algorithm>

namespace burrow::SshNames {

namespace {

// The first character cannot be "-" or ".", so ssh never reads the name as an option; \A and \z
// anchor the whole text, so a trailing newline fails too.
const QRegularExpression kHostName(QStringLiteral(R"(\A[A-Za-z0-9_][A-Za-z0-9._-]*\z)"));
const QRegularExpression kProxyHostName(QStringLiteral(R"(\A[A-Za-z0-9][A-Za-z0-9.-]*\z)"));
const QRegularExpression kLogin(QStringLiteral(R"(\A[\p{L}\p{N}_.+@\\][\p{L}\p{N}_.+@\\-]*\z)"));

bool isIPv6(const QString& text)
{
    // A text without a colon is never IPv6, so QHostAddress is not asked; an IPv4 text that does
    // parse still fails the protocol test.
    if (!text.contains(u':'))
        return false;
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isBracketedIPv6(const QString& text)
{
    // The size test rejects "[]"; "[::1]" passes with "::1" checked inside.
    return text.size() > 2 && text.front() == u'[' && text.back() == u']' && isIPv6(text.mid(1, text.size() - 2));
}

} // namespace

bool isHost(const QString& text)
{
    return kHostName.match(text).hasMatch() || isIPv6(text) || isBracketedIPv6(text);
}

bool isProxyHost(const QString& text)
{
    return kProxyHostName.match(text).hasMatch() || isBracketedIPv6(text);
}

bool isLogin(const QString& text)
{
    return kLogin.match(text).hasMatch();
}

bool isJumpHosts(const QString& text)
{
    if (text.isEmpty())
        return false;
    for (const QString& hop : text.split(u',')) {
        QString rest = hop;
        // The last "@" separates the login, since a login may itself hold "@": in "a@b@host" the
        // login is "a@b".
        if (const qsizetype at = rest.lastIndexOf(u'@'); at >= 0) {
            if (!isLogin(rest.left(at)))
                return false;
            rest = rest.mid(at + 1);
        }
        QString host = rest;
        QString port;
        if (rest.startsWith(u'[')) {
            const qsizetype close = rest.indexOf(u']');
            // After "]" only the end or ":" may follow, so "[::1]x" fails.
            if (close < 0 || (close + 1 < rest.size() && rest[close + 1] != u':'))
                return false;
            // ssh writes an address in brackets whether or not a port follows (ssh -G prints
            // "u@[10.0.0.1]:22"); a name in brackets it takes as well.
            host = rest.mid(1, close - 1);
            if (!kHostName.match(host).hasMatch() && !isIPv6(host))
                return false;
            // close + 2 skips "]:"; "[::1]:" leaves an empty port and fails below.
            port = close + 1 < rest.size() ? rest.mid(close + 2) : QString();
            if (close + 1 < rest.size() && port.isEmpty())
                return false;
        } else if (rest.count(u':') == 1) {
            // Only a single colon marks a port ("host:22"); a bare IPv6 literal with several
            // colons keeps no port and is tested whole by isHost.
            host = rest.section(u':', 0, 0);
            port = rest.section(u':', 1);
            if (port.isEmpty())
                return false;
        }
        if (!isHost(host))
            return false;
        if (!port.isEmpty()) {
            bool ok = false;
            const int number = port.toInt(&ok);
            // The digit test rejects any character other than 0 to 9, such as a sign, so toInt has
            // only the range left to settle.
            const bool digits = std::all_of(port.cbegin(), port.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
            if (!ok || !digits || number < 1 || number > 65535)
                return false;
        }
    }
    return true;
}

QString proxyCommandWord(const QString& word)
{
    QString quoted;
    quoted.reserve(word.size() + 2);
    quoted += u'"';
    for (const QChar c : word) {
        // Inside double quotes the shell still treats ", \, $ and ` specially, so each gets a
        // backslash; "%" is doubled for ssh, so "/a%h" becomes "/a%%h" inside the quotes.
        if (c == u'"' || c == u'\\' || c == u'$' || c == u'`')
            quoted += u'\\';
        else if (c == u'%')
            quoted += u'%';
        quoted += c;
    }
    quoted += u'"';
    return quoted;
}

} // namespace burrow::SshNames
