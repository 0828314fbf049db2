/*
 * Holds an imported private key as a record of six fields and ties it to a file in
 * ~/.ssh/identities. It finds that directory, checks whether a name can be a file there and builds
 * the file's path. It also reads the stored key list from a SettingsStore into a hash by key_id.
 */
#include "KHSSHPrivateKey.h"

#include "model/SettingsStore.h"
#include "platform/Paths.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace burrow {

namespace {

const FieldDescriptor kFields[] = {
    {"key_id", FieldType::String, {}, {}, false, true},     {"key_name", FieldType::String, {}, {}, false, true},
    {"encrypted", FieldType::Boolean, {}, {}, false, true}, {"in_keychain", FieldType::Boolean, {}, {}, false, true},
    {"notes", FieldType::String, {}, {}, false, true},      {"imported_from", FieldType::String, {}, {}, false, true},
};

} // namespace

KHSSHPrivateKey::KHSSHPrivateKey() : FieldRecord(kFields) {}

// Each call makes ~/.ssh and ~/.ssh/identities with mode 0700 when they are missing, so
// absolutePath and isPrivateKeyFileExists can create them as a side effect.
QString KHSSHPrivateKey::importedKeyDir()
{
    const QString ssh = Paths::homeDir() + QStringLiteral("/.ssh");
    Paths::ensureDir(ssh, 0700);
    const QString dir = ssh + QStringLiteral("/identities");
    Paths::ensureDir(dir, 0700);
    return dir;
}

bool KHSSHPrivateKey::isPrivateKeyFileExists(const QString& fileName)
{
    // exists() is false for a dangling link, which still takes the name.
    const QFileInfo info(importedKeyDir() + u'/' + fileName);
    return info.exists() || info.isSymLink();
}

QString KHSSHPrivateKey::keyNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("KHSSHPrivateKey", "A private key needs a name.");
    if (name == u'.' || name == QStringLiteral(".."))
        return QCoreApplication::translate("KHSSHPrivateKey", "“%1” cannot name a private key.").arg(name);
    if (name.contains(u'/') || name.contains(QChar::Null))
        return QCoreApplication::translate("KHSSHPrivateKey", "A private key name cannot contain “/”.");
    return {};
}

QString KHSSHPrivateKey::absolutePath() const
{
    // Checking the stored name again keeps a hand-edited name such as ".." or "a/b" from pointing
    // outside the key directory.
    if (!keyNameProblem(keyName()).isEmpty())
        return {};
    return importedKeyDir() + u'/' + keyName();
}

QHash<QString, KHSSHPrivateKey> KHSSHPrivateKey::getAllPrivateKeys(const SettingsStore& store)
{
    QHash<QString, KHSSHPrivateKey> keys;
    // Entries that are not objects are skipped. QHash::insert replaces, so a later record with the
    // same key_id wins.
    for (const QJsonValue& value : store.identities()) {
        if (!value.isObject())
            continue;
        const KHSSHPrivateKey key = fromStored(value.toObject());
        keys.insert(key.keyId(), key);
    }
    return keys;
}

QJsonObject KHSSHPrivateKey::toStored() const
{
    return storedFields();
}

KHSSHPrivateKey KHSSHPrivateKey::fromStored(const QJsonObject& object)
{
    KHSSHPrivateKey key;
    key.m_fields.readStored(object);
    return key;
}

} // namespace burrow
