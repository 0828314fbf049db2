#pragma once

#include "TunnelHost.h"

#include <QList>
#include <QObject>

#include <memory>

namespace burrow {

class SettingsStore;
class TunnelStatusUpdater;
class TunnelTaskManger;

// Burrow without a display: the stored tunnels, the engine and the keyring, no window and no tray.
// Auto-connect tunnels start as in the window. Nothing can be asked of a person here: a server key
// nobody accepted yet and a password the keyring does not have end the tunnel with a message that
// says so and how to settle it.
class HeadlessSession final : public QObject, public TunnelHost
{
    Q_OBJECT

public:
    HeadlessSession(SettingsStore& store, TunnelTaskManger& manager, QObject* parent = nullptr);
    ~HeadlessSession() override;

    // Upgrades older data once, then turns on the auto-connect tunnels.
    void start();

    int tunnelCount() const override { return int(m_tunnels.size()); }
    KHTunnel& tunnelAt(int row) override { return m_tunnels[row]; }
    void appendTunnels(const QList<KHTunnel>& tunnels) override;
    void updateTunnel(int row, const std::function<void(KHTunnel&)>& change) override;
    // Every tunnel off; the program ends once their ssh have (or after a grace period).
    void quit() override;

    // The messages for what only a person could have settled.
    static QString unknownHostKeyMessage(const KHTunnel& tunnel);
    static QString noPasswordMessage();

private:
    KHTunnel* find(const QString& tunnelId);
    void explain(const QString& tunnelId);
    void save();

    SettingsStore& m_store;
    TunnelTaskManger& m_manager;
    QList<KHTunnel> m_tunnels;
    std::unique_ptr<TunnelStatusUpdater> m_updater;
    bool m_quitting = false;
};

} // namespace burrow
