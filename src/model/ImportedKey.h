#pragma once

#include "model/FieldSet.h"

#include <QHash>
#include <QStringList>

#include <optional>

namespace burrow {

class SettingsStore;

enum class PrivateKeyField { key_id, key_name, encrypted, in_keychain, notes, imported_from };

// An imported private key: a copy of the user's key file in ~/.ssh/identities, known by the SHA-1
// of its bytes (key_id), which is what a tunnel stores. The file itself is handled by
// credentials/PrivateKeyFiles.
class ImportedKey final : public FieldRecord<PrivateKeyField>
{
public:
    ImportedKey();

    QString keyId() const { return string(PrivateKeyField::key_id); }
    QString keyName() const { return string(PrivateKeyField::key_name); }

    // ~/.ssh/identities, created with its parents when missing.
    static QString importedKeyDir();
    static bool keyFileExists(const QString& fileName);
    // The stored key list ("identities") by key_id; a later record with the same id wins.
    static QHash<QString, ImportedKey> getAllPrivateKeys(const SettingsStore& store);

    // Why a text cannot name a key file in the key directory (empty, ".", "..", a "/" or a NUL),
    // translated; empty when it can.
    static QString keyNameProblem(const QString& name);
    // Why ssh could not use a key file of this name (it strips double quotes, and expands "%" tokens
    // and "${...}" in the path), translated; empty when it can.
    static QString sshNameProblem(const QString& name);
    // The name with what ssh would read otherwise (and control characters) turned into "_".
    static QString usableKeyName(const QString& name);
    // The key file; empty when the stored name could not name one (a hand-edited settings file).
    QString absolutePath() const;

    // A file larger than this is no key (the largest RSA key ssh-keygen makes is 13 KiB): never
    // read whole nor copied.
    static constexpr qint64 maxKeyFileSize = 1024 * 1024;

    QJsonObject toStored() const;
    static ImportedKey fromStored(const QJsonObject& object);

    bool operator==(const ImportedKey& other) const { return m_fields == other.m_fields; }
};

} // namespace burrow
