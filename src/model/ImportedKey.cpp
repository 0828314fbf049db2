/*
 * Describes an imported private key as a record of six stored fields, none of them exchanged and
 * all of them compared, and checks key names for the file system and for ssh. Key files live in
 * ~/.ssh/identities; importedKeyDir passes that folder and its parent to Paths::ensureDir with
 * mode 0700 on every call. absolutePath gives a path only for a name that keyNameProblem accepts.
 * getAllPrivateKeys rebuilds the records from the settings store's identities array, keyed by key
 * id.
 */
#include "ImportedKey.h"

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

ImportedKey::ImportedKey() : FieldRecord(kFields) {}

QString ImportedKey::importedKeyDir()
{
    const QString ssh = Paths::homeDir() + QStringLiteral("/.ssh");
    Paths::ensureDir(ssh, 0700);
    const QString dir = ssh + QStringLiteral("/identities");
    Paths::ensureDir(dir, 0700);
    return dir;
}

bool ImportedKey::keyFileExists(const QString& fileName)
{
    // exists() is false for a dangling link, which still takes the name.
    const QFileInfo info(importedKeyDir() + u'/' + fileName);
    return info.exists() || info.isSymLink();
}

QString ImportedKey::keyNameProblem(const QString& name)
{
    if (name.isEmpty())
        return QCoreApplication::translate("ImportedKey", "A private key needs a name.");
    // "." and ".." would name a directory, not a key file.
    if (name == u'.' || name == QStringLiteral(".."))
        return QCoreApplication::translate("ImportedKey", "“%1” cannot name a private key.").arg(name);
    // A slash would place the file outside the identities directory, and a NUL character cannot be
    // part of a file name.
    if (name.contains(u'/') || name.contains(QChar::Null))
        return QCoreApplication::translate("ImportedKey", "A private key name cannot contain “/”.");
    return {};
}

QString ImportedKey::sshNameProblem(const QString& name)
{
    // A name that usableKeyName leaves unchanged has none of the characters ssh rejects.
    if (usableKeyName(name) == name)
        return {};
    return QCoreApplication::translate("ImportedKey",
                                       "ssh cannot use a private key whose name has “\"”, “%”, “$” or a control "
                                       "character.");
}

QString ImportedKey::usableKeyName(const QString& name)
{
    QString usable = name;
    for (QChar& c : usable) {
        // Each such character becomes "_", so "my%key" becomes "my_key".
        if (c == u'"' || c == u'%' || c == u'$' || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return usable;
}

QString ImportedKey::absolutePath() const
{
    // An unacceptable name gives an empty path, so no path is ever built from it.
    if (!keyNameProblem(keyName()).isEmpty())
        return {};
    return importedKeyDir() + u'/' + keyName();
}

QHash<QString, ImportedKey> ImportedKey::getAllPrivateKeys(const SettingsStore& store)
{
    QHash<QString, ImportedKey> keys;
    for (const QJsonValue& value : store.identities()) {
        // Entries that are not objects are skipped.
        if (!value.isObject())
            continue;
        const ImportedKey key = fromStored(value.toObject());
        // If two entries share a key id, the later one replaces the earlier one.
        keys.insert(key.keyId(), key);
    }
    return keys;
}

QJsonObject ImportedKey::toStored() const
{
    return storedFields();
}

ImportedKey ImportedKey::fromStored(const QJsonObject& object)
{
    ImportedKey key;
    key.m_fields.readStored(object);
    return key;
}

} // namespace burrow
