/*
 * Runs the stored tunnels with no window. The constructor loads them from the settings store and
 * gives the engine a status updater that finds tunnels by id in this session's list. Any change
 * made through the updater or the host calls saves the whole list. start() must follow
 * construction to upgrade the data and launch the auto-connect tunnels. When a tunnel stops on an
 * error that only a person could settle, explain() rewrites its alert.
 */
#include "HeadlessSession.h"

#include "engine/SshTools.h"
#include "engine/TunnelStatusUpdater.h"
#include "engine/TunnelTaskManger.h"
#include "model/KHSSHBaseInfo.h"
#include "model/SettingsStore.h"
#include "model/TunnelStatusMessage.h"
#include "model/TunnelStatusRegistry.h"
#include "model/TunnelStore.h"

#include <QCoreApplication>
#include <QLoggingCategory>

namespace burrow {

namespace {

Q_LOGGING_CATEGORY(lcHeadless, "burrow.headless")

// How long Quit waits for the tunnels' ssh to end.
constexpr int kStopGraceMs = 5000;

} // namespace

HeadlessSession::HeadlessSession(SettingsStore& store, TunnelTaskManger& manager, QObject* parent)
    : QObject(parent), m_store(store), m_manager(manager), m_tunnels(TunnelStore::loadTunnels(store))
{
    m_manager.setSettingsStore(&store);
    // The updater looks tunnels up by id through find(), so it always reaches the session's own
    // copies.
    m_updater = std::make_unique<TunnelStatusUpdater>(manager, [this](const QString& id) { return find(id); });
    connect(m_updater.get(), &TunnelStatusUpdater::tunnelSettingsChanged, this, &HeadlessSession::save);
    m_manager.setDelegate(m_updater.get());
    connect(&TunnelStatusRegistry::instance(), &TunnelStatusRegistry::alertChanged, this, &HeadlessSession::explain);
}

HeadlessSession::~HeadlessSession()
{
    // The delegate is cleared only while it is still this session's updater, so a delegate set
    // later by someone else stays.
    if (m_manager.delegate() == m_updater.get())
        m_manager.setDelegate(nullptr);
}

void HeadlessSession::start()
{
    // The upgrade runs first, so the copies handed to the manager carry the upgraded data.
    TunnelStore::upgrade(m_store, m_tunnels);
    QList<KHTunnel> automatic;
    for (KHTunnel& t : m_tunnels) {
        if (t.boolean(TunnelField::auto_connect)) {
            // The retry count is reset on the stored tunnel before it is copied, so the stored
            // tunnel and the started copy agree.
            t.resetRetryRemains();
            automatic << t;
        }
    }
    qCInfo(lcHeadless) << "running without a window;" << m_tunnels.size() << "tunnels," << automatic.size()
                       << "turned on";
    m_manager.startTunnels(automatic);
}

KHTunnel* HeadlessSession::find(const QString& tunnelId)
{
    for (KHTunnel& t : m_tunnels) {
        if (t.tunnelId() == tunnelId)
            return &t;
    }
    return nullptr;
}

void HeadlessSession::appendTunnels(const QList<KHTunnel>& tunnels)
{
    m_tunnels += tunnels;
    save();
}

void HeadlessSession::updateTunnel(int row, const std::function<void(KHTunnel&)>& change)
{
    // row is not checked: it must lie within 0 to tunnelCount() - 1.
    change(m_tunnels[row]);
    save();
}

void HeadlessSession::save()
{
    // A failed save is only logged; the tunnels in memory stay as they are.
    if (!TunnelStore::saveTunnels(m_store, m_tunnels))
        qCWarning(lcHeadless) << "the tunnels could not be saved:" << m_store.lastError();
}

QString HeadlessSession::unknownHostKeyMessage(const KHTunnel& tunnel)
{
    return QCoreApplication::translate(
               "HeadlessSession",
               "The server's key is not known (or has changed) and without a window no one can accept "
               "it: "
               "turn the tunnel on once in Burrow's window, or run “ssh -p %1 %2@%3” once")
        .arg(tunnel.has(TunnelField::ssh_port) ? tunnel.integer(TunnelField::ssh_port) : 22)
        .arg(tunnel.string(TunnelField::ssh_user), tunnel.string(TunnelField::ssh_host));
}

QString HeadlessSession::noPasswordMessage()
{
    return QCoreApplication::translate("HeadlessSession",
                                       "The server accepted no password (none is stored, or the stored one is "
                                       "wrong), and without a window no one can type one: store the right password "
                                       "with Burrow's window or with secret-tool");
}

void HeadlessSession::explain(const QString& tunnelId)
{
    KHTunnel* t = find(tunnelId);
    // Only tunnels stopped on an error are explained; any other state keeps its alert.
    if (!t || t->lastStatus() != TunnelState::ErrorStop)
        return;
    const QString alert = t->lastAlert();
    const FailureReason reason = t->statusMessage()->failureReason();
    QString said;
    // A host key problem is checked first, so it wins over a refused password.
    if (t->hostKeyFailed() || reason == FailureReason::HostKeyChanged || reason == FailureReason::HostKeyRefused)
        said = unknownHostKeyMessage(*t);
    else if (reason == FailureReason::AuthenticationFailed &&
             t->integer(TunnelField::auth_method) == KHSSHBaseInfo::Password)
        said = noPasswordMessage();
    // When neither case applies, said stays empty and the alert the engine set is kept.
    if (!said.isEmpty() && said != alert)
        t->setLastAlert(said);
}

void HeadlessSession::quit()
{
    // A second call returns at once, so the stop and the exit are set up only once.
    if (m_quitting)
        return;
    m_quitting = true;
    m_manager.stopAllTunnels();
    // The program exits with status 0 once whenStopped runs its callback, given a 5000 ms grace.
    m_manager.whenStopped(kStopGraceMs, [] { QCoreApplication::exit(0); });
}

} // namespace burrow
