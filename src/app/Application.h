#pragma once

#include "Alerts.h"

#include <QObject>

#include <functional>
#include <memory>

class QTimer;

namespace burrow {

class MainWindow;
class PreferencesWindow;
class SettingsStore;
class TrayController;
class TunnelSession;
class TunnelEngine;

// The application: its start-up, the tray or window it lives in, the commands that are not a
// window's own, the caught signals and the end.
class Application final : public QObject
{
    Q_OBJECT

public:
    explicit Application(TunnelSession& session, QObject* parent = nullptr);

    // Tunnels a headless Burrow had on when this one took over: turned on once the window is up.
    void setHandedOverTunnels(const QStringList& tunnelIds) { m_handedOver = tunnelIds; }
    // Brings the main window forward on the tunnel's log (a notification was clicked).
    void showTunnelLog(const QString& tunnelId);
    ~Application() override;

    // The project's own pages.
    static constexpr char helpUrl[] = "https://burrow.kestrelhaven.com/help/";
    static constexpr char whatsNewUrl[] = "https://burrow.kestrelhaven.com/releases/";
    static constexpr char downloadUrl[] = "https://burrow.kestrelhaven.com/download/";
    static constexpr char supportAddress[] = "support@kestrelhaven.com";

    void startUp();
    // How Burrow quits when it decides to by itself (its last window closed); QCoreApplication::quit
    // unless replaced.
    void setQuit(std::function<void()> quit) { m_quit = std::move(quit); }
    void prepareToQuit();
    // A second burrow asked this one to show itself.
    void reopen() { openMainWindow(); }
    void handleSignal(int signal);

    void openMainWindow();
    // Opens the preferences on a pane (0 General, 1 Private Keys, 2 About).
    void openPreferencesWindow(int pane = -1);
    void openAboutWindow();
    void importPrivateKey();
    void openHelpURL();
    void openWhatsNewURL();
    void openDownloadPage();
    void openSendFeedback();
    // Applies icon_mode: the tray icon, or the window where there is no tray.
    void showMenuBarIcon();

    MainWindow& mainWindow() { return *m_mainWindow; }
    // The main window once it is made (shortly after start), or nothing.
    MainWindow* mainWindowIfLoaded() { return m_mainWindow.get(); }
    TrayController& tray() { return *m_tray; }
    TrayController* trayIfMade() { return m_tray; }
    // Whether a Secret Service answered at start; true until that is known.
    bool keyringAvailable() const { return m_keyringAvailable; }
    // Made on first use, then hidden and shown again, never destroyed.
    PreferencesWindow& preferencesWindow();
    // Whether this run shows the tray icon (menu-bar mode with a tray to show it in).
    bool inTrayMode() const { return m_trayMode; }

    // The main window was closed: with no tray to reach Burrow by, Burrow asks (tunnels on) or
    // quits (none on).
    void mainWindowClosed();

    // The first start's welcome: what Burrow does, with Add Tunnel and Import from SSH Config.
    static Alerts::Spec welcome();

private:
    void showWelcome();
    // In tray mode without a tray yet (the panel starts after Burrow at login): shows the icon as
    // soon as a tray appears.
    void watchForTray();
private slots:
    // A tray may have come: shows the icon if it has.
    void lookForTray();

private:
    void quitAfterStoppingTunnels();

    TunnelSession& m_session;
    SettingsStore& m_store;
    TunnelEngine& m_manager;
    std::unique_ptr<MainWindow> m_mainWindow;
    TrayController* m_tray = nullptr;
    bool m_keyringAvailable = true;
    std::unique_ptr<PreferencesWindow> m_preferences;
    bool m_trayMode = false;
    QObject* m_trayWatch = nullptr; // the bus watch and the X11 look-out, while they run
    std::function<void()> m_quit;
    QStringList m_handedOver;
};

} // namespace burrow
