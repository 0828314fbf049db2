/*
 * Presents the stored private keys as a three-column table: name, an encrypted icon and an
 * in-keyring icon. reload rebuilds the rows from the store's identities list. Every append, remove
 * and update writes the whole list back through save. While save runs, m_saving makes the
 * constructor's identitiesChanged handler ignore the signal, so the model does not reset under its
 * own write; changes made elsewhere still reload it. A rename moves the key file on disk first,
 * and the row changes only after that move succeeds.
 */
#include "KeyListModel.h"

#include "StatusImages.h"
#include "credentials/PrivateKeyFiles.h"
#include "model/SettingsStore.h"

#include <QJsonArray>

namespace burrow {

KeyListModel::KeyListModel(SettingsStore& store, QObject* parent) : QAbstractTableModel(parent), m_store(store)
{
    reload();
    // Keys added elsewhere (an import from an ssh config) show at once.
    connect(&store, &SettingsStore::identitiesChanged, this, [this] {
        // m_saving is true only inside save(), so the signal raised by this model's own write does
        // not reset the rows it just changed.
        if (!m_saving)
            reload();
    });
}

void KeyListModel::reload()
{
    beginResetModel();
    m_keys.clear();
    // The stored order, a later record of the same key replacing an earlier one.
    const auto byId = ImportedKey::getAllPrivateKeys(m_store);
    for (const QJsonValue& value : m_store.identities()) {
        const QString id = value.toObject().value(QStringLiteral("key_id")).toString();
        // Records whose key_id has no loaded key are skipped. The rowOfKeyId test against the rows
        // built so far keeps one row per id, placed where that id first appears.
        if (byId.contains(id) && rowOfKeyId(id) < 0)
            m_keys << byId.value(id);
    }
    endResetModel();
}

void KeyListModel::save()
{
    QJsonArray stored;
    for (const ImportedKey& key : m_keys)
        stored.append(key.toStored());
    // Brackets the write so the identitiesChanged handler set up in the constructor skips the
    // reload.
    m_saving = true;
    m_store.setIdentities(stored);
    m_saving = false;
}

int KeyListModel::rowOfKeyId(const QString& keyId) const
{
    // A linear search that returns -1 when the id is absent; removeAt and update treat -1 as out
    // of range and do nothing.
    for (int i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i].keyId() == keyId)
            return i;
    }
    return -1;
}

void KeyListModel::append(const ImportedKey& key)
{
    const int row = static_cast<int>(m_keys.size());
    beginInsertRows({}, row, row);
    m_keys.append(key);
    endInsertRows();
    save();
}

void KeyListModel::removeAt(int row)
{
    if (row < 0 || row >= m_keys.size())
        return;
    beginRemoveRows({}, row, row);
    m_keys.removeAt(row);
    endRemoveRows();
    save();
}

void KeyListModel::update(int row, const std::function<void(ImportedKey&)>& change)
{
    if (row < 0 || row >= m_keys.size())
        return;
    change(m_keys[row]);
    // The whole row is signalled, since change may alter any field.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    save();
}

int KeyListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_keys.size());
}

int KeyListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant KeyListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case NameColumn:
        return tr("Name");
    case EncryptedColumn:
        return tr("Encrypted");
    default:
        // Every section other than the first two, KeychainColumn included, is labelled "In
        // Keyring".
        return tr("In Keyring");
    }
}

Qt::ItemFlags KeyListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // Only the name cell is editable, and an edit there reaches setData as a rename.
    if (index.column() == NameColumn)
        f |= Qt::ItemIsEditable;
    return f;
}

QVariant KeyListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_keys.size())
        return {};
    const ImportedKey& key = m_keys[index.row()];
    switch (index.column()) {
    case NameColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole)
            return key.keyName();
        if (role == Qt::ToolTipRole)
            return key.string(PrivateKeyField::imported_from);
        return {};
    case EncryptedColumn:
        if (role == Qt::DecorationRole)
            return key.boolean(PrivateKeyField::encrypted) ? QVariant(StatusImages::encryptedKey()) : QVariant();
        if (role == Qt::AccessibleTextRole)
            return key.boolean(PrivateKeyField::encrypted) ? tr("encrypted") : tr("not encrypted");
        return {};
    default:
        // Here the column is KeychainColumn, the only column left.
        if (role == Qt::DecorationRole)
            return key.boolean(PrivateKeyField::in_keychain) ? QVariant(StatusImages::passphraseInKeyring())
                                                             : QVariant();
        if (role == Qt::AccessibleTextRole)
            return key.boolean(PrivateKeyField::in_keychain) ? tr("in keyring") : tr("not in keyring");
        return {};
    }
}

bool KeyListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != NameColumn || role != Qt::EditRole)
        return false;
    // Surrounding whitespace is dropped before the compare, so " id_rsa " over "id_rsa" counts as
    // unchanged and returns true without touching the file.
    const QString name = value.toString().trimmed();
    const QString old = m_keys[index.row()].keyName();
    if (name == old)
        return true;
    // The checks run in order and the first problem found wins: the key name rules, then the ssh
    // name rules, then an existing file of that name, and only then the rename on disk.
    QString problem = ImportedKey::keyNameProblem(name);
    if (problem.isEmpty())
        problem = ImportedKey::sshNameProblem(name);
    if (problem.isEmpty() && ImportedKey::keyFileExists(name))
        problem = tr("A private key with the name “%1” already exists").arg(name);
    // Also refused when the move itself fails: the list must keep naming the file on disk.
    if (problem.isEmpty() && !PrivateKeyFiles::renamePrivateKeyFile(old, name))
        problem = tr("The key file could not be renamed to “%1”.").arg(name);
    if (!problem.isEmpty()) {
        // On a refusal, false is returned and renameRefused carries the reason; the row and the
        // file keep the old name.
        emit renameRefused(index, problem);
        return false;
    }
    // update changes the row after the file has moved, then signals the view and saves the list.
    update(index.row(), [&](ImportedKey& key) { key.set(PrivateKeyField::key_name, name); });
    return true;
}

} // namespace burrow
