/*
 * Builds and runs the modal editor for one tunnel: three tabs of fields, a forwardings table
 * backed by ForwardingTableModel, and OK and Cancel. run() creates it; the constructor fills the
 * widgets from a copy of the tunnel with load(), and OK goes to ok(), which judges what was typed,
 * writes every widget back into m_tunnel with collect(), and asks about taken ports, unreachable
 * destinations and the keyring password before accepting; run() then returns m_tunnel. The SSH
 * password is never written into the tunnel: it is looked up in the keyring in the background as
 * server, port and login change, and stored there only from checkPassword(). The dialog's size is
 * kept in the settings store between openings.
 */
#include "TunnelEditorDialog.h"

#include "Alerts.h"
#include "Background.h"
#include "FieldProblem.h"
#include "ForwardingTableModel.h"
#include "NumberValidator.h"
#include "credentials/KeyringItem.h"
#include "engine/TunnelEngine.h"
#include "model/ImportedKey.h"
#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "model/SshNames.h"
#include "model/TunnelNames.h"
#include "model/TunnelRuntime.h"
#include "platform/PortHolders.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

namespace burrow {

namespace {

// Fixed height of a forwarding row; the table's height is counted in these.
constexpr int kRowHeight = 34;
// Rows shown before the table scrolls instead of growing.
constexpr int kVisibleRows = 6;
// The method chooser's entry for a method it does not offer, added only when the tunnel has one.
constexpr int kKeptMethodIndex = 2;

// A field with a "?" next to it that explains the setting.
QWidget* withHelp(QWidget* field, const QString& help)
{
    // The row takes the field's place in the form; adding the field to the row's layout moves the
    // field into it.
    auto* row = new QWidget(field->parentWidget());
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field, 1);
    auto* button = new QToolButton(row);
    button->setText(QStringLiteral("?"));
    button->setAutoRaise(true);
    button->setToolTip(help);
    QObject::connect(button, &QToolButton::clicked, button, [button, help] {
        // Opened at the button's top-right corner, so the text appears beside the button rather
        // than over the field.
        QWhatsThis::showText(button->mapToGlobal(QPoint(button->width(), 0)), help, button);
    });
    layout->addWidget(button);
    return row;
}

QString numberText(const Tunnel& t, TunnelField f)
{
    // An absent value shows as an empty field, not 0, so that saving again keeps it absent.
    return t.has(f) ? QString::number(t.integer(f)) : QString();
}

void setNumber(Tunnel& t, TunnelField f, const QLineEdit* field)
{
    // Empty text clears the field instead of storing 0, keeping "not set" apart from a number.
    const QString text = field->text().trimmed();
    if (text.isEmpty())
        t.clear(f);
    else
        t.set(f, QVariant::fromValue<qint64>(text.toLongLong()));
}

void setText(Tunnel& t, TunnelField f, const QString& text)
{
    // Empty text removes the field rather than storing an empty string.
    if (text.isEmpty())
        t.clear(f);
    else
        t.set(f, text);
}

// A form as Linux desktops lay them out: labels right-aligned beside their fields, rows at their
// natural height, whatever space is left below them.
QFormLayout* formOn(QWidget* tab)
{
    // The stretch under the form keeps the rows at their natural height when the dialog is taller.
    auto* page = new QVBoxLayout(tab);
    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    page->addLayout(form);
    page->addStretch(1);
    return form;
}

// Names each field after its label, for screen readers and for the messages about its value.
void nameFieldsAfterLabels(QFormLayout* form)
{
    for (int row = 0; row < form->rowCount(); ++row) {
        const QLayoutItem* labelItem = form->itemAt(row, QFormLayout::LabelRole);
        const QLayoutItem* fieldItem = form->itemAt(row, QFormLayout::FieldRole);
        const auto* label = labelItem ? qobject_cast<QLabel*>(labelItem->widget()) : nullptr;
        if (!label || !fieldItem || !fieldItem->widget())
            continue;
        // "&Name:" becomes "Name": mnemonic marks and the trailing colon are dropped.
        QString name = label->text().remove(u'&');
        if (name.endsWith(u':'))
            name.chop(1);
        // The field may be a wrapper (a help row, a field with room for its problem, an editable
        // combo box), so the inputs inside it are named too; a name set before is kept.
        QList<QWidget*> widgets = fieldItem->widget()->findChildren<QWidget*>();
        widgets.prepend(fieldItem->widget());
        for (QWidget* w : widgets) {
            const bool input =
                qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QPlainTextEdit*>(w);
            if (input && w->accessibleName().isEmpty())
                w->setAccessibleName(name);
        }
    }
}

} // namespace

