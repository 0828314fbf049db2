#pragma once

#include "model/FieldSet.h"

#include <QHash>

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

    QString absolutePath() const;

    QJsonObject toStored() const;
    static KHSSHPrivateKey fromStored(const QJsonObject& object);

    bool operator==(const KHSSHPrivateKey& other) const { return m_fields == other.m_fields; }
};

} // namespace burrow
