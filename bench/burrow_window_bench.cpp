// What a person waits for in the main window, with its real widgets (offscreen): each keystroke in
// the filter above a list of 10,000 tunnels, until the list shows what it finds.

#include "app/MainWindow.h"
#include "engine/TunnelEngine.h"
#include "model/SettingsStore.h"
#include "model/TunnelStore.h"
#include "session/TunnelSession.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

using namespace burrow;

namespace {

QList<Tunnel> tunnels(int n)
{
    QList<Tunnel> list;
    for (int i = 0; i < n; ++i) {
        Tunnel t;
        t.set(TunnelField::tunnel_name, QStringLiteral("tunnel %1").arg(i));
        t.set(TunnelField::ssh_host, QStringLiteral("h%1.example.org").arg(i));
        t.set(TunnelField::ssh_user, QStringLiteral("me"));
        if (i % 3 == 0)
            t.set(TunnelField::group, QStringLiteral("client %1").arg(i % 50));
        Forwarding f;
        f.set(ForwardingField::port, 10000 + i % 50000);
        f.set(ForwardingField::host, QStringLiteral("127.0.0.1"));
        f.set(ForwardingField::hostport, 5432);
        t.forwardings() << f;
        list << t;
    }
    return list;
}

// Typing "h12.e" one key at a time, then erasing it: each keystroke is one filtering and the list's
// layout that follows it.
void FilterKeystroke10000(benchmark::State& state)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(home.path()));
    SettingsStore store(home.filePath(QStringLiteral("settings.json")));
    TunnelStore::saveTunnels(store, tunnels(int(state.range(0))));
    TunnelEngine engine;
    TunnelSession session(store, engine);
    MainWindow window(session);
    window.resize(900, 600);
    window.show();
    QCoreApplication::processEvents();
    const QString word = QStringLiteral("h12.e");
    qsizetype typed = 0;
    bool erasing = false;
    for (auto _ : state) {
        typed += erasing ? -1 : 1;
        if (typed == word.size() || typed == 0)
            erasing = !erasing;
        window.filterField()->setText(word.left(typed));
        QCoreApplication::processEvents();
    }
}
BENCHMARK(FilterKeystroke10000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    Q_INIT_RESOURCE(burrow);
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
