#include "AskpassProgram.h"

#include "AskpassPrompter.h"
#include "BurrowConnection.h"
#include "credentials/AskpassPayload.h"
#include "engine/SshConfigQuery.h"
#include "engine/SshTools.h"
#include "model/ImportedKey.h"
#include "model/VisibleText.h"
#include "platform/BoundedFile.h"
#include "platform/Keyring.h"
#include "platform/ProcessInfo.h"
#include "platform/Translations.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace burrow {

namespace {

// The words of a question, in the person's language.
QString words(const char* text)
{
    return translated("burrow::AskpassProgram", text);
}

// The person chose to keep a proxy password with its tunnel: Burrow's settings hold it.
bool tellBurrowProxyWantsPassword(const QString& tunnelId)
{
    const auto reply = BurrowConnection::exchange(
        {{QStringLiteral("request"), QStringLiteral("proxy-wants-password")}, {QStringLiteral("id"), tunnelId}}, 3000);
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

bool keepWithBurrow(const QString& tunnelId, const QString& password)
{
    const auto reply = BurrowConnection::exchange({{QStringLiteral("request"), QStringLiteral("keep-proxy-password")},
                                                   {QStringLiteral("id"), tunnelId},
                                                   {QStringLiteral("password"), password}},
                                                  3000);
    return reply && reply->value(QStringLiteral("ok")).toBool();
}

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

QStringList resolveWithSsh(const QString& host, const QString& port, const QString& user)
{
    QStringList arguments;
    if (!port.isEmpty())
        arguments << QStringLiteral("-p") << port;
    // The payload comes from Burrow, which never builds a destination starting with "-".
    arguments << (user.isEmpty() ? host : user + u'@' + host);
    const auto options = SshConfigQuery::resolve(arguments);
    if (!options)
        return {};
    return options->value(QStringLiteral("hostname")) + options->value(QStringLiteral("hostkeyalias"));
}

std::optional<qint64> portOfAskingSsh()
{
    // ssh runs the askpass itself, so the asker is the parent: a jump host's ssh is started as
    // "ssh -l USER -p PORT -W ... HOST", without -p when the port comes from the config.
    const pid_t asker = ::getppid();
    if (ProcessInfo::executable(asker) != QLatin1StringView(SshTools::sshPath))
        return std::nullopt;
    const auto arguments = ProcessInfo::arguments(asker);
    if (!arguments || arguments->size() < 2)
        return std::nullopt;
    const auto options = SshConfigQuery::resolve(arguments->mid(1));
    if (!options)
        return std::nullopt;
    bool ok = false;
    const qint64 port = options->value(QStringLiteral("port")).value(0).toLongLong(&ok);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

} // namespace

AskpassProgram::AskpassProgram(const QStringList& arguments, const QProcessEnvironment& environment,
                               AskpassPrompter& prompter, DestinationResolver resolver, ProxyPasswordKeeper keeper,
                               AskerPort askerPort)
    : m_prompt(arguments.value(1)), m_env(environment), m_prompter(prompter),
      m_resolver(resolver ? std::move(resolver) : DestinationResolver(resolveWithSsh)),
      m_keeper(keeper ? std::move(keeper) : ProxyPasswordKeeper(keepWithBurrow)),
      m_askerPort(askerPort ? std::move(askerPort) : AskerPort(portOfAskingSsh))
{}

void AskpassProgram::print(const QByteArray& text)
{
    m_answer.output += text;
}

QString AskpassProgram::variable(const char* name) const
{
    return m_env.value(QLatin1StringView(name));
}

AskpassProgram::Answer AskpassProgram::run()
{
    m_answer = {};
    // ssh's hint says what kind of answer it wants: none at all while it waits for a security key's
    // touch, or a yes or no. Neither is a secret, whatever the prompt's words.
    const QString hint = variable("SSH_ASKPASS_PROMPT");
    if (hint == QLatin1StringView("none") || hint == QLatin1StringView("confirm")) {
        const QString said = VisibleText::escaped(m_prompt.trimmed(), VisibleText::Shape::Lines);
        const QString tunnelName = variable(AskpassPayload::tunnelNameVariable);
        if (hint == QLatin1StringView("none")) {
            m_prompter.showNotice(
                words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                        "%1\n\nTouch your security key: ssh goes on once it is touched."))
                    .arg(said),
                tunnelName);
            m_answer.status = 0;
            return m_answer;
        }
        // ssh takes an empty answer or "yes" as yes, and a failed program as no.
        if (m_prompter.confirm(said, tunnelName).value_or(false)) {
            print("yes");
            m_answer.status = 0;
        } else {
            m_answer.status = 1;
        }
        return m_answer;
    }
    using AskpassPrompt::Kind;
    const AskpassPrompt::Question question = AskpassPrompt::classify(m_prompt);
    const bool hasServer = m_env.contains(QLatin1StringView(AskpassPayload::serverInfoVariable));
    const bool hasKey = m_env.contains(QLatin1StringView(AskpassPayload::privateKeyInfoVariable));
    // The run's own login or key: the running Burrow answers from the keyring connection it holds.
    if ((question.kind == Kind::Password || question.kind == Kind::Passphrase) && answerThroughBurrow())
        return m_answer;
    // The keyring may be asked: connect to it while the payload is being decrypted.
    if (hasServer || hasKey)
        Keyring::connectAhead();

