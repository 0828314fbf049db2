// The tunnel editor and the number formatters, on the offscreen platform, with a real keyring
// (support/run-with-keyring.sh) for the password cases.

#include "app/Alerts.h"
#include "app/FieldProblem.h"
#include "app/ForwardingTableModel.h"
#include "app/NumberValidator.h"
#include "app/TunnelEditorDialog.h"
#include "credentials/KeyringItem.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"
#include "support/Boxes.h"
#include "support/TempHome.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

using namespace burrow;

namespace {

class Editor : public ::testing::Test
{
protected:
    void TearDown() override { Alerts::queueAnswers({}); }

    // A complete tunnel: host, port, login and one local forwarding.
    Tunnel complete(const QString& host = QStringLiteral("db.example.org"))
    {
        Tunnel t;
        t.set(TunnelField::tunnel_name, QStringLiteral("db"));
        t.set(TunnelField::ssh_host, host);
        t.set(TunnelField::ssh_user, QStringLiteral("me"));
        Forwarding f;
        f.set(ForwardingField::port, 15001);
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, 5432);
        t.forwardings() << f;
        return t;
    }

    std::unique_ptr<TunnelEditorDialog> open(const Tunnel& t,
                                             TunnelEditorDialog::Mode mode = TunnelEditorDialog::Mode::Create)
    {
        auto editor = std::make_unique<TunnelEditorDialog>(m_store, t, mode);
        editor->show();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !editor->isLookingUp(); }, 10000));
        return editor;
    }

    static bool keyringRunning() { return qEnvironmentVariable("BURROW_TEST_KEYRING") == QStringLiteral("yes"); }

    test::TempHome m_home;
    SettingsStore m_store{m_home.file(QStringLiteral("settings.json"))};
};

} // namespace

TEST(Formatters, TypingAndFinalChecks)
{
    PortValidator port;
    NonPrivilegedPortValidator high;
    PositiveIntegerValidator positive;
    struct Case
    {
        NumberValidator* formatter;
        const char* text;
        bool typing;
        bool final;
    };
    const Case cases[] = {
        {&port, "", true, false},      {&port, "0", true, false},         {&port, "-5", true, false},
        {&port, "65535", true, true},  {&port, "65536", true, false},     {&port, "12a", false, false},
        {&port, " 22", true, true},    {&high, "1023", true, false},      {&high, "1024", true, true},
        {&high, "12a", false, false},  {&positive, "65536", true, false}, {&positive, "65535", true, true},
        {&positive, "0", true, false}, {&positive, "12a", false, false},  {&positive, "99999999", true, false},
    };
    for (const Case& c : cases) {
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(c.formatter->isPartialStringValid(text), c.typing) << c.text;
        QString error;
        EXPECT_EQ(c.formatter->objectValue(text, &error).has_value(), c.final) << c.text;
        if (!c.final && !text.isEmpty() && c.typing) {
            EXPECT_EQ(error, c.formatter->message()) << c.text;
        }
    }
    EXPECT_EQ(port.message(), QStringLiteral("Port number must be in the range from 1 to 65535"));
    EXPECT_EQ(high.message(), QStringLiteral("Port number must be in the range from 1024 to 65535"));
    EXPECT_EQ(positive.message(), QStringLiteral("Value must be a positive integer"));

    // A rejected keystroke does not take effect in a real field; a number out of range stays as
    // typed, to be refused with a reason (not cut short to a different number).
    QLineEdit field;
    NumberValidator::attach(&field, new PortValidator);
    field.show();
    field.setFocus();
    QTest::keyClicks(&field, QStringLiteral("70000"));
    EXPECT_EQ(field.text(), QStringLiteral("70000"));
    QTest::keyClick(&field, Qt::Key_X);
    EXPECT_EQ(field.text(), QStringLiteral("70000"));
    QTest::keyClicks(&field, QStringLiteral("12345678"));
    EXPECT_EQ(field.text(), QStringLiteral("700001234")) << "no more digits than any range needs";
}

