#pragma once

#include "credentials/KHSSHAuthHelper.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QStringList>

namespace burrow {

class AskpassPrompter;

// burrow-askpass: answers one question of ssh (its prompt is the first argument) from the
// Secret Service or by asking the user, as told by the encrypted payload in the environment.
class AskpassProgram final
{
public:
    struct Answer
    {
        QByteArray output; // for standard output, without a line end
        int status = 255;
    };

    AskpassProgram(const QStringList& arguments, const QProcessEnvironment& environment, AskpassPrompter& prompter);
    Answer run();

private:
    void answerPassword(const QString& payload);
    void answerPassphrase(const QString& payload);
    // The remember box stores into the given item when ticked.
    void promptForSecret(const std::optional<KHSSHAuthHelper>& item, const QString& header,
                         const QString& rememberTitle);
    void print(const QByteArray& text);

    QString m_prompt;
    QProcessEnvironment m_env;
    AskpassPrompter& m_prompter;
    Answer m_answer;
};

} // namespace burrow
