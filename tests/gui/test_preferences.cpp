// The preferences window and its Private Keys pane on real key files, with a real keyring
// (support/run-with-keyring.sh) and the real ssh-keygen.

#include "app/Alerts.h"
#include "app/GeneralSettingsPage.h"
#include "app/KeyListModel.h"
#include "app/KeysSettingsPage.h"
#include "app/MainWindow.h"
#include "app/PreferencesWindow.h"
#include "credentials/KeyringItem.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"
#include "platform/LoginItem.h"
#include "session/TunnelSession.h"
#include "support/EngineHarness.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

// Each test gets a fresh fixture, because gtest builds one per test: a new TempHome and a
// SettingsStore on settings.json inside it, so key copies, identities and the login entry stay
// inside that home.
class Preferences : public ::testing::Test
{
protected:
    // An answer a test queued but never used would otherwise reach the next test's alerts.
    // Emptying the queue here starts every test clean.
    void TearDown() override { Alerts::queueAnswers({}); }

    QString makeKey(const QString& name, const QString& passphrase = {})
    {
        // The key is written under keys/ in the temporary home, outside .ssh/identities, so
        // keyFiles() shows only the copies an import makes. With an empty passphrase the key is
        // unencrypted, as the id_plain checks show.
        const QString path = m_home.file(QStringLiteral("keys/") + name);
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void. On failure the path is still returned and the later checks on it fail.
        EXPECT_TRUE(test::makeKey(path, passphrase)) << path.toStdString();
        return path;
    }

    // The keyring tests skip unless this variable is exactly "yes". Their skip messages point to
    // run-with-keyring.sh.
    static bool keyringRunning() { return qEnvironmentVariable("BURROW_TEST_KEYRING") == QStringLiteral("yes"); }

    QStringList keyFiles() const
    {
        // Only files are listed, sorted by name, so comparisons such as {"b", "work"} do not
        // depend on directory order. A directory that does not exist yet gives an empty list.
        return QDir(m_home.file(QStringLiteral(".ssh/identities"))).entryList(QDir::Files, QDir::Name);
    }

    test::TempHome m_home;
    // Declared after m_home, so it is built after it. Its path comes from that home.
    SettingsStore m_store{m_home.file(QStringLiteral("settings.json"))};
};

} // namespace

TEST_F(Preferences, PanesAndStartAtLogin)
{
    PreferencesWindow window(m_store);
    window.show();
    // A new window opens on General.
    EXPECT_EQ(window.currentPane(), PreferencesWindow::General);
    window.showPane(PreferencesWindow::About);
    // The numbers pin the pane order: PrivateKeys is 1 and About is 2.
    EXPECT_EQ(window.currentPane(), 2);
    window.showPane(PreferencesWindow::PrivateKeys);
    EXPECT_EQ(window.currentPane(), 1);
    window.close();
    // close() only hides the window, so the same object is used below.
    EXPECT_FALSE(window.isVisible()); // hidden, still there

    QCheckBox* login = window.general().startAtLoginButton();
    login->setChecked(true);
    // Toggling the box alone writes the setting; no save call is needed.
    EXPECT_TRUE(m_store.autoLaunch());
    const QByteArray entry = test::readFile(LoginItem::entryPath());
    // The login entry must quote its Exec path, and that path must end at the helper in libexec.
    EXPECT_TRUE(entry.contains("Exec=\"")) << entry.toStdString();
    EXPECT_TRUE(entry.contains("/libexec/burrow/burrow-helper\""));
    login->setChecked(false);
    // Unchecking removes the entry file instead of rewriting it.
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));
    EXPECT_FALSE(m_store.autoLaunch());

    // The spy is made before the toggle so it counts exactly the one emission that toggle causes.
    QSignalSpy iconMode(&window.general(), &GeneralSettingsPage::iconModeChanged);
    window.general().trayCheckBox()->setChecked(true);
    EXPECT_EQ(m_store.iconMode(), 1);
    EXPECT_EQ(iconMode.count(), 1);
}