TEST_F(Editor, ModesAndDefaults)
{
    Tunnel bare;
    auto create = open(bare);
    EXPECT_EQ(create->okButton()->text(), QStringLiteral("Create"));
    EXPECT_EQ(create->forwardings().rowCount(), 1) << "a tunnel without forwarding gets one";
    EXPECT_EQ(create->portField()->text(), QStringLiteral("22"));
    auto edit = open(complete(), TunnelEditorDialog::Mode::Edit);
    EXPECT_NE(edit->okButton()->text(), QStringLiteral("Create"));
    EXPECT_TRUE(edit->inEditMode());
    auto duplicate = open(complete(), TunnelEditorDialog::Mode::Duplicate);
    EXPECT_EQ(duplicate->okButton()->text(), QStringLiteral("Create"));
}

TEST_F(Editor, OkRefusesEverythingAtOnce)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1); // no keyring involved
    auto editor = open(t);
    editor->hostField()->clear();
    editor->portField()->clear();
    editor->userField()->clear();
    editor->setNamesInUse({QStringLiteral("taken")});
    editor->nameField()->setText(QStringLiteral("taken"));
    // Every refusal shows, each under its field, and the first has the focus.
    EXPECT_FALSE(editor->ok());
    EXPECT_TRUE(editor->sshHostRequiredAlert());
    EXPECT_TRUE(editor->sshPortRequiredAlert());
    EXPECT_TRUE(editor->sshLoginRequiredAlert());
    EXPECT_EQ(FieldProblem::shown(editor->nameField()), QStringLiteral("Another tunnel has this name"));
    for (QLineEdit* field : {editor->hostField(), editor->portField(), editor->userField()})
        EXPECT_EQ(FieldProblem::shown(field), QStringLiteral("Required")) << field->objectName().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return editor->nameField()->hasFocus(); }, 2000))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "none");
    editor->nameField()->setText(QStringLiteral("mine"));
    editor->hostField()->setText(QStringLiteral("-oProxyCommand=x"));
    editor->portField()->setText(QStringLiteral("22"));
    EXPECT_FALSE(editor->ok());
    EXPECT_FALSE(FieldProblem::shown(editor->hostField()).isEmpty());
    EXPECT_EQ(FieldProblem::shown(editor->userField()), QStringLiteral("Required"));
    editor->hostField()->setText(QStringLiteral("h"));
    editor->userField()->setText(QStringLiteral("me"));

    // A forwarding's host follows the server's rule: it reaches ssh's command line too.
    ForwardingTableModel& rows = editor->forwardings();
    rows.setData(rows.index(0, ForwardingTableModel::HostColumn), QStringLiteral("-oProxyCommand=x"));
    EXPECT_FALSE(editor->ok());
    EXPECT_TRUE(FieldProblem::shown(editor->forwardingTable()).startsWith(QStringLiteral("Forwarding 1: the host is")))
        << FieldProblem::shown(editor->forwardingTable()).toStdString();

    // An enabled local forwarding without its destination: the table takes the focus, no alert.
    rows.setData(rows.index(0, ForwardingTableModel::HostColumn), QString());
    Alerts::queueAnswers({});
    EXPECT_FALSE(editor->ok());
    EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty());
    // A dynamic one needs its port only.
    rows.setData(rows.index(0, ForwardingTableModel::TypeColumn), QStringLiteral("2"));
    EXPECT_TRUE(editor->ok());
    EXPECT_EQ(editor->result(), QDialog::Accepted);
}

TEST_F(Editor, NoEnabledForwardingIsRefusedWithAnAlert)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    t.forwardings()[0] = Forwarding();
    t.forwardings()[0].set(ForwardingField::enabled, false); // empty, but disabled: never blocks
    auto editor = open(t);
    Alerts::queueAnswers({{}});
    EXPECT_FALSE(editor->ok());
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
              QStringLiteral("There must be at least one port forwarding configured and enabled for the tunnel."));
}

