#include "AskpassProgram.h"

#include "AskpassPrompter.h"
#include "credentials/AskpassPayload.h"
#include "credentials/AskpassPrompt.h"
#include "credentials/KHSSHAuthHelper.h"
#include "platform/Keyring.h"

namespace burrow {

namespace {

const QByteArray kYes = "YES";
const QByteArray kNo = "NO";
const QByteArray kNoPassword = "no password";

// The integer at the start of a text; 0 when there is none.
qint64 leadingInteger(const QString& text)
{
    qsizetype end = 0;
    if (end < text.size() && (text[end] == u'-' || text[end] == u'+'))
        ++end;
    while (end < text.size() && text[end].isDigit() && text[end].unicode() < 128)
        ++end;
    return text.left(end).toLongLong();
}

} // namespace

AskpassProgram::AskpassProgram(const QStringList& arguments, const QProcessEnvironment& environment,
                               AskpassPrompter& prompter)
    : m_prompt(arguments.value(1)), m_env(environment), m_prompter(prompter)
{}

void AskpassProgram::print(const QByteArray& text)
{
    m_answer.output += text;
}

AskpassProgram::Answer AskpassProgram::run()
{
    m_answer = {};
    // ssh-keygen trying a passphrase that Burrow handed over.
    if (m_env.contains(QLatin1StringView(AskpassPayload::keyTestInfoVariable))) {
        const auto fields =
            AskpassPayload::decryptKeyTestInfo(m_env.value(QLatin1StringView(AskpassPayload::keyTestInfoVariable)));
        if (fields.contains(QStringLiteral("passphrase"))) {
            print(fields.value(QStringLiteral("passphrase")).toUtf8());
            m_answer.status = 0;
        }
        return m_answer;
    }

    using AskpassPrompt::Kind;
    const Kind kind = AskpassPrompt::classify(m_prompt);
    if (kind == Kind::HostKey) {
        const auto accepted = m_prompter.confirmHostKey(m_prompt);
        const bool yes = accepted.value_or(false);
        print(yes ? kYes : kNo);
        m_answer.status = yes ? 0 : 255;
        return m_answer;
    }
    if (kind == Kind::Other) {
        // Someone else's question (the proxy relay's password, a one-time code): the user answers
        // it, never the keyring, and nothing is remembered.
        promptForSecret(std::nullopt, m_prompt.trimmed(), QString());
        return m_answer;
    }

    const QString server = m_env.value(QLatin1StringView(AskpassPayload::serverInfoVariable));
    const QString key = m_env.value(QLatin1StringView(AskpassPayload::privateKeyInfoVariable));
    // The keyring is asked next: connect to it while the payload is being decrypted.
    if (!server.isEmpty() || !key.isEmpty())
        Keyring::connectAhead();
    if (m_env.contains(QLatin1StringView(AskpassPayload::serverInfoVariable)) &&
        (kind == Kind::Password || kind == Kind::None))
        answerPassword(server);
    if (m_env.contains(QLatin1StringView(AskpassPayload::privateKeyInfoVariable)) &&
        (kind == Kind::Passphrase || kind == Kind::None))
        answerPassphrase(key);
    return m_answer;
}

void AskpassProgram::answerPassword(const QString& payload)
{
    const auto fields = AskpassPayload::decryptServerInfo(payload);
    const QString host = fields.value(QStringLiteral("ssh_host"));
    const QString port = fields.value(QStringLiteral("ssh_port"));
    const QString user = fields.value(QStringLiteral("ssh_user"));
    // A payload without its fields describes no item: nothing is looked up or stored.
    const auto item = fields.isEmpty() ? std::nullopt
                                       : KHSSHAuthHelper::initWithServer(fields.value(QStringLiteral("ssh_host")),
                                                                         leadingInteger(port),
                                                                         fields.value(QStringLiteral("ssh_user")));
    if (item) {
        if (const auto secret = item->password(); secret && !secret->isEmpty()) {
            print(secret->toUtf8());
            m_answer.status = 0;
            return;
        }
    }
    promptForSecret(item, QStringLiteral("Enter the password for user “%1” on “%2:%3” SSH host").arg(user, host, port),
                    QStringLiteral("Remember this password in my keychain"));
}

void AskpassProgram::answerPassphrase(const QString& payload)
{
    const auto fields = AskpassPayload::decryptPrivateKeyInfo(payload);
    const QString name = fields.value(QStringLiteral("key_name"));
    const auto item = fields.isEmpty()
                          ? std::nullopt
                          : KHSSHAuthHelper::initWithPrivateKeyPath(fields.value(QStringLiteral("key_path")),
                                                                    fields.value(QStringLiteral("key_name")),
                                                                    fields.value(QStringLiteral("key_id")));
    if (item) {
        if (const auto secret = item->password(); secret && !secret->isEmpty()) {
            print(secret->toUtf8());
            m_answer.status = 0;
            return;
        }
    }
    promptForSecret(item, QStringLiteral("Enter the passphrase for private key “%1”").arg(name),
                    QStringLiteral("Remember this passphrase in my keychain"));
}

void AskpassProgram::promptForSecret(const std::optional<KHSSHAuthHelper>& item, const QString& header,
                                     const QString& rememberTitle)
{
    const auto canRemember = [&rememberTitle] {
        return !rememberTitle.isEmpty() && KHSSHAuthHelper::isServiceAvailable();
    };
    const auto answer = m_prompter.askSecret(header, rememberTitle, canRemember);
    if (!answer) {
        print(kNoPassword);
        m_answer.status = 255;
        return;
    }
    print(answer->text.toUtf8());
    if (answer->remember && item)
        item->setPassword(answer->text);
    m_answer.status = 0;
}

} // namespace burrow
