#pragma once

#include <QString>

namespace burrow::AskpassPrompt {

enum class Kind {
    HostKey,    // "Are you sure you want to continue connecting (yes/no/[fingerprint])?"
    Passphrase, // "Enter passphrase for key '...':"
    Password,   // "user@host's password:", "(user@host) Password:"
    Other,      // anything else: the proxy relay's password, a one-time code, a PIN
    None,       // ssh gave no prompt
};

// What ssh (or the proxy relay it runs) is asking. Only ssh's own secret prompts may be answered
// from the keyring: the relay's "Enter proxy authentication password" must never get the SSH
// password.
Kind classify(const QString& prompt);

} // namespace burrow::AskpassPrompt