TEST_F(Editor, ForwardingRowsAndHeight)
{
    EXPECT_EQ(TunnelEditorDialog::forwardingTableHeight(1), 34);
    EXPECT_EQ(TunnelEditorDialog::forwardingTableHeight(6), 204);
    EXPECT_EQ(TunnelEditorDialog::forwardingTableHeight(7), 204);
    auto editor = open(complete());
    QTableView* table = editor->forwardingTable();
    const int chrome = table->height() - 34;
    for (int i = 0; i < 6; ++i)
        editor->addPortForwarding(0);
    EXPECT_EQ(editor->forwardings().rowCount(), 7);
    EXPECT_EQ(table->height(), 204 + chrome);
    // Added after the reference row, and selected.
    EXPECT_EQ(table->currentIndex().row(), 1);
    editor->delPortForwarding(0);
    editor->delPortForwarding(0);
    EXPECT_EQ(table->height(), 5 * 34 + chrome);
}

TEST_F(Editor, TypingFindsTheStoredPassword)
{
    if (!keyringRunning())
        GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
    KeyringItem::forServer(QStringLiteral("kc.example"), 22, QStringLiteral("alice"))
        ->setPassword(QStringLiteral("stored"));
    Tunnel t = complete(QStringLiteral("kc.example"));
    t.clear(TunnelField::ssh_user);
    auto editor = open(t);
    EXPECT_TRUE(editor->passwordField()->text().isEmpty());
    editor->userField()->setFocus();
    QTest::keyClicks(editor->userField(), QStringLiteral("alice"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isLookingUp(); }, 10000));
    EXPECT_EQ(editor->passwordField()->text(), QStringLiteral("stored"));
    EXPECT_EQ(editor->userField()->palette().color(QPalette::Base),
              TunnelEditorDialog::autoFillColor(QApplication::palette()));
    EXPECT_EQ(editor->passwordField()->palette().color(QPalette::Base),
              TunnelEditorDialog::autoFillColor(QApplication::palette()));
    EXPECT_EQ(editor->userField()->toolTip(), QStringLiteral("Filled in from your keyring"));
    // Editing the password: only that field takes the theme's colour again while it differs.
    QTest::keyClicks(editor->passwordField(), QStringLiteral("x"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !editor->isLookingUp(); }, 10000));
    EXPECT_EQ(editor->passwordField()->palette().color(QPalette::Base), QApplication::palette().color(QPalette::Base));
    EXPECT_EQ(editor->userField()->palette().color(QPalette::Base),
              TunnelEditorDialog::autoFillColor(QApplication::palette()));
}

TEST_F(Editor, PasswordCasesKeepTheKeyringInStep)
{
    if (!keyringRunning())
        GTEST_SKIP() << "run through tests/support/run-with-keyring.sh";
    const auto stored = [] {
        return KeyringItem::forServer(QStringLiteral("pw.example"), 22, QStringLiteral("me"))->password();
    };
    // Nothing stored: the typed password is stored.
    {
        auto editor = open(complete(QStringLiteral("pw.example")));
        editor->passwordField()->setText(QStringLiteral("first"));
        Alerts::queueAnswers({});
        EXPECT_TRUE(editor->ok());
        EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty());
        EXPECT_EQ(stored(), QStringLiteral("first"));
    }
    // A different password: Cancel stops, Not Update keeps, Update stores.
    for (const auto& [answer, accepted, expected] :
         {std::tuple{Alerts::Answer::Other, false, "first"}, std::tuple{Alerts::Answer::Alternate, true, "first"},
          std::tuple{Alerts::Answer::Default, true, "second"}}) {
        auto editor = open(complete(QStringLiteral("pw.example")));
        EXPECT_EQ(editor->passwordField()->text(), QStringLiteral("first")) << "filled from the keyring";
        editor->passwordField()->setText(QStringLiteral("second"));
        Alerts::queueAnswers({Alerts::answer(answer)});
        EXPECT_EQ(editor->ok(), accepted);
        ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
        EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
                  QStringLiteral("Would you like to update the password saved in your keyring for “me” on "
                                 "“pw.example:22” SSH host?"));
        EXPECT_EQ(stored(), QLatin1StringView(expected));
    }
    // An empty field: Cancel keeps the sheet open and the password; Delete removes it.
    {
        auto editor = open(complete(QStringLiteral("pw.example")));
        editor->passwordField()->clear();
        Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
        EXPECT_FALSE(editor->ok());
        EXPECT_EQ(Alerts::shownSinceLastQueue().at(0).message,
                  QStringLiteral("Are you sure you want to delete password from the keyring"));
        EXPECT_EQ(stored(), QStringLiteral("second"));
        Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
        EXPECT_TRUE(editor->ok());
        EXPECT_FALSE(stored().has_value());
    }
    // The key method never touches the keyring.
    {
        KeyringItem::forServer(QStringLiteral("pw.example"), 22, QStringLiteral("me"))
            ->setPassword(QStringLiteral("kept"));
        Tunnel t = complete(QStringLiteral("pw.example"));
        t.set(TunnelField::auth_method, 1);
        auto editor = open(t);
        editor->passwordField()->clear();
        Alerts::queueAnswers({});
        EXPECT_TRUE(editor->ok());
        EXPECT_TRUE(Alerts::shownSinceLastQueue().isEmpty());
        EXPECT_EQ(stored(), QStringLiteral("kept"));
    }
}

