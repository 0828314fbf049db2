#pragma once

#include <QWidget>

class QTableView;

namespace burrow {

class KeyListModel;
class ImportedKey;
class SettingsStore;

// The Private Keys pane: imports, tests, remembers, forgets, renames and deletes the keys that
// tunnels log in with. Keyring and ssh-keygen work runs off the UI thread; the pane waits for it
// the way it waits for the user's answer to an alert.
class KeysSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    explicit KeysSettingsPage(SettingsStore& store, QWidget* parent = nullptr);

    KeyListModel& keys() const { return *m_keys; }
    QTableView* table() const { return m_table; }

    // The open dialog, starting in the user's own ~/.ssh, then importFile.
    void importPrivateKey();
    void importFile(const QString& path);
    void rememberToKeychain();
    void forgetFromKeychain();
    void deletePrivateKeys();
    // Refreshes the "in keyring" column; runs whenever the pane is shown.
    void refreshKeychainState();

    // Tests a key, asking for its passphrase when it needs one; true when it is usable.
    bool testImportedPrivateKey(ImportedKey& key);

protected:
    void showEvent(QShowEvent* event) override;
    // The window coming back to the front: a passphrase may have been remembered meanwhile, from a
    // question burrow-askpass asked.
    void changeEvent(QEvent* event) override;

private:
    void testAndImportedPrivateKey(ImportedKey key);
    void alertDuplicatePrivateKey(const ImportedKey& existing);
    QList<int> selectedRows() const;

    SettingsStore& m_store;
    KeyListModel* m_keys = nullptr;
    QTableView* m_table = nullptr;
};

} // namespace burrow
