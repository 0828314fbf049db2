#pragma once

#include "credentials/AskpassPrompt.h"
#include "credentials/KeyringItem.h"

#include <QByteArray>
#include <QHash>
#include <QProcessEnvironment>
#include <QStringList>

namespace burrow {

class AskpassPrompter;

// burrow-askpass: answers one question of ssh (its prompt is the first argument) from the
// Secret Service or by asking the user. The encrypted payload in the environment names the
// tunnel's login or key; a secret from the keyring goes only to the prompt that names that login
// or key. Anyone else asking (a jump host, the proxy relay) gets what the person types.
class AskpassProgram final
{
public:
    struct Answer
    {
        QByteArray output; // for standard output, without a line end
        int status = 255;
    };

    // Finds the host ssh really connects to for a tunnel's destination (an alias in the user's ssh
    // config): "hostname" and "hostkeyalias" as `ssh -G` prints them. Replaceable for tests.
    using DestinationResolver =
        std::function<QStringList(const QString& host, const QString& port, const QString& user)>;

    // Hands a proxy password the person chose to keep to the running Burrow, for the tunnel with
    // that identity; true when Burrow took it. Replaceable for tests.
    using ProxyPasswordKeeper = std::function<bool(const QString& tunnelId, const QString& password)>;

    // The port of the server the asking ssh connects to (its parent's command line, resolved as ssh
    // resolves it); nothing when the asker is not ssh or cannot be read. Replaceable for tests.
    using AskerPort = std::function<std::optional<qint64>()>;

    AskpassProgram(const QStringList& arguments, const QProcessEnvironment& environment, AskpassPrompter& prompter,
                   DestinationResolver resolver = {}, ProxyPasswordKeeper keeper = {}, AskerPort askerPort = {});
    Answer run();

private:
    using Fields = QHash<QString, QString>;

    void answerPassword(const Fields& fields);
    void answerPassphrase(const Fields& fields);
    void answerOtherLogin(const QString& user, const QString& host);
    void answerOtherPassphrase(const QString& keyPath);
    // Prints the item's stored secret; false when there is none (or no item).
    bool answerFromKeyring(const std::optional<KeyringItem>& item);
    void answerOtherQuestion(const QString& header);
    void answerProxyPassword(const AskpassPrompt::Question& question);
    // The running Burrow's answer for this run's own login or key; false when it gives none.
    bool answerThroughBurrow();
    bool isTunnelLogin(const Fields& fields, const AskpassPrompt::Question& question) const;
    // The remember box stores into the given item when ticked.
    void promptForSecret(const std::optional<KeyringItem>& item, const QString& header, const QString& rememberTitle);
    void print(const QByteArray& text);
    QString variable(const char* name) const;

    QString m_prompt;
    QProcessEnvironment m_env;
    AskpassPrompter& m_prompter;
    DestinationResolver m_resolver;
    ProxyPasswordKeeper m_keeper;
    AskerPort m_askerPort;
    Answer m_answer;
};

} // namespace burrow