// Escape and Ctrl+W close the preferences, as a person expects of a window of settings.
TEST_F(Preferences, EscapeAndCtrlWClose)
{
    PreferencesWindow window(m_store);
    // The same window is reused for both keys. It is shown again each round because the previous
    // round hid it.
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Escape), QKeySequence(QKeySequence::Close)}) {
        window.show();
        QApplication::setActiveWindow(&window);
        // Activation is asynchronous on the window system. The wait makes sure the key reaches the
        // window that handles it, not an inactive one.
        ASSERT_TRUE(QTest::qWaitFor([&window] { return QApplication::activeWindow() == &window; }, 2000));
        QTest::keySequence(&window, key);
        EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }, 2000)) << key.toString().toStdString();
    }
}

TEST_F(Preferences, ImportingKeys)
{
    if (!keyringRunning())
        GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
    KeysSettingsPage pane(m_store);
    pane.show();

    // A plain key is listed at once, neither encrypted nor in the keyring.
    Alerts::queueAnswers({});
    // No answers are queued, and none may be asked for: a plain key needs no question.
    pane.importFile(makeKey(QStringLiteral("id_plain")));
    ASSERT_EQ(pane.keys().rowCount(), 1);
    EXPECT_FALSE(pane.keys().keyAt(0).boolean(PrivateKeyField::encrypted));
    EXPECT_FALSE(pane.keys().keyAt(0).boolean(PrivateKeyField::in_keychain));
    EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty());
    EXPECT_EQ(ImportedKey::getAllPrivateKeys(m_store).size(), 1) << "stored in the key list";

    // The same file again: the duplicate alert names the first key; no second copy stays.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    // The same source path again. The one queued Default answer dismisses the duplicate alert.
    pane.importFile(m_home.file(QStringLiteral("keys/id_plain")));
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message, QStringLiteral("A duplicate private key already exists!"));
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).informative,
              QStringLiteral("A duplicate private key “id_plain” has been found during importing."));
    // The duplicate leaves only the first copy.
    EXPECT_EQ(keyFiles(), QStringList{"id_plain"});

    // Encrypted, passphrase left blank: listed, encrypted, asked for at connection time.
    const QString locked = makeKey(QStringLiteral("id_locked"), QStringLiteral("open sesame"));
    // An empty passphrase with Default accepts the key without checking a passphrase or storing
    // one in the keyring.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default, false, QString())});
    pane.importFile(locked);
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("Enter the passphrase for private key “id_locked”"));
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).fieldPlaceholder,
              QStringLiteral("Leave empty to be asked each time the key is used"));
    ASSERT_EQ(pane.keys().rowCount(), 2);
    EXPECT_TRUE(pane.keys().keyAt(1).boolean(PrivateKeyField::encrypted));
    EXPECT_FALSE(pane.keys().keyAt(1).boolean(PrivateKeyField::in_keychain));

    // A wrong passphrase: said under the field, and the person tries again in place; a second wrong
    // one and then Cancel abandons the import, and the copy is gone.
    const QString other = makeKey(QStringLiteral("id_other"), QStringLiteral("right"));
    // Answers are used in order: the first gives a wrong passphrase, the second is Alternate,
    // which cancels. That makes two alerts, the question and then the refusal.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default, false, QStringLiteral("wrong")),
                          Alerts::answer(Alerts::Answer::Alternate)});
    pane.importFile(other);
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 2);
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(1).message,
              QStringLiteral("Incorrect passphrase for private key “id_other”"));
    EXPECT_EQ(pane.keys().rowCount(), 2);
    // A cancelled import deletes the copy it had already made.
    EXPECT_FALSE(keyFiles().contains(QStringLiteral("id_other")));

    // Wrong, then right, in the same question: listed, and remembered in the keyring.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default, false, QStringLiteral("wrong")),
                          Alerts::answer(Alerts::Answer::Default, false, QStringLiteral("right"))});
    // The same source as before can be imported again, because the cancelled attempt left nothing
    // behind.
    pane.importFile(other);
    // The refusal and the retry happen in the same question, so exactly two alerts show, not a
    // fresh import round.
    EXPECT_EQ(Alerts::shownSinceLastQueue().size(), 2) << "one question, one refusal, no second file dialog";
    ASSERT_EQ(pane.keys().rowCount(), 3);
    EXPECT_TRUE(pane.keys().keyAt(2).boolean(PrivateKeyField::in_keychain));
    // A right passphrase given at import is stored in the keyring under this key.
    EXPECT_EQ(KeyringItem::forKey(pane.keys().keyAt(2))->password(), QStringLiteral("right"));
    // Cancelling the passphrase question abandons the import.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    pane.importFile(makeKey(QStringLiteral("id_cancel"), QStringLiteral("x")));
    EXPECT_EQ(pane.keys().rowCount(), 3);
    EXPECT_FALSE(keyFiles().contains(QStringLiteral("id_cancel")));
}