    switch (question.kind) {
    case Kind::HostKey: {
        const bool yes = m_prompter
                             .confirmHostKey(m_prompt, AskpassPrompt::hostKeyDetails(m_prompt),
                                             variable(AskpassPayload::tunnelNameVariable))
                             .value_or(false);
        print(yes ? kYes : kNo);
        m_answer.status = yes ? 0 : 255;
        break;
    }
    case Kind::KeygenPassphrase:
        // ssh-keygen trying a passphrase that Burrow handed over; only its own prompt gets it.
        if (m_env.contains(QLatin1StringView(AskpassPayload::keyTestInfoVariable))) {
            const auto fields = AskpassPayload::decryptKeyTestInfo(variable(AskpassPayload::keyTestInfoVariable));
            if (fields.contains(QStringLiteral("passphrase"))) {
                print(fields.value(QStringLiteral("passphrase")).toUtf8());
                m_answer.status = 0;
            }
            break;
        }
        answerOtherQuestion(m_prompt.trimmed());
        break;
    case Kind::Password: {
        const Fields fields =
            hasServer ? AskpassPayload::decryptServerInfo(variable(AskpassPayload::serverInfoVariable)) : Fields();
        if (isTunnelLogin(fields, question))
            answerPassword(fields);
        else if (hasServer || hasKey)
            answerOtherLogin(question.user, question.host);
        break;
    }
    case Kind::Passphrase: {
        const Fields fields =
            hasKey ? AskpassPayload::decryptPrivateKeyInfo(variable(AskpassPayload::privateKeyInfoVariable)) : Fields();
        if (!fields.isEmpty() && fields.value(QStringLiteral("key_path")) == question.keyPath)
            answerPassphrase(fields);
        else if (hasKey || hasServer)
            answerOtherPassphrase(question.keyPath);
        break;
    }
    case Kind::ProxyPassword:
        answerProxyPassword(question);
        break;
    case Kind::Code:
        // A one-time code, a token: the person answers, never the keyring, and nothing is kept.
        answerOtherQuestion(
            words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                    "The server asks user “%1” on “%2”:\n\n%3\n\nThis answer is not kept."))
                .arg(question.user, question.host,
                     VisibleText::escaped(question.serverText, VisibleText::Shape::Lines)));
        break;
    case Kind::Other:
        // A PIN, a question of a program on the way: the person answers, never the keyring.
        answerOtherQuestion(VisibleText::escaped(m_prompt.trimmed(), VisibleText::Shape::Lines));
        break;
    case Kind::None:
        // No prompt at all: what the payloads name, the password first.
        if (hasServer)
            answerPassword(AskpassPayload::decryptServerInfo(variable(AskpassPayload::serverInfoVariable)));
        if (hasKey)
            answerPassphrase(AskpassPayload::decryptPrivateKeyInfo(variable(AskpassPayload::privateKeyInfoVariable)));
        break;
    }
    return m_answer;
}

