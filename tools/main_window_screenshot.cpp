// Renders the main window with a few tunnels in different states into a PNG for the README:
//   main_window_screenshot OUTPUT.png
// Runs on whatever display Qt is given (scripts/screenshot.sh uses a private Xvfb).

#include "app/DisplayTransformers.h"
#include "app/MainWindowController.h"
#include "engine/TunnelTaskManger.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"

#include <QApplication>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTimer>

using namespace burrow;

namespace {

KHTunnel tunnel(const char* name, const char* host, qint64 type, qint64 port)
{
    KHTunnel t;
    t.set(TunnelField::tunnel_name, QString::fromUtf8(name));
    t.set(TunnelField::ssh_host, QString::fromUtf8(host));
    t.set(TunnelField::ssh_user, QStringLiteral("me"));
    KHPortForwarding f;
    f.set(ForwardingField::type, type);
    f.set(ForwardingField::port, port);
    f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
    f.set(ForwardingField::hostport, 5432);
    t.forwardings() << f;
    return t;
}

} // namespace

int main(int argc, char* argv[])
{
    Q_INIT_RESOURCE(burrow);
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QTemporaryDir home;
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path()));
    DisplayTransformers::registerDefaults();
    SettingsStore store(home.filePath(QStringLiteral("settings.json")));
    QList<KHTunnel> tunnels{tunnel("Database", "db.example.org", 0, 5432), tunnel("Build farm", "ci.example.org", 0, 8080),
                            tunnel("SOCKS proxy", "gw.example.org", 2, 1080), tunnel("Web preview", "dev.example.org", 1, 8000)};
    TunnelStore::saveTunnels(store, tunnels);
    tunnels[0].setLastStatus(TunnelStatusConnected);
    tunnels[0].set(TunnelField::fingerprint, QStringLiteral("SHA256:n4F7fWyaZROlEBfra8oGRjXOxLO43OdZfTEJGaJlm88"));
    tunnels[1].setLastStatus(TunnelStatusConnecting);
    tunnels[2].setLastStatus(TunnelStatusErrorRetry);
    tunnels[2].setLastAlert(QStringLiteral("Connection closed by remote host"));
    tunnels[3].setLastStatus(TunnelStatusErrorStop);
    tunnels[3].setLastAlert(QStringLiteral("Port already in use"));
    TunnelStore::saveTunnels(store, tunnels);

    MainWindowController window(store, TunnelTaskManger::sharedTunnelTaskManager());
    window.resize(900, 520);
    window.show();
    QTimer::singleShot(500, &app, [&] {
        window.grab().save(QString::fromLocal8Bit(argv[1]));
        app.quit();
    });
    return QApplication::exec();
}
