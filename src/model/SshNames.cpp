#include "SshNames.h"

#include <QHostAddress>
#include <QRegularExpression>

namespace burrow::SshNames {

namespace {

const QRegularExpression kHostName(QStringLiteral(R"(\A[A-Za-z0-9_][A-Za-z0-9._-]*\z)"));
const QRegularExpression kProxyHostName(QStringLiteral(R"(\A[A-Za-z0-9][A-Za-z0-9.-]*\z)"));
const QRegularExpression kLogin(QStringLiteral(R"(\A[\p{L}\p{N}_.+@\\][\p{L}\p{N}_.+@\\-]*\z)"));

bool isIPv6(const QString& text)
{
    if (!text.contains(u':'))
        return false;
    QHostAddress address;
    return address.setAddress(text) && address.protocol() == QAbstractSocket::IPv6Protocol;
}

bool isBracketedIPv6(const QString& text)
{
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

QString proxyCommandWord(const QString& word)
{
    QString quoted;
    quoted.reserve(word.size() + 2);
    quoted += u'"';
    for (const QChar c : word) {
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
