/*
 * Runs the application around one TunnelSession. startUp builds the main window and connects its
 * requests, turns on handed-over tunnels, then makes the tray, applies the icon mode and shows the
 * first-start notices, and finally probes the keyring on a worker thread. The displayed icon mode
 * is recomputed by showMenuBarIcon whenever it may have changed; when the tray is wanted but
 * absent, a watch object lives until a tray appears. Quitting by request goes through the
 * session's quit; closing the last window goes through m_quit, which can be replaced.
 */
#include "Application.h"

#include "AboutPage.h"
#include "Alerts.h"
#include "GeneralSettingsPage.h"
#include "KeysSettingsPage.h"
#include "MainWindow.h"
#include "PreferencesWindow.h"
#include "TrayController.h"
#include "TunnelEditorDialog.h"
#include "credentials/KeyringItem.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsKeys.h"
#include "model/SettingsStore.h"
#include "platform/LoginItem.h"
#include "platform/WorkerPool.h"
#include "session/TunnelListModel.h"
#include "session/TunnelSession.h"

#include <QApplication>
#include <QCheckBox>
#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QDesktopServices>
#include <QFutureWatcher>
#include <QLoggingCategory>
#include <QScreen>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QtConcurrent/QtConcurrentRun>

#include <csignal>
#include <pwd.h>
#include <unistd.h>

namespace burrow {

// The log category "burrow.app", used for the main window's messages.
Q_LOGGING_CATEGORY(lcApp, "burrow.app")

namespace {

// The login name of the effective user, or empty when no passwd entry exists.
QString loginName()
{
    const passwd* pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

QString productDescription()
{
    // Outside the class, tr is not available, so the context is given explicitly.
    return QCoreApplication::translate(
        "Application", "Burrow keeps your SSH tunnels at hand: local, remote and SOCKS forwardings, turned on and "
                       "off from the tray, reconnected when the network drops.");
}

} // namespace

Application::Application(TunnelSession& session, QObject* parent)
    : QObject(parent), m_session(session), m_store(session.store()), m_manager(session.engine()),
      m_quit([this] { quitAfterStoppingTunnels(); })
{
    // Whatever ends the event loop, the visible window's state is saved and all tunnels are turned
    // off first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Application::prepareToQuit);
    // However Quit was asked for (here, the tray, `burrow quit`), the window keeps its place first.
    connect(&m_session, &TunnelSession::quitting, this, [this] {
        // A hidden window keeps the state it last saved.
        if (m_mainWindow && m_mainWindow->isVisible())
            m_mainWindow->saveWindowState();
    });
}

Application::~Application() = default;

void Application::showTunnelLog(const QString& tunnelId)
{
    // Before startUp there is no window, and a notification click does nothing.
    if (!m_mainWindow)
        return;
    openMainWindow();
    // A tunnel no longer in the list leaves the window shown with no selection.
    const int row = m_mainWindow->model().rowOf(tunnelId);
    if (row < 0)
        return;
    m_mainWindow->selectRow(row);
    m_mainWindow->showLogTab();
}

void Application::startUp()
{
    // Shown with no parent, since no window exists yet; start-up goes on after it is answered.
    if (loginName() == QStringLiteral("root")) {
        Alerts::Spec warning;
        warning.message = tr("Keyring integration is invalid while running as root.");
        warning.informative = tr("Please start Burrow as a normal user to take advantage of keyring integration.");
        Alerts::show(nullptr, warning);
    }

    m_mainWindow = std::make_unique<MainWindow>(m_session);
    MainWindow* window = m_mainWindow.get();
    connect(window, &MainWindow::preferencesRequested, this, [this] { openPreferencesWindow(); });
    connect(window, &MainWindow::aboutRequested, this, &Application::openAboutWindow);
    connect(window, &MainWindow::importPrivateKeyRequested, this, &Application::importPrivateKey);
    connect(window, &MainWindow::helpRequested, this, &Application::openHelpURL);
    connect(window, &MainWindow::whatsNewRequested, this, &Application::openWhatsNewURL);
    connect(window, &MainWindow::feedbackRequested, this, &Application::openSendFeedback);
    connect(window, &MainWindow::quitRequested, this, &Application::quitAfterStoppingTunnels);
    // Once the close has taken effect: a question asked from inside it would see the window still
    // open, and "keep the window open" would be undone by the close that follows.
    connect(window, &MainWindow::closed, this, &Application::mainWindowClosed, Qt::QueuedConnection);
    // The window opens the tunnel editor through this function, which is what hands the editor the
    // settings store.
    window->setEditor([this](QWidget* parent, const Tunnel& tunnel, TunnelEditorDialog::Mode mode,
                             const TunnelEditorDialog::Others& others) {
        return TunnelEditorDialog::run(m_store, parent, tunnel, mode, others);
    });
    window->startUp();
    // exchange also empties m_handedOver, so a handover list is turned on only once.
    m_session.turnOn(std::exchange(m_handedOver, {}));

    // Made after the window, because its requests are connected straight to the window's slots;
    // this object is its parent.
    m_tray = new TrayController(m_session, this);
    connect(m_tray, &TrayController::openMainWindowRequested, this, &Application::openMainWindow);
    connect(m_tray, &TrayController::preferencesRequested, this, [this] { openPreferencesWindow(); });
    connect(m_tray, &TrayController::turnOnAllRequested, window, &MainWindow::turnOnAllTunnels);
    connect(m_tray, &TrayController::turnOffAllRequested, window, &MainWindow::turnOffAllTunnels);
    connect(m_tray, &TrayController::reconnectAllRequested, window, &MainWindow::reconnectAllTunnels);
    connect(m_tray, &TrayController::groupTurnOnRequested, window, &MainWindow::turnOnGroup);
    connect(m_tray, &TrayController::groupTurnOffRequested, window, &MainWindow::turnOffGroup);
    connect(m_tray, &TrayController::toggleRequested, window, &MainWindow::toggleTunnel);
    connect(m_tray, &TrayController::quitRequested, this, &Application::quitAfterStoppingTunnels);

    // The login item is brought in line with the stored setting at every start.
    LoginItem::setEnabled(m_store.autoLaunch());
    // At the first start, where a tray is there to hold it, Burrow shows its icon (Preferences turn
    // it off); without one it is a window, as before.
    if (!m_store.doNotShowAlertTips() && m_store.value(SettingsKeys::iconMode).isUndefined() &&
        QSystemTrayIcon::isSystemTrayAvailable())
        m_store.setIconMode(1);
    showMenuBarIcon(); // the tray icon, or the window where there is none

    // Told after the icon mode is applied, with the window as parent only if it is visible.
    if (!m_store.corruptFileKeptAt().isEmpty()) {
        Alerts::Spec notice;
        notice.message = tr("Your settings file could not be read.");
        notice.informative =
            tr("Burrow started with no tunnels. The unreadable file was kept as %1.").arg(m_store.corruptFileKeptAt()) +
            QStringLiteral("\n\n") + m_store.corruptReason();
        Alerts::show(window->isVisible() ? window : nullptr, notice);
    }
    showWelcome();

    // Said once, without a dialog: secrets cannot be remembered without a Secret Service.
    auto* watcher = new QFutureWatcher<bool>(this);
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher] {
        // Until this runs, keyringAvailable reports true.
        m_keyringAvailable = watcher->result();
        if (!watcher->result() && m_mainWindow)
            m_mainWindow->statusBar()->showMessage(
                tr("No keyring (Secret Service) is available: passwords and passphrases cannot be remembered."));
        watcher->deleteLater();
    });
    // The probe runs on the worker pool, so a slow answer does not hold up start-up.
    watcher->setFuture(QtConcurrent::run(&workerPool(), [] { return KeyringItem::isServiceAvailable(); }));
}