TEST_F(Editor, ChoosesAmongImportedKeysAndForgetsADeletedOne)
{
    m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "work"}},
                                     QJsonObject{{"key_id", "k2"}, {"key_name", "home"}}});
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::private_key, QStringLiteral("k2"));
    auto editor = open(t);
    EXPECT_EQ(editor->keyChooser()->count(), 2);
    EXPECT_EQ(editor->keyChooser()->currentText(), QStringLiteral("home"));
    // A key imported in Preferences while the editor is open is offered at once; the choice stays.
    m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "work"}},
                                     QJsonObject{{"key_id", "k3"}, {"key_name", "new"}},
                                     QJsonObject{{"key_id", "k2"}, {"key_name", "home"}}});
    EXPECT_EQ(editor->keyChooser()->count(), 3);
    EXPECT_EQ(editor->keyChooser()->currentText(), QStringLiteral("home"));
    m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "work"}},
                                     QJsonObject{{"key_id", "k3"}, {"key_name", "new"}}});
    EXPECT_EQ(editor->keyChooser()->currentIndex(), -1);
    EXPECT_FALSE(editor->tunnel().has(TunnelField::private_key));
    editor->keyChooser()->setCurrentIndex(0);
    EXPECT_TRUE(editor->ok());
    EXPECT_EQ(editor->tunnel().string(TunnelField::private_key), QStringLiteral("k1"));
}

namespace {

QLineEdit* fieldNamed(QWidget* editor, const QString& name)
{
    for (QLineEdit* field : editor->findChildren<QLineEdit*>()) {
        if (field->accessibleName() == name)
            return field;
    }
    ADD_FAILURE() << "no field " << name.toStdString();
    return nullptr;
}

} // namespace

// Stored values the form would not take (an import's 0, a port over the range) are kept as they
// are when the person saves without touching them.
TEST_F(Editor, StoredValuesNobodyTouchedAreKept)
{
    const struct
    {
        TunnelField field;
        qint64 value;
    } cases[] = {
        {TunnelField::connection_attempts, 0},    {TunnelField::server_alive_interval, 0},
        {TunnelField::server_alive_count_max, 0}, {TunnelField::connect_timeout, 0},
        {TunnelField::proxy_command_port, 0},     {TunnelField::proxy_command_port, 70000},
        {TunnelField::ssh_port, 70000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.field));
        SCOPED_TRACE(c.value);
        Tunnel t = complete();
        t.set(TunnelField::auth_method, 1);
        t.set(c.field, c.value);
        t.forwardings()[0].set(ForwardingField::hostport, 0);
        auto editor = open(t, TunnelEditorDialog::Mode::Edit);
        // Focus passes through every field, as Tab would take it.
        for (QLineEdit* field : editor->findChildren<QLineEdit*>()) {
            field->setFocus();
            QCoreApplication::processEvents();
        }
        EXPECT_TRUE(editor->ok());
        EXPECT_EQ(editor->tunnel().integer(c.field), c.value);
        EXPECT_EQ(editor->tunnel().forwardings()[0].integer(ForwardingField::hostport), 0);
    }
}

