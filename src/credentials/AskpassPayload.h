#pragma once

#include <QHash>
#include <QString>

namespace burrow::AskpassPayload {

// The environment variables through which Burrow tells burrow-askpass what ssh will ask about.
inline constexpr char serverInfoVariable[] = "KESTRELHAVEN_SSH_SERVER_INFO";
inline constexpr char privateKeyInfoVariable[] = "KESTRELHAVEN_SSH_PRIVATE_KEY_INFO";
// A passphrase being tried on a key (ssh-keygen -y): the askpass program answers it as it is.
inline constexpr char keyTestInfoVariable[] = "KESTRELHAVEN_SSH_KEY_TEST_INFO";
// The tunnel's name, in clear (it is no secret), for questions that name the tunnel.
inline constexpr char tunnelNameVariable[] = "BURROW_TUNNEL_NAME";
// The tunnel's identity, in clear: a proxy password typed at a prompt can be kept with it.
inline constexpr char tunnelIdVariable[] = "BURROW_TUNNEL_ID";
// A secret of one run of ssh (never in a file or on a command line): with it, burrow-askpass asks
// the running Burrow, which holds a keyring connection, for the run's own password or passphrase.
inline constexpr char runTokenVariable[] = "BURROW_ASKPASS_TOKEN";
inline constexpr const char* allVariables[] = {serverInfoVariable, privateKeyInfoVariable, keyTestInfoVariable,
                                               runTokenVariable};

// Derives this process's encryption keys ahead of the first payload (about 9 ms of key
// derivation); any thread may call it, and the encrypt functions do so themselves when needed.
void prepare();

// Each returns the Base64 payload, or a null QString when encryption itself failed (then the
// variable is not set).
// askAgain: the server rejected the secret the keyring gave last time, so the person is asked
// instead (field "ask_again").
QString encryptServerInfo(const QString& host, qint64 port, const QString& user, bool askAgain = false);
// Without all three values the payload holds no fields.
QString encryptPrivateKeyInfo(const QString& keyPath, const QString& keyName, const QString& keyId,
                              bool askAgain = false);
inline constexpr char askAgainField[] = "ask_again";

QString encryptKeyTestInfo(const QString& passphrase);

// Field name to value; empty for anything that is not an intact payload of UTF-8 text. Prints
// nothing.
QHash<QString, QString> decryptServerInfo(const QString& payload);
QHash<QString, QString> decryptPrivateKeyInfo(const QString& payload);
QHash<QString, QString> decryptKeyTestInfo(const QString& payload);

} // namespace burrow::AskpassPayload