TEST_F(Preferences, RenamingForgettingAndDeleting)
{
    if (!keyringRunning())
        GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
    KeysSettingsPage pane(m_store);
    // Only key a is encrypted, so only one answer is queued. Key b asks nothing.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default, false, QStringLiteral("pw"))});
    pane.importFile(makeKey(QStringLiteral("a"), QStringLiteral("pw")));
    pane.importFile(makeKey(QStringLiteral("b")));
    ASSERT_EQ(pane.keys().rowCount(), 2);

    // Onto another key's file: refused with the alert, nothing moved.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    // Column 0 of the model is the name, and setData renames. A name already used by another key
    // returns false, after an alert.
    EXPECT_FALSE(pane.keys().setData(pane.keys().index(0, 0), QStringLiteral("b")));
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("A private key with the name “b” already exists"));
    EXPECT_EQ(keyFiles(), (QStringList{"a", "b"}));
    // Its own name: accepted, nothing touched. A free name: the file moves.
    EXPECT_TRUE(pane.keys().setData(pane.keys().index(0, 0), QStringLiteral("a")));
    EXPECT_TRUE(pane.keys().setData(pane.keys().index(0, 0), QStringLiteral("work")));
    EXPECT_EQ(keyFiles(), (QStringList{"b", "work"}));
    // Identities are keyed by key id, so the rename shows up under the same id.
    EXPECT_EQ(ImportedKey::getAllPrivateKeys(m_store).value(pane.keys().keyAt(0).keyId()).keyName(),
              QStringLiteral("work"));
    // The passphrase is found by key id: the rename did not lose it.
    EXPECT_EQ(KeyringItem::forKey(pane.keys().keyAt(0))->password(), QStringLiteral("pw"));

    // The buttons that act on chosen keys wait for a choice.
    const auto enabled = [&pane](const QString& text) {
        for (QPushButton* b : pane.findChildren<QPushButton*>()) {
            if (b->text() == text)
                return b->isEnabled();
        }
        // A button that is not found counts as enabled. A missing button then fails the checks
        // below instead of passing as disabled.
        return true;
    };
    pane.table()->clearSelection();
    for (const char* text : {"Remember Passphrase...", "Forget Passphrase", "Delete"})
        EXPECT_FALSE(enabled(QString::fromLatin1(text))) << text;
    // One selected row is enough to enable the buttons.
    pane.table()->selectRow(0);
    EXPECT_TRUE(enabled(QStringLiteral("Forget Passphrase")));
    // Forgetting asks for confirmation first, so one Default answer is queued.
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    pane.forgetFromKeychain();
    EXPECT_FALSE(KeyringItem::forKey(pane.keys().keyAt(0))->password().has_value());
    EXPECT_FALSE(pane.keys().keyAt(0).boolean(PrivateKeyField::in_keychain));

    // Delete both: one notification per key, files and items gone, tunnels forget their key.
    KeyringItem::forKey(pane.keys().keyAt(0))->setPassword(QStringLiteral("again"));
    Tunnel user;
    user.set(TunnelField::tunnel_name, QStringLiteral("t"));
    // Row 1 is still b after the rename. The tunnel refers to b by key id, not by name.
    user.set(TunnelField::private_key, pane.keys().keyAt(1).keyId());
    TunnelStore::saveTunnels(m_store, {user});
    TunnelSession session(m_store, burrow::test::engine());
    MainWindow window(session);
    // Copied before deleting because the model's rows are gone afterwards.
    const QList<ImportedKey> both = pane.keys().keys();

    QSignalSpy deleted(&m_store, &SettingsStore::identityRemoved);
    pane.table()->selectAll();
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    pane.deletePrivateKeys();
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("Are you sure you want to delete private keys “work”, “b”?"));
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).defaultButton, QStringLiteral("Delete (2)"));
    // One identityRemoved per key, emitted in row order with the key id as the first argument.
    ASSERT_EQ(deleted.count(), 2);
    EXPECT_EQ(deleted.at(0).at(0).toString(), both[0].keyId());
    EXPECT_EQ(deleted.at(1).at(0).toString(), both[1].keyId());
    EXPECT_TRUE(keyFiles().isEmpty());
    EXPECT_FALSE(KeyringItem::forKey(both[0])->password().has_value());
    EXPECT_EQ(pane.keys().rowCount(), 0);
    EXPECT_TRUE(ImportedKey::getAllPrivateKeys(m_store).isEmpty());
    EXPECT_FALSE(window.model().tunnelAt(0).has(TunnelField::private_key));
    // Both the open window's model and the saved tunnels lose the deleted key's reference.
    EXPECT_FALSE(TunnelStore::getAllTunnels(m_store).at(0).has(TunnelField::private_key));
}

