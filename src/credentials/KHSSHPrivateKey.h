#pragma once

#include "model/FieldSet.h"

#include <QHash>
#include <QProcessEnvironment>
#include <QStringList>

#include <optional>

namespace burrow {

class SettingsStore;

enum class PrivateKeyField { key_id, key_name, encrypted, in_keychain, notes, imported_from };

// An imported private key: a copy of the user's key file in ~/.ssh/identities, known by the SHA-1
// of its bytes (key_id), which is what a tunnel stores.
class KHSSHPrivateKey final : public FieldRecord<PrivateKeyField>
{
public:
    KHSSHPrivateKey();

    QString keyId() const { return string(PrivateKeyField::key_id); }
    QString keyName() const { return string(PrivateKeyField::key_name); }

    // ~/.ssh/identities, created with its parents when missing.
    static QString importedKeyDir();
    static bool isPrivateKeyFileExists(const QString& fileName);
    // The stored key list ("identities") by key_id; a later record with the same id wins.
    static QHash<QString, KHSSHPrivateKey> getAllPrivateKeys(const SettingsStore& store);

    // Why a text cannot name a key file in the key directory (empty, ".", "..", a "/" or a NUL),
    // translated; empty when it can.
    static QString keyNameProblem(const QString& name);
    // The key file; empty when the stored name could not name one (a hand-edited settings file).
    QString absolutePath() const;

    // Copies a key file into the key directory under its own name, or "name (1)", "name (2)" ...
    // when taken; key_id is the SHA-1 of its bytes. Nothing when it cannot be read or copied.
    // The key list is not changed here. A file larger than maxKeyFileSize is no key (the largest
    // RSA key ssh-keygen makes is 13 KiB): never read whole nor copied.
    static std::optional<KHSSHPrivateKey> privateKeyFromFile(const QString& path);
    static constexpr qint64 maxKeyFileSize = 1024 * 1024;
    // Moves a key file within the key directory, never onto an existing file nor out of the
    // directory (both names must pass keyNameProblem).
    static bool renamePrivateKeyFile(const QString& oldName, const QString& newName);

    enum TestResult { KeyLoads = 0, PassphraseNeeded = 1, KeyFileMissing = 2, TestFailed = 3 };
    // Whether the key loads with the passphrase (or needs none), by ssh-keygen. Blocks until the
    // tool ends: run it off the UI thread. The passphrase reaches ssh-keygen through the askpass
    // program, encrypted in its environment, never on its command line.
    TestResult testWithPassphrase(const QString& passphrase) const;
    QStringList taskArgs() const;
    QProcessEnvironment taskEnv(const QString& passphrase) const;
    void deleteImportedKeyFile() const;

    QJsonObject toStored() const;
    static KHSSHPrivateKey fromStored(const QJsonObject& object);

    bool operator==(const KHSSHPrivateKey& other) const { return m_fields == other.m_fields; }
};

} // namespace burrow