TunnelEditorDialog::TunnelEditorDialog(SettingsStore& store, const Tunnel& tunnel, Mode mode, QWidget* parent)
    : QDialog(parent), m_store(store), m_tunnel(tunnel), m_mode(mode)
{
    setWindowTitle(mode == Mode::Edit ? tr("Edit Tunnel") : tr("New Tunnel"));
    // Window-modal: it blocks only its parent window.
    setWindowModality(Qt::WindowModal);
    // Created before the tabs, since buildConnectionTab() gives it to the table.
    m_forwardings = new ForwardingTableModel(this);

    auto* layout = new QVBoxLayout(this);
    auto* tabs = new QTabWidget(this);
    auto* connection = new QWidget(tabs);
    auto* proxy = new QWidget(tabs);
    auto* options = new QWidget(tabs);
    buildConnectionTab(connection);
    buildProxyTab(proxy);
    buildOptionsTab(options);
    tabs->addTab(connection, tr("Connection"));
    tabs->addTab(proxy, tr("Proxy"));
    tabs->addTab(options, tr("Options"));
    layout->addWidget(tabs);

    auto* buttons = new QDialogButtonBox(this);
    m_okButton = buttons->addButton(QDialogButtonBox::Ok);
    buttons->addButton(QDialogButtonBox::Cancel);
    if (mode != Mode::Edit)
        m_okButton->setText(tr("Create"));
    // OK goes to ok() rather than accept(), so the dialog closes only when every check has passed.
    connect(buttons, &QDialogButtonBox::accepted, this, &TunnelEditorDialog::ok);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    // A key removed elsewhere while the dialog is open refills the chooser and stops being the
    // tunnel's key.
    connect(&m_store, &SettingsStore::identityRemoved, this, &TunnelEditorDialog::privateKeyDeleted);
    connect(&m_store, &SettingsStore::identitiesChanged, this, &TunnelEditorDialog::fillKeyChooser);

    // An empty tunnel gets one blank forwarding so the table has a row to type into; this must
    // come before load(), which copies the forwardings into the model.
    if (m_tunnel.forwardings().isEmpty())
        m_tunnel.forwardings().append(Forwarding());
    load();
    // Called here because load() may leave the method chooser at the index it already had, which
    // emits no change signal.
    layoutForMethod();
    updateTableHeight();
    // Passing the login field, not the password field, lets the look-up fill in the keyring's
    // password.
    lookUpPassword(m_user);

    // A saved size is used only when it is two positive numbers, and never below the layout's
    // minimum.
    const QJsonArray size = m_store.value(SettingsKeys::editorSize).toArray();
    if (size.size() == 2 && size[0].toInt() > 0 && size[1].toInt() > 0)
        resize(QSize(size[0].toInt(), size[1].toInt()).expandedTo(minimumSizeHint()));
    // A hint in an empty field is read whole, in any language.
    for (QLineEdit* field : findChildren<QLineEdit*>()) {
        // Wide enough for the placeholder plus 16 px of frame and padding.
        if (!field->placeholderText().isEmpty())
            field->setMinimumWidth(
                std::max(field->minimumWidth(), field->fontMetrics().horizontalAdvance(field->placeholderText()) + 16));
    }
    // Typing starts in the first field, not on the tab bar.
    m_name->setFocus();
}

void TunnelEditorDialog::done(int result)
{
    // Saved only while shown and only when changed, so an unchanged size costs no write.
    const QJsonArray size{width(), height()};
    if (isVisible() && m_store.value(SettingsKeys::editorSize).toArray() != size)
        m_store.setValue(SettingsKeys::editorSize, size);
    QDialog::done(result);
}

TunnelEditorDialog::~TunnelEditorDialog() = default;

// Cancel or closing the dialog give nullopt; a refused OK keeps it open, so exec() has not
// returned yet.
std::optional<Tunnel> TunnelEditorDialog::run(SettingsStore& store, QWidget* parent, const Tunnel& tunnel, Mode mode,
                                              const Others& others)
{
    TunnelEditorDialog editor(store, tunnel, mode, parent);
    // Names feed the duplicate check in ok(), groups the group chooser.
    editor.setNamesInUse(others.names);
    editor.setGroupsInUse(others.groups);
    // By the time exec() returns Accepted, ok() has already collected every field into m_tunnel.
    if (editor.exec() != QDialog::Accepted)
        return std::nullopt;
    return editor.tunnel();
}

void TunnelEditorDialog::setGroupsInUse(const QStringList& groups)
{
    // The text shown survives the refill, a new group name not in the list included.
    const QString typed = m_group->currentText();
    m_group->clear();
    // The empty first entry means no group.
    m_group->addItem(QString());
    m_group->addItems(groups);
    m_group->setCurrentText(typed);
}

