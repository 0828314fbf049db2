#pragma once

#include "model/Tunnel.h"

#include <QDialog>
#include <QSet>

#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QPushButton;
class QTableView;

namespace burrow {

class ForwardingTableModel;
class SettingsStore;

// The tunnel editor: a window-modal dialog on the main window in which a tunnel is created,
// edited or duplicated. It keeps the keyring's password for the server in step with its password
// field, looking it up while the user types (off the UI thread; a stale answer is dropped).
class TunnelEditorDialog final : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { Create, Edit, Duplicate };
    // What the editor knows of the other tunnels: their names, which this one may not take, and
    // the groups in use, which it offers.
    struct Others
    {
        QSet<QString> names;
        QStringList groups;
    };

    TunnelEditorDialog(SettingsStore& store, const Tunnel& tunnel, Mode mode, QWidget* parent = nullptr);
    ~TunnelEditorDialog() override;

    // Opens the editor and waits; the edited tunnel, or nothing when cancelled.
    static std::optional<Tunnel> run(SettingsStore& store, QWidget* parent, const Tunnel& tunnel, Mode mode,
                                     const Others& others = {});
    // The other tunnels' names: a name picks one tunnel (`burrow up NAME`), so OK refuses them.
    void setNamesInUse(const QSet<QString>& names) { m_namesInUse = names; }
    // The groups offered in the Group field (any other name may be typed there).
    void setGroupsInUse(const QStringList& groups);
    QComboBox* groupChooser() const { return m_group; }

    const Tunnel& tunnel() const { return m_tunnel; }
    bool inEditMode() const { return m_mode == Mode::Edit; }
    bool sshHostRequiredAlert() const { return m_hostRequired; }
    bool sshPortRequiredAlert() const { return m_portRequired; }
    bool sshLoginRequiredAlert() const { return m_loginRequired; }

    // The checks of OK, then the keyring, then the dialog ends with OK; false leaves it open.
    bool ok();
    void addPortForwarding(int afterRow);
    void delPortForwarding(int row);
    void privateKeyDeleted(const QString& keyId);
    // 34 points a row up to six rows; more rows scroll.
    static int forwardingTableHeight(int rows);

    // The tint of a field filled in from the keyring: the theme's field colour, leaning to yellow,
    // so that its text stays readable in light and dark themes alike.
    static QColor autoFillColor(const QPalette& palette);

    QLineEdit* nameField() const { return m_name; }
    QLineEdit* hostField() const { return m_host; }
    QLineEdit* portField() const { return m_port; }
    QLineEdit* userField() const { return m_user; }
    QLineEdit* passwordField() const { return m_password; }
    QComboBox* authChooser() const { return m_auth; }
    QComboBox* keyChooser() const { return m_key; }
    QTableView* forwardingTable() const { return m_table; }
    QPushButton* okButton() const { return m_okButton; }
    ForwardingTableModel& forwardings() const { return *m_forwardings; }
    // Resolves once the keyring answer for the current text has arrived (tests wait on it).
    bool isLookingUp() const { return m_pendingLookups > 0; }

    // Keeps the size the person gave the editor for next time (written only when it changed).
    void done(int result) override;

private:
    void buildConnectionTab(QWidget* tab);
    void buildProxyTab(QWidget* tab);
    void buildOptionsTab(QWidget* tab);
    void load();
    void collect();
    void layoutForMethod();
    void updateTableHeight();
    void fillKeyChooser();
    void clearRequiredFlags();
    void lookUpPassword(QLineEdit* changed);
    std::optional<QString> storedPasswordNow() const;
    void markAutoFilled(QLineEdit* field, bool filled);
    bool checkPassword();
    // Warns when an enabled forwarding's local port is taken; false when the person cancels.
    bool confirmTakenPorts();
    // Warns of forwardings whose destination the tunnel's address family cannot reach.
    bool confirmReachableDestinations();

    SettingsStore& m_store;
    Tunnel m_tunnel;
    Mode m_mode;
    QSet<QString> m_namesInUse;
    QComboBox* m_group = nullptr;
    bool m_hostRequired = false;
    bool m_portRequired = false;
    bool m_loginRequired = false;
    quint64 m_lookupGeneration = 0;
    int m_pendingLookups = 0;

    QLineEdit* m_name = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_port = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QComboBox* m_auth = nullptr;
    QComboBox* m_key = nullptr;
    QWidget* m_passwordRow = nullptr;
    QWidget* m_keyRow = nullptr;
    QTableView* m_table = nullptr;
    ForwardingTableModel* m_forwardings = nullptr;
    QPushButton* m_okButton = nullptr;

    QCheckBox* m_proxy = nullptr;
    QComboBox* m_proxyType = nullptr;
    QLineEdit* m_proxyHost = nullptr;
    QLineEdit* m_proxyPort = nullptr;
    QCheckBox* m_proxyAuth = nullptr;
    QLineEdit* m_proxyUser = nullptr;
    QLineEdit* m_proxyPassword = nullptr;
    QLineEdit* m_jump = nullptr;

    QCheckBox* m_checkHostIp = nullptr;
    QCheckBox* m_compression = nullptr;
    QCheckBox* m_gatewayPorts = nullptr;
    QCheckBox* m_noHostAuthLocalhost = nullptr;
    QCheckBox* m_strictHostKey = nullptr;
    QCheckBox* m_tcpKeepAlive = nullptr;
    QComboBox* m_addressFamily = nullptr;
    QLineEdit* m_connectTimeout = nullptr;
    QLineEdit* m_aliveInterval = nullptr;
    QLineEdit* m_aliveCountMax = nullptr;
    QLineEdit* m_attempts = nullptr;
    QCheckBox* m_autoConnect = nullptr;
    QCheckBox* m_onDemand = nullptr;
    QCheckBox* m_idleStop = nullptr;
    QSpinBox* m_idleMinutes = nullptr;
    QPlainTextEdit* m_comment = nullptr;
};

} // namespace burrow