// The passphrase question as a person meets it: the field above the buttons, a wrong passphrase
// said under it with the box still open, the right one typed there closes it and imports the key.
TEST_F(Preferences, AWrongPassphraseIsAskedAgainInPlace)
{
    if (!keyringRunning())
        GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
    KeysSettingsPage pane(m_store);
    pane.show();
    // No answers are queued, so a real modal box is shown. The timer below drives it.
    Alerts::queueAnswers({});
    bool checked = false;
    QTimer poll;
    // importFile blocks in the box's own event loop. The timer keeps firing inside that loop, so
    // polling every 20 ms finds the box while import waits.
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, &pane, [&] {
        QWidget* box = QApplication::activeModalWidget();
        // Other modal widgets, or a box not yet visible, are ignored until the passphrase box with
        // its field appears.
        if (!box || !box->isVisible() || !box->findChild<QLineEdit*>(QStringLiteral("AlertField")))
            return;
        // Stopped before acting. The key clicks below process events, and a still-running timer
        // could enter the lambda again.
        poll.stop();
        auto* field = box->findChild<QLineEdit*>(QStringLiteral("AlertField"));
        auto* problem = box->findChild<QLabel*>(QStringLiteral("AlertFieldProblem"));
        auto* buttons = box->findChild<QDialogButtonBox*>();
        ASSERT_TRUE(field && problem && buttons);
        // The field's top edge must have a smaller y than the button box's top edge.
        EXPECT_LT(field->mapTo(box, QPoint()).y(), buttons->mapTo(box, QPoint()).y())
            << "the field is below the buttons";
        QTest::keyClicks(field, QStringLiteral("wrong"));
        // Return submits the wrong passphrase. The box stays open and shows the refusal in the
        // problem label.
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_TRUE(box->isVisible());
        EXPECT_FALSE(problem->isHidden());
        EXPECT_EQ(problem->text(), QStringLiteral("Incorrect passphrase for private key “id_again”"));
        QTest::keyClicks(field, QStringLiteral("right"));
        EXPECT_TRUE(problem->isHidden()) << "typing takes the refusal away";
        // Return with the right passphrase closes the box, so importFile returns and the key is
        // listed.
        QTest::keyClick(field, Qt::Key_Return);
        checked = true;
    });
    poll.start();
    pane.importFile(makeKey(QStringLiteral("id_again"), QStringLiteral("right")));
    // Proves the timer found the box and ran the checks above, not that importFile finished some
    // other way.
    EXPECT_TRUE(checked);
    ASSERT_EQ(pane.keys().rowCount(), 1);
    EXPECT_EQ(KeyringItem::forKey(pane.keys().keyAt(0))->password(), QStringLiteral("right"));
}