void TunnelEditorDialog::buildConnectionTab(QWidget* tab)
{
    auto* form = formOn(tab);
    m_name = new QLineEdit(tab);
    m_name->setObjectName(QStringLiteral("tunnelName"));
    m_name->setPlaceholderText(tr("How Burrow names the tunnel, as in “burrow up NAME”"));
    form->addRow(tr("Name:"), FieldProblem::withRoom(m_name));
    // The groups in use, or a new name; empty: no group.
    m_group = new QComboBox(tab);
    m_group->setObjectName(QStringLiteral("group"));
    m_group->setEditable(true);
    m_group->setInsertPolicy(QComboBox::NoInsert);
    m_group->lineEdit()->setPlaceholderText(tr("None"));
    form->addRow(tr("Group:"), m_group);
    m_host = new QLineEdit(tab);
    m_host->setObjectName(QStringLiteral("sshHost"));
    form->addRow(tr("Server:"), FieldProblem::withRoom(m_host));
    m_port = new QLineEdit(tab);
    m_port->setObjectName(QStringLiteral("sshPort"));
    NumberValidator::attach(m_port, new PortValidator);
    form->addRow(tr("Port:"), FieldProblem::withRoom(m_port));
    m_user = new QLineEdit(tab);
    m_user->setObjectName(QStringLiteral("sshUser"));
    form->addRow(tr("Login:"), FieldProblem::withRoom(m_user));

    m_auth = new QComboBox(tab);
    // The chooser's index is the stored method: 0 password, 1 private key (see layoutForMethod()).
    m_auth->addItems(SshConnection::authMethods());
    form->addRow(tr("Authentication:"), m_auth);
    connect(m_auth, &QComboBox::currentIndexChanged, this, &TunnelEditorDialog::layoutForMethod);

    m_password = new QLineEdit(tab);
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setPlaceholderText(tr("Leave blank to be asked when connecting"));
    // The row is kept so layoutForMethod() can hide it together with its label.
    m_passwordRow = withHelp(m_password, tr("The password is kept in your keyring, never in Burrow's settings."));
    form->addRow(tr("Password:"), m_passwordRow);
    m_key = new QComboBox(tab);
    m_keyRow = withHelp(m_key, tr("Import keys in Preferences > Private Keys. Burrow uses its own copy of the key."));
    form->addRow(tr("Private key:"), m_keyRow);
    fillKeyChooser();

    for (QLineEdit* field : {m_host, m_port, m_user, m_password}) {
        // textEdited fires only for typing, not for load()'s setText(), so each change the person
        // makes to server, port, login or password starts a fresh keyring look-up.
        connect(field, &QLineEdit::textEdited, this, [this, field] {
            clearRequiredFlags();
            lookUpPassword(field);
        });
    }

    m_table = new QTableView(tab);
    m_table->setObjectName(QStringLiteral("forwardingTable"));
    m_table->setModel(m_forwardings);
    m_table->setItemDelegate(new ForwardingItemDelegate(m_table));
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->verticalHeader()->setVisible(false);
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The fixed row height lets forwardingTableHeight() size the table exactly.
    m_table->verticalHeader()->setDefaultSectionSize(kRowHeight);
    // Every column fits its contents and the host takes the rest: no sideways scrolling that would
    // hide the last row behind a scroll bar.
    m_table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_table->horizontalHeader()->setSectionResizeMode(ForwardingTableModel::HostColumn, QHeaderView::Stretch);
    m_table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // AnyKeyPressed starts editing a cell as soon as the person types into it.
    m_table->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                             QAbstractItemView::AnyKeyPressed);
    m_table->setDragEnabled(true);
    m_table->setAcceptDrops(true);
    m_table->setDropIndicatorShown(true);
    m_table->setDragDropMode(QAbstractItemView::DragDrop);
    // Rows are reordered by dragging; the move action lets the model move rows rather than copy
    // them.
    m_table->setDefaultDropAction(Qt::MoveAction);
    auto* add = new QPushButton(QStringLiteral("+"), tab);
    add->setToolTip(tr("Add a forwarding after the selected one"));
    auto* remove = new QPushButton(QStringLiteral("−"), tab);
    remove->setToolTip(tr("Delete the selected forwarding"));
    // currentIndex().row() is -1 when no row is current; addPortForwarding() then appends.
    connect(add, &QPushButton::clicked, this, [this] { addPortForwarding(m_table->currentIndex().row()); });
    connect(remove, &QPushButton::clicked, this, [this] { delPortForwarding(m_table->currentIndex().row()); });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add);
    buttons->addWidget(remove);
    buttons->addStretch();
    auto* box = new QVBoxLayout;
    box->addWidget(FieldProblem::withRoom(m_table));
    box->addLayout(buttons);
    form->addRow(tr("Forwardings:"), box);
    // Any edit in the table hides the problem shown under it.
    connect(m_forwardings, &QAbstractItemModel::dataChanged, this, [this] { FieldProblem::clear(m_table); });
    nameFieldsAfterLabels(form);
}

void TunnelEditorDialog::buildProxyTab(QWidget* tab)
{
    auto* form = formOn(tab);
    m_proxy = new QCheckBox(tr("Connect through a proxy"), tab);
    form->addRow(m_proxy);
    m_proxyType = new QComboBox(tab);
    m_proxyType->addItems(SshConnection::proxyCommandTypes());
    form->addRow(tr("Type:"), m_proxyType);
    m_proxyHost = new QLineEdit(tab);
    m_proxyHost->setObjectName(QStringLiteral("proxyHost"));
    form->addRow(tr("Proxy server:"), FieldProblem::withRoom(m_proxyHost));
    m_proxyPort = new QLineEdit(tab);
    m_proxyPort->setObjectName(QStringLiteral("proxyPort"));
    NumberValidator::attach(m_proxyPort, new PortValidator);
    form->addRow(tr("Proxy port:"), FieldProblem::withRoom(m_proxyPort));
    m_proxyAuth = new QCheckBox(tr("The proxy requires a user name and password"), tab);
    form->addRow(m_proxyAuth);
    m_proxyUser = new QLineEdit(tab);
    form->addRow(tr("User name:"), m_proxyUser);
    m_proxyPassword = new QLineEdit(tab);
    m_proxyPassword->setEchoMode(QLineEdit::Password);
    form->addRow(tr("Password:"),
                 withHelp(m_proxyPassword, tr("The proxy password is stored with the tunnel, not in the keyring.")));
    m_jump = new QLineEdit(tab);
    m_jump->setObjectName(QStringLiteral("proxyJump"));
    m_jump->setPlaceholderText(tr("user@host:port, more hops after commas"));
    form->addRow(tr("Jump hosts:"),
                 withHelp(FieldProblem::withRoom(m_jump),
                          tr("ssh reaches the server through these hosts (ssh -J). A tunnel uses either jump "
                             "hosts or a proxy, not both; the jump hosts' passwords are asked and kept "
                             "under their own logins.")));
    nameFieldsAfterLabels(form);
    // The proxy's fields mean something only while the tunnel goes through it, and its login only
    // while the proxy asks for one.
    const auto follow = [this] {
        const bool proxy = m_proxy->isChecked();
        for (QWidget* field : std::initializer_list<QWidget*>{m_proxyType, m_proxyHost, m_proxyPort, m_proxyAuth})
            field->setEnabled(proxy);
        for (QWidget* field : std::initializer_list<QWidget*>{m_proxyUser, m_proxyPassword})
            field->setEnabled(proxy && m_proxyAuth->isChecked());
    };
    connect(m_proxy, &QCheckBox::toggled, this, follow);
    connect(m_proxyAuth, &QCheckBox::toggled, this, follow);
    // Sets the enabled state for the fresh boxes; afterwards load()'s setChecked() emits toggled
    // wherever a value changes, and the connections keep the fields in step.
    follow();
}

