/*
 * Builds the Private Keys settings pane: a table over KeyListModel, with buttons to import a key
 * file, remember or forget a passphrase in the keyring, and delete keys. An import reads the
 * chosen file into an ImportedKey and refuses it when the key id is already stored. It then tests
 * the key with any stored passphrase, asks for one when needed, appends the row and opens the name
 * for editing. Keyring lookups and key tests run through Background, either waited on or, for the
 * keyring refresh on show and on activation, answered by a callback per key. Actions that wait
 * find their row again by key id, since rows can move meanwhile.
 */
#include "KeysSettingsPage.h"

#include "Alerts.h"
#include "Background.h"
#include "KeyListModel.h"
#include "credentials/KeyringItem.h"
#include "credentials/PrivateKeyFiles.h"
#include "model/ImportedKey.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <pwd.h>
#include <unistd.h>

namespace burrow {

namespace {

// The user's own ~/.ssh, as the user database has it (not $HOME, which may be redirected).
QString userSshDir()
{
    // When the user database has no entry for the effective user, the home path from QDir stands
    // in.
    const passwd* pw = ::getpwuid(::geteuid());
    return (pw ? QString::fromLocal8Bit(pw->pw_dir) : QDir::homePath()) + QStringLiteral("/.ssh");
}

void criticalAlert(QWidget* parent, const QString& message, const QString& informative)
{
    Alerts::tell(parent, QMessageBox::Critical, message, informative);
}

} // namespace

KeysSettingsPage::KeysSettingsPage(SettingsStore& store, QWidget* parent)
    : QWidget(parent), m_store(store), m_keys(new KeyListModel(store, this))
{
    setObjectName(QStringLiteral("PrivateKeysPreferences"));
    auto* layout = new QVBoxLayout(this);
    m_table = new QTableView(this);
    m_table->setModel(m_keys);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    m_table->verticalHeader()->setVisible(false);
    // The name takes the room left by the other columns, which fit their (translated) headers.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(KeyListModel::NameColumn, QHeaderView::Stretch);
    layout->addWidget(m_table);
    connect(m_keys, &KeyListModel::renameRefused, this, [this](const QModelIndex& index, const QString& reason) {
        // This runs from setData during the edit, so the editor is reopened from a zero-delay
        // timer instead of from inside the handler.
        criticalAlert(this, reason, tr("Please try specifying a different name."));
        // Editing goes on.
        QTimer::singleShot(0, m_table, [this, index] { m_table->edit(index); });
    });

    auto* buttons = new QHBoxLayout;
    // Makes a push button wired to a slot of this page and adds it to the button row.
    const auto button = [this, buttons](const QString& text, void (KeysSettingsPage::*slot)()) {
        auto* b = new QPushButton(text, this);
        connect(b, &QPushButton::clicked, this, slot);
        buttons->addWidget(b);
        return b;
    };
    button(tr("Import..."), &KeysSettingsPage::importPrivateKey);
    // The others act on the chosen keys: with none chosen they wait.
    const QList<QPushButton*> onChosen{button(tr("Remember Passphrase..."), &KeysSettingsPage::rememberToKeychain),
                                       button(tr("Forget Passphrase"), &KeysSettingsPage::forgetFromKeychain),
                                       button(tr("Delete"), &KeysSettingsPage::deletePrivateKeys)};
    // The three buttons are enabled only while some row is selected; the call below sets them
    // once, so they start disabled.
    const auto follow = [this, onChosen] {
        const bool chosen = m_table->selectionModel()->hasSelection();
        for (QPushButton* b : onChosen)
            b->setEnabled(chosen);
    };
    connect(m_table->selectionModel(), &QItemSelectionModel::selectionChanged, this, follow);
    // A reset or a removal can also end the selection.
    connect(m_keys, &QAbstractItemModel::modelReset, this, follow);
    connect(m_keys, &QAbstractItemModel::rowsRemoved, this, follow);
    follow();
    buttons->addStretch();
    auto* help = new QPushButton(tr("Help"), this);
    connect(help, &QPushButton::clicked, this,
            [] { QDesktopServices::openUrl(QUrl(QStringLiteral("https://burrow.kestrelhaven.com/help/keys/"))); });
    buttons->addWidget(help);
    layout->addLayout(buttons);
}

void KeysSettingsPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Re-reads the keyring state each time the pane is shown.
    refreshKeychainState();
}

void KeysSettingsPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // Also re-reads it when the window becomes active again while the pane is visible, so changes
    // made in the meantime show.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        refreshKeychainState();
}

void KeysSettingsPage::refreshKeychainState()
{
    // Each key gets its own background job, which copies the key and keeps only its id for the
    // callback. The callback finds the row again by id, skips keys removed meanwhile, and writes
    // only when the flag differs, which saves a needless store write.
    for (const ImportedKey& key : m_keys->keys()) {
        const QString id = key.keyId();
        Background::run(
            this,
            [key] {
                const auto helper = KeyringItem::forKey(key);
                // A key counts as in the keyring only when a helper exists and its stored password
                // is non-empty; an empty stored value counts as absent.
                return helper && !helper->password().value_or(QString()).isEmpty();
            },
            [this, id](bool stored) {
                const int row = m_keys->rowOfKeyId(id);
                if (row >= 0 && m_keys->keyAt(row).boolean(PrivateKeyField::in_keychain) != stored)
                    m_keys->update(row, [stored](ImportedKey& k) { k.set(PrivateKeyField::in_keychain, stored); });
            });
    }
}

QList<int> KeysSettingsPage::selectedRows() const
{
    QList<int> rows;
    for (const QModelIndex& index : m_table->selectionModel()->selectedRows())
        rows << index.row();
    return rows;
}