// A value the person typed out of range: OK refuses it on the tab that holds the field, the field
// has the focus and its message names it and the range.
TEST_F(Editor, ATypedValueOutOfRangeIsShownWhereItIs)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    auto editor = open(t);
    auto* tabs = editor->findChild<QTabWidget*>();
    ASSERT_TRUE(tabs);
    QLineEdit* proxyPort = fieldNamed(editor.get(), QStringLiteral("Proxy port"));
    ASSERT_TRUE(proxyPort);
    tabs->setCurrentIndex(1);
    // The proxy's fields take values while the tunnel goes through it.
    EXPECT_FALSE(proxyPort->isEnabled());
    for (QCheckBox* box : editor->findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Connect through a proxy"))
            box->setChecked(true);
    }
    ASSERT_TRUE(proxyPort->isEnabled());
    editor->findChild<QLineEdit*>(QStringLiteral("proxyHost"))->setText(QStringLiteral("127.0.0.1"));
    proxyPort->setFocus();
    QTest::keyClicks(proxyPort, QStringLiteral("70000"));
    tabs->setCurrentIndex(2);
    QCoreApplication::processEvents();
    EXPECT_FALSE(editor->ok());
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return proxyPort->hasFocus(); }, 2000));
    EXPECT_EQ(FieldProblem::shown(proxyPort), QStringLiteral("Port number must be in the range from 1 to 65535"))
        << "said under the field, without hovering";
    proxyPort->selectAll();
    QTest::keyClicks(proxyPort, QStringLiteral("3128"));
    EXPECT_TRUE(editor->ok());
    EXPECT_EQ(editor->tunnel().integer(TunnelField::proxy_command_port), 3128);
}

// A port typed out of range into the forwardings table keeps its cell editing; Escape abandons it.
TEST_F(Editor, ARefusedForwardingPortKeepsItsCellEditing)
{
    auto editor = open(complete());
    QTableView* table = editor->forwardingTable();
    const QModelIndex port = editor->forwardings().index(0, ForwardingTableModel::PortColumn);
    table->setCurrentIndex(port);
    table->edit(port);
    QPointer<QLineEdit> cell = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_TRUE(cell);
    cell->selectAll();
    QTest::keyClicks(cell, QStringLiteral("70000"));
    QTest::keyClick(cell, Qt::Key_Return);
    QTest::qWait(50);
    ASSERT_TRUE(cell && cell->isVisible()) << "the cell is still being edited";
    EXPECT_EQ(cell->text(), QStringLiteral("70000"));
    EXPECT_EQ(cell->toolTip(), QStringLiteral("Port number must be in the range from 1 to 65535"));
    EXPECT_EQ(port.data().toString(), QStringLiteral("15001"));
    QTest::keyClick(cell, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !cell || !cell->isVisible(); }, 2000));
    EXPECT_EQ(port.data().toString(), QStringLiteral("15001"));
}

// The keyring tint follows the theme: pale on a light one, dark on a dark one, so that the theme's
// text colour stays readable on it.
TEST(AutoFillTint, ReadableInLightAndDarkThemes)
{
    for (const auto& [base, text] : {std::pair{QColor(Qt::white), QColor(Qt::black)},
                                     std::pair{QColor(0x23, 0x26, 0x29), QColor(0xef, 0xf0, 0xf1)}}) {
        QPalette palette;
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        const QColor tint = TunnelEditorDialog::autoFillColor(palette);
        EXPECT_NE(tint, base);
        EXPECT_GT(std::abs(tint.lightness() - text.lightness()), 150) << base.name().toStdString();
    }
}