void TunnelEditorDialog::buildOptionsTab(QWidget* tab)
{
    auto* form = formOn(tab);
    // Each call adds a full-width check box row, so the rows appear in call order.
    const auto check = [tab, form](const QString& text) {
        auto* box = new QCheckBox(text, tab);
        form->addRow(box);
        return box;
    };
    m_autoConnect = check(tr("Turn on when Burrow starts"));
    // On demand: Burrow listens itself and starts ssh with the first connection.
    m_onDemand = new QCheckBox(tr("Connect when first used"), tab);
    m_onDemand->setObjectName(QStringLiteral("onDemand"));
    form->addRow(withHelp(m_onDemand, tr("Burrow listens on the local and SOCKS forwardings and starts ssh when the "
                                         "first connection comes. Remote forwardings start with it.")));
    auto* idle = new QWidget(tab);
    auto* idleRow = new QHBoxLayout(idle);
    idleRow->setContentsMargins(0, 0, 0, 0);
    m_idleStop = new QCheckBox(tr("Disconnect after"), idle);
    m_idleStop->setObjectName(QStringLiteral("idleStop"));
    m_idleMinutes = new QSpinBox(idle);
    m_idleMinutes->setObjectName(QStringLiteral("idleMinutes"));
    // Up to one day, 1440 minutes.
    m_idleMinutes->setRange(1, 24 * 60);
    idleRow->addWidget(m_idleStop);
    idleRow->addWidget(m_idleMinutes);
    idleRow->addWidget(new QLabel(tr("minutes without connections"), idle));
    idleRow->addStretch();
    form->addRow(idle);
    // Connected to toggles only; load() sets the starting state itself.
    const auto followOnDemand = [this] {
        m_idleStop->setEnabled(m_onDemand->isChecked());
        m_idleMinutes->setEnabled(m_onDemand->isChecked() && m_idleStop->isChecked());
    };
    connect(m_onDemand, &QCheckBox::toggled, this, followOnDemand);
    connect(m_idleStop, &QCheckBox::toggled, this, followOnDemand);
    m_strictHostKey = check(tr("Ask before trusting an unknown server key"));
    m_checkHostIp = check(tr("Check the server's address in the known hosts"));
    m_compression = check(tr("Compress the connection"));
    m_gatewayPorts = check(tr("Allow other computers to use local and SOCKS forwardings"));
    m_noHostAuthLocalhost = check(tr("Do not check the key of a server on this computer"));
    m_tcpKeepAlive = check(tr("Send TCP keep-alive messages"));
    m_addressFamily = new QComboBox(tab);
    // The index is stored as address_family, so the order of these three entries is what the
    // stored numbers mean.
    m_addressFamily->addItems({tr("IPv4"), tr("IPv6"), tr("Any")});
    form->addRow(tr("Address family:"), m_addressFamily);
    const auto number = [tab, form](const QString& label, const QString& help) {
        auto* field = new QLineEdit(tab);
        // An empty number field is saved as no value at all by setNumber().
        NumberValidator::attach(field, new PositiveIntegerValidator);
        form->addRow(label, withHelp(FieldProblem::withRoom(field), help));
        return field;
    };
    m_connectTimeout = number(tr("Connect timeout (s):"), tr("Empty: ssh's own default."));
    m_aliveInterval = number(tr("Keep-alive interval (s):"), tr("How often Burrow's ssh checks the server answers."));
    m_aliveCountMax =
        number(tr("Keep-alive misses:"), tr("Unanswered checks after which the connection counts as lost."));
    m_attempts = new QLineEdit(tab);
    NumberValidator::attach(m_attempts, new PositiveIntegerValidator);
    form->addRow(tr("Reconnections:"), withHelp(FieldProblem::withRoom(m_attempts),
                                                tr("How often Burrow reconnects a failed tunnel by itself.")));
    m_comment = new QPlainTextEdit(tab);
    m_comment->setMaximumHeight(70);
    form->addRow(tr("Comment:"), m_comment);
    nameFieldsAfterLabels(form);
}

void TunnelEditorDialog::fillKeyChooser()
{
    // The person's choice so far survives a refill (keys imported or renamed meanwhile).
    const QString chosen =
        m_key->currentIndex() >= 0 ? m_key->currentData().toString() : m_tunnel.string(TunnelField::private_key);
    m_key->clear();
    const auto keys = ImportedKey::getAllPrivateKeys(m_store);
    // Entries follow the store's identities in order, only those whose key is imported, each id
    // once.
    for (const QJsonValue& value : m_store.identities()) {
        const QString id = value.toObject().value(QStringLiteral("key_id")).toString();
        if (keys.contains(id) && m_key->findData(id) < 0)
            m_key->addItem(keys.value(id).keyName(), id);
    }
    // findData() gives -1 when the chosen key is gone, leaving no key selected rather than another
    // one.
    m_key->setCurrentIndex(m_key->findData(chosen));
}