void Application::showMenuBarIcon()
{
    // The tray is tried only in mode 1, and setVisible reports whether it took. Example: mode 1
    // with no tray host gives false, so the icon is hidden, the window opened and a watch started.
    m_trayMode = m_store.iconMode() == 1 && m_tray && m_tray->setVisible(true);
    if (!m_trayMode && m_tray)
        m_tray->setVisible(false);
    // Without a tray there must be a window to reach Burrow by.
    if (!m_trayMode && m_mainWindow && !m_mainWindow->isVisible())
        openMainWindow();
    if (!m_trayMode && m_store.iconMode() == 1)
        watchForTray();
}

void Application::watchForTray()
{
    // One watch at a time; the watcher and the timer are its children, so deleting it stops both.
    if (m_trayWatch)
        return;
    m_trayWatch = new QObject(this);
    // A tray host of today is heard on the session bus when it comes (its watcher, then the host
    // registering with it), at no cost meanwhile.
    auto* watcher =
        new QDBusServiceWatcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QDBusConnection::sessionBus(),
                                QDBusServiceWatcher::WatchForRegistration, m_trayWatch);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, &Application::lookForTray);
    // This bus connection is not owned by m_trayWatch, so lookForTray disconnects it explicitly.
    QDBusConnection::sessionBus().connect(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                          QStringLiteral("/StatusNotifierWatcher"),
                                          QStringLiteral("org.kde.StatusNotifierWatcher"),
                                          QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(lookForTray()));
    // An X11 tray of the older kind (a selection owner) gives no sign: looked for every 2 s, on X
    // alone.
    if (QGuiApplication::platformName() == QLatin1StringView("xcb")) {
        auto* poll = new QTimer(m_trayWatch);
        connect(poll, &QTimer::timeout, this, &Application::lookForTray);
        poll->start(2000);
    }
}