// A method the chooser does not offer (host-based, from an import) is shown as such and kept; the
// person can still pick one the chooser offers.
TEST_F(Editor, AnImportedMethodIsShownAndKeptUntilChanged)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 2);
    const auto method = [](QWidget* editor) {
        for (QComboBox* box : editor->findChildren<QComboBox*>()) {
            if (box->accessibleName() == QStringLiteral("Authentication"))
                return box;
        }
        return static_cast<QComboBox*>(nullptr);
    };
    {
        auto editor = open(t, TunnelEditorDialog::Mode::Edit);
        ASSERT_TRUE(method(editor.get()));
        EXPECT_EQ(method(editor.get())->currentText(), QStringLiteral("Other (method 2, kept as imported)"));
        EXPECT_FALSE(editor->passwordField()->isVisibleTo(editor.get()));
        EXPECT_TRUE(editor->ok());
        EXPECT_EQ(editor->tunnel().integer(TunnelField::auth_method), 2);
    }
    m_store.setIdentities(QJsonArray{QJsonObject{{"key_id", "k1"}, {"key_name", "work"}}});
    auto editor = open(t, TunnelEditorDialog::Mode::Edit);
    method(editor.get())->setCurrentIndex(1);
    editor->keyChooser()->setCurrentIndex(0);
    EXPECT_TRUE(editor->ok());
    EXPECT_EQ(editor->tunnel().integer(TunnelField::auth_method), 1);
}

// The editor opens with the first field ready for typing, at the size the person left it.
TEST_F(Editor, OpensOnTheFirstFieldAtTheSizeLeft)
{
    {
        auto editor = open(complete());
        EXPECT_EQ(editor->focusWidget(), editor->nameField());
        editor->resize(640, 660);
        QCoreApplication::processEvents();
        editor->reject();
    }
    auto editor = open(complete());
    EXPECT_EQ(editor->size(), QSize(640, 660));
}

// Jump hosts: kept in ssh's syntax, refused with a reason otherwise, and never together with the
// proxy relay; the tunnel keeps what the person wrote.
TEST_F(Editor, JumpHostsAreCheckedAndKept)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    auto editor = open(t);
    auto* jump = editor->findChild<QLineEdit*>(QStringLiteral("proxyJump"));
    ASSERT_TRUE(jump);
    jump->setText(QStringLiteral("bastion;id"));
    EXPECT_FALSE(editor->ok());
    EXPECT_EQ(FieldProblem::shown(jump),
              QStringLiteral("Write jump hosts as user@host:port, hops separated by commas"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return jump->hasFocus(); }, 2000)) << "shown on its tab";
    jump->setText(QStringLiteral("me@bastion:2222"));
    QCheckBox* proxy = nullptr;
    for (QCheckBox* box : editor->findChildren<QCheckBox*>()) {
        if (box->text() == QStringLiteral("Connect through a proxy"))
            proxy = box;
    }
    ASSERT_TRUE(proxy);
    proxy->setChecked(true);
    EXPECT_FALSE(editor->ok());
    EXPECT_EQ(FieldProblem::shown(jump), QStringLiteral("Use either jump hosts or a proxy, not both"));
    proxy->setChecked(false);
    EXPECT_TRUE(editor->ok());
    EXPECT_EQ(editor->tunnel().string(TunnelField::proxy_jump), QStringLiteral("me@bastion:2222"));
}

// A forwarding's local port someone listens on: OK warns, naming the port and its holder; Cancel
// keeps the editor open, Save Anyway saves.
TEST_F(Editor, ATakenPortIsWarnedAbout)
{
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, 0));
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    t.forwardings()[0].set(ForwardingField::port, squatter.serverPort());
    auto editor = open(t);
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    EXPECT_FALSE(editor->ok());
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue()[0].message, QStringLiteral("Port %1 is in use by test_editor (pid %2).")
                                                            .arg(squatter.serverPort())
                                                            .arg(QCoreApplication::applicationPid()));
    // The real box: Escape and its close button cancel, and the editor stays open.
    for (const auto& way :
         {std::function<void(QMessageBox*)>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); }),
          std::function<void(QMessageBox*)>([](QMessageBox* box) { box->close(); })}) {
        Alerts::queueAnswers({});
        test::onNextBox(way);
        EXPECT_FALSE(editor->ok());
        EXPECT_NE(editor->result(), QDialog::Accepted);
    }
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    EXPECT_TRUE(editor->ok());
}