void TunnelEditorDialog::load()
{
    const Tunnel& t = m_tunnel;
    m_name->setText(t.tunnelName());
    m_group->setCurrentText(t.groupName());
    m_host->setText(t.string(TunnelField::ssh_host));
    m_port->setText(numberText(t, TunnelField::ssh_port));
    m_user->setText(t.string(TunnelField::ssh_user));
    // A method the chooser does not offer (host-based, from an import) is shown as what it is, and
    // kept unless the person picks another.
    const qint64 method = t.integer(TunnelField::auth_method);
    // Methods 0 and 1 select their own entries directly.
    if (method == 0 || method == 1 || !t.has(TunnelField::auth_method))
        m_auth->setCurrentIndex(static_cast<int>(method));
    else {
        // The added entry is the one kKeptMethodIndex names; while it is chosen, collect() leaves
        // auth_method untouched.
        m_auth->addItem(tr("Other (method %1, kept as imported)").arg(method));
        m_auth->setCurrentIndex(kKeptMethodIndex);
    }
    m_forwardings->setForwardings(t.forwardings());
    m_proxy->setChecked(t.boolean(TunnelField::proxy_command));
    // Clamped to 0..2, so any stored value selects an entry.
    m_proxyType->setCurrentIndex(
        static_cast<int>(std::clamp<qint64>(t.integer(TunnelField::proxy_command_type), 0, 2)));
    m_proxyHost->setText(t.string(TunnelField::proxy_command_host));
    m_proxyPort->setText(numberText(t, TunnelField::proxy_command_port));
    m_proxyAuth->setChecked(t.boolean(TunnelField::proxy_command_auth));
    m_proxyUser->setText(t.string(TunnelField::proxy_command_username));
    m_proxyPassword->setText(t.string(TunnelField::proxy_command_password));
    m_jump->setText(t.string(TunnelField::proxy_jump));
    m_checkHostIp->setChecked(t.boolean(TunnelField::check_host_ip));
    m_compression->setChecked(t.boolean(TunnelField::compression));
    m_gatewayPorts->setChecked(t.boolean(TunnelField::gateway_ports));
    m_noHostAuthLocalhost->setChecked(t.boolean(TunnelField::no_host_auth_localhost));
    m_strictHostKey->setChecked(t.boolean(TunnelField::strict_hostkey_checking));
    m_tcpKeepAlive->setChecked(t.boolean(TunnelField::tcp_keepalive));
    // The same clamp over the three address families.
    m_addressFamily->setCurrentIndex(
        static_cast<int>(std::clamp<qint64>(t.integer(TunnelField::address_family), 0, 2)));
    m_connectTimeout->setText(numberText(t, TunnelField::connect_timeout));
    m_aliveInterval->setText(numberText(t, TunnelField::server_alive_interval));
    m_aliveCountMax->setText(numberText(t, TunnelField::server_alive_count_max));
    m_attempts->setText(numberText(t, TunnelField::connection_attempts));
    m_autoConnect->setChecked(t.boolean(TunnelField::auto_connect));
    m_onDemand->setChecked(t.isOnDemand());
    const qint64 idle = t.integer(TunnelField::idle_timeout);
    m_idleStop->setChecked(idle > 0);
    // Seconds shown as whole minutes, rounded up and kept within the spin box's range: 90 s shows
    // as 2 minutes; no timeout leaves the box unchecked with 10 minutes ready.
    m_idleMinutes->setValue(idle > 0 ? int(std::clamp<qint64>((idle + 59) / 60, 1, 24 * 60)) : 10);
    // Set here because the on-demand box may not change while loading and then emits no toggled
    // signal.
    m_idleStop->setEnabled(m_onDemand->isChecked());
    m_idleMinutes->setEnabled(m_onDemand->isChecked() && m_idleStop->isChecked());
    m_comment->setPlainText(t.string(TunnelField::comment));
}

void TunnelEditorDialog::collect()
{
    Tunnel& t = m_tunnel;
    // Always written, even when empty; ok() refuses an empty name after collecting.
    t.set(TunnelField::tunnel_name, m_name->text().trimmed());
    setText(t, TunnelField::group, m_group->currentText().trimmed());
    setText(t, TunnelField::ssh_host, m_host->text().trimmed());
    setNumber(t, TunnelField::ssh_port, m_port);
    setText(t, TunnelField::ssh_user, m_user->text().trimmed());
    // With the kept entry chosen, the imported method stays as it was.
    if (m_auth->currentIndex() != kKeptMethodIndex)
        t.set(TunnelField::auth_method, m_auth->currentIndex());
    // The key is written only for the key method; with no key chosen currentData() is empty and
    // the field is cleared. Other methods keep any key stored before.
    if (m_auth->currentIndex() == 1)
        setText(t, TunnelField::private_key, m_key->currentData().toString());
    t.setForwardings(m_forwardings->forwardings());
    t.set(TunnelField::proxy_command, m_proxy->isChecked());
    t.set(TunnelField::proxy_command_type, m_proxyType->currentIndex());
    setText(t, TunnelField::proxy_command_host, m_proxyHost->text().trimmed());
    setNumber(t, TunnelField::proxy_command_port, m_proxyPort);
    t.set(TunnelField::proxy_command_auth, m_proxyAuth->isChecked());
    // The proxy's login and password are kept untrimmed, spaces included.
    setText(t, TunnelField::proxy_command_username, m_proxyUser->text());
    setText(t, TunnelField::proxy_command_password, m_proxyPassword->text());
    setText(t, TunnelField::proxy_jump, m_jump->text().trimmed());
    t.set(TunnelField::check_host_ip, m_checkHostIp->isChecked());
    t.set(TunnelField::compression, m_compression->isChecked());
    t.set(TunnelField::gateway_ports, m_gatewayPorts->isChecked());
    t.set(TunnelField::no_host_auth_localhost, m_noHostAuthLocalhost->isChecked());
    t.set(TunnelField::strict_hostkey_checking, m_strictHostKey->isChecked());
    t.set(TunnelField::tcp_keepalive, m_tcpKeepAlive->isChecked());
    t.set(TunnelField::address_family, m_addressFamily->currentIndex());
    setNumber(t, TunnelField::connect_timeout, m_connectTimeout);
    setNumber(t, TunnelField::server_alive_interval, m_aliveInterval);
    setNumber(t, TunnelField::server_alive_count_max, m_aliveCountMax);
    setNumber(t, TunnelField::connection_attempts, m_attempts);
    t.set(TunnelField::auto_connect, m_autoConnect->isChecked());
    t.set(TunnelField::on_demand, m_onDemand->isChecked());
    // Seconds as stored, unless the minutes shown were changed.
    const qint64 idle = m_idleStop->isChecked() ? qint64(m_idleMinutes->value()) * 60 : 0;
    const qint64 stored = m_tunnel.integer(TunnelField::idle_timeout);
    // Worked: a stored 90 s shows as 2 minutes; left at 2 (idle 120), (90 + 59) / 60 = 2 equals
    // 120 / 60, so the 90 s stay. Three minutes writes 180; unchecking writes 0.
    if (idle == 0 || stored <= 0 || (stored + 59) / 60 != idle / 60)
        t.set(TunnelField::idle_timeout, idle);
    setText(t, TunnelField::comment, m_comment->toPlainText());
}