bool AskpassProgram::answerThroughBurrow()
{
    const QString token = variable(AskpassPayload::runTokenVariable);
    const QString tunnelId = variable(AskpassPayload::tunnelIdVariable);
    if (token.isEmpty() || tunnelId.isEmpty())
        return false;
    // Burrow's own look-up has a deadline of its own; past both, this program asks by itself.
    const auto reply = BurrowConnection::exchange({{QStringLiteral("request"), QStringLiteral("keyring-answer")},
                                                   {QStringLiteral("id"), tunnelId},
                                                   {QStringLiteral("token"), token},
                                                   {QStringLiteral("prompt"), m_prompt}},
                                                  2 * Keyring::defaultDeadlineMs + 1000);
    const QString secret = reply ? reply->value(QStringLiteral("secret")).toString() : QString();
    if (secret.isEmpty())
        return false;
    print(secret.toUtf8());
    m_answer.status = 0;
    return true;
}

bool AskpassProgram::isTunnelLogin(const Fields& fields, const AskpassPrompt::Question& question) const
{
    if (fields.isEmpty() || question.user != fields.value(QStringLiteral("ssh_user")))
        return false;
    // ssh names the host in lower case; an alias of the user's ssh config is named by the host it
    // stands for (or its HostKeyAlias, in keyboard-interactive prompts).
    const QString host = fields.value(QStringLiteral("ssh_host"));
    if (question.host.compare(host, Qt::CaseInsensitive) == 0)
        return true;
    const QStringList resolved =
        m_resolver(host, fields.value(QStringLiteral("ssh_port")), fields.value(QStringLiteral("ssh_user")));
    return std::any_of(resolved.cbegin(), resolved.cend(), [&question](const QString& name) {
        return question.host.compare(name, Qt::CaseInsensitive) == 0;
    });
}

void AskpassProgram::answerPassword(const Fields& fields)
{
    const QString host = fields.value(QStringLiteral("ssh_host"));
    const QString port = fields.value(QStringLiteral("ssh_port"));
    const QString user = fields.value(QStringLiteral("ssh_user"));
    // A payload without its fields describes no item: nothing is looked up or stored.
    const auto item = fields.isEmpty() ? std::nullopt : KeyringItem::forServer(host, leadingInteger(port), user);
    bool rejected = false;
    if (item) {
        const auto secret = item->password();
        const bool stored = secret && !secret->isEmpty();
        // The server refused what the keyring gave last time: the person decides, and a ticked
        // box replaces the stored password.
        rejected = stored && fields.contains(QLatin1StringView(AskpassPayload::askAgainField));
        if (stored && !rejected) {
            print(secret->toUtf8());
            m_answer.status = 0;
            return;
        }
    }
    QString header =
        words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Enter the password for user “%1” on “%2:%3” SSH host"))
            .arg(user, host, port);
    if (rejected)
        header += QStringLiteral("\n\n") +
                  words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                          "The server rejected the password stored in your keyring."));
    promptForSecret(item, header,
                    words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Remember this password in my keyring")));
}

void AskpassProgram::answerPassphrase(const Fields& fields)
{
    const QString name = fields.value(QStringLiteral("key_name"));
    const auto item = fields.isEmpty() ? std::nullopt
                                       : KeyringItem::forKeyFile(fields.value(QStringLiteral("key_path")), name,
                                                                 fields.value(QStringLiteral("key_id")));
    bool rejected = false;
    if (item) {
        const auto secret = item->password();
        const bool stored = secret && !secret->isEmpty();
        rejected = stored && fields.contains(QLatin1StringView(AskpassPayload::askAgainField));
        if (stored && !rejected) {
            print(secret->toUtf8());
            m_answer.status = 0;
            return;
        }
    }
    QString header =
        words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Enter the passphrase for private key “%1”")).arg(name);
    if (rejected)
        header += QStringLiteral("\n\n") +
                  words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                          "The passphrase stored in your keyring did not open the key."));
    promptForSecret(item, header,
                    words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Remember this passphrase in my keyring")));
}

bool AskpassProgram::answerFromKeyring(const std::optional<KeyringItem>& item)
{
    const auto secret = item ? item->password() : std::nullopt;
    if (!secret || secret->isEmpty())
        return false;
    print(secret->toUtf8());
    m_answer.status = 0;
    return true;
}