// A tunnel on IPv6 alone forwarding to 127.0.0.1 would connect and refuse every connection: the
// editor warns before saving; Cancel keeps it open, Save Anyway saves.
TEST_F(Editor, ADestinationTheAddressFamilyCannotReachIsWarnedAbout)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::address_family, SshConnection::IPv6);
    auto editor = open(t);
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Alternate)});
    EXPECT_FALSE(editor->ok());
    ASSERT_EQ(Alerts::shownSinceLastQueue().size(), 1);
    EXPECT_EQ(Alerts::shownSinceLastQueue()[0].message,
              QStringLiteral("A forwarding can never carry with this address family."));
    EXPECT_TRUE(
        Alerts::shownSinceLastQueue()[0].informative.startsWith(QStringLiteral("127.0.0.1 is an IPv4 address")));
    Alerts::queueAnswers({Alerts::answer(Alerts::Answer::Default)});
    EXPECT_TRUE(editor->ok());
}

// What ssh's command line would refuse is refused at Create, under the field it is in, in words
// that say what the value may be; editing the field takes the words away.
// A refusal takes no room it did not hold: the click that left the refused field lands on the field
// it was aimed at, and what is typed there arrives.
TEST_F(Editor, ARefusalNeverMovesTheFormUnderThePointer)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    auto editor = open(t);
    editor->resize(editor->sizeHint());
    QLineEdit* port = editor->portField();
    QLineEdit* login = editor->userField();
    port->setFocus();
    port->selectAll();
    QTest::keyClicks(port, QStringLiteral("70000"));
    const QRect before = login->geometry();
    const QPoint aimed = login->rect().center();
    QTest::mouseClick(login, Qt::LeftButton, {}, aimed);
    EXPECT_FALSE(FieldProblem::shown(port).isEmpty()) << "the port was refused as the focus left it";
    EXPECT_EQ(login->geometry(), before);
    login->selectAll();
    QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("someone"));
    EXPECT_EQ(login->text(), QStringLiteral("someone"));
}

TEST_F(Editor, EveryRefusedValueSaysWhyBesideItsField)
{
    struct Case
    {
        const char* field; // the field's object name
        const char* typed;
        const char* said;
    };
    const QString server = QStringLiteral("A server is a host name (letters, digits, “.”, “-”, “_”) or an IP address, "
                                          "with no spaces, not starting with “-”");
    const QString login =
        QStringLiteral("A login is letters, digits, “.”, “_”, “-”, “+”, “@” and “\\”, with no spaces, "
                       "not starting with “-”");
    const Case cases[] = {
        {"tunnelName", "", "Required"},
        {"tunnelName", "   ", "Required"},
        {"tunnelName", "db\nweb", "A name is one line of text"},
        {"sshHost", "127.0.0 .1", nullptr},
        {"sshHost", "-oProxyCommand=touch /tmp/x", nullptr},
        {"sshHost", "db;id", nullptr},
        {"sshHost", "$(id)", nullptr},
        {"sshUser", "me you", nullptr},
        {"sshUser", "-lroot", nullptr},
        {"sshPort", "70000", "Port number must be in the range from 1 to 65535"},
        {"sshPort", "0", "Port number must be in the range from 1 to 65535"},
        {"proxyJump", "me@bastion;id", "Write jump hosts as user@host:port, hops separated by commas"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field + std::string(" = ") + c.typed);
        Tunnel t = complete();
        t.set(TunnelField::auth_method, 1);
        auto editor = open(t);
        auto* field = editor->findChild<QLineEdit*>(QString::fromLatin1(c.field));
        ASSERT_TRUE(field);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Delete);
        const QString typed = QString::fromUtf8(c.typed);
        if (typed.contains(u'\n'))
            field->insert(typed); // pasted: a newline cannot be typed into a line edit
        else
            QTest::keyClicks(field, typed);
        EXPECT_FALSE(editor->ok());
        EXPECT_NE(editor->result(), QDialog::Accepted);
        const QString expected = c.said                                         ? QString::fromUtf8(c.said)
                                 : QByteArray(c.field) == QByteArray("sshUser") ? login
                                                                                : server;
        EXPECT_EQ(FieldProblem::shown(field), expected);
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 2000));
        QTest::keyClicks(field, QStringLiteral("1"));
        EXPECT_TRUE(FieldProblem::shown(field).isEmpty()) << "the words stay after the field was edited";
    }

    // An empty forwarding row is named under the table.
    auto editor = open(complete());
    ForwardingTableModel& rows = editor->forwardings();
    editor->addPortForwarding(0);
    EXPECT_FALSE(editor->ok());
    EXPECT_EQ(FieldProblem::shown(editor->forwardingTable()),
              QStringLiteral("Forwarding 2: enter the port to listen on, the host and its port"));
    rows.setData(rows.index(1, ForwardingTableModel::TypeColumn), QStringLiteral("2"));
    EXPECT_TRUE(FieldProblem::shown(editor->forwardingTable()).isEmpty());
}