void TunnelEditorDialog::layoutForMethod()
{
    // A kept imported method (index 2) shows neither row.
    const bool password = m_auth->currentIndex() == 0;
    const bool key = m_auth->currentIndex() == 1;
    m_passwordRow->setVisible(password);
    m_keyRow->setVisible(key);
    // The rows' parent is the tab, whose first layout item is the form formOn() built; labels hide
    // with their fields so no bare label is left.
    if (auto* form = qobject_cast<QFormLayout*>(m_passwordRow->parentWidget()->layout()->itemAt(0)->layout())) {
        if (QWidget* label = form->labelForField(m_passwordRow))
            label->setVisible(password);
        if (QWidget* label = form->labelForField(m_keyRow))
            label->setVisible(key);
    }
}

int TunnelEditorDialog::forwardingTableHeight(int rows)
{
    // Rows are clamped to 0..kVisibleRows: 3 rows give 102 px, 10 rows 204 px.
    return kRowHeight * std::min(std::max(rows, 0), kVisibleRows);
}

void TunnelEditorDialog::updateTableHeight()
{
    const int frame = 2 * m_table->frameWidth();
    // Plus the header and both frame edges, so exactly the visible rows fit.
    m_table->setFixedHeight(forwardingTableHeight(m_forwardings->rowCount()) +
                            m_table->horizontalHeader()->sizeHint().height() + frame);
    // Only a table with more rows than it shows gets a scroll bar.
    m_table->setVerticalScrollBarPolicy(m_forwardings->rowCount() > kVisibleRows ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
}

void TunnelEditorDialog::addPortForwarding(int afterRow)
{
    // With no current row the new one goes after the last; in an empty table the reference stays
    // -1.
    const int reference = afterRow >= 0 ? afterRow : m_forwardings->rowCount() - 1;
    const int row = m_forwardings->insertAfter(reference);
    m_table->selectRow(row);
    // Scrolls to the row the new one follows; with no such row there is nothing to scroll to.
    if (reference >= 0)
        m_table->scrollTo(m_forwardings->index(reference, 0));
    updateTableHeight();
}

void TunnelEditorDialog::delPortForwarding(int row)
{
    m_forwardings->removeAt(row);
    updateTableHeight();
}

void TunnelEditorDialog::privateKeyDeleted(const QString& keyId)
{
    // Forgetting the deleted key in the tunnel stops fillKeyChooser() from falling back to it when
    // nothing is selected.
    if (!keyId.isEmpty() && m_tunnel.string(TunnelField::private_key) == keyId)
        m_tunnel.clear(TunnelField::private_key);
    fillKeyChooser();
}

void TunnelEditorDialog::clearRequiredFlags()
{
    // Any edit to server, port, login or password drops the marks set by the last refused OK.
    m_hostRequired = m_portRequired = m_loginRequired = false;
}

QColor TunnelEditorDialog::autoFillColor(const QPalette& palette)
{
    const QColor base = palette.color(QPalette::Base);
    const QColor tint(250, 240, 60);
    // A quarter of the tint: white becomes pale yellow, near-black a dark olive.
    const auto mix = [](int from, int to) { return from + (to - from) / 4; };
    // With integer division a white base gives (254, 252, 207) and a black one (62, 60, 15).
    return QColor(mix(base.red(), tint.red()), mix(base.green(), tint.green()), mix(base.blue(), tint.blue()));
}

void TunnelEditorDialog::markAutoFilled(QLineEdit* field, bool filled)
{
    QPalette palette = field->palette();
    // The theme's own palette for the field, so unmarking restores its base colour rather than
    // keeping a tint.
    const QPalette theme = QApplication::palette(field);
    palette.setColor(QPalette::Base, filled ? autoFillColor(theme) : theme.color(QPalette::Base));
    field->setPalette(palette);
    // Said in words too, not by colour alone.
    field->setToolTip(filled ? tr("Filled in from your keyring") : QString());
    field->update();
}

std::optional<QString> TunnelEditorDialog::storedPasswordNow() const
{
    // The same keyring item the background look-up uses, read synchronously since OK has to decide
    // now.
    const auto helper =
        KeyringItem::forServer(m_host->text().trimmed(), m_port->text().toLongLong(), m_user->text().trimmed());
    return Background::wait([helper] { return helper ? helper->password() : std::nullopt; });
}

void TunnelEditorDialog::lookUpPassword(QLineEdit* changed)
{
    // Each look-up takes a new generation number; only the newest one's answer is used.
    const quint64 generation = ++m_lookupGeneration;
    const auto helper =
        KeyringItem::forServer(m_host->text().trimmed(), m_port->text().toLongLong(), m_user->text().trimmed());
    // Counts look-ups under way; the callback decrements it even for an answer it discards.
    ++m_pendingLookups;
    Background::run(
        this, [helper] { return helper ? helper->password() : std::nullopt; },
        [this, generation, changed](const std::optional<QString>& stored) {
            --m_pendingLookups;
            // The text has changed since: a newer look-up is on its way.
            if (generation != m_lookupGeneration)
                return;
            // Nothing stored: the login loses its mark and the password field is left as it is.
            if (!stored || stored->isEmpty()) {
                markAutoFilled(m_user, false);
                return;
            }
            markAutoFilled(m_user, true);
            // The password field is not overwritten while the person types in it, and is marked
            // only when its text matches the keyring's.
            if (changed != m_password)
                m_password->setText(*stored);
            markAutoFilled(m_password, m_password->text() == *stored);
        });
}

bool TunnelEditorDialog::ok()
{
    const QList<QLineEdit*> numbers{m_port,          m_proxyPort,     m_connectTimeout,
                                    m_aliveInterval, m_aliveCountMax, m_attempts};
    // A cell of the forwardings being edited with a value its formatter refuses keeps the focus.
    if (auto* focused = qobject_cast<QLineEdit*>(focusWidget());
        focused && !numbers.contains(focused) && !NumberValidator::commit(focused))
        return false;
    // Every refusal shows at once, each under its field; the first of them gets the focus.
    QList<std::pair<QWidget*, QString>> refusals;
    // Each field keeps its first refusal; later ones for the same field are dropped.
    const auto refuse = [&refusals](QWidget* field, const QString& message) {
        const bool said = std::any_of(refusals.cbegin(), refusals.cend(),
                                      [field](const auto& refusal) { return refusal.first == field; });
        if (!said)
            refusals.append({field, message});
    };
    // Only values the person typed are judged: stored ones they never touched are kept as they are.
    for (QLineEdit* field : numbers) {
        // A number field's refusal reuses the message FieldProblem already holds for it.
        if (!NumberValidator::commit(field, FieldProblem::Focus::Leave))
            refuse(field, FieldProblem::shown(field));
    }
    // An empty required field is refused; server, port and login also set their flags, which stay
    // until one of the connection fields is edited.
    const auto required = [&](QLineEdit* field, bool* flag) {
        if (!field->text().trimmed().isEmpty())
            return;
        if (flag)
            *flag = true;
        refuse(field, tr("Required"));
    };
    required(m_name, nullptr);
    required(m_host, &m_hostRequired);
    required(m_port, &m_portRequired);
    required(m_user, &m_loginRequired);
    const QString name = m_name->text().trimmed();
    // A name is one line: it is shown in lists and menus and typed after "burrow up", where it picks
    // one tunnel.
    if (std::any_of(name.cbegin(), name.cend(), [](QChar c) { return c.category() == QChar::Other_Control; }))
        refuse(m_name, tr("A name is one line of text"));
    else if (m_namesInUse.contains(name))
        refuse(m_name, tr("Another tunnel has this name"));

    // Collected even with refusals pending, since the name and forwarding checks below read
    // m_tunnel; a refused OK leaves the form's values in m_tunnel, and the next OK collects again.
    collect();
    // The names ssh's command line takes, judged as a launch would judge them.
    if (const auto problem = findNameProblem(m_tunnel)) {
        using F = NameProblem::Field;
        // Maps the field findNameProblem() reports to the widget that shows the refusal.
        const QHash<F, QLineEdit*> fields{
            {F::Host, m_host}, {F::Login, m_user}, {F::ProxyHost, m_proxyHost}, {F::JumpHosts, m_jump}};
        refuse(fields.value(problem->field), problem->explanation);
    }

    bool anyEnabled = false;
    const auto& forwardings = m_tunnel.forwardings();
    for (int row = 0; row < forwardings.size(); ++row) {
        const Forwarding& f = forwardings[row];
        // Disabled forwardings are not checked and do not count as the one enabled forwarding
        // required below.
        if (!f.isEnabled())
            continue;
        anyEnabled = true;
        // A dynamic (SOCKS) forwarding needs only its listening port; the other kinds also need
        // the destination host and its port.
        const bool dynamic = f.integer(ForwardingField::type) == Forwarding::Dynamic;
        if (!f.has(ForwardingField::port) ||
            (!dynamic && (!f.has(ForwardingField::host) || !f.has(ForwardingField::hostport)))) {
            m_table->selectRow(row);
            // Rows are numbered from 1 in the message; refuse() keeps one refusal per field, so
            // the table shows its first problem only.
            refuse(m_table, dynamic
                                ? tr("Forwarding %1: enter the port to listen on").arg(row + 1)
                                : tr("Forwarding %1: enter the port to listen on, the host and its port").arg(row + 1));
        } else if (!dynamic && !SshNames::isHost(f.string(ForwardingField::host))) {
            // The rule of the server field: a name or address that means nothing to a shell, and
            // nothing ssh would take for an option.
            m_table->selectRow(row);
            refuse(m_table, tr("Forwarding %1: the host is a host name or an IP address (letters, digits, “.”, "
                               "“-”, “_”, not starting with “-”)")
                                .arg(row + 1));
        }
    }
    if (!refusals.isEmpty()) {
        // Shown last to first in the order of the form, so that the first field has the focus.
        const QList<QWidget*> form{m_name,      m_host, m_port,           m_user,          m_table,         m_proxyHost,
                                   m_proxyPort, m_jump, m_connectTimeout, m_aliveInterval, m_aliveCountMax, m_attempts};
        // Fields outside this list have index -1 and sort first; the stable sort keeps the found
        // order among equals.
        std::stable_sort(refusals.begin(), refusals.end(), [&form](const auto& a, const auto& b) {
            return form.indexOf(a.first) < form.indexOf(b.first);
        });
        for (auto it = refusals.crbegin(); it != refusals.crend(); ++it)
            FieldProblem::show(it->first, it->second);
        return false;
    }
    // Reached only once no field is refused.
    if (!anyEnabled) {
        Alerts::Spec alert;
        alert.icon = QMessageBox::Critical;
        alert.message = tr("There must be at least one port forwarding configured and enabled for the tunnel.");
        Alerts::show(this, alert);
        return false;
    }

    // Ports first, then destinations; Cancel on either warning keeps the dialog open.
    if (!confirmTakenPorts() || !confirmReachableDestinations())
        return false;
    // The keyring is consulted only for password authentication.
    if (m_tunnel.integer(TunnelField::auth_method) == SshConnection::Password && !checkPassword())
        return false;
    accept();
    return true;
}

bool TunnelEditorDialog::confirmReachableDestinations()
{
    QStringList problems;
    for (const Forwarding& f : m_tunnel.forwardings()) {
        // Each forwarding is judged against the tunnel's address family; a non-empty text is a
        // problem.
        if (const QString problem = f.destinationProblem(m_tunnel.integer(TunnelField::address_family));
            !problem.isEmpty())
            problems << problem;
    }
    if (problems.isEmpty())
        return true;
    // A warning: ssh would connect, and refuse every connection through the forwarding.
    Alerts::Spec warn;
    warn.icon = QMessageBox::Warning;
    warn.message = tr("A forwarding can never carry with this address family.");
    warn.informative = problems.join(u'\n');
    warn.defaultButton = tr("Save Anyway");
    warn.alternateButton = tr("Cancel");
    // Closing the warning counts as Cancel.
    warn.cancelAnswer = Alerts::Answer::Alternate;
    return Alerts::show(this, warn).answer == Alerts::Answer::Default;
}

bool TunnelEditorDialog::confirmTakenPorts()
{
    // The tunnel's own ssh holds its ports while it is on: nothing to warn about.
    if (m_tunnel.isActive())
        return true;
    const bool gatewayPorts = m_tunnel.boolean(TunnelField::gateway_ports);
    const bool ipv6 = m_tunnel.integer(TunnelField::address_family) == SshConnection::IPv6;
    for (const Forwarding& f : m_tunnel.forwardings()) {
        // Remote forwardings listen on the server, so only enabled local and dynamic ones with a
        // port are looked at.
        if (!f.isEnabled() || f.integer(ForwardingField::type) == Forwarding::Remote || !f.has(ForwardingField::port))
            continue;
        const auto port = static_cast<quint16>(f.integer(ForwardingField::port));
        // The address follows the tunnel's settings: gateway ports and IPv6 change where ssh would
        // listen.
        const auto holder = PortHolders::listenerOn(port, Forwarding::listenAddress(gatewayPorts, ipv6));
        if (!holder)
            continue;
        // A warning, not a refusal: the port may be free by the time the tunnel starts.
        Alerts::Spec warn;
        warn.icon = QMessageBox::Warning;
        warn.message = tr("Port %1 is in use by %2.").arg(port).arg(PortHolders::describe(*holder));
        warn.informative = tr("The tunnel cannot listen there while it is taken.");
        warn.defaultButton = tr("Save Anyway");
        warn.alternateButton = tr("Cancel");
        warn.cancelAnswer = Alerts::Answer::Alternate;
        // Only the first taken port is reported; Save Anyway skips the rest.
        return Alerts::show(this, warn).answer == Alerts::Answer::Default;
    }
    return true;
}

bool TunnelEditorDialog::checkPassword()
{
    const auto helper =
        KeyringItem::forServer(m_host->text().trimmed(), m_port->text().toLongLong(), m_user->text().trimmed());
    // Without a keyring item for this server there is nothing to compare or store.
    if (!helper)
        return true;
    // Read synchronously; nothing stored, or no answer, counts as empty.
    const QString stored = storedPasswordNow().value_or(QString());
    const QString typed = m_password->text();
    const QString user = m_tunnel.string(TunnelField::ssh_user);
    const QString host = m_tunnel.string(TunnelField::ssh_host);
    const QString port = numberText(m_tunnel, TunnelField::ssh_port);

    // A password the person just set is tried as it is, even if the server refused the last one.
    const auto typedNew = [this] { m_tunnel.runtime()->forgetRefusedSecret(); };
    // Nothing stored yet: the typed password is stored as it is, without asking.
    if (stored.isEmpty()) {
        Background::wait([helper, typed] { helper->setPassword(typed); });
        typedNew();
        return true;
    }
    // Emptying the field while a password is stored means deleting it, which must be confirmed;
    // Cancel keeps the dialog open.
    if (typed.isEmpty()) {
        Alerts::Spec ask;
        ask.icon = QMessageBox::Critical;
        ask.message = tr("Are you sure you want to delete password from the keyring");
        ask.informative = tr("Warning! Since you leave the password field blank, password for “%1” on “%2:%3” SSH "
                             "host will be permanently removed from your keyring.")
                              .arg(user, host, port);
        ask.defaultButton = tr("Delete");
        ask.alternateButton = tr("Cancel");
        ask.cancelAnswer = Alerts::Answer::Alternate;
        if (Alerts::show(this, ask).answer != Alerts::Answer::Default)
            return false;
        Background::wait([helper] { helper->deleteItem(); });
        return true;
    }
    // Unchanged: the keyring is left alone.
    if (typed == stored)
        return true;
    Alerts::Spec ask;
    ask.message = tr("Would you like to update the password saved in your keyring for “%1” on “%2:%3” SSH host?")
                      .arg(user, host, port);
    ask.defaultButton = tr("Update");
    ask.alternateButton = tr("Don't Update");
    ask.otherButton = tr("Cancel");
    // Closing this question counts as Cancel, which keeps the dialog open.
    ask.cancelAnswer = Alerts::Answer::Other;
    switch (Alerts::show(this, ask).answer) {
    case Alerts::Answer::Default:
        Background::wait([helper, typed] { helper->setPassword(typed); });
        typedNew();
        return true;
    // Don't Update saves the tunnel and keeps the keyring's old password.
    case Alerts::Answer::Alternate:
        return true;
    default:
        return false;
    }
}

} // namespace burrow
