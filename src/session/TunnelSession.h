#pragma once

#include "DemandGates.h"
#include "ForwardCounting.h"
#include "TunnelHost.h"
#include "TunnelListModel.h"
#include "engine/TunnelStatusUpdater.h"

#include <QObject>
#include <QStringList>

namespace burrow {

class SettingsStore;
class TunnelEngine;

// A running Burrow's tunnels and everything that happens to them, with a window or without: the
// list as stored (read, upgraded once, written on every change), the engine's reports written into
// it and the retry decisions taken on them, the tunnels that connect at start, and the way out.
// The main window, the tray and the control socket are its views and clients; each program makes
// one in its main and hands it down.
class TunnelSession final : public QObject, public TunnelHost
{
    Q_OBJECT

public:
    TunnelSession(SettingsStore& store, TunnelEngine& engine, QObject* parent = nullptr);
    ~TunnelSession() override;

    SettingsStore& store() { return m_store; }
    TunnelEngine& engine() { return m_engine; }
    TunnelListModel& list() { return m_list; }

    // Nobody can be asked here (headless): a server key nobody accepted yet and a password the
    // keyring does not have end the tunnel with a message that says so and how to settle it.
    void setNobodyToAsk(bool nobody) { m_nobodyToAsk = nobody; }
    // Converts what older versions stored, once, in one write; an up-to-date list is not rewritten.
    void upgrade();
    // Turns on the tunnels marked to connect at start, each with a fresh retry budget; returns how
    // many.
    int connectAutomatically();
    // Turns on the tunnels of these identities that are off (what a headless Burrow handed over).
    void turnOn(const QStringList& tunnelIds);
    void turnOnAll();
    void turnOffAll();

    int tunnelCount() const override { return m_list.rowCount(); }
    Tunnel& tunnelAt(int row) override { return m_list.tunnelAt(row); }
    QList<Tunnel> tunnels() const override { return m_list.tunnels(); }
    void updateTunnel(int row, const std::function<void(Tunnel&)>& change) override { m_list.update(row, change); }
    void appendTunnels(const QList<Tunnel>& tunnels) override { m_list.appendAll(tunnels); }
    TunnelStateNotifier& stateNotifier() override { return m_list.stateNotifier(); }
    TunnelActions& actions() override { return m_actions; }
    DemandGates& demandGates() { return m_gates; }
    void refreshForwardFigures() override { m_counting.refresh(); }
    // Every tunnel off; the program ends once their ssh have (or after a grace period).
    void quit() override;
    bool isQuitting() const { return m_quitting; }

    // The messages for what only a person could have settled.
    static QString unknownHostKeyMessage(const Tunnel& tunnel);
    static QString noPasswordMessage(const Tunnel& tunnel);
    static QString noPassphraseMessage(const Tunnel& tunnel);
    static QString codeNeededMessage(const Tunnel& tunnel);

signals:
    // Quit has begun: the windows keep what they want to keep now.
    void quitting();

private:
    void explain(const QString& tunnelId);

    SettingsStore& m_store;
    TunnelEngine& m_engine;
    TunnelListModel m_list;
    TunnelStatusUpdater m_updater;
    DemandGates m_gates{*this, m_engine};
    TunnelActions m_actions{*this, m_engine, m_gates};
    ForwardCounting m_counting{*this};
    bool m_nobodyToAsk = false;
    bool m_quitting = false;
};

} // namespace burrow