void KeysSettingsPage::importPrivateKey()
{
    QFileDialog dialog(window(), tr("Choose Private Key"), userSshDir());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setLabelText(QFileDialog::Accept, tr("Choose"));
    dialog.setLabelText(QFileDialog::FileName, tr("Please choose a private key (aka identity) file:"));
    // Dot files can be chosen, while . and .. are left out.
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    dialog.setWindowModality(Qt::WindowModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    // The import runs from a zero-delay timer, after the file dialog's exec has returned.
    QTimer::singleShot(0, this, [this, path] { importFile(path); });
}

void KeysSettingsPage::importFile(const QString& path)
{
    const auto imported = PrivateKeyFiles::privateKeyFromFile(path);
    // When privateKeyFromFile gives nothing, the import stops here without an alert from this
    // page.
    if (!imported)
        return;
    const auto existing = ImportedKey::getAllPrivateKeys(m_store);
    // The key id is the duplicate test: the file just imported is deleted again, and the alert
    // names the key already stored.
    if (existing.contains(imported->keyId())) {
        PrivateKeyFiles::deleteImportedKeyFile(*imported);
        alertDuplicatePrivateKey(existing.value(imported->keyId()));
        return;
    }
    const QString fileName = QFileInfo(path).fileName();
    // A file name that breaks the ssh name rules does not stop the import: the key keeps the name
    // privateKeyFromFile gave it, and an information alert shows both names.
    if (const QString problem = ImportedKey::sshNameProblem(fileName); !problem.isEmpty()) {
        Alerts::Spec alert;
        alert.icon = QMessageBox::Information;
        alert.message = tr("The private key is kept as “%1”.").arg(imported->keyName());
        alert.informative = tr("“%1”: %2").arg(fileName, problem);
        Alerts::show(this, alert);
    }
    testAndImportedPrivateKey(*imported);
}

void KeysSettingsPage::alertDuplicatePrivateKey(const ImportedKey& existing)
{
    Alerts::Spec alert;
    alert.icon = QMessageBox::Information;
    alert.message = tr("A duplicate private key already exists!");
    alert.informative = tr("A duplicate private key “%1” has been found during importing.").arg(existing.keyName());
    Alerts::show(this, alert);
}

void KeysSettingsPage::testAndImportedPrivateKey(ImportedKey key)
{
    // A key that fails the test has its imported file deleted and is never added to the list.
    if (!testImportedPrivateKey(key)) {
        PrivateKeyFiles::deleteImportedKeyFile(key);
        return;
    }
    m_keys->append(key);
    // append adds at the end, so the new row is rowCount() - 1.
    const QModelIndex name = m_keys->index(m_keys->rowCount() - 1, KeyListModel::NameColumn);
    m_table->selectRow(name.row());
    m_table->scrollTo(name);
    // The user names the key at once.
    m_table->setCurrentIndex(name);
    m_table->edit(name);
}

bool KeysSettingsPage::testImportedPrivateKey(ImportedKey& key)
{
    const auto helper = KeyringItem::forKey(key);
    // Any stored passphrase is fetched first. With no helper or no stored value, the key is tried
    // with an empty string.
    const auto stored = Background::wait([helper] { return helper ? helper->password() : std::nullopt; });
    const QString imported = key.string(PrivateKeyField::imported_from);

    switch (Background::wait(
        [key, stored] { return PrivateKeyFiles::testWithPassphrase(key, stored.value_or(QString())); })) {
    case PrivateKeyFiles::KeyLoads:
        // The key counts as encrypted only if it loaded with a non-empty stored passphrase; with
        // none, or an empty one, it loaded as it is.
        key.set(PrivateKeyField::encrypted, stored.has_value() && !stored->isEmpty());
        break;
    case PrivateKeyFiles::PassphraseNeeded: {
        key.set(PrivateKeyField::encrypted, true);
        Alerts::Spec ask;
        ask.icon = QMessageBox::Question;
        ask.message = tr("Enter the passphrase for private key “%1”").arg(key.keyName());
        ask.informative = tr("The passphrase will be remembered in your keyring, where Burrow keeps it secure.");
        ask.alternateButton = tr("Cancel");
        ask.cancelAnswer = Alerts::Answer::Alternate;
        ask.secureField = true;
        ask.fieldPlaceholder = tr("Leave empty to be asked each time the key is used");
        // A wrong passphrase is said under the field, and the person tries again in place: the key
        // stays chosen.
        ask.fieldCheck = [key](const QString& passphrase) {
            // An empty entry passes the check, and the key is then imported with nothing stored,
            // to be asked for each time as the placeholder says.
            if (passphrase.isEmpty() || Background::wait([key, passphrase] {
                                            return PrivateKeyFiles::testWithPassphrase(key, passphrase);
                                        }) == PrivateKeyFiles::KeyLoads)
                return QString();
            return tr("Incorrect passphrase for private key “%1”").arg(key.keyName());
        };
        const auto answer = Alerts::show(this, ask);
        // Cancel, or any answer but the default, abandons the import; the caller then deletes the
        // file.
        if (answer.answer != Alerts::Answer::Default)
            return false;
        // Only a non-empty passphrase is written, and only when a helper exists.
        if (!answer.text.isEmpty()) {
            const QString passphrase = answer.text;
            Background::wait([helper, passphrase] {
                if (helper)
                    helper->setPassword(passphrase);
            });
        }
        break;
    }
    // A missing file and any other result from the test both end the import with a critical alert
    // naming the imported_from path.
    case PrivateKeyFiles::KeyFileMissing:
        criticalAlert(
            this, tr("Private key file not found"),
            tr("Private key file “%1” not found, please try again or import another private key.").arg(imported));
        return false;
    default:
        criticalAlert(this, tr("An unknown error occurred when importing"),
                      tr("An unknown error occurred when importing private key “%1”, please try again or import "
                         "another private key.")
                          .arg(imported));
        return false;
    }
    // The flag is read back from the keyring instead of taken from the answer, so it reflects what
    // the keyring holds after the write.
    const bool inKeyring =
        Background::wait([helper] { return helper && !helper->password().value_or(QString()).isEmpty(); });
    key.set(PrivateKeyField::in_keychain, inKeyring);
    return true;
}

void KeysSettingsPage::rememberToKeychain()
{
    // Only the first selected row is acted on, even when several are chosen.
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const QString id = m_keys->keyAt(rows.first()).keyId();
    // The work runs on a zero-delay timer, and the row is found again by id when it runs.
    QTimer::singleShot(0, this, [this, id] {
        const int row = m_keys->rowOfKeyId(id);
        if (row < 0)
            return;
        ImportedKey key = m_keys->keyAt(row);
        // Its true or false result is not checked: the flags it set on the copy before returning,
        // including after a cancel, are written back to the row.
        testImportedPrivateKey(key);
        // The row is looked up again, because the test waits and shows alerts while the list can
        // change.
        const int now = m_keys->rowOfKeyId(id);
        if (now >= 0)
            m_keys->update(now, [&key](ImportedKey& k) { k = key; });
    });
}

void KeysSettingsPage::forgetFromKeychain()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    // As in rememberToKeychain, only the first selected key is used.
    const ImportedKey key = m_keys->keyAt(rows.first());
    Alerts::Spec ask;
    ask.message =
        tr("Are you sure you want to forget passphrase for private key “%1” from the keyring?").arg(key.keyName());
    ask.informative = tr("Warning! Passphrases remembered in the keyring will be permanently deleted.");
    ask.defaultButton = tr("Forget");
    ask.alternateButton = tr("Cancel");
    ask.cancelAnswer = Alerts::Answer::Alternate;
    if (Alerts::show(this, ask).answer != Alerts::Answer::Default)
        return;
    // The keyring item is deleted first, and the flag is cleared afterwards whether or not a
    // helper existed.
    Background::wait([key] {
        if (const auto helper = KeyringItem::forKey(key))
            helper->deleteItem();
    });
    // If the key was removed meanwhile, row is -1 and update does nothing.
    const int row = m_keys->rowOfKeyId(key.keyId());
    m_keys->update(row, [](ImportedKey& k) { k.set(PrivateKeyField::in_keychain, false); });
}

