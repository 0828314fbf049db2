/*
 * Forwards each askpass question to the running Burrow as a "question" request carrying the tunnel
 * id, the question's kind and what it is about, and falls back to the given prompter when Burrow
 * does not take it. The constructor classifies ssh's prompt once; ask adds the shared fields,
 * waits without limit for the reply, and treats a missing reply, or one without ok set to true, as
 * not taken. Each override adds its own fields. A question Burrow took but that came back
 * unanswered counts as refused or cancelled, and the fallback is not asked.
 */
#include "BurrowPrompter.h"

#include "BurrowConnection.h"

namespace burrow {

namespace {

// What the question is for, as the list names it: a login, a key's file, a server.
QString aboutOf(const AskpassPrompt::Question& question)
{
    // A key path wins over a login. With keyPath "~/.ssh/id_ed25519" and user "deploy", the file
    // is named. Without a key path, user "deploy" and host "gw" give "deploy@gw". With neither,
    // only the host is named.
    if (!question.keyPath.isEmpty())
        return question.keyPath;
    if (!question.user.isEmpty())
        return question.user + u'@' + question.host;
    return question.host;
}

} // namespace

BurrowPrompter::BurrowPrompter(const QString& tunnelId, const QString& prompt, AskpassPrompter& fallback)
    : m_tunnelId(tunnelId), m_fallback(fallback)
{
    const AskpassPrompt::Question question = AskpassPrompt::classify(prompt);
    m_kind = AskpassPrompt::questionKind(question.kind);
    m_about =
        question.kind == AskpassPrompt::Kind::HostKey ? AskpassPrompt::hostKeyDetails(prompt).host : aboutOf(question);
}

std::optional<QJsonObject> BurrowPrompter::ask(QJsonObject question)
{
    // Without a tunnel id, Burrow cannot tie the question to a tunnel, so every caller then asks
    // through the fallback.
    if (m_tunnelId.isEmpty())
        return std::nullopt;
    question.insert(QStringLiteral("request"), QStringLiteral("question"));
    question.insert(QStringLiteral("id"), m_tunnelId);
    // An asks_for the caller already set (confirm, notice) is kept; otherwise the kind classified
    // from the prompt is sent.
    if (!question.contains(QStringLiteral("asks_for")))
        question.insert(QStringLiteral("asks_for"), questionKindName(m_kind));
    question.insert(QStringLiteral("about"), m_about);
    // No time limit: the person takes as long as they take. Should the question become pointless
    // (the tunnel turned off), ssh ends and this program with it.
    const auto reply = BurrowConnection::exchange(question, -1);
    // A reply without ok set to true counts as if no Burrow ran, so the caller asks through the
    // fallback.
    if (!reply || !reply->value(QStringLiteral("ok")).toBool())
        return std::nullopt;
    return reply;
}

std::optional<bool> BurrowPrompter::confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                                   const QString& tunnelName)
{
    const auto reply = ask({{QStringLiteral("kind"), QStringLiteral("host-key")},
                            {QStringLiteral("prompt"), prompt},
                            {QStringLiteral("host"), key.host},
                            {QStringLiteral("key_type"), key.keyType},
                            {QStringLiteral("fingerprint"), key.fingerprint}});
    if (!reply)
        return m_fallback.confirmHostKey(prompt, key, tunnelName);
    // The key is accepted only when the person answered and accepted; an unanswered question
    // refuses it, with no second ask through the fallback.
    return reply->value(QStringLiteral("answered")).toBool() && reply->value(QStringLiteral("accept")).toBool();
}

std::optional<AskpassPrompter::SecretAnswer>
BurrowPrompter::askSecret(const QString& header, const QString& rememberTitle, const std::function<bool()>& canRemember)
{
    const auto reply = ask({{QStringLiteral("kind"), QStringLiteral("secret")},
                            {QStringLiteral("header"), header},
                            {QStringLiteral("remember_title"), rememberTitle}});
    if (!reply)
        return m_fallback.askSecret(header, rememberTitle, canRemember);
    // Burrow took the question but got no answer, so this counts as cancelled, with no fallback
    // dialog.
    if (!reply->value(QStringLiteral("answered")).toBool())
        return std::nullopt;
    // Missing fields read as empty text and remember false.
    return SecretAnswer{reply->value(QStringLiteral("text")).toString(),
                        reply->value(QStringLiteral("remember")).toBool()};
}

std::optional<bool> BurrowPrompter::confirm(const QString& text, const QString& tunnelName)
{
    const auto reply = ask({{QStringLiteral("kind"), QStringLiteral("confirm")},
                            {QStringLiteral("asks_for"), questionKindName(QuestionKind::Confirmation)},
                            {QStringLiteral("header"), text}});
    if (!reply)
        return m_fallback.confirm(text, tunnelName);
    return reply->value(QStringLiteral("answered")).toBool() && reply->value(QStringLiteral("accept")).toBool();
}

void BurrowPrompter::showNotice(const QString& text, const QString& tunnelName)
{
    // Burrow shows the notice for as long as this program runs: ssh ends it once the key was
    // touched, and its question goes with its connection.
    const auto reply = ask({{QStringLiteral("kind"), QStringLiteral("notice")},
                            {QStringLiteral("asks_for"), questionKindName(QuestionKind::Presence)},
                            {QStringLiteral("header"), text}});
    // Only a notice that Burrow did not take is shown by the fallback.
    if (!reply)
        m_fallback.showNotice(text, tunnelName);
}

} // namespace burrow
