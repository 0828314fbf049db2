#pragma once

#include <QString>

namespace burrow::AskpassPrompt {

enum class Kind {
    HostKey,          // "Are you sure you want to continue connecting (yes/no/[fingerprint])?"
    Passphrase,       // ssh: "Enter passphrase for key '...':"
    KeygenPassphrase, // ssh-keygen: "Enter passphrase: ", or "Enter passphrase for "...": "
    Password,         // "user@host's password:", "(user@host) Password:"
    ProxyPassword,    // the proxy relay: "Enter proxy authentication password for user@host: ", or SOCKS5's
    Other,            // anything else: the proxy relay's password, a PIN
    None,             // ssh gave no prompt
};

// What ssh, ssh-keygen or the proxy relay ssh runs is asking, and for whom.
struct Question
{
    Kind kind = Kind::None;
    // Password: the login ssh names in its prompt. Passphrase: the key file in keyPath.
    QString user;
    QString host;
    QString keyPath;
};

// Only ssh's own prompts for the tunnel's login or key may be answered from the keyring; a prompt
// naming another login (a jump host, a ProxyCommand's ssh) or anything else is someone else's
// question.
Question classify(const QString& prompt);

// What ssh says about a server key it does not know; a part the prompt does not have is empty
// (ssh's re-ask "Please type 'yes', 'no' or the fingerprint:" has none).
struct HostKeyDetails
{
    QString host;        // as ssh names it: "db.example.org" or "[127.0.0.1]:2222"
    QString keyType;     // "ED25519"
    QString fingerprint; // "SHA256:..."
};
HostKeyDetails hostKeyDetails(const QString& prompt);

} // namespace burrow::AskpassPrompt
