// Owns org.freedesktop.secrets on the session bus and never answers anything: a keyring that hangs.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusVirtualObject>

#include <cstdio>

namespace {

class Silent final : public QDBusVirtualObject
{
public:
    QString introspect(const QString&) const override { return {}; }
    // Returning true marks every message as handled, yet no reply is ever sent, so a caller waits
    // until its own D-Bus timeout.
    bool handleMessage(const QDBusMessage&, const QDBusConnection&) override { return true; } // swallowed
};

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Silent silent;
    // The object is registered at the root with SubPath so calls to any path land in Silent, and
    // only then is the name taken, so nothing can call the service before the object is there.
    if (!bus.registerVirtualObject(QStringLiteral("/"), &silent, QDBusConnection::SubPath) ||
        !bus.registerService(QStringLiteral("org.freedesktop.secrets"))) {
        std::fprintf(stderr, "silent_secret_service: cannot own org.freedesktop.secrets\n");
        return 1;
    }
    // The line the starting test waits for before it relies on the hanging keyring.
    std::printf("ready\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