void Application::lookForTray()
{
    // A sign without a usable tray, or after the mode left 1, leaves the watch running for the
    // next one.
    if (!m_trayWatch || m_store.iconMode() != 1 || !QSystemTrayIcon::isSystemTrayAvailable())
        return;
    QDBusConnection::sessionBus().disconnect(QStringLiteral("org.kde.StatusNotifierWatcher"),
                                             QStringLiteral("/StatusNotifierWatcher"),
                                             QStringLiteral("org.kde.StatusNotifierWatcher"),
                                             QStringLiteral("StatusNotifierHostRegistered"), this, SLOT(lookForTray()));
    // Deleted later, since this slot may be running from the watch's own timer or watcher.
    m_trayWatch->deleteLater();
    m_trayWatch = nullptr;
    // If the tray still fails to show, showMenuBarIcon starts a fresh watch, since m_trayWatch is
    // now null.
    showMenuBarIcon();
}

void Application::mainWindowClosed()
{
    // Nothing to decide when quitting or while the tray icon still reaches Burrow.
    if (m_session.isQuitting() || (m_tray && m_tray->isVisible()))
        return;
    if (m_preferences && m_preferences->isVisible())
        return; // not the last window
    // A tunnel waiting for a reload counts as on.
    const bool anyOn = std::any_of(m_mainWindow->model().tunnels().cbegin(), m_mainWindow->model().tunnels().cend(),
                                   [](const Tunnel& t) { return t.isActive() || t.needReload(); });
    if (!anyOn) {
        // With no tunnel on, closing the last window quits at once.
        m_quit();
        return;
    }
    // Nothing would be left to reach Burrow by: the person decides.
    const bool trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    Alerts::Spec ask;
    ask.icon = QMessageBox::Question;
    ask.message = tr("Tunnels are still on.");
    ask.informative = trayAvailable ? tr("Burrow can keep them running with its icon in the system tray, or quit and "
                                         "turn them off.")
                                    : tr("Without a window or a tray icon Burrow could not be reached: quit and turn "
                                         "them off, or keep the window open.");
    // Return keeps the tunnels: ending them takes a deliberate click, as Escape and closing do not.
    ask.defaultButton = trayAvailable ? tr("Keep Running in the Tray") : tr("Keep the Window Open");
    ask.alternateButton = tr("Quit and Turn Off");
    // Escape and the close button keep the tunnels, as Return does.
    ask.cancelAnswer = Alerts::Answer::Default;
    if (Alerts::show(nullptr, ask).answer == Alerts::Answer::Alternate) {
        m_quit();
        return;
    }
    if (trayAvailable) {
        // The blocker keeps the Preferences checkbox from signalling while it is brought in line
        // with the stored mode.
        m_store.setIconMode(1);
        showMenuBarIcon();
        if (m_preferences) {
            const QSignalBlocker quiet(m_preferences->general().trayCheckBox());
            m_preferences->general().trayCheckBox()->setChecked(true);
        }
    } else {
        // No tray: the window is shown again.
        openMainWindow();
    }
}

Alerts::Spec Application::welcome()
{
    Alerts::Spec welcome;
    welcome.icon = QMessageBox::Information;
    welcome.message = tr("Welcome to Burrow");
    welcome.informative = productDescription() + QStringLiteral("\n\n") +
                          tr("Add a tunnel to a server you reach with ssh, or import the hosts of your "
                             "~/.ssh/config. Passwords and passphrases are kept in your keyring.");
    welcome.defaultButton = tr("Add Tunnel");
    welcome.alternateButton = tr("Import from SSH Config…");
    welcome.otherButton = tr("Not Now");
    // Escape and closing choose Not Now.
    welcome.cancelAnswer = Alerts::Answer::Other;
    return welcome;
}

