// Renders the main window with a few tunnels in different states, the tunnel editor refusing a
// value, the first start's welcome and the tray's images on a panel, into PNGs for the README and
// docs:
//   main_window_screenshot FOLDER [dark]
// writes FOLDER/main-window.png, editor.png, welcome.png and tray-icons.png (…-dark.png with a
// dark palette, to check that nothing is drawn in fixed colours; in the language of LANGUAGE, with
// a suffix naming it, e.g. -de). Runs on whatever display Qt is given (scripts/screenshot.sh uses
// a private Xvfb).

#include "app/Application.h"
#include "app/MainWindow.h"
#include "app/TrayController.h"
#include "app/TunnelEditorDialog.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/TunnelLogger.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStore.h"
#include "platform/Translations.h"
#include "session/GroupedTunnelModel.h"
#include "session/TunnelSession.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

using namespace burrow;

namespace {

Tunnel tunnel(const char* name, const char* host, qint64 type, qint64 port)
{
    Tunnel t;
    t.set(TunnelField::tunnel_name, QString::fromUtf8(name));
    t.set(TunnelField::ssh_host, QString::fromUtf8(host));
    t.set(TunnelField::ssh_user, QStringLiteral("me"));
    Forwarding f;
    f.set(ForwardingField::type, type);
    f.set(ForwardingField::port, port);
    f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    f.set(ForwardingField::hostport, 5432);
    t.forwardings() << f;
    return t;
}

// A dark theme as a desktop's dark mode gives it.
QPalette darkPalette()
{
    QPalette p;
    const QColor window(0x2a, 0x2e, 0x32), base(0x1b, 0x1e, 0x20), text(0xfc, 0xfc, 0xfc);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::ToolTipBase, base);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, QColor(0xa0, 0xa0, 0xa0));
    p.setColor(QPalette::Highlight, QColor(0x3d, 0xae, 0xe9));
    p.setColor(QPalette::HighlightedText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x70, 0x70, 0x70));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x70, 0x70, 0x70));
    return p;
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(burrow);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool dark = argc > 2 && qstrcmp(argv[2], "dark") == 0;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (dark)
        QApplication::setPalette(darkPalette());
    installTranslations(app);
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QLocale::Language spoken = QLocale().language();
    const QString language =
        spoken == QLocale::English || spoken == QLocale::C ? QString() : u'-' + QLocale().name().left(2);
    const QString suffix = language + (dark ? QStringLiteral("-dark.png") : QStringLiteral(".png"));
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path()));
    SettingsStore store(home.filePath(QStringLiteral("settings.json")));
    QList<Tunnel> tunnels{
        tunnel("Database", "db.example.org", 0, 5432),    tunnel("Build farm", "ci.example.org", 0, 8080),
        tunnel("SOCKS proxy", "gw.example.org", 2, 1080), tunnel("Web preview", "dev.example.org", 1, 8000),
        tunnel("NAS", "nas.example.net", 0, 5000),        tunnel("Printer", "print.example.net", 0, 631)};
    // Two groups, one of them folded.
    for (const int row : {1, 3})
        tunnels[row].set(TunnelField::group, QStringLiteral("Acme"));
    for (const int row : {4, 5})
        tunnels[row].set(TunnelField::group, QStringLiteral("Home lab"));
    // The database's second forwarding: an admin page, whose server does not answer today.
    Forwarding admin;
    admin.set(ForwardingField::port, 8443);
    admin.set(ForwardingField::host, QStringLiteral("admin.internal"));
    admin.set(ForwardingField::hostport, 443);
    tunnels[0].forwardings() << admin;
    TunnelStore::saveTunnels(store, tunnels);
    tunnels[0].setLastStatus(TunnelState::Connected);
    tunnels[0].set(TunnelField::fingerprint, QStringLiteral("SHA256:n4F7fWyaZROlEBfra8oGRjXOxLO43OdZfTEJGaJlm88"));
    tunnels[1].setLastStatus(TunnelState::Connecting);
    tunnels[2].setLastStatus(TunnelState::ErrorRetry);
    tunnels[2].setLastAlert(QStringLiteral("Connection closed by remote host"));
    tunnels[3].setLastStatus(TunnelState::ErrorStop);
    tunnels[3].setLastAlert(QStringLiteral("Port already in use"));
    TunnelStore::saveTunnels(store, tunnels);

    TunnelEngine engine;
    TunnelSession session(store, engine);
    MainWindow window(session);
    window.sections().setFoldedGroups({QStringLiteral("Home lab")});
    window.resize(900, 580);
    window.show();
    TunnelEditorDialog editor(store, tunnels[0], TunnelEditorDialog::Mode::Edit);
    QTimer::singleShot(500, &app, [&] {
        // What the kernel would count after a working morning, and ssh's word on the admin page.
        Tunnel& database = window.model().tunnelAt(0);
        database.runtime()->updateForwardActivity(0, [](ForwardActivity& a) {
            a.connections = 3;
            a.received = 48'213'000;
            a.sent = 1'304'000;
        });
        database.runtime()->updateForwardActivity(1, [](ForwardActivity& a) {
            a.connections = 0;
            a.received = 0;
            a.sent = 0;
        });
        database.setForwardProblem(ForwardEnd{false, 8443, {}}, QStringLiteral("No route to host"));
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        window.grab().save(folder + QStringLiteral("/main-window") + suffix);
        editor.show();
        // A value the editor refuses, said under its field.
        editor.portField()->setFocus();
        editor.portField()->setText(QStringLiteral("70000"));
        editor.portField()->setModified(true);
        editor.ok();
        QTimer::singleShot(500, &app, [&] {
            editor.grab().save(folder + QStringLiteral("/editor") + suffix);
            editor.reject();
            QTimer::singleShot(300, &app, [&] {
                if (QWidget* box = QApplication::activeModalWidget()) {
                    box->grab().save(folder + QStringLiteral("/welcome") + suffix);
                    box->close();
                }
            });
            Alerts::show(&window, Application::welcome());
            // The tray's images as a panel in the theme's window colour shows them.
            QPixmap panel(5 * 30 + 8, 30);
            panel.fill(QApplication::palette().color(QPalette::Window));
            QPainter painter(&panel);
            int x = 8;
            for (const auto image : {TrayController::Image::Disconnected, TrayController::Image::Connecting2,
                                     TrayController::Image::Connected, TrayController::Image::Attention}) {
                TrayController::icon(image).paint(&painter, QRect(x, 4, 22, 22));
                x += 30;
            }
            painter.end();
            panel.save(folder + QStringLiteral("/tray-icons") + suffix);

            // The log as a person reads it: a header per attempt, ssh's own words.
            const auto logger = window.model().tunnelAt(0).logger();
            logger->log(QStringLiteral("/usr/bin/ssh -2aTN me@db.example.org -oUserKnownHostsFile=\"/home/me/.config/"
                                       "burrow/known_hosts\" -oIdentitiesOnly=yes -F /home/me/.local/state/burrow/"
                                       "ssh_config -oPreferredAuthentications=keyboard-interactive,password "
                                       "-oConnectTimeout=15 -L 127.0.0.1:5432:127.0.0.1:5432"));
            logger->log(QStringLiteral("debug1: Connecting to db.example.org [192.0.2.10] port 22."));
            logger->log(
                QStringLiteral("Authenticated to db.example.org ([192.0.2.10]:22) using \"keyboard-interactive\"."));
            logger->log(
                QStringLiteral("Local connections to 127.0.0.1:5432 forwarded to remote address 127.0.0.1:5432"));
            window.selectRow(0);
            window.showLogTab();
            QCoreApplication::processEvents();
            window.grab().save(folder + QStringLiteral("/log") + suffix);
            app.quit();
        });
    });
    return QApplication::exec();
}
