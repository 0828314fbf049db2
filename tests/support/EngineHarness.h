#pragma once

#include "engine/TunnelEngine.h"
#include "engine/TunnelStatusUpdater.h"
#include "model/SettingsStore.h"
#include "model/Tunnel.h"
#include "model/TunnelRuntime.h"
#include "model/TunnelStateNotifier.h"
#include "session/DemandGates.h"
#include "session/TunnelHost.h"
#include "support/TempHome.h"

#include <QHash>
#include <QStringList>

#include <memory>

namespace burrow::test {

// The engine of this test program, made on first use and ended with the application object, as
// a Burrow's main makes one: fixtures that need no harness of their own share it.
TunnelEngine& engine();

// Records every callback as "name:tunnel_name[:message]" and passes it on to the status updater,
// which applies it to the tunnel list like the main window does.
class RecordingDelegate final : public TunnelTaskDelegate
{
public:
    RecordingDelegate(TunnelTaskDelegate& inner, QList<Tunnel>& tunnels) : m_inner(inner), m_tunnels(tunnels) {}

    Callbacks implementedCallbacks() const override { return m_inner.implementedCallbacks(); }
    void tunnelTaskWaiting(const QString& id) override
    {
        note("waiting", id);
        m_inner.tunnelTaskWaiting(id);
    }
    void tunnelTaskConnecting(const QString& id) override
    {
        note("connecting", id);
        m_inner.tunnelTaskConnecting(id);
    }
    void tunnelTaskConnected(const QString& id) override
    {
        note("connected", id);
        m_inner.tunnelTaskConnected(id);
    }
    void tunnelTaskDisconnected(const QString& id) override
    {
        note("disconnected", id);
        m_inner.tunnelTaskDisconnected(id);
    }
    void tunnelTaskTurnedOff(const QString& id) override
    {
        note("turnedOff", id);
        m_inner.tunnelTaskTurnedOff(id);
    }
    void tunnelTaskErrorStop(const QString& m, const QString& id) override
    {
        note("stop", id, m);
        m_inner.tunnelTaskErrorStop(m, id);
    }
    void tunnelTaskErrorRetry(const QString& m, const QString& id) override
    {
        note("retry", id, m);
        m_inner.tunnelTaskErrorRetry(m, id);
    }
    void tunnelTaskHostKeyFailed(const QString& id) override
    {
        note("hostKeyFailed", id);
        m_inner.tunnelTaskHostKeyFailed(id);
    }
    void tunnelTaskForwardingRefused(const QString& id, const QString& reason) override
    {
        note("forwardingRefused", id, reason);
        m_inner.tunnelTaskForwardingRefused(id, reason);
    }
    void tunnelTaskForwardProblem(const QString& id, const ForwardEnd& end, const QString& reason) override
    {
        note("forwardProblem", id, reason);
        m_inner.tunnelTaskForwardProblem(id, end, reason);
    }
    void tunnelTaskFoundFingerprint(const QString& id, const QString& f) override
    {
        note("fingerprint", id, f);
        m_inner.tunnelTaskFoundFingerprint(id, f);
    }

    QStringList calls;
    // The calls of one kind, in order ("connecting:a", ...).
    QStringList callsOf(const char* kind) const;
    int count(const QString& call) const { return static_cast<int>(calls.count(call)); }

private:
    void note(const char* kind, const QString& id, const QString& message = {});

    TunnelTaskDelegate& m_inner;
    QHash<QString, qsizetype> m_places; // where each tunnel was last found in the list
    QList<Tunnel>& m_tunnels;
};

// The shared engine over a plain tunnel list in a temporary home, with a recording delegate.
// Stops every tunnel and waits for the processes to end when it goes.
class EngineHarness
{
public:
    EngineHarness();
    ~EngineHarness();

    Tunnel& add(const QString& name);
    // With a retry budget of that many reconnections, fresh.
    Tunnel& add(const QString& name, qint64 attempts);
    Tunnel* find(const QString& id);
    Tunnel& byName(const QString& name);

    TunnelEngine& manager() { return m_manager; }
    RecordingDelegate& recorder() { return *m_recorder; }
    SettingsStore& store() { return m_store; }
    TempHome& home() { return m_home; }
    QList<Tunnel>& tunnels() { return m_tunnels; }
    // Hears of the state changes of every tunnel add() made (attach others to it).
    TunnelStateNotifier& stateNotifier() { return m_notifier; }

    // Processes events until the predicate holds; false after the timeout.
    static bool waitFor(const std::function<bool()>& predicate, int timeoutMs = 15000);
    // The servers' keys as ~/.ssh/known_hosts (one line each).
    void knowHosts(const QStringList& knownHostsLines);
    // A client key imported as Burrow imports keys: a private copy in ~/.ssh/identities, added to
    // the stored key list under keyId.
    void importKey(const QString& keyId, const QString& keyName, const QString& sourcePath);
    // Writes an executable script standing in for ssh.
    QString script(const QString& name, const QByteArray& body);

private:
    TempHome m_home;
    SettingsStore m_store;
    TunnelStateNotifier m_notifier;
    QList<Tunnel> m_tunnels;
    TunnelEngine& m_manager;
    std::unique_ptr<TunnelStatusUpdater> m_updater;
    std::unique_ptr<RecordingDelegate> m_recorder;
};

// The harness's tunnels as the running Burrow's list, for the control layer.
class HarnessHost final : public TunnelHost
{
public:
    explicit HarnessHost(EngineHarness& h) : m_h(h), m_gates(*this, h.manager()), m_actions(*this, h.manager(), m_gates)
    {}
    int tunnelCount() const override { return int(m_h.tunnels().size()); }
    Tunnel& tunnelAt(int row) override { return m_h.tunnels()[row]; }
    QList<Tunnel> tunnels() const override { return m_h.tunnels(); }
    void updateTunnel(int row, const std::function<void(Tunnel&)>& change) override { change(m_h.tunnels()[row]); }
    void appendTunnels(const QList<Tunnel>& tunnels) override
    {
        for (const Tunnel& t : tunnels)
            m_h.stateNotifier().attach(*t.runtime());
        m_h.tunnels() += tunnels;
    }
    TunnelStateNotifier& stateNotifier() override { return m_h.stateNotifier(); }
    TunnelActions& actions() override { return m_actions; }
    void quit() override {}
    DemandGates& gates() { return m_gates; }

private:
    EngineHarness& m_h;
    DemandGates m_gates;
    TunnelActions m_actions;
};

} // namespace burrow::test