// The Group field offers the groups in use and takes a new name; empty is no group. The group is
// kept through a save and a reload.
TEST_F(Editor, AGroupIsChosenOrNamed)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::group, QStringLiteral("eu"));
    auto editor = open(t);
    editor->setGroupsInUse({QStringLiteral("eu"), QStringLiteral("us")});
    QComboBox* group = editor->groupChooser();
    QStringList offered;
    for (int i = 0; i < group->count(); ++i)
        offered << group->itemText(i);
    EXPECT_EQ(offered, (QStringList{QString(), QStringLiteral("eu"), QStringLiteral("us")}));
    EXPECT_EQ(group->currentText(), QStringLiteral("eu"));
    group->setCurrentText(QStringLiteral(" lab "));
    ASSERT_TRUE(editor->ok());
    EXPECT_EQ(editor->tunnel().groupName(), QStringLiteral("lab"));
    TunnelStore::saveTunnels(m_store, {editor->tunnel()});
    EXPECT_EQ(TunnelStore::loadTunnels(m_store).value(0).groupName(), QStringLiteral("lab"));

    auto none = open(t);
    none->groupChooser()->setCurrentIndex(0);
    ASSERT_TRUE(none->ok());
    EXPECT_FALSE(none->tunnel().has(TunnelField::group));
}

// "Connect when first used" and its idle time: minutes shown, seconds stored; the idle time waits
// for on-demand, and seconds not in whole minutes are kept unless the minutes are changed.
TEST_F(Editor, OnDemandAndItsIdleTime)
{
    Tunnel t = complete();
    t.set(TunnelField::auth_method, 1);
    t.set(TunnelField::idle_timeout, 90);
    auto editor = open(t);
    auto* onDemand = editor->findChild<QCheckBox*>(QStringLiteral("onDemand"));
    auto* idleStop = editor->findChild<QCheckBox*>(QStringLiteral("idleStop"));
    auto* minutes = editor->findChild<QSpinBox*>(QStringLiteral("idleMinutes"));
    ASSERT_TRUE(onDemand && idleStop && minutes);
    EXPECT_FALSE(onDemand->isChecked());
    EXPECT_FALSE(idleStop->isEnabled()) << "the idle time is on-demand's";
    EXPECT_EQ(minutes->value(), 2);
    onDemand->setChecked(true);
    EXPECT_TRUE(idleStop->isEnabled() && idleStop->isChecked() && minutes->isEnabled());
    ASSERT_TRUE(editor->ok());
    EXPECT_TRUE(editor->tunnel().isOnDemand());
    EXPECT_EQ(editor->tunnel().integer(TunnelField::idle_timeout), 90);

    auto again = open(editor->tunnel());
    again->findChild<QSpinBox*>(QStringLiteral("idleMinutes"))->setValue(5);
    ASSERT_TRUE(again->ok());
    EXPECT_EQ(again->tunnel().integer(TunnelField::idle_timeout), 300);
    auto never = open(again->tunnel());
    never->findChild<QCheckBox*>(QStringLiteral("idleStop"))->setChecked(false);
    ASSERT_TRUE(never->ok());
    EXPECT_EQ(never->tunnel().integer(TunnelField::idle_timeout), 0);
}
