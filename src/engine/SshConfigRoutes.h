#pragma once

#include <QHash>
#include <QObject>
#include <QSet>

#include <optional>

namespace burrow {

class Tunnel;

// Whether the person's ssh config sends a tunnel's connection through a jump host or proxy command
// of its own (a ProxyJump or ProxyCommand Burrow's settings do not show). Such a tunnel may ask on the
// way (the jump host's login), and ssh's connect time-out would run out under that question. ssh
// itself says (`ssh -G`, which contacts nothing), on a worker; the answers are kept per destination
// until one of the config files changes.
class SshConfigRoutes final : public QObject
{
    Q_OBJECT

public:
    explicit SshConfigRoutes(QObject* parent = nullptr);

    // Forgets what was learned when the person's or the system's config changed since.
    void refresh();
    // true or false once known; nothing while ssh is asked (learned() follows). A tunnel that has
    // jump hosts or a proxy of its own is never asked about: its command line decides the route.
    std::optional<bool> throughProxy(const Tunnel& tunnel);

signals:
    void learned();

private:
    QHash<QString, bool> m_known;
    QSet<QString> m_asking;
    QByteArray m_stamp;
};

} // namespace burrow