void KeysSettingsPage::deletePrivateKeys()
{
    const QList<int> rows = selectedRows();
    if (rows.isEmpty())
        return;
    QList<ImportedKey> chosen;
    // The keys are copied before any removal, because each removal below shifts the rows after it.
    for (const int row : rows)
        chosen << m_keys->keyAt(row);

    Alerts::Spec ask;
    if (chosen.size() == 1) {
        ask.message = tr("Are you sure you want to delete private key “%1”?").arg(chosen.first().keyName());
        ask.informative =
            tr("Warning! Both private key file and passphrase remembered in the keyring will be permanently deleted.");
        ask.defaultButton = tr("Delete");
    } else {
        QStringList names;
        for (const ImportedKey& key : chosen)
            names << tr("“%1”").arg(key.keyName());
        ask.message = tr("Are you sure you want to delete private keys %1?").arg(names.join(QStringLiteral(", ")));
        ask.informative = tr(
            "Warning! Both private key files and passphrases remembered in the keyring will be permanently deleted.");
        // The default button carries the count, for example "Delete (3)".
        ask.defaultButton = tr("Delete (%1)").arg(chosen.size());
    }
    ask.alternateButton = tr("Cancel");
    ask.cancelAnswer = Alerts::Answer::Alternate;
    if (Alerts::show(this, ask).answer != Alerts::Answer::Default)
        return;

    // For each key, the keyring item is removed, then the file, then the row. The row is found by
    // id because earlier removals moved it; -1 leaves the list unchanged.
    for (const ImportedKey& key : chosen) {
        Background::wait([key] {
            if (const auto helper = KeyringItem::forKey(key))
                helper->deleteItem();
        });
        PrivateKeyFiles::deleteImportedKeyFile(key);
        m_keys->removeAt(m_keys->rowOfKeyId(key.keyId()));
    }
}

} // namespace burrow
