// Saves settings.json again and again through the real store, one more tunnel each time, and
// prints the count after every save that is on disk: the reliability test kills it at random moments.
//   settings_writer PATH

#include "model/SettingsStore.h"
#include "model/TunnelStore.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    burrow::SettingsStore store(QString::fromLocal8Bit(argv[1]));
    QList<burrow::Tunnel> tunnels = burrow::TunnelStore::getAllTunnels(store);
    for (;;) {
        burrow::Tunnel t;
        t.set(burrow::TunnelField::tunnel_name, QStringLiteral("tunnel %1").arg(tunnels.size()));
        t.set(burrow::TunnelField::ssh_host, QStringLiteral("h%1.example.org").arg(tunnels.size()));
        t.forwardings() << burrow::Forwarding();
        tunnels << t;
        if (!burrow::TunnelStore::saveTunnels(store, tunnels))
            return 1;
        store.flush(); // on disk, or failed
        if (!store.lastError().isEmpty())
            return 1;
        std::printf("%lld\n", static_cast<long long>(tunnels.size()));
        std::fflush(stdout);
    }
}
