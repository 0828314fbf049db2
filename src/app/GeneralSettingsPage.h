#pragma once

#include <QWidget>

class QCheckBox;

namespace burrow {

class SettingsStore;

// The General pane: where Burrow lives (tray or window) and whether it starts at login.
class GeneralSettingsPage final : public QWidget
{
    Q_OBJECT

public:
    explicit GeneralSettingsPage(SettingsStore& store, QWidget* parent = nullptr);

    QCheckBox* trayCheckBox() const { return m_tray; }
    QCheckBox* startAtLoginButton() const { return m_startAtLogin; }
    QCheckBox* notificationsCheckBox() const { return m_notifications; }
    // Writes or removes the autostart entry as the check box says.
    void toggleLaunchAtLogin();

signals:
    // icon_mode changed: apply it at once.
    void iconModeChanged();

private:
    SettingsStore& m_store;
    QCheckBox* m_tray = nullptr;
    QCheckBox* m_startAtLogin = nullptr;
    QCheckBox* m_notifications = nullptr;
};

} // namespace burrow
