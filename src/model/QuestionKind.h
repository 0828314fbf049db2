#pragma once

#include <QString>

namespace burrow {

// What ssh (or the proxy relay it runs) asks the person through burrow-askpass.
enum class QuestionKind {
    None,
    Password,     // the password of a login, the tunnel's own or one on the way
    Passphrase,   // the passphrase of a key
    HostKey,      // whether to trust a server key
    Code,         // anything else the server asks: a one-time code, a token, a PIN; never kept
    Confirmation, // a yes or no of ssh's own (SSH_ASKPASS_PROMPT=confirm)
    Presence,     // no question: ssh waits for a touch of the person's security key (SSH_ASKPASS_PROMPT=none)
};

// A question ssh's askpass handed to Burrow that waits for the person: its kind, and what it is for
// (the login "user@host", the key's file, the server's host).
struct PendingQuestion
{
    QuestionKind kind = QuestionKind::None;
    QString subject;
    bool operator==(const PendingQuestion&) const = default;
};

// The word for it between burrow-askpass and Burrow: "password", "passphrase", "host-key", "code",
// "confirm", "presence".
QString questionKindName(QuestionKind kind);
// None for a word that names no kind.
QuestionKind questionKindFromName(const QString& name);

} // namespace burrow