void AskpassProgram::answerOtherLogin(const QString& user, const QString& host)
{
    // A login that is not the tunnel's (a jump host, a ProxyCommand's own ssh): answered from an
    // item of its own, bound to the host and port the asking ssh connects to, or by the person,
    // told plainly who asks. Another port of the same host may be anybody's server.
    const std::optional<qint64> port = m_askerPort();
    const auto item = port ? KeyringItem::forServer(host, *port, user) : std::nullopt;
    if (answerFromKeyring(item))
        return;
    // Earlier versions kept such a login without its port: that item stands for port 22 alone.
    if (port == 22 && answerFromKeyring(KeyringItem::forPortlessLogin(host, user)))
        return;
    const QString where = port ? QStringLiteral("%1:%2").arg(host).arg(*port) : host;
    promptForSecret(item,
                    words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                            "Enter the password for user “%1” on “%2”.\n\nThis login is not the "
                                            "tunnel's own: ssh asks for it on the way (a jump host or proxy command in "
                                            "your ssh configuration)."))
                        .arg(user, where),
                    item ? words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Remember this password in my keyring"))
                         : QString());
}

void AskpassProgram::answerOtherPassphrase(const QString& keyPath)
{
    // A key of the person's own that ssh meets on the way (a jump host's IdentityFile): answered from
    // an item of its own, named by the key file's SHA-1 as an imported key's is (the same item when
    // the key is imported too), or by the person, who may keep it there.
    const auto bytes = BoundedFile::read(keyPath, ImportedKey::maxKeyFileSize);
    const auto item = bytes
                          ? KeyringItem::forKeyFile(
                                keyPath, QFileInfo(keyPath).fileName(),
                                QString::fromLatin1(QCryptographicHash::hash(*bytes, QCryptographicHash::Sha1).toHex()))
                          : std::nullopt;
    if (answerFromKeyring(item))
        return;
    promptForSecret(item,
                    words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                            "Enter the passphrase for key “%1”.\n\nThis key is not the tunnel's own: "
                                            "ssh uses it on the way (a jump host or proxy command in your ssh "
                                            "configuration)."))
                        .arg(keyPath),
                    item ? words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Remember this passphrase in my keyring"))
                         : QString());
}

void AskpassProgram::answerOtherQuestion(const QString& header)
{
    const auto answer = m_prompter.askSecret(header, QString(), [] { return false; });
    // Cancelled: nothing is printed, so the asker gets no made-up answer.
    if (!answer)
        return;
    print(answer->text.toUtf8());
    m_answer.status = 0;
}

void AskpassProgram::answerProxyPassword(const AskpassPrompt::Question& question)
{
    // The proxy's password belongs with the tunnel (its settings keep it, as the editor does): the
    // person may keep what they type there, so that the next start does not ask again.
    const QString tunnelId = variable(AskpassPayload::tunnelIdVariable);
    // The tunnel gives the proxy no login (its proxy authentication is off): the relay asks for
    // the local login's password, under its own time limit, as often as ssh is retried. Burrow
    // hears why instead, and the tunnel stops saying what to turn on.
    if (!tunnelId.isEmpty() && !m_env.contains(QStringLiteral("CONNECT_USER")) &&
        tellBurrowProxyWantsPassword(tunnelId))
        return;
    const QString rememberTitle =
        tunnelId.isEmpty() ? QString()
                           : words(QT_TRANSLATE_NOOP("burrow::AskpassProgram",
                                                     "Keep this password with the tunnel (in Burrow's settings)"));
    const auto answer = m_prompter.askSecret(
        words(QT_TRANSLATE_NOOP("burrow::AskpassProgram", "Enter the password of user “%1” for the proxy “%2”"))
            .arg(question.user, question.host),
        rememberTitle, [&rememberTitle] { return !rememberTitle.isEmpty(); });
    // Cancelled: nothing is printed, so the relay gets no made-up password.
    if (!answer)
        return;
    print(answer->text.toUtf8());
    m_answer.status = 0;
    if (answer->remember && !tunnelId.isEmpty())
        m_keeper(tunnelId, answer->text);
}

void AskpassProgram::promptForSecret(const std::optional<KeyringItem>& item, const QString& header,
                                     const QString& rememberTitle)
{
    const auto canRemember = [&rememberTitle] { return !rememberTitle.isEmpty() && KeyringItem::isServiceAvailable(); };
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
