#pragma once

#include "model/ImportedKey.h"

#include <QAbstractTableModel>

namespace burrow {

class SettingsStore;

// The imported keys as the Private Keys pane shows them, bound to the stored key list
// ("identities"): every change is written back at once.
class KeyListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { NameColumn, EncryptedColumn, KeychainColumn, ColumnCount };

    explicit KeyListModel(SettingsStore& store, QObject* parent = nullptr);

    const QList<ImportedKey>& keys() const { return m_keys; }
    const ImportedKey& keyAt(int row) const { return m_keys[row]; }
    int rowOfKeyId(const QString& keyId) const;
    void append(const ImportedKey& key);
    void removeAt(int row);
    void update(int row, const std::function<void(ImportedKey&)>& change);
    void reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Renames the key file; refused (false) when the name is taken by another file.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    // A rename was refused because another file has the name.
    void renameRefused(const QModelIndex& index, const QString& reason);

private:
    void save();

    SettingsStore& m_store;
    QList<ImportedKey> m_keys;
    bool m_saving = false;
};

} // namespace burrow
