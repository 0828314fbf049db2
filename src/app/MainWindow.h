#pragma once

#include "TunnelEditorDialog.h"
#include "session/TunnelListModel.h"

#include <QMainWindow>

#include <functional>
#include <memory>
#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QMenu;
class QPushButton;
class QTabWidget;

class QSplitter;

namespace burrow {

class ForwardsPanel;
class GroupedTunnelModel;
class LogView;
class SettingsStore;
class TunnelSession;
class TunnelEngine;

// The main window: the session's tunnel list with each tunnel's state, the details and log of the
// selected one, and every command on tunnels.
class MainWindow final : public QMainWindow
{
    Q_OBJECT

public:
    using EditorMode = TunnelEditorDialog::Mode;
    // Opens the editor on a tunnel and gives back the edited tunnel, or nothing when cancelled.
    // The other tunnels' names come with it: the edited tunnel may not take one of them.
    using Editor = std::function<std::optional<Tunnel>(QWidget* parent, const Tunnel& tunnel, EditorMode mode,
                                                       const TunnelEditorDialog::Others& others)>;

    enum class Command {
        Add,
        Edit,
        Duplicate,
        Delete,
        TurnOn,
        TurnOff,
        TurnAllOn,
        TurnAllOff,
        RemoveFingerprint,
        ClearAll,
        Import,
        ImportSshConfig,
        Export,
        ShowTunnelTab,
        ShowLogTab,
        MoveUp,
        MoveDown,
    };

    explicit MainWindow(TunnelSession& session, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's own start-up: the one-time upgrade of the store, automatic connections, and
    // the editor for a first tunnel when there is none.
    void startUp();
    void setEditor(Editor editor) { m_editor = std::move(editor); }
    // Size, position, splitter, selected tunnel and tab, kept between runs; written when the window
    // closes or Burrow quits, and only if something changed.
    void saveWindowState();

    TunnelListModel& model() { return *m_model; }
    // The list as shown: tunnels without a group, then each group's title and tunnels.
    GroupedTunnelModel& sections() { return *m_sections; }
    Tunnel* selectedTunnel();
    // The list's row of the selected tunnel; -1 when none is, or a group's title is.
    int selectedRow() const;
    // Selects the tunnel at the list's row, unfolding its group (and clearing a filter that hides
    // it) when it is not shown.
    void selectRow(int row);
    // The group whose title is selected; empty when a tunnel is.
    QString selectedGroup() const;
    void selectGroup(const QString& group);
    QAction* action(Command command) const;
    QMenu* tunnelsMenu() const { return m_tunnelsMenu; }
    QTabWidget* tabs() const { return m_tabs; }
    LogView* logView() const { return m_logView; }
    QPushButton* turnOnOffButton() const { return m_turnOnOff; }

    void addTunnel();
    void openSettingsPanel();
    void duplicateTunnel();
    void delTunnel();
    void turnOnTunnel();
    void turnOffTunnel();
    // Shows only the tunnels the filter's words find (all when it is empty).
    void applyFilter();
    QLineEdit* filterField() const { return m_filter; }
    void turnOnAllTunnels();
    void turnOffAllTunnels();
    // Every tunnel that is on starts over at once with a fresh retry budget, as after sleep.
    void reconnectAllTunnels();
    // The tunnels of a group.
    void turnOnGroup(const QString& group);
    void turnOffGroup(const QString& group);
    void setGroupFolded(const QString& group, bool folded);
    // Asks for the group's new name in place, in the details of its title.
    void startRenamingGroup(const QString& group);
    // After asking: its tunnels stay, without a group.
    void dissolveGroup(const QString& group);
    // The selected tunnel goes last into the group (none when empty).
    void moveSelectedToGroup(const QString& group);
    void turnOnOffAllTunnels(int segment);
    void doubleClickAction();
    void removeFingerprint();
    void clearAllTunnels();
    void showTunnelTab();
    void showLogTab();
    // Moves the selected tunnel one place up (-1) or down (+1) in the list, as a drag would.
    void moveSelectedTunnel(int step);
    void exportTunnels();
    void importTunnels();
    void importSshConfig();
    // From a menu entry: on or off, without resetting the retry budget.
    void toggleTunnel(const QString& tunnelId);
    // The "Tunnels" menu: Turn All On, Turn All Off, then every stored tunnel, checked when active.
    void fillTunnelsMenu(QMenu* menu);
    // The tunnels of a group, in list order.
    QList<Tunnel*> tunnelsOfGroup(const QString& group);

signals:
    void preferencesRequested();
    void aboutRequested();
    void importPrivateKeyRequested();
    void helpRequested();
    void whatsNewRequested();
    void feedbackRequested();
    void quitRequested();
    void closed();
    // The person asked to see the question a tunnel's ssh waits on.
    void questionRequested();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void buildActions();
    void buildMenus();
    void buildWidgets();
    void runEditor(EditorMode mode);
    void selectionChanged();
    void refreshSelected();
    void updateActions();
    void tabChanged(int index);
    void tunnelRefreshed(const QString& tunnelId);
    void showListMenu(const QPoint& position);
    void nameEdited();

    TunnelSession& m_session;
    SettingsStore& m_store;
    TunnelEngine& m_manager;
    TunnelListModel* m_model;
    GroupedTunnelModel* m_sections;
    Editor m_editor;
    QString m_selectedId;
    QString m_selectedGroup;

    QMap<Command, QAction*> m_actions;
    QMenu* m_tunnelsMenu = nullptr;
    QListView* m_list = nullptr;
    QLineEdit* m_filter = nullptr;
    QTabWidget* m_tabs = nullptr;
    QSplitter* m_splitter = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_showQuestion = nullptr;
    ForwardsPanel* m_forwards = nullptr;
    QLabel* m_fingerprint = nullptr;
    QPushButton* m_turnOnOff = nullptr;
    QPushButton* m_removeFingerprint = nullptr;
    LogView* m_logView = nullptr;
};

} // namespace burrow
