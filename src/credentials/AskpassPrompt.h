#pragma once

#include "model/QuestionKind.h"

#include <QString>

namespace burrow::AskpassPrompt {

enum class Kind {
    HostKey,          // "Are you sure you want to continue connecting (yes/no/[fingerprint])?"
    Passphrase,       // ssh: "Enter passphrase for key '...':"
    KeygenPassphrase, // ssh-keygen: "Enter passphrase: ", or "Enter passphrase for "...": "
    Password,         // "user@host's password:", "(user@host) Password:"
    Code,             // the server asks something else through keyboard-interactive: "(user@host) Verification code:"
    ProxyPassword,    // the proxy relay: "Enter proxy authentication password for user@host: ", or SOCKS5's
    Other,            // anything else: a PIN, a token
    None,             // ssh gave no prompt
};

// What ssh, ssh-keygen or the proxy relay ssh runs is asking, and for whom.
struct Question
{
    Kind kind = Kind::None;
    // Password, Code: the login ssh names in its prompt. Passphrase: the key file in keyPath.
    QString user;
    QString host;
    QString keyPath;
    // Code: the server's own words, after ssh's "(user@host) ".
    QString serverText;
};

// Only ssh's own prompts for the tunnel's login or key may be answered from the keyring; a prompt
// naming another login (a jump host, a ProxyCommand's ssh) or anything else is someone else's
// question. A keyboard-interactive prompt is a password prompt only when the server's words say
// "Password" and nothing more: a one-time code asked in the same form is never answered from the keyring.
Question classify(const QString& prompt);

// What kind of question the person is asked for a prompt of this kind.
QuestionKind questionKind(Kind kind);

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