void Application::showWelcome()
{
    // Once, at the first start, and only to a person with no tunnels yet (tunnels made headless or
    // imported first need no welcome). Updates come from the package manager: nothing to download.
    if (m_store.doNotShowAlertTips())
        return;
    // Set before the tunnel check, so a person who already has tunnels never sees the welcome at a
    // later start either.
    m_store.setDoNotShowAlertTips(true);
    if (m_mainWindow->model().rowCount() > 0)
        return;
    const Alerts::Spec welcome = Application::welcome();
    // Parented to the window only when it is visible.
    switch (Alerts::show(m_mainWindow->isVisible() ? m_mainWindow.get() : nullptr, welcome).answer) {
    case Alerts::Answer::Default:
        m_mainWindow->addTunnel();
        break;
    case Alerts::Answer::Alternate:
        m_mainWindow->importSshConfig();
        break;
    default:
        // "Not Now": the next start does not push the editor open either.
        m_store.setValue(SettingsKeys::welcomeDeclined, true);
        break;
    }
}

void Application::prepareToQuit()
{
    if (m_mainWindow && m_mainWindow->isVisible())
        m_mainWindow->saveWindowState();
    m_session.turnOffAll();
}

void Application::handleSignal(int signal)
{
    // Every caught signal turns tunnels off; only SIGTERM, SIGINT and SIGHUP also quit.
    m_session.turnOffAll();
    // At logout and shutdown the session manager sends SIGTERM and waits: end cleanly.
    if (signal == SIGTERM || signal == SIGINT || signal == SIGHUP)
        quitAfterStoppingTunnels();
}

void Application::quitAfterStoppingTunnels()
{
    m_session.quit();
}

void Application::openMainWindow()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->setProperty("loaded", true);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
    qCInfo(lcApp) << "main window shown";
}

PreferencesWindow& Application::preferencesWindow()
{
    if (!m_preferences) {
        // Made once; its connections are therefore made once too.
        m_preferences = std::make_unique<PreferencesWindow>(m_store);
        connect(&m_preferences->general(), &GeneralSettingsPage::iconModeChanged, this, &Application::showMenuBarIcon);
        connect(&m_preferences->about(), &AboutPage::projectPageRequested, this, &Application::openDownloadPage);
        connect(&m_preferences->about(), &AboutPage::supportRequested, this, &Application::openSendFeedback);
    }
    return *m_preferences;
}

void Application::openPreferencesWindow(int pane)
{
    PreferencesWindow& preferences = preferencesWindow();
    preferences.showPane(pane);
    // Centred on its screen whenever it is opened from hidden; an open window stays where it is.
    if (!preferences.isVisible() && preferences.screen())
        preferences.move(preferences.screen()->availableGeometry().center() - preferences.rect().center());
    preferences.show();
    preferences.raise();
    preferences.activateWindow();
}

void Application::openAboutWindow()
{
    // Opened on the next event loop turn, after the current event is handled.
    QTimer::singleShot(0, this, [this] { openPreferencesWindow(PreferencesWindow::About); });
}

void Application::importPrivateKey()
{
    openPreferencesWindow(PreferencesWindow::PrivateKeys);
    // The import starts on the next event loop turn, after the window has been shown and raised.
    QTimer::singleShot(0, this, [this] { preferencesWindow().privateKeys().importPrivateKey(); });
}

void Application::openHelpURL()
{
    QDesktopServices::openUrl(QUrl(QLatin1StringView(helpUrl)));
}

void Application::openWhatsNewURL()
{
    // The version is appended to the releases address.
    QDesktopServices::openUrl(QUrl(QLatin1StringView(whatsNewUrl) + QStringLiteral(BURROW_VERSION)));
}

void Application::openDownloadPage()
{
    QDesktopServices::openUrl(QUrl(QLatin1StringView(downloadUrl)));
}

void Application::openSendFeedback()
{
    Alerts::Spec ask;
    ask.message = QStringLiteral("Burrow");
    ask.informative = productDescription();
    ask.defaultButton = tr("Continue Request Support");
    ask.alternateButton = tr("Cancel");
    ask.cancelAnswer = Alerts::Answer::Alternate;
    // Parent is null when no main window exists; anything but the default button ends here.
    if (Alerts::show(m_mainWindow.get(), ask).answer != Alerts::Answer::Default)
        return;
    // The mail is opened on a later event loop turn, after the box has closed.
    QTimer::singleShot(0, this, [] {
        QUrl mail(QStringLiteral("mailto:") + QLatin1StringView(supportAddress));
        QUrlQuery query;
        // QUrlQuery encodes the subject and the body into the mailto address.
        query.addQueryItem(QStringLiteral("subject"),
                           QStringLiteral("Burrow %1 for Linux Support").arg(QStringLiteral(BURROW_VERSION)));
        query.addQueryItem(QStringLiteral("body"), tr("Hello,\n\n"));
        mail.setQuery(query);
        QDesktopServices::openUrl(mail);
    });
}

} // namespace burrow
