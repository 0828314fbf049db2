#include "AskpassPrompt.h"

#include <QRegularExpression>

namespace burrow::AskpassPrompt {

namespace {

// ssh's password method: "%s@%s's password: " (login, then the host it connects to).
const QRegularExpression kPasswordPrompt(QStringLiteral(R"(\A(.+)@([^@]+)'s password: ?\z)"));
// Keyboard-interactive: "(%s@%s) " before whatever the server's PAM asks. Its password module says
// "Password: " (in some languages "Passwort: "), at times naming the login: "Password for me: ".
// The login and host come first and from ssh itself; what follows is the server's and may hold
// anything, "(me@db)" included.
const QRegularExpression kInteractivePrompt(QStringLiteral(R"(\A\(([^\n]+?)@([^@()\n]+)\) (.*?)\s*\z)"),
                                            QRegularExpression::DotMatchesEverythingOption);
const QRegularExpression kPasswordWords(QStringLiteral(R"(\A(?:password|passwort)(?: for [^:\n]+)?:\z)"),
                                        QRegularExpression::CaseInsensitiveOption);
// "The authenticity of host 'NAME (ADDRESS)' can't be established." then "TYPE key fingerprint is FP."
const QRegularExpression kUnknownHost(QStringLiteral(R"(authenticity of host '([^' ]+))"));
const QRegularExpression kKeyFingerprint(QStringLiteral(R"(^(\S+) key fingerprint is (\S+?)\.?$)"),
                                         QRegularExpression::MultilineOption);
// connect-proxy, for an HTTP proxy answering 407 and for a SOCKS5 proxy that wants a password.
const QRegularExpression
    kProxyPrompt(QStringLiteral(R"(\AEnter (?:proxy authentication|SOCKS5) password for (.+)@([^@]+?): ?\z)"));
const QRegularExpression kKeyPassphrasePrompt(QStringLiteral(R"(\AEnter passphrase for key '(.*)': ?\z)"));

} // namespace

Question classify(const QString& prompt)
{
    if (prompt.isEmpty())
        return {};
    // ssh re-asks "Please type 'yes', 'no' or the fingerprint: " after an answer it did not take.
    if (prompt.contains(QLatin1StringView("(yes/no")) || prompt.contains(QLatin1StringView("continue connecting")) ||
        prompt.startsWith(QLatin1StringView("Please type 'yes'")))
        return {Kind::HostKey, {}, {}, {}, {}};
    if (const auto m = kProxyPrompt.match(prompt); m.hasMatch())
        return {Kind::ProxyPassword, m.captured(1), m.captured(2), {}, {}};
    if (const auto m = kKeyPassphrasePrompt.match(prompt); m.hasMatch())
        return {Kind::Passphrase, {}, {}, m.captured(1), {}};
    if (prompt == QLatin1StringView("Enter passphrase: ") ||
        prompt.startsWith(QLatin1StringView("Enter passphrase for \"")))
        return {Kind::KeygenPassphrase, {}, {}, {}, {}};
    if (const auto m = kPasswordPrompt.match(prompt); m.hasMatch())
        return {Kind::Password, m.captured(1), m.captured(2), {}, {}};
    if (const auto m = kInteractivePrompt.match(prompt); m.hasMatch()) {
        if (kPasswordWords.match(m.captured(3)).hasMatch())
            return {Kind::Password, m.captured(1), m.captured(2), {}, {}};
        return {Kind::Code, m.captured(1), m.captured(2), {}, m.captured(3)};
    }
    return {Kind::Other, {}, {}, {}, {}};
}

QuestionKind questionKind(Kind kind)
{
    switch (kind) {
    case Kind::HostKey:
        return QuestionKind::HostKey;
    case Kind::Passphrase:
    case Kind::KeygenPassphrase:
        return QuestionKind::Passphrase;
    case Kind::Password:
    case Kind::ProxyPassword:
        return QuestionKind::Password;
    case Kind::Code:
    case Kind::Other:
        return QuestionKind::Code;
    case Kind::None:
        break;
    }
    return QuestionKind::None;
}

HostKeyDetails hostKeyDetails(const QString& prompt)
{
    HostKeyDetails details;
    if (const auto m = kUnknownHost.match(prompt); m.hasMatch())
        details.host = m.captured(1);
    if (const auto m = kKeyFingerprint.match(prompt); m.hasMatch()) {
        details.keyType = m.captured(1);
        details.fingerprint = m.captured(2);
    }
    return details;
}

} // namespace burrow::AskpassPrompt
