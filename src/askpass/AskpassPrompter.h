#pragma once

#include "credentials/AskpassPrompt.h"

#include <QString>

#include <functional>
#include <optional>

namespace burrow {

// How burrow-askpass asks the user. The program's logic only sees this interface; the dialogs
// (and the display they need) come into being only when a question has to be shown.
class AskpassPrompter
{
public:
    struct SecretAnswer
    {
        QString text;
        bool remember = false;
    };

    // ssh's question about a server key it does not know (its prompt and what it names), for the
    // named tunnel (empty when ssh was not started by Burrow). true: accept the key, false:
    // refuse; nothing when no dialog could be shown.
    virtual std::optional<bool> confirmHostKey(const QString& prompt, const AskpassPrompt::HostKeyDetails& key,
                                               const QString& tunnelName) = 0;
    // The entered text; nothing when cancelled or when no dialog could be shown. An empty
    // rememberTitle shows no remember box. canRemember is asked only once a dialog can be shown
    // (it may wait on the keyring); without it the box is shown disabled.
    virtual std::optional<SecretAnswer> askSecret(const QString& header, const QString& rememberTitle,
                                                  const std::function<bool()>& canRemember) = 0;
    // A yes or no that ssh asks for itself (SSH_ASKPASS_PROMPT=confirm): true for yes; nothing when
    // no dialog could be shown.
    virtual std::optional<bool> confirm(const QString& text, const QString& tunnelName) = 0;
    // Something to tell the person while ssh waits without a question (SSH_ASKPASS_PROMPT=none: touch
    // the security key). Returns once the person has seen it, or at once when it cannot be shown;
    // ssh ends the program when it no longer waits.
    virtual void showNotice(const QString& text, const QString& tunnelName) = 0;

protected:
    ~AskpassPrompter() = default;
};

} // namespace burrow
